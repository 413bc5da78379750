#pragma once
// The program's one MIDI output and the routines that compose and send short messages on it.

#include "winmm/mmsystem.h"

#include <atomic>

// Device number that stands for the MIDI mapper.
constexpr UINT MidiMapperDeviceNumber = 331;

// Both are atomics because the multimedia timer thread reads them while the GUI thread opens
// and closes. A send that loads a handle just before it is closed is refused by midiOutShortMsg
// and never reaches the closed device.
extern std::atomic<HMIDIOUT> MidiOutHandle;
extern std::atomic<bool> MidiOutIsOpen;

MMRESULT OpenMidiOut(UINT DeviceNumber);
MMRESULT CloseMidiOut();

DWORD PackMidiShortMsg(BYTE Status, BYTE Data1, BYTE Data2);
MMRESULT SendMidiShortMsg(BYTE Status, BYTE Channel, BYTE Data1, BYTE Data2);

MMRESULT MidiNoteOn(BYTE Channel, BYTE Note, BYTE Velocity);
MMRESULT MidiNoteOff(BYTE Channel, BYTE Note, BYTE Velocity);
MMRESULT MidiAllSoundOff(BYTE Channel);
MMRESULT MidiProgramChange(BYTE Channel, BYTE Program);
MMRESULT MidiChannelVolume(BYTE Channel, BYTE Value);
MMRESULT MidiBankSelect(BYTE Channel, BYTE MSB, BYTE LSB);
