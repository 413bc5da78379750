/*
 * Sends short MIDI messages on one shared output. The message helpers all go through
 * SendMidiShortMsg, which refuses to send unless MidiOutIsOpen is set; the engine's ports are
 * given the same handle and flag.
 */
#include "app/midisound.h"

#include "midi/unitOutputHost.h"

std::atomic<HMIDIOUT> MidiOutHandle{nullptr};
std::atomic<bool> MidiOutIsOpen{false};

namespace {
// The engine's output ports send on this program's one output.
const bool EngineOutputHandedOver = (SetEngineMidiOut(&MidiOutHandle, &MidiOutIsOpen), true);
} // namespace

MMRESULT OpenMidiOut(UINT DeviceNumber)
{
    const UINT deviceId = DeviceNumber == MidiMapperDeviceNumber ? MIDI_MAPPER : DeviceNumber;
    HMIDIOUT handle = nullptr;
    const MMRESULT result = midiOutOpen(&handle, deviceId, 0, 0, CALLBACK_NULL);
    // The handle is stored before the flag, so a thread that sees the flag set finds the new
    // handle. Close an open output first, or its handle is lost.
    MidiOutHandle.store(handle);
    MidiOutIsOpen.store(result == MMSYSERR_NOERROR);
    return result;
}

MMRESULT CloseMidiOut()
{
    // Clearing the flag before closing turns later sends away, and lets only one of two callers
    // close the device.
    if (!MidiOutIsOpen.exchange(false))
        return MMSYSERR_NOERROR;
    return midiOutClose(MidiOutHandle.load());
}

DWORD PackMidiShortMsg(BYTE Status, BYTE Data1, BYTE Data2)
{
    return DWORD{Status} | DWORD{Data1} << 8 | DWORD{Data2} << 16;
}

MMRESULT SendMidiShortMsg(BYTE Status, BYTE Channel, BYTE Data1, BYTE Data2)
{
    if (!MidiOutIsOpen.load())
        return MMSYSERR_INVALHANDLE;
    // Channel must be 0 to 15: 0x90 + 9 gives 0x99, but 16 would spill into status 0xA0.
    return midiOutShortMsg(MidiOutHandle.load(),
                           PackMidiShortMsg(static_cast<BYTE>(Status + Channel), Data1, Data2));
}

MMRESULT MidiNoteOn(BYTE Channel, BYTE Note, BYTE Velocity)
{
    return SendMidiShortMsg(0x90, Channel, Note, Velocity);
}

MMRESULT MidiNoteOff(BYTE Channel, BYTE Note, BYTE Velocity)
{
    return SendMidiShortMsg(0x80, Channel, Note, Velocity);
}

MMRESULT MidiAllSoundOff(BYTE Channel)
{
    return SendMidiShortMsg(0xB0, Channel, 120, 0);
}

MMRESULT MidiProgramChange(BYTE Channel, BYTE Program)
{
    return SendMidiShortMsg(0xC0, Channel, Program, 0);
}

MMRESULT MidiChannelVolume(BYTE Channel, BYTE Value)
{
    return SendMidiShortMsg(0xB0, Channel, 7, Value);
}

MMRESULT MidiBankSelect(BYTE Channel, BYTE MSB, BYTE LSB)
{
    SendMidiShortMsg(0xB0, Channel, 0, MSB);
    return SendMidiShortMsg(0xB0, Channel, 32, LSB);
}
