/*
 * Activation ties a port to the shared device record of its id, found in PhysicalPorts or created
 * there. OutputMidiEvent then filters each channel event and updates the counts and cached values
 * even when nothing is sent. Patch changes and controller resets bypass that filter, writing
 * straight to the engine after comparing with the cached tables. Detaching has a fixed order:
 * notes are released and controllers reset while the link still exists, then the link is cut, and
 * the last client's departure deletes the shared record. System-exclusive headers are handled
 * separately, by polling their done flag.
 */
#include "midi/cmpMidiOutput.h"

#include <algorithm>

#include "midi/unitOutputHost.h"
#include "win/SynchApi.h"

TList<TPhysicalOutputPort*>* PhysicalPorts = nullptr;
TInstrument* PortInstruments[PortInstrumentCount] = {};

namespace {

// Counted from 0, so this is the channel that General MIDI numbers 10 and reserves for percussion.
constexpr std::uint8_t DrumChannelIndex = 9;

DWORD PackShortMsg(std::uint8_t Status, std::uint8_t Data1, std::uint8_t Data2) noexcept
{
    // The status goes in the lowest byte: 0x90, 60, 100 packs to 0x00643C90.
    return DWORD{Status} | DWORD{Data1} << 8 | DWORD{Data2} << 16;
}

TEventData ChannelEvent(std::uint8_t Status, std::uint8_t Data1, std::uint8_t Data2) noexcept
{
    TEventData e{};
    e.Status = Status;
    e.Data1 = Data1;
    e.Data2 = Data2;
    return e;
}

} // namespace

TInstrument* PortInstrument(std::int32_t PortId)
{
    if (PortId < 0 || PortId >= PortInstrumentCount)
        return nullptr;
    return PortInstruments[PortId];
}

// ---- TPhysicalOutputPort ----

TPhysicalOutputPort::TPhysicalOutputPort(std::int32_t APortId, TMidiOutputPort* FirstClient)
    : PortId(APortId)
{
    if (!PhysicalPorts)
        PhysicalPorts = new TList<TPhysicalOutputPort*>;
    // Entries are emptied but never removed, so this index stays valid for as long as the port
    // lives.
    ListIndex = PhysicalPorts->Count();
    PhysicalPorts->Add(this);
    AddClient(FirstClient);
    for (int ch = 0; ch < MidiChannelCount; ++ch) {
        std::copy(std::begin(DefaultControllerValues), std::end(DefaultControllerValues),
                  Controllers[ch]);
        Programs[ch] = 0;
        // With 127 cached, a first patch in bank 127 counts as no bank change, while any other
        // bank does when the port id has an instrument.
        Banks[ch] = 127;
        SentSustain[ch] = 0;
    }
}

TPhysicalOutputPort::~TPhysicalOutputPort()
{
    EngineMidiReset();
    if (PhysicalPorts) {
        // The entry is emptied rather than deleted, since deleting it would shift the later ports
        // away from their stored ListIndex.
        PhysicalPorts->SetItems(ListIndex, nullptr);
        if (std::all_of(PhysicalPorts->begin(), PhysicalPorts->end(),
                        [](TPhysicalOutputPort* p) { return p == nullptr; })) {
            delete PhysicalPorts;
            PhysicalPorts = nullptr;
        }
    }
}

void TPhysicalOutputPort::AddClient(TMidiOutputPort* Port)
{
    // Reusing a hole keeps the other clients' ClientIndex values true: with slots A, empty, C the
    // new port takes index 1.
    const int free = Clients.IndexOf(nullptr);
    if (free >= 0)
        Clients.SetItems(free, Port);
    Port->ClientIndex = free >= 0 ? free : Clients.Add(Port);
}

void TPhysicalOutputPort::RemoveClient(TMidiOutputPort* Port)
{
    for (int i = 0; i < Clients.Count(); ++i)
        if (i != Port->ClientIndex && Clients[i] != nullptr) {
            Clients.SetItems(Port->ClientIndex, nullptr);
            return;
        }
    // No other client was found, so the object ends here; neither this method nor its caller may
    // touch it afterwards.
    delete this;
}

void TPhysicalOutputPort::ResetControllers() noexcept
{
    for (int ch = 0; ch < MidiChannelCount; ++ch)
        for (int c = 0; c < MidiControllerCount; ++c) {
            const std::int32_t value = DefaultControllerValues[c];
            // Only differences are sent: a cached volume of 100 sends controller 7 with value 90,
            // and a second call then sends nothing.
            if (Controllers[ch][c] == value)
                continue;
            EngineMidiShortMsg(PackShortMsg(static_cast<std::uint8_t>(0xB0 | ch),
                                            static_cast<std::uint8_t>(c),
                                            static_cast<std::uint8_t>(value)));
            Controllers[ch][c] = value;
            if (c == ControllerSustain)
                SentSustain[ch] = static_cast<std::uint8_t>(value);
        }
}

void TPhysicalOutputPort::SetPatch(TBankNo Bank, TPatchNo Program, TChannel Channel) noexcept
{
    // The tables have one entry per channel index; a channel outside them names no channel.
    if (Channel >= MidiChannelCount)
        return;
    const auto control = static_cast<std::uint8_t>(0xB0 | Channel);
    const auto programChange = static_cast<std::uint8_t>(0xC0 | Channel);
    bool switched = false;
    // Without an instrument the cached bank stays as it was, and only a differing program leads to
    // a message.
    if (Bank != Banks[Channel])
        if (const TInstrument* instrument = PortInstrument(PortId)) {
            Banks[Channel] = Bank;
            switched = true;
            const TBankChangeRec& rec = instrument->BankChangeRec;
            if (rec.Kind == BankChangeByController)
                EngineMidiShortMsg(PackShortMsg(control, rec.Controller, Bank));
            else if (rec.Kind == BankChangeByProgram && Bank < 8)
                EngineMidiShortMsg(PackShortMsg(programChange, rec.BankPrograms[Bank], 0));
        }
    // A bank switch forces the program change even for the same program number, so the program is
    // selected again under the new bank.
    if (switched || Programs[Channel] != Program) {
        Programs[Channel] = Program;
        EngineMidiShortMsg(PackShortMsg(programChange, Program, 0));
    }
}

// ---- TMidiOutputPort ----

TMidiOutputPort::TMidiOutputPort(TComponent* AOwner) : TComponent(AOwner) {}

TMidiOutputPort::~TMidiOutputPort()
{
    SetActive(false);
    WaitSysexDone();
}

void TMidiOutputPort::SetPortId(std::int32_t Value)
{
    if (Value == PortId)
        return;
    const bool wasActive = GetActive();
    // Detaching comes before the id changes and attaching after it, because SetActive looks up the
    // physical port by the PortId it finds at that moment.
    SetActive(false);
    PortId = Value;
    SetActive(wasActive);
}

void TMidiOutputPort::SetActive(bool Value)
{
    if (Value == GetActive())
        return;
    if (Value) {
        if (PhysicalPorts)
            for (TPhysicalOutputPort* p : *PhysicalPorts)
                if (p != nullptr && p->PortId == PortId) {
                    p->AddClient(this);
                    Physical = p;
                    return;
                }
        Physical = new TPhysicalOutputPort(PortId, this);
        return;
    }
    ReleaseNotes();
    ResetControllers();
    TPhysicalOutputPort* physical = Physical;
    // The link is cleared before RemoveClient, which may delete the physical port, so this port
    // never keeps a pointer to a deleted object.
    Physical = nullptr;
    physical->RemoveClient(this);
}

void TMidiOutputPort::OutputMidiEvent(const TEventData& Data) noexcept
{
    TPhysicalOutputPort* physical = Physical;
    const std::uint8_t status = Data.Status;
    if (physical == nullptr || status >= 0xF0)
        return;
    const std::uint8_t channel = status & 0x0F;
    const std::uint8_t type = status & 0xF0;

    const TOutputHostLease host;
    const TOutputSwitches switches = host.Switches();
    // Solo takes precedence: with both switches on, channel index 9 still passes and the others
    // are held back.
    const bool passes = switches.Solo ? channel == DrumChannelIndex
                                      : !(switches.Mute && channel == DrumChannelIndex);
    // The tables have 128 entries: a number of 128 or more is counted as the 7 bits that a
    // device takes from it.
    const std::uint8_t number = Data.Data1 & 0x7F;
    // A note-on with velocity 0 is a note-off in MIDI, so it must lower the counts rather than
    // raise them.
    const bool noteOn = type == 0x90 && Data.Data2 != 0;
    const bool noteOff = type == 0x80 || (type == 0x90 && Data.Data2 == 0);
    const bool sustain = type == 0xB0 && number == ControllerSustain;
    // A switch turned on while a note sounds must not hold back its note-off, nor the release of
    // a pedal that went out, or the note would sound on after every stop.
    const bool send = passes || (noteOff && SentNotes[channel][number] > 0) ||
                      (sustain && Data.Data2 < 64 && physical->SentSustain[channel] >= 64);
    if (send)
        EngineMidiShortMsg(PackShortMsg(status, Data.Data1, Data.Data2));
    if (switches.Hint && channel == DrumChannelIndex)
        host.ShowNoteHint(type, Data.Data1, Data.Data2);

    if (noteOn) {
        ++NoteCounts[channel][number];
        if (send)
            ++SentNotes[channel][number];
    } else if (noteOff) {
        // An unmatched note-off leaves the count at 0; a negative count would make a later
        // sounding note look released to ReleaseNotes.
        if (NoteCounts[channel][number] > 0)
            --NoteCounts[channel][number];
        if (send && SentNotes[channel][number] > 0)
            --SentNotes[channel][number];
    } else if (type == 0xB0) {
        physical->Controllers[channel][number] = Data.Data2;
        if (sustain && send)
            physical->SentSustain[channel] = Data.Data2;
    } else if (type == 0xC0)
        physical->Programs[channel] = Data.Data1;
}

void TMidiOutputPort::ReleaseNotes() noexcept
{
    for (int ch = 0; ch < MidiChannelCount; ++ch)
        for (int note = 0; note < MidiNoteCount; ++note)
            // An inactive port counts nothing, so the loop also ends if the port is detached.
            while (NoteCounts[ch][note] > 0 && Physical != nullptr)
                OutputMidiEvent(ChannelEvent(static_cast<std::uint8_t>(0x80 | ch),
                                             static_cast<std::uint8_t>(note), 0));
    if (Physical == nullptr)
        return;
    // This runs after the note-offs, since notes held by the pedal sound on until it is released.
    // It also leaves the cached sustain at 0, so a following ResetControllers does not send it
    // again.
    for (int ch = 0; ch < MidiChannelCount; ++ch)
        if (Physical->Controllers[ch][ControllerSustain] !=
            DefaultControllerValues[ControllerSustain])
            OutputMidiEvent(
                ChannelEvent(static_cast<std::uint8_t>(0xB0 | ch), ControllerSustain, 0));
}

void TMidiOutputPort::ResetControllers() noexcept
{
    if (Physical)
        Physical->ResetControllers();
}

void TMidiOutputPort::SetPatch(TBankNo Bank, TPatchNo Program, TChannel Channel) noexcept
{
    if (Physical)
        Physical->SetPatch(Bank, Program, Channel);
}

void TMidiOutputPort::FreeDoneSysex()
{
    int i = 0;
    // The index advances only past pending headers, because Delete moves the next header into the
    // current slot.
    while (i < SysexHeaders.Count()) {
        MIDIHDR* header = SysexHeaders[i];
        if ((header->dwFlags & MHDR_DONE) == 0) {
            ++i;
            continue;
        }
        // The header must be unprepared before its data block is freed, as the multimedia API
        // requires.
        EngineMidiUnprepareHeader(header, sizeof(MIDIHDR));
        delete[] header->lpData;
        delete header;
        SysexHeaders.Delete(i);
    }
}

void TMidiOutputPort::WaitSysexDone()
{
    do {
        FreeDoneSysex();
        // A negative latency from a stored description would otherwise pause for weeks.
        Sleep(static_cast<DWORD>(std::max<std::int32_t>(SysexLatency, 0)));
    } while (SysexHeaders.Count() > 0);
}

// ---- Unit ----

void FreePhysicalPorts()
{
    // The scan restarts for each port because deleting one empties its entry, and deleting the
    // last also frees the list and sets PhysicalPorts to null, which ends the loop.
    while (PhysicalPorts) {
        TPhysicalOutputPort* physical = nullptr;
        for (TPhysicalOutputPort* p : *PhysicalPorts)
            if (p != nullptr) {
                physical = p;
                break;
            }
        if (physical == nullptr) {
            delete PhysicalPorts;
            PhysicalPorts = nullptr;
            break;
        }
        // A port that outlives its physical port is left inactive; the output's reset below
        // silences what it counted.
        for (TMidiOutputPort* client : physical->Clients)
            if (client != nullptr) {
                // The link is cut directly rather than through SetActive(false), whose
                // RemoveClient would delete this physical port while its Clients are still being
                // walked.
                client->Physical = nullptr;
                std::fill(&client->NoteCounts[0][0],
                          &client->NoteCounts[0][0] + MidiChannelCount * MidiNoteCount, 0);
                std::fill(&client->SentNotes[0][0],
                          &client->SentNotes[0][0] + MidiChannelCount * MidiNoteCount, 0);
            }
        delete physical;
    }
}

void RegisterMidiOutputClass()
{
    // PortId and Active are written through their setters, so setting them attaches or moves the
    // port at once. With PortId set before Active, the port joins its own id directly instead of
    // first attaching to id 0.
    DescribeClass<TMidiOutputPort, TComponent>("TMidiOutputPort")
        .Property(
            "PortId", [](TMidiOutputPort& o, const TValue& v) { o.SetPortId(v.AsInteger()); },
            [](TMidiOutputPort& o) { return TValue::FromInteger(o.PortId); })
        .Property(
            "Active", [](TMidiOutputPort& o, const TValue& v) { o.SetActive(v.AsBoolean()); },
            [](TMidiOutputPort& o) { return TValue::FromBoolean(o.GetActive()); })
        .Property(
            "SysexLatency",
            [](TMidiOutputPort& o, const TValue& v) { o.SysexLatency = v.AsInteger(); },
            [](TMidiOutputPort& o) { return TValue::FromInteger(o.SysexLatency); });
    RegisterClass<TMidiOutputPort>();
}
