#pragma once
// The MIDI input recorder: up to eight input devices in numbered slots with the
// system-exclusive buffers lent to them, takes started and ended as new tracks named
// "Take <n>", and an output port for echoing input.
//
// Threads: everything here runs on the thread that calls it and takes no lock. The devices
// hand back buffers and deliver input on a thread of the input layer; the recorder's callback
// touches none of its fields, and the only thing both threads see is a lent buffer, which the
// recorder reads or reuses only once its done flag (read with acquire, through MidiHeaderFlags)
// says that the device has let go of it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "midi/cmpMidiData.h"
#include "midi/cmpMidiIterator.h"
#include "midi/cmpMidiOutput.h"
#include "midi/unitMidiTrackStream.h"
#include "rtl/Classes.h"
#include "winmm/mmsystem.h"

DECLARE_EXCEPTION(EMidiInput, Exception);

inline constexpr const char* SInputSlotOutOfRange = "MIDI input slot %d is not within 0 to 7";
inline constexpr const char* SInputSlotInUse = "MIDI input slot %d already holds an open device";
inline constexpr const char* SInputOpenFailed =
    "MIDI input device %d could not be opened (error %d)";

using TOnStepData = std::function<void(const TEventData& data)>;
using TOnSysexData = std::function<void(char* data, std::uint16_t len)>;

constexpr int MidiInputSlotCount = 8;
// The echo port id that stands for no echo port.
constexpr std::int32_t NoEchoPort = -2;
constexpr std::int32_t TakeMaxEvents = 100000;
// Lent to every device that a slot opens; each buffer holds one message or part of a longer one.
constexpr int SysexBufferCount = 4;
constexpr DWORD SysexBufferSize = 1024;

class TMidiInput : public TComponent
{
public:
    explicit TMidiInput(TComponent* AOwner);
    // Closes every slot, frees every buffer (handed back or not: a closed handle lets go of them
    // all), ends a running take and frees every take; the owned echo port goes last.
    ~TMidiInput() override;

    // The device-opening step: opens input device DeviceId into Slot with the recorder's
    // callback, lends it SysexBufferCount buffers and starts it. The slot's buffers left from
    // an earlier device are freed first, not lent to the new one. EMidiInput for a slot outside
    // 0 to 7, a slot already open, or a device that does not open; the slot is then unchanged.
    void OpenDevice(int Slot, UINT DeviceId);
    // Resets and closes the slot's device; a slot that is not open (or outside 0 to 7) is left
    // alone. The slot's buffers are freed by the next recycling pass.
    void CloseDevice(int Slot);

    // True starts a take bound to Song (which may be null), False ends it; the current value
    // does nothing. A start that fails (a finished take's name that does not convert) raises the
    // conversion error and leaves no position and no current take.
    void SetRecording(bool Value, TMidiData* Song);

    int TakeCount() const { return TakeList.Count(); }
    // EListError "List index out of bounds (%d)" outside 0 to TakeCount - 1.
    TMidiTrackStream* Takes(int Index) const { return TakeList.Items(Index); }
    // "Take " and one more than the largest number among the finished takes named "Take <n>"
    // (at least 1). EConvertError when such a name's number does not convert.
    std::string NextTakeName() const;

    // One pass over SysexBuffers: every buffer handed back is lent again to its slot's open
    // device, or freed when the slot is closing.
    void RecycleSysexBuffers();

    // The echo port's id, or NoEchoPort.
    std::int32_t GetEchoPort() const;
    // The same id keeps the port; another frees it, and any value but NoEchoPort makes a new
    // active port of that id.
    void SetEchoPort(std::int32_t Value);
    // A new value releases the echo port's notes.
    void SetChannelOverride(std::int32_t Value);

    // Finished takes, oldest first; owned.
    TList<TMidiTrackStream*> TakeList;
    // Exists while a take runs; owned.
    TMidiPosition* RecordPosition = nullptr;
    std::array<bool, MidiInputSlotCount> DeviceOpen{};
    std::array<HMIDIIN, MidiInputSlotCount> DeviceHandles{};
    // Owned, as a component of the recorder.
    TMidiOutputPort* EchoOutputPort = nullptr;
    bool Recording = false;
    // The running take; owned.
    TMidiTrackStream* CurrentTake = nullptr;
    // Zeroed when a take starts; kept for input handling.
    std::int32_t WorkValue = 0;
    bool StepMode = false;
    TOnStepData OnStepData;
    std::int32_t ChannelOverride = -1;
    TOnSysexData OnSysexData;
    // Every buffer lent to a slot's device, of every slot: a header allocated with new, its
    // user value the slot, its lpData a new[] block of SysexBufferSize bytes.
    TList<MIDIHDR*> SysexBuffers;
    // The slot's device has been closed: its buffers are freed when they come back.
    std::array<bool, MidiInputSlotCount> DeviceClosing{};
    TOnStepData OnSystemMessage;

private:
    // Whether the buffer is out of its device's hands: handed back, or in no queue once its
    // slot's handle has been closed.
    bool BufferBack(const MIDIHDR& Header, DWORD Flags) const;
    static void FreeBuffer(MIDIHDR* Header);
};

// Describes TMidiInput's published properties (EchoPort, OnStepData, OnSysexData,
// OnSystemMessage, StepMode, ChannelOverride, in that order, none with a default) and registers
// the class for stored descriptions; once, however often called.
void RegisterMidiInputClass();
