#pragma once
// What the output ports need of the main window: its solo, mute and hint switches, readable
// from any thread at any moment, and the sink for note hints. The window registers itself when
// it is created and withdraws before its controls are freed; senders pin it for each event.

#include <atomic>
#include <cstdint>

#include "winmm/mmsystem.h"

struct TOutputSwitches
{
    bool Solo = false;
    bool Mute = false;
    bool Hint = false;
};

class TOutputHost
{
public:
    // The three switches travel in one atomic byte, so that a reader never sees half of a
    // change (solo and mute both on while one replaces the other).
    TOutputSwitches Switches() const noexcept
    {
        const uint8_t bits = FSwitches.load(std::memory_order_acquire);
        return {(bits & SoloBit) != 0, (bits & MuteBit) != 0, (bits & HintBit) != 0};
    }
    void SetSwitches(TOutputSwitches Switches) noexcept
    {
        FSwitches.store(static_cast<uint8_t>((Switches.Solo ? SoloBit : 0) |
                                             (Switches.Mute ? MuteBit : 0) |
                                             (Switches.Hint ? HintBit : 0)),
                        std::memory_order_release);
    }

    // Called on whichever thread sends; returns at once, without waiting for another thread.
    virtual void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2) = 0;

protected:
    ~TOutputHost() = default;

private:
    static constexpr uint8_t SoloBit = 1, MuteBit = 2, HintBit = 4;
    std::atomic<uint8_t> FSwitches{0};
};

// Registers Host, or withdraws the registered one with nullptr. Returns only when no sender
// still holds a lease on the host it replaced, so that the caller may free that host. Never call
// it while holding a lease on the same thread.
void SetOutputHost(TOutputHost* Host);

// Pins the registered host on the sending thread for the handling of one event. Without a host
// (before the window exists, or after it has withdrawn at shut-down) no switch is on and hints go
// nowhere, so everything is sent.
class TOutputHostLease
{
public:
    TOutputHostLease() noexcept;
    ~TOutputHostLease();
    TOutputHostLease(const TOutputHostLease&) = delete;
    TOutputHostLease& operator=(const TOutputHostLease&) = delete;

    TOutputHost* Host() const noexcept { return FHost; }
    TOutputSwitches Switches() const noexcept
    {
        return FHost ? FHost->Switches() : TOutputSwitches{};
    }
    void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2) const
    {
        if (FHost)
            FHost->ShowNoteHint(Status, Data1, Data2);
    }

private:
    TOutputHost* FHost;
};

// The program's one MIDI output, which the application opens and closes: the output ports send
// on it. The application hands over its handle and open flag once at start-up; until it does,
// and after it withdraws them with nullptr, everything the engine sends is dropped.
void SetEngineMidiOut(std::atomic<HMIDIOUT>* Handle, std::atomic<bool>* IsOpen) noexcept;

// Sends one short message on the program's output; dropped while it is closed. Real-time safe:
// no allocation, no lock, the one system call.
MMRESULT EngineMidiShortMsg(DWORD Message) noexcept;
// Resets the program's output (all notes off) while it is open; never closes it.
MMRESULT EngineMidiReset() noexcept;
// Unprepares a system-exclusive header on the program's output; refused (MMSYSERR_INVALHANDLE)
// while it is closed.
MMRESULT EngineMidiUnprepareHeader(LPMIDIHDR Header, UINT Size) noexcept;
