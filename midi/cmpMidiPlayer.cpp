/*
 * Turns requests to play, fast-forward, pause, seek and stop into changes of one State, while a
 * periodic multimedia timer moves the song iterator forward. A start binds the song, seeks, raises
 * the timer precision, reads the clock and creates the timer. Each tick then goes through
 * MidiTimerCallback to TickWork, which advances the iterator by the scaled time. Stop undoes the
 * start and keeps the tick it reached. Ticks only try the player's lock whereas operations such as
 * Stop wait for it, so a stop can hold it while the timer dies.
 */
#include "midi/cmpMidiPlayer.h"

#include <cstdio>
#include <exception>

namespace {

// Program-wide: a tick that begins while a tick of any player is at work returns at once.
std::atomic<int> BusyCount{0};

// The player whose tick runs on this thread, so that a stop knows it is inside that tick.
thread_local const TMidiPlayer* TickingPlayer = nullptr;

// True for the two states in which a tick advances the song. A paused player still has its timer,
// so its ticks arrive and are turned away by this test.
bool Running(TMidiPlayerState State)
{
    return State == mpsPlaying || State == mpsFastForward;
}

// elapsed * percent div 100 * speed in 32-bit signed arithmetic: products wrap modulo 2^32, the
// quotient truncates toward zero.
std::int32_t ScaledAdvance(DWORD Elapsed, int Percent, int Speed)
{
    // The product is formed unsigned because signed overflow would be undefined; the cast back
    // gives the sign that the division then sees. 4 ms at 150 percent is 600, then 6, and at speed
    // 4 the result is 24.
    const auto product = static_cast<std::int32_t>(Elapsed * static_cast<std::uint32_t>(Percent));
    // Dividing before the speed is applied drops the fraction first: 3 ms at 90 percent is 270,
    // then 2, so speed 4 gives 8 and not 10.
    const std::int32_t quotient = product / 100;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(quotient) *
                                     static_cast<std::uint32_t>(Speed));
}

} // namespace

TMidiPlayer::TMidiPlayer(TComponent* AOwner) : TComponent(AOwner)
{
    // Without the device's capabilities the smallest period the timers accept stands in.
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR)
        MinPeriod = static_cast<int>(caps.wPeriodMin);
    TimerPeriod = MinPeriod;
    Iterator = new TMidiIterator(this);
    FProcess =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_INFORMATION, 0, GetCurrentProcessId());
    // Read here already because Stop sets this class back whether or not BoostPriority was on for
    // that run.
    SavedPriorityClass = GetPriorityClass(FProcess);
}

TMidiPlayer::~TMidiPlayer()
{
    {
        std::lock_guard lock(FLock);
        // Must come before Stop: SetState sees csDestroying and raises no event on a
        // half-destroyed player. The outputs are dropped only after Stop, which still releases
        // notes through them, and the inner block lets go of the lock before the mutex itself is
        // destroyed.
        Destroying();
        Stop();
        if (FTrackOutputs != nullptr)
            FTrackOutputs->RemoveFreeNotification(this);
        FTrackOutputs = nullptr;
        Iterator->TrackOutputs = nullptr;
    }
    // Stop restores the priority class through this handle, so it is closed last.
    CloseHandle(FProcess);
}

// Value decides only when the player is stopped or playing. From pause or fast forward either
// value leads to normal playing on the timer that already runs.
void TMidiPlayer::SetPlay(bool Value)
{
    std::lock_guard lock(FLock);
    switch (State) {
    case mpsStopped:
        if (Value)
            StartPlayback(1);
        break;
    case mpsPlaying:
        if (!Value)
            Stop();
        break;
    case mpsPaused:
        LastTime = Clock(); // the pause does not count as playing time
        [[fallthrough]];
    case mpsFastForward:
        Speed = 1;
        SetState(mpsPlaying);
        break;
    }
}

void TMidiPlayer::SetFastForward(bool Value)
{
    std::lock_guard lock(FLock);
    switch (State) {
    case mpsStopped:
        if (Value)
            StartPlayback(4);
        break;
    case mpsFastForward:
        if (!Value)
            Stop();
        break;
    case mpsPaused:
        // Ticks during a pause return before they touch LastTime, so without this the first tick
        // after it would jump ahead by the whole pause. Coming from mpsPlaying, LastTime is kept,
        // and the time since the last tick still counts.
        LastTime = Clock();
        [[fallthrough]];
    case mpsPlaying:
        Speed = 4;
        SetState(mpsFastForward);
        break;
    }
}

// Pausing only changes the state; the timer goes on. Setting False while paused stops the player,
// and resuming goes through SetPlay or SetFastForward instead.
void TMidiPlayer::SetPaused(bool Value)
{
    std::lock_guard lock(FLock);
    switch (State) {
    case mpsStopped:
        break;
    case mpsPaused:
        if (!Value)
            Stop();
        break;
    case mpsPlaying:
    case mpsFastForward:
        SetState(mpsPaused);
        break;
    }
}

void TMidiPlayer::SetPosition(std::int32_t Value)
{
    std::lock_guard lock(FLock);
    // State is written directly here and below, not through SetState, so a seek during playback
    // raises neither OnPause nor OnPlay.
    const TMidiPlayerState saved = State;
    if (Running(saved))
        State = mpsPaused;
    AllNotesOff();
    // Compared before the seek, while GetPosition still gives the old place: from 960 to 480
    // resets the controllers, from 480 to 960 keeps them.
    if (Value < GetPosition())
        ResetControllers();
    Iterator->SeekTick(Value);
    // Restores the state only if it is still paused, so a change made during the seek, such as a
    // stop, stands.
    if (State == mpsPaused)
        State = saved;
}

void TMidiPlayer::SetTimerPeriod(int Value)
{
    if (Value == TimerPeriod)
        return;
    TimerPeriod = Value < MinPeriod ? MinPeriod : Value;
}

void TMidiPlayer::SetTimerResolution(int Value)
{
    TimerResolution = Value;
}

void TMidiPlayer::SetTrackOutputs(TTrackOutputs* Value)
{
    std::lock_guard lock(FLock);
    if (Value == FTrackOutputs)
        return;
    // Has to run before FTrackOutputs changes, since its Stop releases the sounding notes through
    // the old outputs.
    Rewind();
    if (FTrackOutputs != nullptr)
        FTrackOutputs->RemoveFreeNotification(this);
    FTrackOutputs = Value;
    // Makes Notification run when these outputs are freed, which clears the pointer before it can
    // dangle.
    if (Value != nullptr)
        Value->FreeNotification(this);
    Iterator->SetTrackOutputs(Value);
    Refresh();
}

void TMidiPlayer::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The null test matters when no outputs are bound: a null component would otherwise equal
    // FTrackOutputs.
    if (Operation != opRemove || AComponent == nullptr || AComponent != FTrackOutputs)
        return;
    // The outputs are already gone: drop them before the stop, which then has no notes to
    // release through them.
    std::lock_guard lock(FLock);
    FTrackOutputs = nullptr;
    Iterator->TrackOutputs = nullptr;
    Stop();
}

// Callable in any state and from either thread. When already stopped it skips the teardown and
// raises nothing, but outside a tick it still waits for a timer that an earlier tick killed.
void TMidiPlayer::Stop()
{
    std::lock_guard lock(FLock);
    const bool inTick = TickingPlayer == this;
    if (State != mpsStopped) {
        const UINT id = TimerId;
        TimerId = 0;
        if (id != 0) {
            // From its own tick the kill returns at once; the thread ends after the tick.
            timeKillEvent(id);
            if (inTick)
                FSelfKilledTimer = id;
        }
        // timeEndPeriod must get the same value as its timeBeginPeriod, once per call; the flag
        // keeps that pairing.
        if (FPeriodBegun)
            timeEndPeriod(FActivePeriod);
        FPeriodBegun = false;
        // Comes after the timer is killed and under the lock, so no tick can start new notes
        // behind it.
        AllNotesOff();
        SetPriorityClass(FProcess, SavedPriorityClass);
        ResumeTick = GetPosition();
    }
    SetState(mpsStopped);
    if (!inTick)
        AwaitSelfKilledTimer();
}

void TMidiPlayer::AwaitSelfKilledTimer()
{
    // Holding the lock is safe: the tick that killed its timer has let go of it, and what is
    // left of its thread never waits for it.
    if (FSelfKilledTimer == 0)
        return;
    timeKillEvent(FSelfKilledTimer);
    FSelfKilledTimer = 0;
}

void TMidiPlayer::Rewind()
{
    std::lock_guard lock(FLock);
    Stop();
    Iterator->SeekBarBeatTick(0, 0, 0);
}

void TMidiPlayer::Refresh()
{
    std::lock_guard lock(FLock);
    Stop();
    Iterator->SetMidiData(
        FTrackOutputs != nullptr && FTrackOutputs->Active ? FTrackOutputs->MidiData : nullptr);
}

void TMidiPlayer::AllNotesOff()
{
    if (FTrackOutputs != nullptr)
        FTrackOutputs->AllNotesOff();
}

void TMidiPlayer::ResetControllers()
{
    if (FTrackOutputs != nullptr)
        FTrackOutputs->ResetControllers();
}

// Sets up in steps that each failure path undoes itself, because Stop is not used here. The lock
// is held throughout, so a tick that fires before State is set finds it taken and is skipped.
void TMidiPlayer::StartPlayback(int ASpeed)
{
    std::lock_guard lock(FLock);
    AwaitSelfKilledTimer();
    if (FTrackOutputs == nullptr || !FTrackOutputs->Active) {
        // SetState ignores an unchanged state, so a different one is put in first; the next call
        // then counts as a change and raises OnStop.
        State = mpsPlaying;
        SetState(mpsStopped);
        return;
    }
    Iterator->SetMidiData(FTrackOutputs->MidiData);
    // Playback begins at t, the iterator's tick after binding. The way there leads first to
    // ResumeTick, still in the stopped state, and then to t as paused: with ResumeTick 960 and t
    // 480 the seeks go to 960, then 480.
    const std::int32_t t = Iterator->Tick;
    Iterator->SeekTick(ResumeTick);
    State = mpsPaused;
    Iterator->SeekTick(t);
    Speed = ASpeed;
    FActivePeriod = static_cast<UINT>(TimerPeriod);
    if (timeBeginPeriod(FActivePeriod) != TIMERR_NOERROR) {
        SetState(mpsStopped);
        return;
    }
    FPeriodBegun = true;
    bool raised = false;
    if (BoostPriority) {
        SavedPriorityClass = GetPriorityClass(FProcess);
        SetPriorityClass(FProcess, REALTIME_PRIORITY_CLASS);
        raised = true;
    }
    // Taken before the timer exists, so the first tick measures from the start and not from the
    // previous run.
    LastTime = Clock();
    // TimerResolution is the delay between ticks in milliseconds, 4 by default; TimerPeriod goes
    // only to timeBeginPeriod.
    TimerId = timeSetEvent(static_cast<UINT>(TimerResolution), 0, MidiTimerCallback,
                           reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
    if (TimerId != 0) {
        SetState(ASpeed == 1 ? mpsPlaying : mpsFastForward);
        return;
    }
    timeEndPeriod(FActivePeriod);
    FPeriodBegun = false;
    if (raised)
        SetPriorityClass(FProcess, SavedPriorityClass);
    SetState(mpsStopped);
}

void TMidiPlayer::SetState(TMidiPlayerState NewState)
{
    if (NewState == State)
        return;
    // Stored before the event is raised, so a handler that reads the state sees the new one. The
    // switch covers all four states, which is why event is never null after it.
    State = NewState;
    if (InState(csDestroying))
        return;
    const TNotifyEvent* event = nullptr;
    switch (NewState) {
    case mpsStopped:
        event = &OnStop;
        break;
    case mpsPaused:
        event = &OnPause;
        break;
    case mpsPlaying:
        event = &OnPlay;
        break;
    case mpsFastForward:
        event = &OnFastForward;
        break;
    }
    if (*event)
        (*event)(this);
}

void TMidiPlayer::MidiTimerCallback(UINT, UINT, DWORD_PTR User, DWORD_PTR, DWORD_PTR) noexcept
{
    int idle = 0;
    if (!BusyCount.compare_exchange_strong(idle, 1, std::memory_order_acquire))
        return;
    reinterpret_cast<TMidiPlayer*>(User)->TickWork();
    BusyCount.fetch_sub(1, std::memory_order_release);
}

void TMidiPlayer::TickWork() noexcept
{
    // Waiting here could deadlock with a Stop that holds the lock while it kills this timer. A
    // skipped tick loses no time: LastTime is unchanged, so if the tick at 4 ms is skipped, the
    // one at 8 ms advances by 8.
    std::unique_lock lock(FLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (!Running(State))
        return;
    TickingPlayer = this;
    try {
        const DWORD now = Clock();
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFE to 2 gives 4.
        const DWORD elapsed = now - LastTime;
        LastTime = now;
        Iterator->Advance(ScaledAdvance(elapsed, TempoPercent, Speed));
        if (Iterator->Finished && StopAtEnd)
            Stop();
    } catch (const std::exception& e) {
        ReportTickFailure(e.what());
    } catch (...) {
        ReportTickFailure("unknown error");
    }
    // Cleared only after the handlers above, because the Stop in ReportTickFailure must still know
    // that it runs inside the tick.
    TickingPlayer = nullptr;
}

void TMidiPlayer::ReportTickFailure(const char* What) noexcept
{
    // A failure must not reach the timer's thread: playback stops, and the message goes out
    // once, for this stop.
    std::fprintf(stderr, "drumkit: MIDI player: playback stopped: %s\n", What);
    try {
        Stop();
    } catch (...) {
        // The stop itself has done its work; only an event handler can have failed here.
    }
}

void RegisterMidiPlayerClass()
{
    // Play, FastForward and Paused are views of the one State, so at most one of them reads true.
    // They write through the setters, while BoostPriority, MidiInput and TempoPercent go straight
    // to their fields.
    DescribeClass<TMidiPlayer, TComponent>("TMidiPlayer")
        .Property(
            "Play", [](TMidiPlayer& o, const TValue& v) { o.SetPlay(v.AsBoolean()); },
            [](TMidiPlayer& o) { return TValue::FromBoolean(o.GetPlay()); })
        .Property(
            "FastForward", [](TMidiPlayer& o, const TValue& v) { o.SetFastForward(v.AsBoolean()); },
            [](TMidiPlayer& o) { return TValue::FromBoolean(o.GetFastForward()); })
        .Property(
            "Paused", [](TMidiPlayer& o, const TValue& v) { o.SetPaused(v.AsBoolean()); },
            [](TMidiPlayer& o) { return TValue::FromBoolean(o.GetPaused()); })
        .Property(
            "Position", [](TMidiPlayer& o, const TValue& v) { o.SetPosition(v.AsInteger()); },
            [](TMidiPlayer& o) { return TValue::FromInteger(o.GetPosition()); })
        .Property(
            "TimerPeriod", [](TMidiPlayer& o, const TValue& v) { o.SetTimerPeriod(v.AsInteger()); },
            [](TMidiPlayer& o) { return TValue::FromInteger(o.TimerPeriod); })
        .Property(
            "TimerResolution",
            [](TMidiPlayer& o, const TValue& v) { o.SetTimerResolution(v.AsInteger()); },
            [](TMidiPlayer& o) { return TValue::FromInteger(o.TimerResolution); })
        .Reference<TTrackOutputs>(
            "TrackOutputs", [](TMidiPlayer& o, TTrackOutputs* c) { o.SetTrackOutputs(c); },
            [](TMidiPlayer& o) { return o.GetTrackOutputs(); })
        .Property(
            "BoostPriority",
            [](TMidiPlayer& o, const TValue& v) { o.BoostPriority = v.AsBoolean(); },
            [](TMidiPlayer& o) { return TValue::FromBoolean(o.BoostPriority); })
        .Reference<TComponent>(
            "MidiInput", [](TMidiPlayer& o, TComponent* c) { o.MidiInput = c; },
            [](TMidiPlayer& o) { return o.MidiInput; })
        .Property(
            "TempoPercent", [](TMidiPlayer& o, const TValue& v) { o.TempoPercent = v.AsInteger(); },
            [](TMidiPlayer& o) { return TValue::FromInteger(o.TempoPercent); })
        .Default(TValue::FromInteger(100))
        .Event("OnStop", &TMidiPlayer::OnStop)
        .Event("OnPlay", &TMidiPlayer::OnPlay)
        .Event("OnFastForward", &TMidiPlayer::OnFastForward)
        .Event("OnPause", &TMidiPlayer::OnPause);
    RegisterClass<TMidiPlayer>();
}
