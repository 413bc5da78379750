#pragma once
// The song position in ticks, milliseconds and bar, beat and tick, kept under the tempo and
// time-signature map of the song's first track (TMidiPosition), and the dispatcher that hands
// every event falling due to its track's output port as the position moves (TMidiIterator).
//
// The position only moves forward incrementally; a move backwards starts again from the song's
// start. It takes no lock: its user keeps two threads from moving it at once. Tick, Time and
// Finished are atomics, so that another thread reads a whole old or new value at any moment.

#include <atomic>
#include <cstdint>

#include "midi/cmpMidiData.h"
#include "midi/unitMidiTrackStream.h"
#include "rtl/Classes.h"

class TTrackOutputs;

// Ticks per quarter note without a song, and milliseconds per quarter note without a tempo event.
constexpr std::int32_t DefaultPPQN = 180;
constexpr std::int32_t DefaultTempo = 600;

// A time signature: numerator and denominator power from the first two data bytes. False for any
// other event, and for one whose data block holds fewer than two data bytes.
bool ReadTimeSignature(const TMidiTrackStream& Track, const TMidiEventRecord& Event,
                       std::int32_t& Numerator, std::int32_t& DenomPower);
// A tempo change: microseconds per quarter note (three data bytes, big-endian) div 1000. False
// for any other event, and for one whose data block holds fewer than three data bytes.
bool ReadTempo(const TMidiTrackStream& Track, const TMidiEventRecord& Event, std::int32_t& Tempo);

class TMidiPosition : public TComponent
{
public:
    explicit TMidiPosition(TComponent* AOwner);

    // Copies the song and every position field of another TMidiPosition; sends nothing. Any
    // other source, or none, raises EInvalidCast "Invalid class typecast" and changes nothing.
    void Assign(TPersistent* Source) override;

    // Another song: Reset, then forward to the tick the position had. The same song: nothing.
    void SetMidiData(TMidiData* Value);

    // Back to the start of the song (or of no song), with the tempo and signature defaults.
    virtual void Reset();
    // Run after every seek; the position itself sends nothing.
    virtual void DoEvents() {}

    void SeekTick(std::int32_t ATick);
    void SeekTime(std::int32_t ATime);
    // Bar, beat and tick within the beat, all from 0; a beat beyond the bar runs on into the
    // following bars. A target before the start leaves the position reset, without DoEvents.
    void SeekBarBeatTick(std::int32_t ABar, std::int32_t ABeat, std::int32_t ABeatTick);

    TMidiData* MidiData = nullptr;
    std::atomic<std::int32_t> Tick{0};
    std::atomic<std::int32_t> Time{0};
    std::int32_t PPQN = DefaultPPQN;
    std::int32_t Tempo = DefaultTempo;
    std::int32_t TempoTick = 0;
    std::int32_t TempoTime = 0;
    std::int32_t SigDenomPower = 2;
    std::int32_t SigNumerator = 4;
    std::int32_t SigTick = 0;
    std::int32_t SigBar = 0;
    std::int32_t TicksPerBar = 4 * DefaultPPQN;
    std::int32_t TicksPerBeat = DefaultPPQN;
    std::int32_t Bar = 0;
    std::int32_t Beat = 0;
    std::int32_t BeatTick = 0;
    std::int32_t MetaIndex = 0;

protected:
    void MoveToTick(std::int32_t ATick);
    void MoveToTime(std::int32_t ATime);
    void RecalcBeat();
    void CalcBarBeat(std::int64_t R);

private:
    // Passes the first track's events up to the target that TargetOf gives (asked again after
    // every event passed, since a tempo or signature change may move it).
    template <typename TTarget> void Scan(TTarget TargetOf);
    void PassTimeSignature(std::int32_t E, std::int32_t Numerator, std::int32_t DenomPower);
    void PassTempo(std::int32_t E, std::int32_t NewTempo);
    void TimeFromTicks();
};

class TMidiIterator : public TMidiPosition
{
public:
    explicit TMidiIterator(TComponent* AOwner);

    // Stores the outputs and, when there are any, rewinds them and sends their patches; the
    // position does not move.
    void SetTrackOutputs(TTrackOutputs* Value);
    // Plays forward by Milliseconds: notes go out too.
    void Advance(std::int32_t Milliseconds);

    // The inherited Reset, then the outputs rewound and their patches sent.
    void Reset() override;
    // Every event before Tick not yet sent goes to its output's port: channel messages below
    // 0xF0, notes only while playing and on an output that is not muted; the rest is stepped over.
    void DoEvents() override;

    bool Playing = false;
    TTrackOutputs* TrackOutputs = nullptr;
    std::atomic<bool> Finished{true};
};
