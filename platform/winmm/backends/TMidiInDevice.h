#pragma once
// What stands behind the MIDI input calls: devices installed by whoever runs the layer. The
// program installs none; tests install devices they drive themselves.

#include "winmm/mmsystem.h"

#include <cstddef>
#include <span>

// The open handle as its device sees it. The device calls it from any thread between Open
// and the return of Close; input arriving while the handle is not started is dropped.
class TMidiInSink
{
public:
    // One short message (status in the low byte).
    virtual void ShortData(DWORD message) = 0;
    // One whole system-exclusive message, spread over the lent buffers in the order they were
    // lent; without a lent buffer the bytes are lost.
    virtual void LongData(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~TMidiInSink() = default;
};

class TMidiInDevice
{
public:
    virtual ~TMidiInDevice() = default;
    // The layer opens a device on one handle at a time; an error here fails midiInOpen.
    virtual MMRESULT Open(TMidiInSink& sink) = 0;
    // After this returns the device calls the sink no more.
    virtual void Close() = 0;
    virtual MMRESULT Start() { return MMSYSERR_NOERROR; }
    virtual MMRESULT Stop() { return MMSYSERR_NOERROR; }
    // An error keeps every lent buffer lent: midiInReset then hands back nothing.
    virtual MMRESULT Reset() { return MMSYSERR_NOERROR; }
};

// The installed devices, device id i being devices[i]; replaces the previous list. Handles
// already open keep their device, which must live until they are closed.
void SetMidiInDevices(std::span<TMidiInDevice* const> devices);
