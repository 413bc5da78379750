// The song position under the tempo and signature map, and the dispatch of due events.
#include "midi/cmpMidiIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/cmpTrackOutputs.h"
#include "support/SongBuilder.h"

namespace {

struct TWhere
{
    std::int32_t Bar, Beat, BeatTick;
};

// Compares all five figures of a position, so a move that gets the tick right but the time or the
// bar wrong still fails. Bars and beats count from 0: {1, 0, 0} is the start of the second bar.
void ExpectAt(const TMidiPosition& p, std::int32_t tick, std::int32_t time, TWhere where)
{
    EXPECT_EQ(p.Tick, tick);
    EXPECT_EQ(p.Time, time);
    EXPECT_EQ(p.Bar, where.Bar);
    EXPECT_EQ(p.Beat, where.Beat);
    EXPECT_EQ(p.BeatTick, where.BeatTick);
}

// The tick invariant of every completed move.
void ExpectConsistent(const TMidiPosition& p)
{
    // Bars are counted from the signature in force, which began at SigTick in bar SigBar. With 3/4
    // from tick 500 and bar 2, tick 788 in bar 3 gives 500 + ((3 - 2) * 3 + 0) * 96 + 0.
    EXPECT_EQ(p.Tick, p.SigTick + ((p.Bar - p.SigBar) * p.SigNumerator + p.Beat) * p.TicksPerBeat +
                          p.BeatTick);
}

} // namespace

TEST(MidiPosition, WithoutASongCountsDefaultsAndATimeMoveChangesOnlyTheTime)
{
    TMidiPosition p(nullptr);
    EXPECT_EQ(p.PPQN, 180);
    EXPECT_EQ(p.Tempo, 600);
    EXPECT_EQ(p.SigNumerator, 4);
    EXPECT_EQ(p.SigDenomPower, 2);
    EXPECT_EQ(p.TicksPerBeat, 180);
    EXPECT_EQ(p.TicksPerBar, 720);
    p.SeekTick(720);
    // 720 ticks at 180 per quarter are 4 quarters of 600 ms, which fill one 4/4 bar.
    ExpectAt(p, 720, 2400, {1, 0, 0});
    p.SeekTime(5000);
    EXPECT_EQ(p.Time, 5000);
    EXPECT_EQ(p.Tick, 720);
    EXPECT_EQ(p.Bar, 1);
}

TEST(MidiPosition, TempoChangesConvertTicksAndTimeBothWays)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    TMidiTrackStream* conductor = song.AddTrack();
    TSongBuilder::Tempo(conductor, 0, 500000);
    TSongBuilder::Tempo(conductor, 960, 250000);
    TMidiPosition p(nullptr);
    p.SetMidiData(&data);
    p.SeekTick(1920);
    EXPECT_EQ(p.Time, 7500); // 10 quarters of 500 ms, then 10 of 250 ms
    EXPECT_EQ(p.Tempo, 250);
    p.SeekTick(0);
    p.SeekTime(6000);
    EXPECT_EQ(p.Tick, 1344); // 960 + 1000 ms * 96 / 250
    EXPECT_EQ(p.Time, 6000); // kept, not worked out again from the tick
    ExpectConsistent(p);
    // Moving back goes through the start: the 600 ms default holds before the first event.
    p.SeekTime(300);
    // The tempo event at tick 0 is already in force: 300 ms * 96 / 500 = 57.6, cut to 57. Under
    // the 600 ms default the tick would be 48.
    EXPECT_EQ(p.Tick, 57);
    EXPECT_EQ(p.Tempo, 500);
}

TEST(MidiPosition, TempoIsHeldInWholeMillisecondsPerQuarter)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 100);
    TSongBuilder::Tempo(song.AddTrack(), 0, 461538);
    TMidiPosition p(nullptr);
    p.SetMidiData(&data);
    p.SeekTick(1000);
    // 461538 us is cut to 461 ms, and the 10 quarters in 1000 ticks then take 4610 ms. Keeping the
    // microseconds would give 4615.
    EXPECT_EQ(p.Tempo, 461);
    EXPECT_EQ(p.Time, 4610);
}

TEST(MidiPosition, APartialBarCountsWholeAtASignatureChange)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    // The last argument is a power of two, so 3 and 2 mean 3/4. Tick 500 lies inside bar 1, which
    // spans 384 to 767 in the default 4/4.
    TSongBuilder::TimeSignature(song.AddTrack(), 500, 3, 2);
    TMidiPosition p(nullptr);
    p.SetMidiData(&data);
    EXPECT_EQ(p.TicksPerBar, 384);
    p.SeekTick(499);
    // 499 = 384 + 96 + 19, so one bar, one beat and 19 ticks. The time 3118.75 is cut to 3118.
    ExpectAt(p, 499, 499 * 600 / 96, {1, 1, 19});
    p.SeekTick(500);
    // Bar 1 is broken off after 116 ticks but still uses up its number, so the new signature
    // starts at bar 2, beat 0.
    ExpectAt(p, 500, 3125, {2, 0, 0});
    EXPECT_EQ(p.TicksPerBar, 288);
    p.SeekTick(788);
    EXPECT_EQ(p.Bar, 3);
    EXPECT_EQ(p.Beat, 0);
    ExpectConsistent(p);
    // A bar/beat/tick target counts in the signature in force at that bar.
    p.SeekBarBeatTick(3, 1, 5);
    EXPECT_EQ(p.Tick, 500 + 288 + 96 + 5);
    // Bar 1 lies before the change, so the target is worked out in 4/4 again: 384 + 96 + 19 = 499.
    p.SeekBarBeatTick(1, 1, 19);
    EXPECT_EQ(p.Tick, 499);
}

TEST(MidiPosition, SixEightCountsEighthNoteBeats)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    TSongBuilder::TimeSignature(song.AddTrack(), 0, 6, 3);
    TMidiPosition p(nullptr);
    p.SetMidiData(&data);
    p.SeekTick(0);
    // The denominator 2 to the power 3 is an eighth, so a beat is 96 * 4 / 8 = 48 ticks and a bar
    // 6 * 48 = 288.
    EXPECT_EQ(p.TicksPerBeat, 48);
    EXPECT_EQ(p.TicksPerBar, 288);
    p.SeekTick(300);
    ExpectAt(p, 300, 1875, {1, 0, 12});
}

TEST(MidiPosition, BeatsBeyondTheBarRunIntoTheNextBars)
{
    TMidiPosition p(nullptr);
    // One bar of 4 beats plus 5 beats is 9 beats, which reads back as bar 2, beat 1.
    p.SeekBarBeatTick(1, 5, 0);
    ExpectAt(p, 9 * 180, 9 * 600, {2, 1, 0});
}

TEST(MidiPosition, SeeksBeforeTheStartLeaveThePositionReset)
{
    TMidiPosition p(nullptr);
    p.SeekTick(1000);
    p.SeekTick(-5);
    ExpectAt(p, 0, 0, {0, 0, 0});
    p.SeekTick(1000);
    // Beat -1 of bar 0 works out to a negative tick, which ends in the same reset as a negative
    // SeekTick.
    p.SeekBarBeatTick(0, -1, 0);
    ExpectAt(p, 0, 0, {0, 0, 0});
    p.SeekTime(-10);
    // The requested time is kept even when negative, while the tick stays at 0.
    EXPECT_EQ(p.Time, -10);
    EXPECT_EQ(p.Tick, 0);
}

TEST(MidiPosition, ASongBoundLaterKeepsTheTickAndTakesItsPpqn)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    TSongBuilder::Tempo(song.AddTrack(), 0, 500000);
    TMidiPosition p(nullptr);
    p.SeekTick(192);
    p.SetMidiData(&data);
    EXPECT_EQ(p.PPQN, 96);
    EXPECT_EQ(p.Tick, 192);
    // Tick 192 is now 2 quarters at 96 per quarter, each of 500 ms.
    EXPECT_EQ(p.Time, 1000);
    p.SetMidiData(nullptr);
    EXPECT_EQ(p.PPQN, 180);
    // Unbinding also keeps tick 192 and works out the time afresh from the defaults: 192 * 600 /
    // 180 = 640.
    EXPECT_EQ(p.Time, 640);
}

// Damaged files: each value that would divide by zero, or an event too short to read, leaves
// the position counting with what was in force; a sound file's figures stay as they were.
TEST(MidiPosition, DamagedValuesKeepWhatIsInForce)
{
    struct TCase
    {
        const char* Name;
        int Ppqn;
        // Puts the damaged event into the song's only track. The lambdas below capture nothing, so
        // they convert to this plain function pointer.
        void (*Add)(TMidiTrackStream*);
        std::int32_t Tick, Time, Bar, Beat;
    };
    const TCase cases[] = {
        {"ppqn 0 counts as 180", 0, [](TMidiTrackStream*) {}, 720, 2400, 1, 0},
        {"tempo below 1000 us", 96,
         [](TMidiTrackStream* t) {
             TSongBuilder::Tempo(t, 0, 500000);
             // 999 us would become 0 whole milliseconds and later a divisor. The 500 ms tempo
             // holds on, so 192 ticks take 1000 ms.
             TSongBuilder::Tempo(t, 96, 999);
         },
         192, 1000, 0, 2},
        {"tempo of 0", 96, [](TMidiTrackStream* t) { TSongBuilder::Tempo(t, 0, 0); }, 96, 600, 0,
         1},
        {"tempo with two data bytes", 96,
         [](TMidiTrackStream* t) {
             // A tempo value takes three data bytes; with two, the event is passed over and the
             // default 600 ms stays.
             TSongBuilder::Meta(t, 0, MetaTempo, {0x07, 0xA1});
         },
         96, 600, 0, 1},
        {"numerator 0", 96, [](TMidiTrackStream* t) { TSongBuilder::TimeSignature(t, 10, 0, 2); },
         400, 2500, 1, 0},
        {"denominator leaves no tick per beat", 96,
         [](TMidiTrackStream* t) { TSongBuilder::TimeSignature(t, 10, 4, 9); }, 400, 2500, 1, 0},
        {"denominator power 255", 96,
         [](TMidiTrackStream* t) { TSongBuilder::TimeSignature(t, 10, 4, 255); }, 400, 2500, 1, 0},
        {"signature with one data byte", 96,
         [](TMidiTrackStream* t) { TSongBuilder::Meta(t, 10, MetaTimeSignature, {3}); }, 400, 2500,
         1, 0},
        {"largest denominator that still counts", 96,
         [](TMidiTrackStream* t) { TSongBuilder::TimeSignature(t, 0, 4, 7); }, 12, 75, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMidiData data(nullptr);
        TSongBuilder song(data, c.Ppqn);
        c.Add(song.AddTrack());
        TMidiPosition p(nullptr);
        p.SetMidiData(&data);
        p.SeekTick(c.Tick);
        EXPECT_EQ(p.Time, c.Time);
        EXPECT_EQ(p.Bar, c.Bar);
        EXPECT_EQ(p.Beat, c.Beat);
        ExpectConsistent(p);
        p.SeekTick(0);
        p.SeekTime(c.Time);
        // The figures in the table divide without remainder, so the time leads back to exactly the
        // same tick, for example 2500 * 96 / 600 = 400.
        EXPECT_EQ(p.Tick, c.Tick);
        p.SeekBarBeatTick(c.Bar, c.Beat, 0);
        EXPECT_GE(p.Tick, 0);
    }
}

// With PPQN 480 at 500 ms a quarter, 32-bit products would end 74.5 minutes into the segment.
TEST(MidiPosition, LongTempoSegmentsConvertWithoutOverflow)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 480);
    TSongBuilder::Tempo(song.AddTrack(), 0, 500000);
    TMidiPosition p(nullptr);
    p.SetMidiData(&data);
    // Multiplied by the tempo of 500, this is 2304000000, more than a signed 32-bit integer holds.
    const std::int32_t eightyMinutes = 80 * 60 * 2 * 480; // 4608000 ticks
    p.SeekTick(eightyMinutes);
    EXPECT_EQ(p.Time, 4800000);
    p.SeekTick(0);
    p.SeekTime(4800000);
    EXPECT_EQ(p.Tick, eightyMinutes);
    EXPECT_EQ(p.Time, 4800000);
    // Beyond what 32 bits of milliseconds hold, the time stops at its bound.
    p.SeekTick(2147483647);
    // The true time would be 2147483647 * 500 / 480, about 2236962132 ms.
    EXPECT_EQ(p.Time, 2147483647);
    p.SeekTime(2147483647);
    EXPECT_EQ(p.Time, 2147483647);
}

TEST(MidiPosition, AssignCopiesThePositionAndRefusesOtherClasses)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    TSongBuilder::TimeSignature(song.AddTrack(), 0, 3, 3);
    TMidiPosition a(nullptr);
    a.SetMidiData(&data);
    a.SeekTick(500);
    TMidiPosition b(nullptr);
    b.Assign(&a);
    EXPECT_EQ(b.MidiData, &data);
    ExpectAt(b, a.Tick, a.Time, {a.Bar, a.Beat, a.BeatTick});
    EXPECT_EQ(b.TicksPerBar, 144);
    EXPECT_EQ(b.MetaIndex, a.MetaIndex);
    TComponent other(nullptr);
    try {
        b.Assign(&other);
        // Reached only if Assign returned normally; without it, a missing exception would pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const EInvalidCast& e) {
        EXPECT_EQ(e.Message(), "Invalid class typecast");
    }
    EXPECT_THROW(b.Assign(nullptr), EInvalidCast);
    // The refused calls have left the earlier copy untouched.
    EXPECT_EQ(b.Tick, 500);
}

// ---- The iterator ----

namespace {

struct TSent
{
    int Port;
    std::uint8_t Status, Data1, Data2;
    // Lets whole vectors be compared, so the tests check order and count as well as content.
    bool operator==(const TSent&) const = default;
};

// A song routed through track outputs; OnEvent records what the dispatch hands to the ports.
class IteratorTest : public ::testing::Test
{
protected:
    IteratorTest() : song(data, 96) {}

    // Call this after the tracks have been filled: the outputs are made on activation, and a
    // test's events should be in place by then.
    void Bind()
    {
        outputs.SetMidiData(&data);
        outputs.SetActive(true);
        // A port pauses for this latency when it is destroyed, 50 ms by default, which would slow
        // down each test.
        for (int i = 0; i < outputs.Count(); ++i)
            outputs.Outputs(i)->Port->SysexLatency = 0;
        outputs.OnEvent = [this](TObject* sender, int port, const TEventData& d) {
            EXPECT_EQ(sender, &it);
            sent.push_back({port, d.Status, d.Data1, d.Data2});
        };
        it.SetMidiData(&data);
        it.SetTrackOutputs(&outputs);
    }
    ~IteratorTest() override
    {
        // The callback captures this fixture, so it is removed before the outputs are shut down.
        outputs.OnEvent = nullptr;
        outputs.SetActive(false);
    }

    // The order of these members matters: song is constructed on data, so data has to come first.
    TMidiData data{nullptr};
    TSongBuilder song;
    TTrackOutputs outputs{nullptr};
    TMidiIterator it{nullptr};
    std::vector<TSent> sent;
};

} // namespace

TEST_F(IteratorTest, AnEventIsDueOnceThePositionHasPassedItsTick)
{
    TMidiTrackStream* t = song.AddTrack();
    TSongBuilder::Short(t, 96, 0xB0, 7, 100);
    Bind();
    EXPECT_TRUE(sent.empty());
    it.SeekTick(96);
    // An event exactly at the current tick is not yet due; it goes out once the position is at
    // least one tick further.
    EXPECT_TRUE(sent.empty());
    it.SeekTick(97);
    EXPECT_EQ(sent, (std::vector<TSent>{{0, 0xB0, 7, 100}}));
    it.SeekTick(500);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(IteratorTest, SeeksSendEverythingButNotesAndPlayingSendsNotesUnlessMuted)
{
    TMidiTrackStream* a = song.AddTrack();
    TSongBuilder::Short(a, 10, 0x90, 60, 100);
    TSongBuilder::Short(a, 20, 0xB0, 10, 30);
    TSongBuilder::Short(a, 30, 0x80, 60, 0);
    TSongBuilder::Short(a, 40, 0xE0, 0, 80);
    TSongBuilder::Short(a, 200, 0x90, 62, 100); // 1250 ms
    TSongBuilder::Short(a, 210, 0x80, 62, 0);
    TMidiTrackStream* b = song.AddTrack();
    TSongBuilder::Short(b, 200, 0x91, 40, 100);
    TSongBuilder::Short(b, 205, 0xC1, 9);
    Bind();
    it.SeekTick(100);
    EXPECT_EQ(sent, (std::vector<TSent>{{0, 0xB0, 10, 30}, {0, 0xE0, 0, 80}}));
    EXPECT_FALSE(it.Playing);
    sent.clear();
    outputs.Outputs(1)->Muted = true;
    // Advance takes a distance in milliseconds. Tick 100 is at 625 ms, so this moves 775 ms to
    // tick 224, past the remaining events.
    it.Advance(1400 - it.Time);
    EXPECT_FALSE(it.Playing);
    // Each output is emptied in turn: the program change at tick 205 comes after the first track's
    // note-off at 210. Muting drops the note of output 1 but not its program change.
    EXPECT_EQ(sent, (std::vector<TSent>{{0, 0x90, 62, 100}, {0, 0x80, 62, 0}, {1, 0xC1, 9, 0}}));
    // A note skipped on a muted output is not sent later.
    sent.clear();
    outputs.Outputs(1)->Muted = false;
    it.Advance(1000);
    EXPECT_TRUE(sent.empty());
}

TEST_F(IteratorTest, MetaAndSysexAreSteppedOverAndATrackEndsPastItsLastEvent)
{
    TMidiTrackStream* t = song.AddTrack();
    TSongBuilder::Sysex(t, 5);
    TSongBuilder::Tempo(t, 6, 500000);
    TSongBuilder::Short(t, 7, 0xB0, 1, 2);
    TSongBuilder::Meta(t, 50, MetaText, {'x'}); // End of Track follows at 50
    Bind();
    EXPECT_TRUE(it.Finished); // binding outputs moves nothing and dispatches nothing
    it.SeekTick(0);
    EXPECT_FALSE(it.Finished);
    it.SeekTick(50);
    EXPECT_EQ(sent, (std::vector<TSent>{{0, 0xB0, 1, 2}}));
    // The events at tick 50 are not yet passed, so the track still has something left until tick
    // 51.
    EXPECT_FALSE(it.Finished);
    it.SeekTick(51);
    EXPECT_TRUE(it.Finished);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(IteratorTest, ASeekBackwardsRewindsTheOutputsAndSendsAgainWithoutNotes)
{
    TMidiTrackStream* t = song.AddTrack();
    TSongBuilder::Short(t, 10, 0x90, 60, 100);
    TSongBuilder::Short(t, 20, 0xC0, 5);
    TSongBuilder::Short(t, 30, 0x80, 60, 0);
    Bind();
    // 1000 ms at the default tempo reach tick 160, past all three events.
    it.Advance(1000);
    EXPECT_EQ(sent.size(), 3u);
    sent.clear();
    it.SeekTick(25);
    EXPECT_EQ(sent, (std::vector<TSent>{{0, 0xC0, 5, 0}}));
    // Position is the index of the next event: the note-on was passed without being sent, the
    // program change was sent, and the note-off at tick 30 is still ahead.
    EXPECT_EQ(outputs.Outputs(0)->Position, 2);
}

TEST(MidiIterator, WithoutOutputsEveryMoveReportsFinished)
{
    TMidiData data(nullptr);
    TSongBuilder song(data, 96);
    TSongBuilder::Short(song.AddTrack(), 10, 0x90, 60, 100);
    TMidiIterator it(nullptr);
    EXPECT_TRUE(it.Finished);
    it.SetMidiData(&data);
    it.Advance(10);
    EXPECT_TRUE(it.Finished);
    TTrackOutputs none(nullptr); // inactive: no outputs at all
    it.SetTrackOutputs(&none);
    it.SeekTick(5);
    EXPECT_TRUE(it.Finished);
}

TEST_F(IteratorTest, AdvanceWhileTheOwnerIsBeingDestroyedMovesNothing)
{
    TMidiTrackStream* t = song.AddTrack();
    TSongBuilder::Short(t, 10, 0x90, 60, 100);
    Bind();
    it.SeekTick(0);
    EXPECT_FALSE(it.Finished);
    // The object stays alive after this call, so its state can still be checked below.
    it.Destroying();
    it.Advance(1000);
    EXPECT_TRUE(it.Finished);
    EXPECT_EQ(it.Time, 0);
    EXPECT_TRUE(sent.empty());
}
