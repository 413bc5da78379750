#pragma once
// Multimedia services: time, periodic timers and MIDI output and input.
//
// Timers run each callback on a thread of this layer. MIDI output goes to the backend that the
// environment chooses (DRUMKIT_MIDI_BACKEND, see backends/TMidiOutBackend.h).

#include <cstdint>

#include "win/WinTypes.h"

using MMRESULT = UINT;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// ---- Time and timers ----

struct TIMECAPS
{
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

// Milliseconds on the monotonic clock; wraps at 2^32.
DWORD timeGetTime();
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Returns the timer's id, or 0 when the delay is 0 or above wPeriodMax or the flags are unknown.
// Every tick of a periodic timer falls on start + n * delay of the monotonic clock; a tick that
// would come while the previous callback still runs is left out, never run alongside.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
// When this returns on any thread but the timer's own, no callback of the timer is running and
// none will come. A callback may kill its own timer.
MMRESULT timeKillEvent(UINT timerId);

// ---- MIDI output ----

struct HMIDIOUT__;
using HMIDIOUT = HMIDIOUT__*;

constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_NULL = 0x00000000;

constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;

struct MIDIHDR
{
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;

constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;

// Device 0 and the mapper both lead to the backend that the environment chooses.
UINT midiOutGetNumDevs();
// Only CALLBACK_NULL is supported (callback and instance 0). On failure *handle is 0.
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
// Safe from any thread and never waits; a handle that has been closed gives
// MMSYSERR_INVALHANDLE and reaches no device.
MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message);
// Every sounding note on every channel off.
MMRESULT midiOutReset(HMIDIOUT handle);
// Sends in flight on other threads finish first; later ones are refused.
MMRESULT midiOutClose(HMIDIOUT handle);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size);

// ---- MIDI input ----
// Input devices are whatever has been installed behind the calls (backends/TMidiInDevice.h);
// none is installed in the program, so there midiInOpen fails and every call on a handle gives
// MMSYSERR_INVALHANDLE.

struct HMIDIIN__;
using HMIDIIN = HMIDIIN__*;

constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Messages to a MIDI input callback. MIM_DATA: param1 the short message, param2 its time
// stamp; MIM_LONGDATA: param1 the handed-back header, param2 the time stamp.
constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_CLOSE = 0x3C2;
constexpr UINT MIM_DATA = 0x3C3;
constexpr UINT MIM_LONGDATA = 0x3C4;

// Runs on the device's thread with the handle's state locked: it must not call midiIn*.
using LPMIDIINCALLBACK = void (*)(HMIDIIN handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1,
                                  DWORD_PTR param2);

UINT midiInGetNumDevs();
// flags CALLBACK_NULL, or CALLBACK_FUNCTION with callback an LPMIDIINCALLBACK. A device is
// open on one handle at a time (MMSYSERR_ALLOCATED). On failure *handle is 0.
MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags);
// Input is delivered from here on, time-stamped in milliseconds from this call.
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInStop(HMIDIIN handle);
// Stops input and hands back every lent buffer marked done (MHDR_DONE), each with
// MIM_LONGDATA. When the device fails to reset, its error comes back and nothing is handed back.
MMRESULT midiInReset(HMIDIIN handle);
// Always closes a valid handle. A buffer still lent then is taken from the device without being
// marked done (MHDR_INQUEUE cleared, MHDR_DONE clear); once this returns, nothing of the layer
// or the device touches a buffer of the handle again.
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
// MIDIERR_STILLPLAYING while the buffer is lent.
MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size);
// Lends a prepared buffer (MIDIERR_UNPREPARED otherwise), to be filled from its start: clears
// MHDR_DONE and sets MHDR_INQUEUE. Received system-exclusive bytes fill the lent buffers in order;
// a buffer is handed back when it is full or the message ends, with dwBytesRecorded and MHDR_DONE
// set. Another thread may watch dwFlags through MidiHeaderFlags.
MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size);

// The header's flags as the device's thread last published them (acquire), for a thread that
// waits for MHDR_DONE while the device may hand the buffer back.
DWORD MidiHeaderFlags(const MIDIHDR& header);
