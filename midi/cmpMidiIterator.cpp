#include "midi/cmpMidiIterator.h"

#include <limits>

#include "midi/cmpTrackOutputs.h"

namespace {

// Products are formed in 64 bits, so that a tempo segment is not limited to 2^31 tick-
// milliseconds; within that range the results are those of 32-bit arithmetic. What still does
// not fit a 32-bit field is held at its bound.
std::int32_t Sat32(std::int64_t Value)
{
    if (Value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (Value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(Value);
}

// Ticks per beat for a denominator power, or 0 when the signature leaves no whole tick per beat.
std::int32_t BeatTicks(std::int32_t Ppqn, std::int32_t DenomPower)
{
    if (DenomPower > 2)
        return DenomPower - 2 >= 31 ? 0 : Ppqn >> (DenomPower - 2);
    if (DenomPower < 2)
        return Ppqn << (2 - DenomPower);
    return Ppqn;
}

// The meta type and data bytes of a meta event; empty for any other event.
std::span<const std::uint8_t> MetaBlock(const TMidiTrackStream& Track,
                                        const TMidiEventRecord& Event)
{
    if (Event.EventData.Status != 0xFF)
        return {};
    return Track.GetDataBlock(Event.EventData);
}

} // namespace

bool ReadTimeSignature(const TMidiTrackStream& Track, const TMidiEventRecord& Event,
                       std::int32_t& Numerator, std::int32_t& DenomPower)
{
    const auto block = MetaBlock(Track, Event);
    if (block.size() < 3 || block[0] != MetaTimeSignature)
        return false;
    Numerator = block[1];
    DenomPower = block[2];
    return true;
}

bool ReadTempo(const TMidiTrackStream& Track, const TMidiEventRecord& Event, std::int32_t& Tempo)
{
    const auto block = MetaBlock(Track, Event);
    if (block.size() < 4 || block[0] != MetaTempo)
        return false;
    Tempo = (block[1] * 65536 + block[2] * 256 + block[3]) / 1000;
    return true;
}

// ---- TMidiPosition ----

TMidiPosition::TMidiPosition(TComponent* AOwner) : TComponent(AOwner)
{
    Reset();
}

void TMidiPosition::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TMidiPosition*>(Source);
    if (source == nullptr)
        throw EInvalidCast(SInvalidCast);
    MidiData = source->MidiData;
    Tick = source->Tick.load();
    Time = source->Time.load();
    PPQN = source->PPQN;
    Tempo = source->Tempo;
    TempoTick = source->TempoTick;
    TempoTime = source->TempoTime;
    SigDenomPower = source->SigDenomPower;
    SigNumerator = source->SigNumerator;
    SigTick = source->SigTick;
    SigBar = source->SigBar;
    TicksPerBar = source->TicksPerBar;
    TicksPerBeat = source->TicksPerBeat;
    Bar = source->Bar;
    Beat = source->Beat;
    BeatTick = source->BeatTick;
    MetaIndex = source->MetaIndex;
}

void TMidiPosition::SetMidiData(TMidiData* Value)
{
    if (Value == MidiData)
        return;
    MidiData = Value;
    const std::int32_t tick = Tick;
    Reset();
    SeekTick(tick);
}

void TMidiPosition::Reset()
{
    // A damaged header with no ticks per quarter note counts like no song.
    PPQN = MidiData != nullptr && MidiData->GetPPQN() > 0 ? MidiData->GetPPQN() : DefaultPPQN;
    Tick = 0;
    Time = 0;
    Tempo = DefaultTempo;
    TempoTick = 0;
    TempoTime = 0;
    SigDenomPower = 2;
    SigNumerator = 4;
    SigTick = 0;
    SigBar = 0;
    Bar = 0;
    Beat = 0;
    BeatTick = 0;
    MetaIndex = 0;
    RecalcBeat();
}

void TMidiPosition::RecalcBeat()
{
    TicksPerBeat = BeatTicks(PPQN, SigDenomPower);
    TicksPerBar = Sat32(std::int64_t{TicksPerBeat} * SigNumerator);
}

void TMidiPosition::CalcBarBeat(std::int64_t R)
{
    Tick = Sat32(SigTick + R);
    const std::int64_t beats = R / TicksPerBeat;
    BeatTick = static_cast<std::int32_t>(R % TicksPerBeat);
    Bar = Sat32(SigBar + beats / SigNumerator);
    Beat = static_cast<std::int32_t>(beats % SigNumerator);
}

void TMidiPosition::TimeFromTicks()
{
    Time = Sat32(TempoTime + (std::int64_t{Tick} - TempoTick) * Tempo / PPQN);
}

void TMidiPosition::PassTimeSignature(std::int32_t E, std::int32_t Numerator,
                                      std::int32_t DenomPower)
{
    // A signature that cannot be counted (no beats to the bar, or no tick to the beat) is
    // stepped over: the signature in force stays, and no bar begins.
    if (Numerator < 1 || BeatTicks(PPQN, DenomPower) < 1)
        return;
    const std::int64_t d = std::int64_t{E} - SigTick;
    SigBar = Sat32(SigBar + d / TicksPerBar + (d % TicksPerBar > 0 ? 1 : 0));
    SigTick = E;
    SigDenomPower = DenomPower;
    SigNumerator = Numerator;
    RecalcBeat();
}

void TMidiPosition::PassTempo(std::int32_t E, std::int32_t NewTempo)
{
    // Below a whole millisecond per quarter note no tempo can be held: the tempo in force stays.
    if (NewTempo < 1)
        return;
    TempoTime = Sat32(TempoTime + (std::int64_t{E} - TempoTick) * Tempo / PPQN);
    TempoTick = E;
    Tempo = NewTempo;
}

template <typename TTarget> void TMidiPosition::Scan(TTarget TargetOf)
{
    if (MidiData == nullptr || MidiData->TrackCount() == 0)
        return;
    const TMidiTrackStream* track = MidiData->Tracks(0);
    if (track == nullptr)
        return;
    while (MetaIndex < track->EventCount) {
        const TMidiEventRecord* event = track->GetEvent(MetaIndex);
        if (event->Time > TargetOf())
            break;
        ++MetaIndex;
        std::int32_t a, b;
        if (ReadTimeSignature(*track, *event, a, b))
            PassTimeSignature(event->Time, a, b);
        else if (ReadTempo(*track, *event, a))
            PassTempo(event->Time, a);
    }
}

void TMidiPosition::MoveToTick(std::int32_t ATick)
{
    if (ATick < Tick)
        Reset();
    if (std::int64_t{ATick} - SigTick < 0)
        return;
    Scan([ATick] { return std::int64_t{ATick}; });
    CalcBarBeat(std::int64_t{ATick} - SigTick);
    TimeFromTicks();
}

void TMidiPosition::MoveToTime(std::int32_t ATime)
{
    if (ATime < Time)
        Reset();
    Time = ATime;
    if (MidiData == nullptr)
        return;
    // Ticks past TempoTick under the tempo in force; worked out again after each tempo change.
    auto target = [this, ATime] {
        return TempoTick + (std::int64_t{ATime} - TempoTime) * PPQN / Tempo;
    };
    Scan(target);
    CalcBarBeat(target() - SigTick);
}

void TMidiPosition::SeekTick(std::int32_t ATick)
{
    MoveToTick(ATick);
    DoEvents();
}

void TMidiPosition::SeekTime(std::int32_t ATime)
{
    MoveToTime(ATime);
    DoEvents();
}

void TMidiPosition::SeekBarBeatTick(std::int32_t ABar, std::int32_t ABeat, std::int32_t ABeatTick)
{
    if (ABar < Bar || (ABar == Bar && (ABeat < Beat || (ABeat == Beat && ABeatTick < BeatTick))))
        Reset();
    // Beat and tick of the target bar count in the signature in force at that bar.
    auto target = [this, ABar, ABeat, ABeatTick] {
        return SigTick + (std::int64_t{ABar} - SigBar) * TicksPerBar +
               std::int64_t{ABeat} * TicksPerBeat + ABeatTick;
    };
    if (target() - SigTick < 0)
        return;
    Scan(target);
    CalcBarBeat(target() - SigTick);
    TimeFromTicks();
    DoEvents();
}

// ---- TMidiIterator ----

TMidiIterator::TMidiIterator(TComponent* AOwner) : TMidiPosition(AOwner)
{
    // The base constructor ran the base Reset; without outputs this one adds only Finished.
    Finished = true;
}

void TMidiIterator::SetTrackOutputs(TTrackOutputs* Value)
{
    TrackOutputs = Value;
    if (Value == nullptr)
        return;
    Value->RewindAll();
    Value->SendPatches();
}

void TMidiIterator::Advance(std::int32_t Milliseconds)
{
    if (InState(csDestroying)) {
        Finished = true;
        return;
    }
    struct TPlayingScope
    {
        bool& Flag;
        explicit TPlayingScope(bool& F) : Flag(F) { Flag = true; }
        ~TPlayingScope() { Flag = false; }
    } playing(Playing);
    SeekTime(Sat32(std::int64_t{Time} + Milliseconds));
}

void TMidiIterator::Reset()
{
    TMidiPosition::Reset();
    Finished = true;
    if (TrackOutputs == nullptr)
        return;
    TrackOutputs->RewindAll();
    TrackOutputs->SendPatches();
    bool finished = true;
    for (int i = 0; i < TrackOutputs->Count() && finished; ++i) {
        const TTrackOutput* output = TrackOutputs->Outputs(i);
        if (output->Track != nullptr && output->Track->EventCount > 0)
            finished = false;
    }
    Finished = finished;
}

void TMidiIterator::DoEvents()
{
    if (TrackOutputs == nullptr) {
        Finished = true;
        return;
    }
    const std::int32_t tick = Tick;
    bool finished = true;
    const int count = TrackOutputs->Count();
    for (int i = 0; i < count; ++i) {
        TTrackOutput* output = TrackOutputs->Outputs(i);
        const TMidiTrackStream* track = output->Track;
        std::int32_t j = output->Position;
        const std::int32_t n = track != nullptr ? track->EventCount : 0;
        const bool notes = Playing && !output->Muted;
        while (j < n) {
            const TMidiEventRecord* event = track->GetEvent(j);
            if (event->Time >= tick)
                break;
            const std::uint8_t kind = event->EventData.Status & 0xF0;
            if (kind < 0xF0 && ((kind != 0x80 && kind != 0x90) || notes) &&
                output->Port != nullptr) {
                output->Port->OutputMidiEvent(event->EventData);
                if (TrackOutputs->OnEvent && !InState(csDestroying))
                    TrackOutputs->OnEvent(this, i, event->EventData);
            }
            ++j;
        }
        output->Position = j;
        if (j < n)
            finished = false;
    }
    Finished = finished;
}
