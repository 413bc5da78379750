#pragma once
// The engine's last stage: output ports that filter events by the window's switches, send them
// on the program's one MIDI output and keep a record of what went through them, so that notes
// can be silenced, controllers reset and patches selected without repeating what was sent.
//
// Each port counts its own sounding notes; the device state (bank, program and controller
// values per channel) is kept once per port id, in a physical port that every port of that id
// shares.
//
// Threads: OutputMidiEvent and ReleaseNotes run on the multimedia timer thread during playback
// and on the GUI thread otherwise; everything else runs on the GUI thread. None of it locks, and
// the tables and links below are plain fields: the player's lock keeps the GUI thread's port
// operations apart from a tick, and ports are activated, moved and freed only while nothing
// sends through them. What a tick reads from other threads (the switches, the note-hint sink,
// the output handle and its open flag) is atomic, behind midi/unitOutputHost.h.

#include <array>
#include <cstdint>

#include "midi/cmpInstrument.h"
#include "midi/unitMidiGlobals.h"
#include "midi/unitMidiTrackStream.h"
#include "rtl/Classes.h"
#include "winmm/mmsystem.h"

constexpr int MidiChannelCount = 16;
constexpr int MidiNoteCount = 128;
constexpr int MidiControllerCount = 128;

constexpr std::uint8_t ControllerVolume = 7;
constexpr std::uint8_t ControllerPan = 10;
constexpr std::uint8_t ControllerExpression = 11;
constexpr std::uint8_t ControllerSustain = 64;
constexpr std::uint8_t ControllerReverbSend = 91;

// The value every controller is reset to, by controller number: 0 but for four.
inline constexpr std::array<std::int32_t, MidiControllerCount> DefaultControllerValues = [] {
    std::array<std::int32_t, MidiControllerCount> values{};
    values[ControllerVolume] = 90;
    values[ControllerPan] = 64;
    values[ControllerExpression] = 127;
    values[ControllerReverbSend] = 40;
    return values;
}();

class TMidiOutputPort;

// The device state of one port id, shared by all its ports. Made by the first port of the id
// that becomes active; it frees itself when its last client detaches.
class TPhysicalOutputPort : public TObject
{
public:
    // Appends itself to PhysicalPorts (made when it does not exist) and attaches FirstClient.
    TPhysicalOutputPort(std::int32_t APortId, TMidiOutputPort* FirstClient);
    // Resets the output (all notes off) while it is open, empties its entry of PhysicalPorts
    // and frees the list when every entry is empty.
    ~TPhysicalOutputPort() override;

    // The lowest empty slot of Clients, else a new one at the end; sets the port's ClientIndex.
    void AddClient(TMidiOutputPort* Port);
    // Empties the port's slot; when it was the last client, frees this physical port.
    void RemoveClient(TMidiOutputPort* Port);
    // Every controller whose cached value is not its default is sent its default, straight to
    // the output (no filter, no hint), and the cache takes the default.
    void ResetControllers() noexcept;
    // A bank message by the instrument of the port id (only when the bank changes and there is
    // an instrument), then the program change when the bank switched or the program differs.
    // Sent straight to the output.
    void SetPatch(TBankNo Bank, TPatchNo Program, TChannel Channel) noexcept;

    std::int32_t PortId = 0;
    std::int32_t ListIndex = 0;
    TList<TMidiOutputPort*> Clients; // an entry may be empty
    std::uint8_t Banks[MidiChannelCount];
    std::uint8_t Programs[MidiChannelCount];
    std::int32_t Controllers[MidiChannelCount][MidiControllerCount];
    // The sustain value that last went out per channel (a filtered one did not), so that the
    // pedal's release is never held back.
    std::uint8_t SentSustain[MidiChannelCount];
};

class TMidiOutputPort : public TComponent
{
public:
    // Inactive, PortId 0, SysexLatency 50.
    explicit TMidiOutputPort(TComponent* AOwner);
    // Deactivates, waits for pending system-exclusive output (at least one pause of
    // SysexLatency ms), then frees what it owns.
    ~TMidiOutputPort() override;

    // While active, the port moves to the physical port of the new id (releasing its notes and
    // resetting the controllers of the old one); while inactive it only stores the id.
    void SetPortId(std::int32_t Value);
    bool GetActive() const { return Physical != nullptr; }
    // True joins the first physical port of PortId in PhysicalPorts, or makes one; False
    // releases the notes, resets the controllers and detaches.
    void SetActive(bool Value);

    // The send routine, for the multimedia timer thread: no allocation, no lock, no system call
    // but the one send. Inactive ports and status 0xF0 and above do nothing. Solo sends only
    // channel index 9; mute holds back channel index 9; neither holds back the note-off of a
    // note that went out, nor a sustain release after a sustain that went out. Channel index 9
    // goes to the note hints while they are on, sent or not. Notes, controllers and programs are
    // counted whether or not sent; a note or controller number of 128 or more is counted as its low
    // 7 bits (the message itself goes out unchanged).
    void OutputMidiEvent(const TEventData& Data) noexcept;
    // A note-off (velocity 0) through OutputMidiEvent for every counted note, channel index 0
    // to 15 and notes upwards, as often as counted; then sustain off on every channel whose
    // cached sustain is not 0.
    void ReleaseNotes() noexcept;
    // The physical port's ResetControllers while active; nothing otherwise.
    void ResetControllers() noexcept;
    // The physical port's SetPatch while active; nothing otherwise.
    void SetPatch(TBankNo Bank, TPatchNo Program, TChannel Channel) noexcept;

    // Unprepares, frees and removes every header whose MHDR_DONE flag is set.
    void FreeDoneSysex();
    // FreeDoneSysex and a pause of SysexLatency ms, repeated until no header is pending.
    void WaitSysexDone();

    std::int32_t PortId = 0;
    TPhysicalOutputPort* Physical = nullptr;
    // Pending system-exclusive output. Each header is allocated with new and its lpData with
    // new[]; FreeDoneSysex frees both.
    TList<MIDIHDR*> SysexHeaders;
    std::int32_t ClientIndex = 0;
    // Note-ons minus note-offs counted, by channel index and note; never below 0.
    std::int32_t NoteCounts[MidiChannelCount][MidiNoteCount] = {};
    // The part of NoteCounts that went out: a note-off for such a note is sent even when the
    // switches hold back its channel now.
    std::int32_t SentNotes[MidiChannelCount][MidiNoteCount] = {};
    std::int32_t SysexLatency = 50;
};

// The physical ports in order of creation; a freed one leaves an empty entry, and the list goes
// when every entry is empty. Null while there is none.
extern TList<TPhysicalOutputPort*>* PhysicalPorts;

// Instruments by port id, consulted when a patch switches a channel's bank. The program leaves
// every entry empty; a port id outside the table has no instrument.
constexpr int PortInstrumentCount = 16;
extern TInstrument* PortInstruments[PortInstrumentCount];
// The instrument of the port id, or null.
TInstrument* PortInstrument(std::int32_t PortId);

// The unit's finalisation, called once the program's windows are freed and before static
// destruction: frees every physical port still listed (resetting the output while it is open),
// leaving the ports that were attached to them inactive with nothing counted.
void FreePhysicalPorts();

// Describes TMidiOutputPort's published properties (PortId, Active, SysexLatency, in that
// order, none with a default) and registers the class for stored descriptions.
void RegisterMidiOutputClass();
