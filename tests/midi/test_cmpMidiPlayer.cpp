// The player's states, its ticks (driven directly, on a clock of the test's own) and a few runs
// on the real timer.
#include "midi/cmpMidiPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EngineOutput.h"
#include "support/SongBuilder.h"
#include "support/TestForm.h"

namespace {

// Milliseconds that FakeClock hands to the player in place of the system time. The value is shared
// by the tests of the program and not reset between them, so a test may rely only on differences.
// It is atomic because a timer thread can read it while a test moves it.
std::atomic<DWORD> FakeNow{1000};
DWORD FakeClock()
{
    return FakeNow.load();
}

// A delay the real timer never reaches within a test, so that only the test's own ticks run.
constexpr int NoRealTicks = 1000000;

// Indexes the names by the value of the state, so their order has to follow the enum and a new
// state needs a name here. The names make a failed comparison readable.
std::string StateName(TMidiPlayerState s)
{
    const char* names[] = {"stopped", "paused", "playing", "fast forward"};
    return names[s];
}

// PPQN 96 at the default 600 ms a quarter: a tick lasts 6.25 ms.
class PlayerTest : public ::testing::Test
{
protected:
    // The handlers append one word per event to events, so a test can compare both the number and
    // the order of the calls. Clock and resolution are set before any start; the tests on the real
    // timer replace both.
    PlayerTest() : song(data, 96)
    {
        player.OnStop = [this](TObject* s) { Raised(s, "stop"); };
        player.OnPause = [this](TObject* s) { Raised(s, "pause"); };
        player.OnPlay = [this](TObject* s) { Raised(s, "play"); };
        player.OnFastForward = [this](TObject* s) { Raised(s, "fast forward"); };
        player.Clock = FakeClock;
        player.SetTimerResolution(NoRealTicks);
    }

    // One track: program 5 and volume 100 at tick 5, a note from tick 10 to 1000, the end at
    // tick 2000 (12.5 s).
    void MakeSong()
    {
        TMidiTrackStream* t = song.AddTrack();
        TSongBuilder::Short(t, 5, 0xC0, 5);
        TSongBuilder::Short(t, 5, 0xB0, 7, 100);
        TSongBuilder::Short(t, 10, 0x90, 60, 100);
        TSongBuilder::Short(t, 1000, 0x80, 60, 0);
        TSongBuilder::Meta(t, 2000, MetaText, {'e'});
    }

    // Called after the song is built, since SetActive has to come before the loop that reaches the
    // ports. The latency is zeroed so that releasing a port does not pause for system-exclusive
    // messages. The last two lines drop the events and the trace of the setup, so that a test sees
    // just what it causes itself.
    void Bind()
    {
        outputs.SetMidiData(&data);
        outputs.SetActive(true);
        for (int i = 0; i < outputs.Count(); ++i)
            outputs.Outputs(i)->Port->SysexLatency = 0;
        player.SetTrackOutputs(&outputs);
        events.clear();
        out.Sent();
    }

    // Moves the clock, then calls the timer's callback by hand on the calling thread. What the
    // tick does, including a stop at the end of the song, is finished when this returns. The
    // player travels as the callback's user value, as it would from a real timer.
    void Tick(DWORD elapsed)
    {
        FakeNow += elapsed;
        TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(&player), 0, 0);
    }

    // Adds up the note counters of the ports and not the trace, so a note struck twice without a
    // release counts as two. Zero means that the ports hold nothing open.
    int Sounding()
    {
        int n = 0;
        for (int i = 0; i < outputs.Count(); ++i)
            for (auto& channel : outputs.Outputs(i)->Port->NoteCounts)
                for (int count : channel)
                    n += count;
        return n;
    }

    void Raised(TObject* sender, const char* name)
    {
        EXPECT_EQ(sender, &player);
        events.push_back(name);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // player goes before the outputs it plays through, and those before the data and the traced
    // output.
    TTracedEngineOutput out;
    TMidiData data{nullptr};
    TSongBuilder song;
    TTrackOutputs outputs{nullptr};
    TMidiPlayer player{nullptr};
    std::vector<std::string> events;
};

} // namespace

TEST_F(PlayerTest, StartsStoppedWithTheDevicesMinimumPeriod)
{
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(player.MinPeriod, 1);
    EXPECT_EQ(player.TimerPeriod, 1);
    EXPECT_EQ(player.TempoPercent, 100);
    EXPECT_TRUE(player.StopAtEnd);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_EQ(player.GetTime(), 0);
    // A period below MinPeriod is raised to it: 0 becomes 1, while 7 is kept as given.
    player.SetTimerPeriod(0);
    EXPECT_EQ(player.TimerPeriod, 1);
    player.SetTimerPeriod(7);
    EXPECT_EQ(player.TimerPeriod, 7);
}

// Covers two ways of having nothing to play: no track outputs at all, then outputs that are bound
// but inactive. Both report "stop" although the player never left that state, and no timer is left
// behind.
TEST_F(PlayerTest, PlayWithoutActiveOutputsStaysStoppedAndSaysSoOnce)
{
    player.SetPlay(true);
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    MakeSong();
    outputs.SetMidiData(&data); // inactive
    player.SetTrackOutputs(&outputs);
    events.clear();
    player.SetFastForward(true);
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(player.TimerId, 0u);
}

// Every write of the three state properties from every state: the state it gives, the events
// it raises, and the speed of the running states.
TEST_F(PlayerTest, StatePropertiesFollowTheTable)
{
    MakeSong();
    Bind();
    enum TWrite
    {
        PlayTrue,
        PlayFalse,
        FastTrue,
        FastFalse,
        PausedTrue,
        PausedFalse
    };
    struct TCase
    {
        TMidiPlayerState From;
        TWrite Write;
        TMidiPlayerState To;
        const char* Event; // "" for none
    };
    // Away from stopped, writing to the property of a state other than the current one enters that
    // state whatever the value, so Play = False on a paused player plays. Writing True to the
    // current state's own property does nothing, and False stops. From stopped, only Play = True
    // and FastForward = True have an effect.
    const TCase cases[] = {
        {mpsStopped, PlayTrue, mpsPlaying, "play"},
        {mpsStopped, PlayFalse, mpsStopped, ""},
        {mpsStopped, FastTrue, mpsFastForward, "fast forward"},
        {mpsStopped, FastFalse, mpsStopped, ""},
        {mpsStopped, PausedTrue, mpsStopped, ""},
        {mpsStopped, PausedFalse, mpsStopped, ""},
        {mpsPaused, PlayTrue, mpsPlaying, "play"},
        {mpsPaused, PlayFalse, mpsPlaying, "play"},
        {mpsPaused, FastTrue, mpsFastForward, "fast forward"},
        {mpsPaused, FastFalse, mpsFastForward, "fast forward"},
        {mpsPaused, PausedTrue, mpsPaused, ""},
        {mpsPaused, PausedFalse, mpsStopped, "stop"},
        {mpsPlaying, PlayTrue, mpsPlaying, ""},
        {mpsPlaying, PlayFalse, mpsStopped, "stop"},
        {mpsPlaying, FastTrue, mpsFastForward, "fast forward"},
        {mpsPlaying, FastFalse, mpsFastForward, "fast forward"},
        {mpsPlaying, PausedTrue, mpsPaused, "pause"},
        {mpsPlaying, PausedFalse, mpsPaused, "pause"},
        {mpsFastForward, PlayTrue, mpsPlaying, "play"},
        {mpsFastForward, PlayFalse, mpsPlaying, "play"},
        {mpsFastForward, FastTrue, mpsFastForward, ""},
        {mpsFastForward, FastFalse, mpsStopped, "stop"},
        {mpsFastForward, PausedTrue, mpsPaused, "pause"},
        {mpsFastForward, PausedFalse, mpsPaused, "pause"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(StateName(c.From) + " write " + std::to_string(c.Write));
        // The case before may have left the player in any state, so each one begins from stopped.
        player.Stop();
        // Paused can be reached only through a running state, because Paused = True does nothing
        // on a stopped player. Hence a paused case plays first and pauses below.
        if (c.From == mpsPlaying || c.From == mpsPaused)
            player.SetPlay(true);
        if (c.From == mpsFastForward)
            player.SetFastForward(true);
        if (c.From == mpsPaused)
            player.SetPaused(true);
        // Without the right starting state the rest of the case would prove nothing. The events of
        // getting there are cleared next, so that only those of the tested write are compared.
        ASSERT_EQ(player.State, c.From);
        events.clear();
        switch (c.Write) {
        case PlayTrue:
        case PlayFalse:
            player.SetPlay(c.Write == PlayTrue);
            break;
        case FastTrue:
        case FastFalse:
            player.SetFastForward(c.Write == FastTrue);
            break;
        case PausedTrue:
        case PausedFalse:
            player.SetPaused(c.Write == PausedTrue);
            break;
        }
        EXPECT_EQ(StateName(player.State), StateName(c.To));
        EXPECT_EQ(events, std::string(c.Event).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.Event});
        // A paused player keeps its timer; only stopped has none.
        EXPECT_EQ(player.TimerId != 0, c.To != mpsStopped);
        if (c.To == mpsPlaying) {
            EXPECT_EQ(player.Speed, 1);
        }
        if (c.To == mpsFastForward) {
            EXPECT_EQ(player.Speed, 4);
        }
    }
    player.Stop();
}

TEST_F(PlayerTest, TicksAdvanceByTheScaledElapsedTime)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    Tick(4);
    EXPECT_EQ(player.GetTime(), 4);
    // Fast forward runs at speed 4, so the next 4 ms add 16 and the time goes from 4 to 20.
    player.SetFastForward(true);
    Tick(4);
    EXPECT_EQ(player.GetTime(), 20);
    player.SetPlay(true);
    player.TempoPercent = 150;
    Tick(5);
    EXPECT_EQ(player.GetTime(), 27); // 750 div 100, the half millisecond lost
    // A tempo of zero freezes the song without changing the state: 100 ms times 0 adds nothing and
    // the player still counts as playing.
    player.TempoPercent = 0;
    Tick(100);
    EXPECT_EQ(player.GetTime(), 27);
    EXPECT_EQ(player.State, mpsPlaying);
    player.TempoPercent = 100;
    // Paused ticks move nothing; playing again measures from the moment it resumes.
    player.SetPaused(true);
    Tick(50);
    EXPECT_EQ(player.GetTime(), 27);
    // Neither the 50 ms ticked while paused nor this second may be counted. Only the 4 ms after
    // resuming are, which gives 27 + 4 = 31.
    FakeNow += 1000;
    player.SetPlay(true);
    Tick(4);
    EXPECT_EQ(player.GetTime(), 31);
    // A clock that wraps past 2^32 still gives the elapsed time.
    FakeNow = 0xFFFFFFFEu;
    // Tick moves the clock from 0xFFFFFFFE by 4, which wraps to 2. In unsigned arithmetic 2 -
    // 0xFFFFFFFC is 6, so the time goes from 31 to 37.
    player.LastTime = 0xFFFFFFFCu;
    Tick(4);
    EXPECT_EQ(player.GetTime(), 37);
    player.Stop();
}

TEST_F(PlayerTest, ATickThatFindsTheLockTakenIsSkippedAndMadeUpByTheNext)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    std::atomic<bool> held{false}, release{false};
    // The lock is taken on a second thread so that the tick meets an owner other than itself. The
    // two flags fix the order: the tick starts once the lock is surely held, and the lock is
    // released only after that tick has returned. A tick that waited for the lock would hang here.
    std::thread other([&] {
        std::lock_guard lock(player.TickLock());
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    Tick(4);
    EXPECT_EQ(player.GetTime(), 0);
    release = true;
    other.join();
    // The skipped tick left LastTime alone, so this one measures 8 ms from the start and not 4.
    Tick(4);
    EXPECT_EQ(player.GetTime(), 8);
    player.Stop();
}

// The busy guard is program-wide: a tick of one player that comes while another player's tick
// is at work returns at once.
TEST_F(PlayerTest, ATickThatComesWhileAnotherPlayersTickWorksIsSkipped)
{
    MakeSong();
    Bind();
    TTrackOutputs outputs2(nullptr);
    outputs2.SetMidiData(&data);
    outputs2.SetActive(true);
    outputs2.Outputs(0)->Port->SysexLatency = 0;
    TMidiPlayer player2(nullptr);
    player2.Clock = FakeClock;
    player2.SetTimerResolution(NoRealTicks);
    player2.SetTrackOutputs(&outputs2);
    player2.SetPlay(true);
    player.SetPlay(true);
    bool inner = false;
    // Runs inside the tick of the first player and starts a tick of the second from there. At 40
    // ms the song is at tick 6, so both the program and the volume change of tick 5 are due; the
    // flag keeps the nested call to the first event.
    outputs.OnEvent = [&](TObject*, int, const TEventData&) {
        if (inner)
            return;
        inner = true;
        TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(&player2), 0, 0);
    };
    Tick(40); // the program change at tick 5 falls due
    EXPECT_TRUE(inner);
    EXPECT_EQ(player.GetTime(), 40);
    EXPECT_EQ(player2.GetTime(), 0);
    outputs.OnEvent = nullptr;
    // The clock has not moved since, yet the second player now gains the whole 40 ms, because its
    // skipped tick did not touch its own last time.
    TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(&player2), 0, 0);
    EXPECT_EQ(player2.GetTime(), 40);
    player2.Stop();
    player.Stop();
}

// Every way to stopped from a running state raises OnStop once and releases the notes; on a
// stopped player the same operations raise nothing.
TEST_F(PlayerTest, StopRewindRefreshAndNewOutputsStopOnceAndOnlyARunningPlayer)
{
    MakeSong();
    Bind();
    TTrackOutputs other(nullptr);
    const struct
    {
        const char* Name;
        std::function<void()> Run;
    } ways[] = {
        {"Stop", [&] { player.Stop(); }},
        {"Rewind", [&] { player.Rewind(); }},
        {"Refresh", [&] { player.Refresh(); }},
        {"new track outputs",
         [&] {
             // The stop comes from the first exchange. The second gives the song back for the next
             // round and, on a player already stopped, has to stay silent, or two events would be
             // counted.
             player.SetTrackOutputs(&other);
             player.SetTrackOutputs(&outputs);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        // A stopped player resumes where it stopped, so the position is put back first. The 100 ms
        // below then reach tick 16, just past the note at tick 10.
        player.SetPosition(0);
        player.SetPlay(true);
        Tick(100);
        ASSERT_EQ(Sounding(), 1);
        events.clear();
        way.Run();
        EXPECT_EQ(player.State, mpsStopped);
        EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
        EXPECT_EQ(Sounding(), 0);
        EXPECT_EQ(player.TimerId, 0u);
        events.clear();
        way.Run();
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
}

// The window switches the outputs off under the lock while the timer runs: the next tick finds
// nothing to send, and the player stops itself.
TEST_F(PlayerTest, OutputsSwitchedOffUnderTheLockEndTheSongAtTheNextTick)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    Tick(100);
    {
        // The block gives the lock back before the tick below, which would be skipped if it found
        // the lock taken by another thread.
        std::lock_guard lock(player.TickLock());
        outputs.SetActive(false);
    }
    // Switching the outputs off releases the note by itself, before any further tick.
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
    events.clear();
    Tick(4);
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
}

TEST_F(PlayerTest, TheEndOfTheSongStopsThePlayerInsideTheTick)
{
    TMidiTrackStream* t = song.AddTrack();
    TSongBuilder::Short(t, 10, 0x90, 60, 100); // never released by the song
    TSongBuilder::Meta(t, 20, MetaText, {'e'});
    Bind();
    player.SetPlay(true);
    events.clear();
    Tick(100); // tick 16
    EXPECT_EQ(player.State, mpsPlaying);
    EXPECT_EQ(Sounding(), 1);
    Tick(100); // tick 32: past the End of Track
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    // The resume position is the tick the clock had reached, 200 / 6.25 = 32, and is not pulled
    // back to the end at tick 20.
    EXPECT_EQ(player.ResumeTick, 32);
    EXPECT_EQ(player.TimerId, 0u);
    EXPECT_EQ(Sounding(), 0);
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
}

TEST_F(PlayerTest, WithoutStopAtEndThePlayerRunsOnPastTheEnd)
{
    MakeSong();
    Bind();
    player.StopAtEnd = false;
    player.SetPlay(true);
    // 13000 ms are tick 2080, beyond the end at tick 2000. The iterator reports that it has
    // finished, yet the time goes on counting.
    Tick(13000);
    EXPECT_TRUE(player.Iterator->Finished);
    EXPECT_EQ(player.State, mpsPlaying);
    Tick(1000);
    EXPECT_EQ(player.GetTime(), 14000);
    player.Stop();
}

TEST_F(PlayerTest, StopThenPlayResumesWhereItStopped)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    Tick(625); // tick 100
    player.SetPlay(false);
    EXPECT_EQ(player.ResumeTick, 100);
    EXPECT_EQ(Sounding(), 0);
    // Drops the note-off sent by the stop, so that the check below sees just what the new start
    // sends.
    out.Sent();
    player.SetPlay(true);
    EXPECT_EQ(player.GetPosition(), 100);
    EXPECT_TRUE(out.Sent().empty()); // neither seek of the start moved
    Tick(625);
    EXPECT_EQ(player.GetPosition(), 200);
    player.Stop();
}

// The window's Stop button: Play False, then Position 0; the next Play goes forward to the old
// stop position and back to the start.
TEST_F(PlayerTest, TheStopButtonRewindsAndTheNextPlayStartsFromTheBeginning)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    Tick(625);
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "channel 0 note 60");
    player.SetPlay(false);
    player.SetPosition(0);
    const std::vector<std::string> stop = out.Sent();
    // The note-off belongs to the stop; the volume reset to 90 and program 0 come from the seek
    // back to the beginning.
    EXPECT_EQ(stop, (std::vector<std::string>{ShortLine(0x80, 60, 0), ShortLine(0xB0, 7, 90),
                                              ShortLine(0xC0, 0, 0)}));
    EXPECT_EQ(player.GetPosition(), 0);
    // Forward to the old stop position, then back: the patch again, the controllers left as the
    // forward seek set them.
    player.SetPlay(true);
    EXPECT_EQ(player.GetPosition(), 0);
    EXPECT_EQ(out.Sent(), (std::vector<std::string>{ShortLine(0xC0, 5, 0), ShortLine(0xB0, 7, 100),
                                                    ShortLine(0xC0, 0, 0)}));
    Tick(100);
    EXPECT_EQ(out.Sent(), (std::vector<std::string>{ShortLine(0xC0, 5, 0), ShortLine(0xB0, 7, 100),
                                                    ShortLine(0x90, 60, 100)}));
    player.Stop();
}

TEST_F(PlayerTest, PositionWhilePlayingReleasesNotesAndPlaysOnFromThere)
{
    MakeSong();
    Bind();
    player.SetPlay(true);
    Tick(100);
    EXPECT_EQ(Sounding(), 1);
    events.clear();
    // The note from tick 10 to 1000 spans this position, but the seek releases it and does not
    // strike it again.
    player.SetPosition(500);
    EXPECT_EQ(Sounding(), 0);
    EXPECT_EQ(player.State, mpsPlaying);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(player.GetPosition(), 500);
    out.Sent();
    player.SetPosition(3); // back: controllers reset, patches sent, nothing due before tick 3
    EXPECT_EQ(out.Sent(),
              (std::vector<std::string>{ShortLine(0xB0, 7, 90), ShortLine(0xC0, 0, 0)}));
    // 20 ms are 3.2 ticks, so playing on from tick 3 gives position 6.
    Tick(20);
    EXPECT_EQ(player.GetPosition(), 6);
    player.Stop();
}

TEST_F(PlayerTest, AStartWhoseTimerCannotBeSetUpEndsStopped)
{
    MakeSong();
    Bind();
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, 0, GetCurrentProcessId());
    const DWORD before = GetPriorityClass(self);
    player.BoostPriority = true;
    // A resolution of 0 makes the start fail although the song and outputs are ready. No "play" is
    // raised, just one "stop", and the priority class must be as before even though boosting was
    // asked for.
    player.SetTimerResolution(0);
    player.SetPlay(true);
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(GetPriorityClass(self), before);
    events.clear();
    // A usable resolution again, so that this time only the period can make the start fail.
    player.SetTimerResolution(4);
    player.SetTimerPeriod(2000000); // beyond what the timers accept
    player.SetFastForward(true);
    EXPECT_EQ(player.State, mpsStopped);
    // The failed start leaves the speed of fast forward in place; stopping does not reset it.
    EXPECT_EQ(player.Speed, 4);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    CloseHandle(self);
}

TEST_F(PlayerTest, BoostPriorityRaisesTheClassWhileTheTimerExists)
{
    MakeSong();
    Bind();
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, 0, GetCurrentProcessId());
    const DWORD before = GetPriorityClass(self);
    player.BoostPriority = true;
    player.SetPlay(true);
    const DWORD during = GetPriorityClass(self);
    // Raising the class may be refused, so an unchanged class passes too. What must hold
    // everywhere is the check after Stop, that the old class is back.
    EXPECT_TRUE(during == REALTIME_PRIORITY_CLASS || during == before); // where the system allows
    player.Stop();
    EXPECT_EQ(GetPriorityClass(self), before);
    CloseHandle(self);
}

TEST_F(PlayerTest, AFailureInATickStopsThePlayerAndIsReportedOnce)
{
    MakeSong();
    Bind();
    // Throws at the first event a tick sends. The callback has to catch this, since Tick has no
    // handler of its own; the second tick finds a stopped player and reports nothing more.
    outputs.OnEvent = [](TObject*, int, const TEventData&) {
        throw std::runtime_error("handler failed");
    };
    player.SetPlay(true);
    events.clear();
    testing::internal::CaptureStderr();
    Tick(100);
    Tick(100);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "drumkit: MIDI player: playback stopped: handler failed\n");
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(player.Iterator->Playing);
    outputs.OnEvent = nullptr;
}

TEST_F(PlayerTest, DestroyingAPlayingPlayerStopsItWithoutEvents)
{
    MakeSong();
    Bind();
    auto* p = new TMidiPlayer(nullptr);
    p->Clock = FakeClock;
    p->SetTrackOutputs(&outputs);
    bool stopped = false;
    p->OnStop = [&](TObject*) { stopped = true; };
    p->SetPlay(true);
    // No time has passed at this tick. The next, 100 ms later, reaches tick 16 and strikes the
    // note that the destructor then has to release.
    TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(p), 0, 0);
    FakeNow += 100;
    TMidiPlayer::MidiTimerCallback(0, 0, reinterpret_cast<DWORD_PTR>(p), 0, 0);
    EXPECT_EQ(Sounding(), 1);
    delete p;
    EXPECT_FALSE(stopped);
    EXPECT_EQ(Sounding(), 0);
}

// The player does not own its outputs. When they are deleted first, both it and its iterator must
// let go of the pointer, and a later Play behaves as if none had been set.
TEST_F(PlayerTest, FreedTrackOutputsAreDropped)
{
    MakeSong();
    auto* own = new TTrackOutputs(nullptr);
    own->SetMidiData(&data);
    player.SetTrackOutputs(own);
    EXPECT_EQ(player.Iterator->TrackOutputs, own);
    delete own;
    EXPECT_EQ(player.GetTrackOutputs(), nullptr);
    EXPECT_EQ(player.Iterator->TrackOutputs, nullptr);
    events.clear();
    player.SetPlay(true);
    EXPECT_EQ(events, (std::vector<std::string>{"stop"}));
}

namespace {
// The two pointers are filled by the reader through the fields described in the test, matched by
// name with the objects in the text.
class TPlayerForm : public TTestForm
{
public:
    using TTestForm::TTestForm;
    TTrackOutputs* TrackOutputs = nullptr;
    TMidiPlayer* MidiPlayer = nullptr;
};
} // namespace

// The window's form: its values change nothing on a new player; written back, every writable
// property is listed but TempoPercent at its default.
TEST(PlayerForm, TheWindowsDescriptionReadsAndWritesBack)
{
    RegisterMidiDataClass();
    RegisterMidiOutputClass();
    RegisterTrackOutputsClasses();
    RegisterMidiPlayerClass();
    DescribeClass<TPlayerForm, TComponent>("TPlayerForm")
        .Field("TrackOutputs", &TPlayerForm::TrackOutputs)
        .Field("MidiPlayer", &TPlayerForm::MidiPlayer);
    TPlayerForm form(nullptr);
    // Serves both as the input and as the expected output, so names, order and indentation must
    // match what the writer produces. The three False values are written to a stopped player,
    // where they change nothing.
    const char* player = "  object MidiPlayer: TMidiPlayer\n"
                         "    Play = False\n"
                         "    FastForward = False\n"
                         "    Paused = False\n"
                         "    Position = 0\n"
                         "    TimerPeriod = 1\n"
                         "    TimerResolution = 4\n"
                         "    TrackOutputs = TrackOutputs\n"
                         "    BoostPriority = False\n"
                         "  end\n";
    ReadComponentRes(std::string("object PlayerForm: TPlayerForm\n"
                                 "  object TrackOutputs: TTrackOutputs\n"
                                 "  end\n") +
                         player + "end\n",
                     &form);
    ASSERT_NE(form.MidiPlayer, nullptr);
    EXPECT_EQ(form.MidiPlayer->GetTrackOutputs(), form.TrackOutputs);
    EXPECT_EQ(form.MidiPlayer->State, mpsStopped);
    EXPECT_EQ(form.MidiPlayer->TimerResolution, 4);
    EXPECT_EQ(form.MidiPlayer->TempoPercent, 100);
    const std::string text = WriteComponentRes(&form);
    EXPECT_NE(text.find(player), std::string::npos) << text;
}

// ---- On the real timer ----

namespace {
// Polls every 2 ms and gives up after 20 seconds, returning false. The condition is tested before
// the first sleep and runs on the caller's thread, so whatever it reads from a timer thread should
// be atomic.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace

TEST_F(PlayerTest, OnTheTimerTheSongEndsByItselfOnTheTimerThread)
{
    TMidiTrackStream* t = song.AddTrack();
    for (int tick = 0; tick < 16; tick += 2) {
        TSongBuilder::Short(t, tick, 0x99, 36, 100);
        TSongBuilder::Short(t, tick + 1, 0x89, 36, 0);
    }
    TSongBuilder::Short(t, 16, 0x99, 38, 100); // left sounding by the song: about 100 ms in
    Bind();
    // With the fake clock, which nothing moves here, the song would never end. The resolution
    // likewise replaces the one that holds off real ticks, and both are set before the start.
    player.Clock = timeGetTime;
    player.SetTimerResolution(4);
    std::atomic<bool> stoppedElsewhere{false};
    std::atomic<bool> stopped{false};
    const auto gui = std::this_thread::get_id();
    player.OnStop = [&](TObject*) {
        // Stored before stopped is set, so that once the wait below sees stopped, this value is
        // already valid.
        stoppedElsewhere = std::this_thread::get_id() != gui;
        stopped = true;
    };
    player.SetPlay(true);
    // The state reads stopped before the handler has run on the timer thread.
    ASSERT_TRUE(WaitFor([&] { return stopped.load(); }));
    EXPECT_EQ(player.State, mpsStopped);
    EXPECT_TRUE(stoppedElsewhere);
    // The last note starts at tick 16, and the player stops itself only after passing it.
    EXPECT_GE(player.GetPosition(), 17);
    EXPECT_EQ(player.ResumeTick, player.GetPosition());
    player.Stop(); // waits for the rest of the thread that stopped itself
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
}

// Stops that race the ticks of a 1 ms timer: once Stop returns, nothing of the timer runs.
TEST_F(PlayerTest, OnTheTimerNoTickRunsAfterStopReturns)
{
    BuildDenseSong(data, 1, 2);
    Bind();
    player.Clock = timeGetTime;
    player.SetTimerResolution(1);
    player.SetTimerPeriod(1);
    // Together with fast forward this plays 4 x 4 = 16 ms of song per real millisecond, so even
    // the short runs below send events.
    player.TempoPercent = 400;
    std::atomic<int> dispatched{0};
    outputs.OnEvent = [&](TObject*, int, const TEventData&) { dispatched.fetch_add(1); };
    for (int round = 0; round < 40; ++round) {
        player.SetFastForward(true);
        // Sleeps 0 to 1800 microseconds in steps of 300, so that the stops fall at different
        // points of the 1 ms period, some before a first tick.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (round % 7)));
        player.Stop();
        const int after = dispatched.load();
        // Three periods of the timer: a tick that outlived Stop would have time to send something
        // and change the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(dispatched.load(), after);
        ASSERT_EQ(Sounding(), 0);
    }
    // Shows that ticks did send events; without this, a timer that never ran would pass the checks
    // above.
    EXPECT_GT(dispatched.load(), 0);
    outputs.OnEvent = nullptr;
    EXPECT_EQ(NotesLeftSounding(out.Sent()), "");
}
