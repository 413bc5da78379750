#pragma once
// The transport: plays the song of its track outputs in real time from a periodic multimedia
// timer. Every tick advances the iterator by the real time since the last tick that advanced,
// scaled by TempoPercent and the speed (1 playing, 4 fast forward).
//
// Threads. The GUI thread owns the player and calls everything here; the timer thread runs the
// ticks, and the stop at the end of the song inside one. One lock per player (TickLock, taken
// recursively) is held across each tick's work and across every operation of the GUI thread
// that touches the iterator or the track outputs; a tick takes it only with a try-lock and is
// skipped, like a busy one, when it cannot. Whoever changes the track outputs (Active, MidiData)
// or the song while a timer may exist holds TickLock around the change. When Stop returns on
// the GUI thread, no tick of the killed timer is at work or still to come. Position, Time,
// State, Speed, TempoPercent and StopAtEnd are read whole from any thread. Event handlers run
// under the lock, on the thread of the change (OnStop at the end of the song on the timer
// thread): they must not wait for the other thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "midi/cmpMidiIterator.h"
#include "midi/cmpTrackOutputs.h"
#include "rtl/Classes.h"
#include "win/Process.h"
#include "winmm/mmsystem.h"

enum TMidiPlayerState : std::uint8_t
{
    mpsStopped,
    mpsPaused,
    mpsPlaying,
    mpsFastForward
};

class TMidiPlayer : public TComponent
{
public:
    explicit TMidiPlayer(TComponent* AOwner);
    // Stops without raising events (timer killed, period ended, notes released, priority class
    // restored), then frees the iterator.
    ~TMidiPlayer() override;

    bool GetPlay() const { return State == mpsPlaying; }
    bool GetFastForward() const { return State == mpsFastForward; }
    bool GetPaused() const { return State == mpsPaused; }
    void SetPlay(bool Value);
    void SetFastForward(bool Value);
    void SetPaused(bool Value);

    std::int32_t GetPosition() const { return Iterator->Tick; }
    // Notes released, controllers reset when moving back, then a seek that sends everything
    // but notes up to Value; the state and the timer stay.
    void SetPosition(std::int32_t Value);
    std::int32_t GetTime() const { return Iterator->Time; }

    // Bounded below by MinPeriod. Both take effect at the next start.
    void SetTimerPeriod(int Value);
    void SetTimerResolution(int Value);

    TTrackOutputs* GetTrackOutputs() const { return FTrackOutputs; }
    // Another value rewinds with the old outputs, binds the new ones and refreshes.
    void SetTrackOutputs(TTrackOutputs* Value);

    void Stop();
    // Stop, then back to bar 0, beat 0, tick 0.
    void Rewind();
    // Stop, then bind the iterator to the song of the active track outputs, or to none.
    void Refresh();
    void AllNotesOff();
    void ResetControllers();
    // Speed 1 plays, 4 fast-forwards; ends stopped (with OnStop) when it cannot start.
    void StartPlayback(int ASpeed);
    void SetState(TMidiPlayerState NewState);

    // One tick; User is the player.
    static void MidiTimerCallback(UINT TimerId, UINT Msg, DWORD_PTR User, DWORD_PTR Dw1,
                                  DWORD_PTR Dw2) noexcept;

    std::recursive_mutex& TickLock() { return FLock; }

    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Only stored: the player does not use it.
    TComponent* MidiInput = nullptr;
    std::atomic<int> Speed{0};
    TMidiIterator* Iterator = nullptr;
    int TimerPeriod = 1;
    int TimerResolution = 4;
    std::atomic<TMidiPlayerState> State{mpsStopped};
    DWORD LastTime = 0;
    std::atomic<int> TempoPercent{100};
    TNotifyEvent OnStop;
    TNotifyEvent OnPause;
    TNotifyEvent OnPlay;
    TNotifyEvent OnFastForward;
    bool BoostPriority = false;
    std::atomic<bool> StopAtEnd{true};
    std::int32_t ResumeTick = 0;
    DWORD SavedPriorityClass = 0;
    UINT TimerId = 0;
    int MinPeriod = 1;
    // The system time that ticks measure with; a test may put its own clock here.
    DWORD (*Clock)() = timeGetTime;

private:
    void TickWork() noexcept;
    void ReportTickFailure(const char* What) noexcept;
    // Waits for the thread of a timer that its own tick killed, once that tick has let go.
    void AwaitSelfKilledTimer();

    TTrackOutputs* FTrackOutputs = nullptr;
    std::recursive_mutex FLock;
    HANDLE FProcess = nullptr;
    // The period given to timeBeginPeriod, ended by the stop whatever TimerPeriod is by then.
    UINT FActivePeriod = 0;
    bool FPeriodBegun = false;
    UINT FSelfKilledTimer = 0;
};

// Describes TMidiPlayer's published properties (Play, FastForward, Paused, Position,
// TimerPeriod, TimerResolution, TrackOutputs, BoostPriority, MidiInput, TempoPercent with its
// default 100, and the four events) and registers the class for stored descriptions.
void RegisterMidiPlayerClass();
