// Output ports: the send routine's filter, hints and bookkeeping, the release of notes, the
// controller and patch caches of the shared physical port, and the program-wide list.

#include "midi/cmpMidiOutput.h"

#include "EngineOutput.h"
#include "support/EventData.h"
#include "support/MidiTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Hints = std::vector<std::array<int, 3>>;

TBankChangeRec Rec(std::uint8_t Kind, std::array<std::uint8_t, 8> Bytes)
{
    TBankChangeRec rec;
    rec.Kind = Kind;
    std::copy(Bytes.begin(), Bytes.end(), rec.BankPrograms);
    return rec;
}

class OutputPort : public testing::Test
{
protected:
    void TearDown() override
    {
        Ports.clear();
        for (TInstrument*& instrument : PortInstruments)
            instrument = nullptr;
        // Every port of a test is gone, so no physical port may be left.
        EXPECT_EQ(PhysicalPorts, nullptr);
    }

    // An active port with no pause at its destruction.
    TMidiOutputPort* Port(std::int32_t Id = 0, bool Active = true)
    {
        Ports.push_back(std::make_unique<TMidiOutputPort>(nullptr));
        TMidiOutputPort* port = Ports.back().get();
        port->SysexLatency = 0;
        port->SetPortId(Id);
        port->SetActive(Active);
        return port;
    }

    TTracedEngineOutput Out;
    TFakeOutputWindow Window;
    std::vector<std::unique_ptr<TMidiOutputPort>> Ports;
};

TEST_F(OutputPort, AnInactivePortAndSystemStatusesDoNothingAtAll)
{
    Window.Set(false, false, true);
    TMidiOutputPort* inactive = Port(0, false);
    TMidiOutputPort* active = Port();
    Out.Sent(); // the activation's own traffic is not under test

    inactive->OutputMidiEvent(Ev(0x99, 36, 100));
    for (int status : {0xF0, 0xF7, 0xF8, 0xFF})
        active->OutputMidiEvent(Ev(status, 64, 100));

    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(Window.TakeHints(), Hints{});
    EXPECT_EQ(inactive->NoteCounts[9][36], 0);
    EXPECT_EQ(active->Physical->Controllers[0][64], 0); // 0xF0 is no controller of channel 0
    inactive->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{});
}

TEST_F(OutputPort, SwitchesFilterWhatIsSentButNeverWhatIsCountedOrHinted)
{
    const struct
    {
        const char* What;
        bool Solo, Mute, Hint;
        int Status, Data1, Data2;
        bool Sent;
        Hints Hinted;
    } cases[] = {
        {"no switch sends every channel", false, false, false, 0x93, 60, 100, true, {}},
        {"solo holds back channel index 3", true, false, false, 0x93, 60, 100, false, {}},
        {"solo sends channel index 9 even under mute", true, true, false, 0x99, 36, 100, true, {}},
        {"mute holds back channel index 9", false, true, false, 0x99, 36, 100, false, {}},
        {"mute sends channel index 3", false, true, false, 0x93, 60, 100, true, {}},
        {"a held-back drum note is still hinted",
         false,
         true,
         true,
         0x99,
         36,
         100,
         false,
         {{0x90, 36, 100}}},
        {"a hint carries the status without its channel",
         false,
         false,
         true,
         0xB9,
         7,
         100,
         true,
         {{0xB0, 7, 100}}},
        {"only channel index 9 is hinted", false, false, true, 0x93, 60, 100, true, {}},
        {"hints off, nothing hinted", false, false, false, 0x99, 36, 100, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMidiOutputPort* port = Port();
        Window.Set(c.Solo, c.Mute, c.Hint);
        port->OutputMidiEvent(Ev(c.Status, c.Data1, c.Data2));
        EXPECT_EQ(Out.Sent(), c.Sent ? Lines{ShortLine(c.Status, c.Data1, c.Data2)} : Lines{});
        EXPECT_EQ(Window.TakeHints(), c.Hinted);
        if ((c.Status & 0xF0) == 0x90) {
            EXPECT_EQ(port->NoteCounts[c.Status & 0x0F][c.Data1], 1);
        }
        Window.Set(false, false, false);
        Ports.clear();
        Out.Sent();
    }
}

TEST_F(OutputPort, HeldBackControllersAndProgramsAreStillCached)
{
    TMidiOutputPort* port = Port();
    Window.Set(false, true, false);
    port->OutputMidiEvent(Ev(0xB9, 7, 100)); // held back by mute
    Window.Set(true, false, false);
    port->OutputMidiEvent(Ev(0xC3, 21, 0)); // held back by solo
    EXPECT_EQ(Out.Sent(), Lines{});

    port->SetPatch(0, 21, 3); // the cache says channel index 3 has it
    port->ResetControllers();
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xB9, 7, 90)});
}

TEST_F(OutputPort, VelocityZeroIsANoteOffAndACountNeverGoesBelowZero)
{
    TMidiOutputPort* port = Port();
    port->OutputMidiEvent(Ev(0x90, 60, 100));
    port->OutputMidiEvent(Ev(0x90, 60, 100));
    port->OutputMidiEvent(Ev(0x90, 60, 0));
    EXPECT_EQ(port->NoteCounts[0][60], 1);
    port->OutputMidiEvent(Ev(0x80, 60, 64));
    port->OutputMidiEvent(Ev(0x80, 60, 64));
    port->OutputMidiEvent(Ev(0x90, 61, 0));
    EXPECT_EQ(port->NoteCounts[0][60], 0);
    EXPECT_EQ(port->NoteCounts[0][61], 0);
    Out.Sent();
    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{});
}

TEST_F(OutputPort, ReleaseNotesAnswersEveryCountInChannelThenNoteOrder)
{
    TMidiOutputPort* port = Port();
    port->OutputMidiEvent(Ev(0x92, 40, 90));
    port->OutputMidiEvent(Ev(0x90, 60, 90));
    port->OutputMidiEvent(Ev(0x90, 60, 90));
    port->OutputMidiEvent(Ev(0x90, 50, 90));
    port->OutputMidiEvent(Ev(0x9F, 127, 90));
    Out.Sent();

    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(),
              (Lines{ShortLine(0x80, 50, 0), ShortLine(0x80, 60, 0), ShortLine(0x80, 60, 0),
                     ShortLine(0x82, 40, 0), ShortLine(0x8F, 127, 0)}));
    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{});
}

TEST_F(OutputPort, ReleaseNotesGoesThroughTheFilterAndTheHints)
{
    TMidiOutputPort* port = Port();
    Window.Set(false, true, true);
    port->OutputMidiEvent(Ev(0x99, 36, 100)); // held back: never sounded
    port->OutputMidiEvent(Ev(0x93, 60, 100));
    Out.Sent();
    Window.TakeHints();

    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0x83, 60, 0)});
    EXPECT_EQ(Window.TakeHints(), (Hints{{0x80, 36, 0}}));
    EXPECT_EQ(port->NoteCounts[9][36], 0);
}

TEST_F(OutputPort, ReleaseNotesLiftsOnlyTheSustainThatIsCachedDown)
{
    TMidiOutputPort* port = Port();
    port->OutputMidiEvent(Ev(0xB1, 64, 127));
    port->OutputMidiEvent(Ev(0xB3, 64, 127));
    port->OutputMidiEvent(Ev(0xB3, 64, 0)); // already up again
    port->OutputMidiEvent(Ev(0xB5, 64, 1));
    Out.Sent();
    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0xB1, 64, 0), ShortLine(0xB5, 64, 0)}));
    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{});
}

TEST_F(OutputPort, UnderMuteAHeldBackSustainStaysHeldBackAndItsCacheIsCleared)
{
    TMidiOutputPort* port = Port();
    Window.Set(false, true, false);
    port->OutputMidiEvent(Ev(0xB9, 64, 127));
    port->ReleaseNotes();
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(port->Physical->Controllers[9][64], 0);
    port->ResetControllers(); // nothing left to reset
    EXPECT_EQ(Out.Sent(), Lines{});
}

// A switch turned on while notes sound: their note-offs and the pedal's release still go out,
// or the notes would sound on after the stop.
TEST_F(OutputPort, ASwitchTurnedOnWhileNotesSoundDoesNotHoldBackTheirAnswers)
{
    TMidiOutputPort* port = Port();
    port->OutputMidiEvent(Ev(0x93, 60, 100));
    port->OutputMidiEvent(Ev(0x93, 62, 100));
    port->OutputMidiEvent(Ev(0xB9, 64, 127));
    port->OutputMidiEvent(Ev(0x99, 42, 100));
    Window.Set(true, false, false);           // solo: channel index 3 is held back from now on
    port->OutputMidiEvent(Ev(0x93, 64, 100)); // not sent, so its note-off is not sent either
    port->OutputMidiEvent(Ev(0x83, 60, 0));
    Window.Set(false, true, false); // mute: channel index 9 is held back from now on
    port->ReleaseNotes();

    const Lines sent = Out.Sent();
    EXPECT_EQ(sent,
              (Lines{ShortLine(0x93, 60, 100), ShortLine(0x93, 62, 100), ShortLine(0xB9, 64, 127),
                     ShortLine(0x99, 42, 100), ShortLine(0x83, 60, 0), ShortLine(0x83, 62, 0),
                     ShortLine(0x83, 64, 0), // counted, and channel 3 passes again
                     ShortLine(0x89, 42, 0), ShortLine(0xB9, 64, 0)}));
    EXPECT_EQ(NotesLeftSounding(sent), "");
}

TEST_F(OutputPort, ResetControllersSendsEachChangedControllerOnceWithoutFilterOrHint)
{
    TMidiOutputPort* first = Port();
    TMidiOutputPort* second = Port();
    first->ResetControllers();
    EXPECT_EQ(Out.Sent(), Lines{}); // a fresh physical port holds the defaults

    first->OutputMidiEvent(Ev(0xB2, 7, 100));
    Out.Sent();
    second->ResetControllers(); // the cache is the port id's, not the port's
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xB2, 7, 90)});
    second->ResetControllers();
    EXPECT_EQ(Out.Sent(), Lines{});

    Window.Set(false, true, true);
    first->OutputMidiEvent(Ev(0xB9, 7, 100)); // held back, hinted
    Window.TakeHints();
    first->ResetControllers();
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xB9, 7, 90)});
    EXPECT_EQ(Window.TakeHints(), Hints{}); // the window's volume slider is not moved
}

TEST_F(OutputPort, ResetControllersRestoresTheDefaultsInChannelAndControllerOrder)
{
    TMidiOutputPort* port = Port();
    for (int controller : {91, 11, 10, 7, 1})
        port->OutputMidiEvent(Ev(0xB4, controller, controller == 1 ? 5 : 0));
    port->OutputMidiEvent(Ev(0xB0, 10, 0));
    Out.Sent();
    port->ResetControllers();
    EXPECT_EQ(Out.Sent(),
              (Lines{ShortLine(0xB0, 10, 64), ShortLine(0xB4, 1, 0), ShortLine(0xB4, 7, 90),
                     ShortLine(0xB4, 10, 64), ShortLine(0xB4, 11, 127), ShortLine(0xB4, 91, 40)}));
}

TEST_F(OutputPort, SetPatchSendsAProgramOnlyWhereTheChannelDoesNotHaveIt)
{
    TMidiOutputPort* inactive = Port(0, false);
    inactive->SetPatch(0, 5, 3);
    TMidiOutputPort* port = Port();
    Out.Sent();

    Window.Set(true, true, true); // patches ignore the switches
    port->SetPatch(0, 0, 3);      // a fresh physical port has program 0 everywhere
    EXPECT_EQ(Out.Sent(), Lines{});
    port->SetPatch(0, 5, 3);
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xC3, 5, 0)});
    port->SetPatch(0, 5, 3);
    EXPECT_EQ(Out.Sent(), Lines{});
    port->OutputMidiEvent(Ev(0xC9, 17, 0)); // a program change that passes the port
    Out.Sent();
    port->SetPatch(0, 17, 9);
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(Window.TakeHints(), (Hints{{0xC0, 17, 0}}));
    // Without an instrument the bank is ignored.
    port->SetPatch(3, 17, 9);
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(port->Physical->Banks[9], 127);
}

TEST_F(OutputPort, SetPatchSwitchesBanksByTheInstrumentOfThePortId)
{
    TInstrument instrument(nullptr);
    const struct
    {
        const char* What;
        TBankChangeRec Rec;
        int Bank;
        Lines Sent;
    } cases[] = {
        {"kind 1: the record's controller carries the bank",
         Rec(1, {0x20, 1, 2, 3, 4, 5, 6, 7}), // bytes 2 to 8 are not consulted
         3,
         {ShortLine(0xB1, 0x20, 3), ShortLine(0xC1, 5, 0)}},
        {"kind 2, bank 7: the program of byte 8",
         Rec(2, {10, 11, 12, 13, 14, 15, 16, 0x55}),
         7,
         {ShortLine(0xC1, 0x55, 0), ShortLine(0xC1, 5, 0)}},
        {"kind 2, bank 8: no bank message, the program still goes",
         Rec(2, {10, 11, 12, 13, 14, 15, 16, 0x55}),
         8,
         {ShortLine(0xC1, 5, 0)}},
        {"kind 0: no bank message", Rec(0, {9, 9, 9, 9, 9, 9, 9, 9}), 4, {ShortLine(0xC1, 5, 0)}},
        {"kind 3: no bank message", Rec(3, {9, 9, 9, 9, 9, 9, 9, 9}), 4, {ShortLine(0xC1, 5, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        instrument.BankChangeRec = c.Rec;
        PortInstruments[2] = &instrument;
        TMidiOutputPort* port = Port(2);
        port->SetPatch(127, 5, 1); // the channel has bank 127: only the program goes
        EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xC1, 5, 0)});
        port->SetPatch(static_cast<TBankNo>(c.Bank), 5, 1);
        EXPECT_EQ(Out.Sent(), c.Sent);
        EXPECT_EQ(port->Physical->Banks[1], c.Bank);
        port->SetPatch(static_cast<TBankNo>(c.Bank), 5, 1);
        EXPECT_EQ(Out.Sent(), Lines{});
        Ports.clear();
        Out.Sent();
    }
    // An instrument of another port id does not apply.
    TMidiOutputPort* other = Port(3);
    other->SetPatch(7, 5, 1);
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xC1, 5, 0)});
    EXPECT_EQ(PortInstrument(-1), nullptr);
    EXPECT_EQ(PortInstrument(PortInstrumentCount), nullptr);
}

TEST_F(OutputPort, PortsOfOneIdShareAPhysicalPortUntilTheLastLeaves)
{
    TMidiOutputPort* a = Port(0);
    TMidiOutputPort* b = Port(0);
    TMidiOutputPort* other = Port(1);
    ASSERT_NE(PhysicalPorts, nullptr);
    EXPECT_EQ(a->Physical, b->Physical);
    EXPECT_NE(a->Physical, other->Physical);
    EXPECT_EQ(PhysicalPorts->Count(), 2);

    a->SetPatch(0, 5, 0);
    b->OutputMidiEvent(Ev(0x90, 60, 100));
    Out.Sent();
    a->SetActive(false); // b stays: no reset of the output, b's note still sounds
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_FALSE(a->GetActive());
    ASSERT_NE(b->Physical, nullptr);
    EXPECT_EQ(b->Physical->Programs[0], 5);

    b->SetActive(false); // the last: releases, then the physical port resets the output
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x80, 60, 0), "reset"}));
    EXPECT_EQ(PhysicalPorts->Items(0), nullptr); // the entry stays, empty
    EXPECT_EQ(PhysicalPorts->Count(), 2);

    b->SetActive(true); // a fresh physical port, appended
    EXPECT_EQ(b->Physical->ListIndex, 2);
    EXPECT_EQ(b->Physical->Programs[0], 0);
    EXPECT_EQ(b->Physical->Banks[0], 127);
    b->SetPatch(0, 5, 0);
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xC0, 5, 0)});

    other->SetActive(false);
    b->SetActive(false);
    EXPECT_EQ(PhysicalPorts, nullptr); // every entry empty: the list goes
}

TEST_F(OutputPort, AJoiningPortTakesTheLowestEmptyClientSlot)
{
    TMidiOutputPort* a = Port();
    TMidiOutputPort* b = Port();
    TMidiOutputPort* c = Port();
    EXPECT_EQ(a->ClientIndex, 0);
    EXPECT_EQ(b->ClientIndex, 1);
    EXPECT_EQ(c->ClientIndex, 2);
    a->SetActive(false);
    b->SetActive(false);
    TMidiOutputPort* d = Port();
    EXPECT_EQ(d->ClientIndex, 0);
    b->SetActive(true);
    EXPECT_EQ(b->ClientIndex, 1);
    EXPECT_EQ(c->Physical->Clients.Count(), 3);
    EXPECT_EQ(c->Physical->Clients[1], b);
}

TEST_F(OutputPort, PortIdChangesMoveAnActivePortAndOnlyStoreOnAnInactiveOne)
{
    TMidiOutputPort* idle = Port(0, false);
    idle->SetPortId(4);
    EXPECT_EQ(idle->PortId, 4);
    EXPECT_EQ(PhysicalPorts, nullptr);

    TMidiOutputPort* port = Port(0);
    TPhysicalOutputPort* first = port->Physical;
    port->SetActive(true); // already active: nothing
    EXPECT_EQ(port->Physical, first);
    port->OutputMidiEvent(Ev(0x90, 60, 100));
    port->OutputMidiEvent(Ev(0xB0, 7, 100));
    Out.Sent();
    port->SetPortId(0); // the same id: nothing
    EXPECT_EQ(Out.Sent(), Lines{});

    port->SetPortId(5);
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x80, 60, 0), ShortLine(0xB0, 7, 90), "reset"}));
    ASSERT_TRUE(port->GetActive());
    EXPECT_EQ(port->Physical->PortId, 5);
}

TEST_F(OutputPort, NoteAndControllerNumbersOf128OrMoreAreCountedByTheirLow7Bits)
{
    TMidiOutputPort* port = Port();
    port->OutputMidiEvent(Ev(0x90, 128 + 36, 100));
    port->OutputMidiEvent(Ev(0x90, 255, 100));
    port->OutputMidiEvent(Ev(0x80, 128 + 255 - 128, 0)); // 255 again: answers note 127
    port->OutputMidiEvent(Ev(0xB0, 128 + 7, 100));
    EXPECT_EQ(port->NoteCounts[0][36], 1);
    EXPECT_EQ(port->NoteCounts[0][127], 0);
    EXPECT_EQ(port->Physical->Controllers[0][7], 100);
    // The messages themselves went out unchanged.
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x90, 164, 100), ShortLine(0x90, 255, 100),
                                 ShortLine(0x80, 255, 0), ShortLine(0xB0, 135, 100)}));
    port->ReleaseNotes();
    port->ResetControllers();
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x80, 36, 0), ShortLine(0xB0, 7, 90)}));
}

TEST_F(OutputPort, SysexHeadersAreFreedOnceDone)
{
    TMidiOutputPort* port = Port();
    auto header = [](DWORD flags) {
        auto* h = new MIDIHDR{};
        h->lpData = new char[16];
        h->dwBufferLength = 16;
        h->dwFlags = flags | MHDR_PREPARED;
        return h;
    };
    MIDIHDR* pending = header(MHDR_INQUEUE);
    port->SysexHeaders.Add(header(MHDR_DONE));
    port->SysexHeaders.Add(pending);
    port->SysexHeaders.Add(header(MHDR_DONE));
    port->FreeDoneSysex();
    ASSERT_EQ(port->SysexHeaders.Count(), 1);
    EXPECT_EQ(port->SysexHeaders[0], pending);

    // The wait repeats until the device is done with the last one.
    pending->dwFlags = MHDR_DONE | MHDR_PREPARED;
    port->SysexLatency = 1;
    port->WaitSysexDone();
    EXPECT_EQ(port->SysexHeaders.Count(), 0);
}

TEST_F(OutputPort, DestructionPausesForTheSysexLatency)
{
    for (int latency : {50, 0}) {
        auto port = std::make_unique<TMidiOutputPort>(nullptr);
        EXPECT_EQ(port->SysexLatency, 50);
        port->SysexLatency = latency;
        port->SetActive(true);
        const auto start = std::chrono::steady_clock::now();
        port.reset();
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(latency));
    }
    // A negative latency from a stored description pauses no longer than 0 would.
    auto port = std::make_unique<TMidiOutputPort>(nullptr);
    port->SysexLatency = -1;
    port.reset();
}

TEST_F(OutputPort, FinalisationFreesEveryPhysicalPortAndLeavesItsPortsInactive)
{
    TMidiOutputPort* a = Port(0);
    TMidiOutputPort* b = Port(1);
    a->OutputMidiEvent(Ev(0x90, 60, 100));
    Out.Sent();
    FreePhysicalPorts();
    EXPECT_EQ(PhysicalPorts, nullptr);
    EXPECT_EQ(Out.Sent(), (Lines{"reset", "reset"}));
    EXPECT_FALSE(a->GetActive());
    EXPECT_FALSE(b->GetActive());
    EXPECT_EQ(a->NoteCounts[0][60], 0);
    FreePhysicalPorts(); // nothing left: nothing happens
    Ports.clear();       // the ports go afterwards without touching what was freed
    EXPECT_EQ(Out.Sent(), Lines{});
}

TEST_F(OutputPort, WhileTheOutputIsClosedNothingIsSentButEverythingIsCounted)
{
    TMidiOutputPort* port = Port();
    Window.Set(false, false, true);
    Out.Sent();
    Out.Close();
    port->OutputMidiEvent(Ev(0x99, 36, 100));
    port->OutputMidiEvent(Ev(0xB2, 7, 100));
    port->OutputMidiEvent(Ev(0xC2, 5, 0));
    port->SetPatch(0, 6, 3);
    Out.Open();
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(Window.TakeHints(), (Hints{{0x90, 36, 100}}));
    EXPECT_EQ(port->NoteCounts[9][36], 1);
    EXPECT_EQ(port->Physical->Controllers[2][7], 100);
    EXPECT_EQ(port->Physical->Programs[2], 5);
    EXPECT_EQ(port->Physical->Programs[3], 6);

    // Open again, the record answers what was counted.
    Window.Set(false, false, false);
    port->ReleaseNotes();
    port->ResetControllers();
    port->SetPatch(0, 5, 2);
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x89, 36, 0), ShortLine(0xB2, 7, 90)}));
}

// At shut-down the window withdraws before its switches go: from then on nothing is held back
// and no hint is called.
TEST_F(OutputPort, OnceTheWindowHasWithdrawnNoSwitchHoldsBackAndNoHintIsCalled)
{
    TMidiOutputPort* port = Port();
    Window.Set(true, true, true);
    Out.Sent();
    SetOutputHost(nullptr);
    port->OutputMidiEvent(Ev(0x93, 60, 100));
    port->OutputMidiEvent(Ev(0x99, 36, 100));
    port->ReleaseNotes();
    SetOutputHost(&Window);
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x93, 60, 100), ShortLine(0x99, 36, 100),
                                 ShortLine(0x83, 60, 0), ShortLine(0x89, 36, 0)}));
    EXPECT_EQ(Window.TakeHints(), Hints{});
}

// Whatever went through the ports, with the switches changing on the way, each port's
// ReleaseNotes leaves nothing sounding on the output.
TEST_F(OutputPort, ReleaseNotesOfEveryPortLeavesNoNoteSounding)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<TMidiOutputPort*> ports{Port(0), Port(0), Port(1)};
        Out.Sent();
        for (int i = 0; i < 400; ++i) {
            const unsigned r = random();
            if (r % 23 == 0) {
                Window.Set(r % 3 == 0, r % 5 == 0, r % 2 == 0);
                continue;
            }
            const int channel =
                static_cast<int>(r >> 4) % 3 == 0 ? 9 : static_cast<int>(r >> 6) % 16;
            const int note = 30 + static_cast<int>(r >> 10) % 6; // few notes: many repeats
            const int kind = static_cast<int>(r >> 14) % 8;
            const int status = (kind < 3   ? 0x90
                                : kind < 5 ? 0x80
                                : kind < 6 ? 0x90
                                           : 0xB0) |
                               channel;
            const int data1 = (status & 0xF0) == 0xB0 ? 64 : note;
            const int data2 = kind == 5 ? 0 : kind == 7 ? 0 : 100;
            ports[(r >> 20) % 3]->OutputMidiEvent(Ev(status, data1, data2));
        }
        for (TMidiOutputPort* port : ports)
            port->ReleaseNotes();
        EXPECT_EQ(NotesLeftSounding(Out.Sent()), "");
        Window.Set(false, false, false);
        Ports.clear();
        Out.Sent();
    }
}

// The player's lock is what keeps the GUI thread's port operations apart from a tick: a tick
// that cannot take it at once is skipped. Under that discipline the timer thread's sends and the
// GUI thread's releases, resets, patches and switch changes never race, and nothing is left
// sounding.
TEST_F(OutputPort, SendsOnATimerThreadAndGuiOperationsUnderThePlayersLockDoNotRace)
{
    TMidiOutputPort* a = Port(0);
    TMidiOutputPort* b = Port(0);
    std::mutex playerLock;
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread timer([&] {
        unsigned i = 0;
        while (!stop.load()) {
            // Paced like a timer, so that the trace's ring keeps up with the sends.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            std::unique_lock<std::mutex> lock(playerLock, std::try_to_lock);
            if (!lock.owns_lock())
                continue; // a skipped tick
            ticks.fetch_add(1);
            for (int k = 0; k < 8; ++k, ++i) {
                TMidiOutputPort* port = i % 2 ? a : b;
                const int channel = static_cast<int>(i % 5 == 0 ? 9 : i % 16);
                port->OutputMidiEvent(Ev(0x90 | channel, 40 + static_cast<int>(i % 7), 90));
                if (i % 3 == 0)
                    port->OutputMidiEvent(Ev(0x80 | channel, 40 + static_cast<int>(i % 7), 0));
                if (i % 11 == 0)
                    port->OutputMidiEvent(Ev(0xB0 | channel, 7, static_cast<int>(i % 128)));
                if (i % 13 == 0)
                    port->OutputMidiEvent(Ev(0xC0 | channel, static_cast<int>(i % 128), 0));
            }
        }
    });
    for (int round = 0; round < 300; ++round) {
        Window.Set(round % 3 == 0, round % 4 == 0, round % 2 == 0); // atomic, no lock needed
        // At least one tick under every setting of the switches, however the threads run.
        const int seen = ticks.load();
        while (ticks.load() == seen)
            std::this_thread::yield();
        std::lock_guard<std::mutex> lock(playerLock);
        switch (round % 3) {
        case 0:
            a->ReleaseNotes();
            b->ReleaseNotes();
            break;
        case 1:
            a->ResetControllers();
            break;
        case 2:
            b->SetPatch(0, static_cast<TPatchNo>(round % 128), static_cast<TChannel>(round % 16));
            break;
        }
    }
    stop = true;
    timer.join();
    a->ReleaseNotes();
    b->ReleaseNotes();
    EXPECT_EQ(NotesLeftSounding(Out.Sent()), "");
    EXPECT_FALSE(Window.TakeHints().empty());
}

// What the timer thread reads of the GUI thread's doing without the player's lock: the output's
// handle and open flag while the MIDI sound routines close and reopen it, and the window's host
// while it withdraws and registers again. Sends racing a close are dropped, never sent on a
// handle that is gone.
TEST_F(OutputPort, SendsRaceTheOutputsCloseAndReopenAndTheWindowComingAndGoing)
{
    TMidiOutputPort* port = Port();
    Window.Set(false, true, true);
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    std::thread timer([&] {
        for (unsigned i = 0; !stop.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            const int channel = i % 2 ? 9 : 3;
            port->OutputMidiEvent(Ev(0x90 | channel, 40 + static_cast<int>(i % 5), 90));
            port->OutputMidiEvent(Ev(0x80 | channel, 40 + static_cast<int>(i % 5), 0));
            sends.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        const int seen = sends.load();
        while (sends.load() == seen)
            std::this_thread::yield();
        if (round % 2 == 0) {
            Out.Close();
            Out.Open();
        } else {
            SetOutputHost(nullptr);
            SetOutputHost(&Window);
        }
    }
    stop = true;
    timer.join();
    // The port is the timer thread's alone until now: its record is complete. A note whose
    // note-off met the closed output went with the close.
    port->ReleaseNotes();
    EXPECT_EQ(NotesLeftSounding(Out.Trace(), true), "");
    EXPECT_FALSE(Window.TakeHints().empty());
}

// The trace check that the player and window tests reuse: what counts as answered.
TEST(NotesLeftSounding, CountsNotesAndPedalsAsADeviceWould)
{
    const std::string on = ShortLine(0x90, 60, 100);
    const struct
    {
        const char* What;
        Lines Trace;
        bool CloseSilences;
        std::string Left;
    } cases[] = {
        {"nothing", {}, false, ""},
        {"a note-on alone", {on}, false, "channel 0 note 60"},
        {"twice needs two answers", {on, on, ShortLine(0x80, 60, 0)}, false, "channel 0 note 60"},
        {"two note-ons, two note-offs",
         {on, on, ShortLine(0x80, 60, 0), ShortLine(0x80, 60, 0)},
         false,
         ""},
        {"velocity 0 answers", {on, ShortLine(0x90, 60, 0)}, false, ""},
        {"another channel does not", {on, ShortLine(0x81, 60, 0)}, false, "channel 0 note 60"},
        {"all notes off of the channel", {on, on, ShortLine(0xB0, 123, 0)}, false, ""},
        {"all sound off of the channel", {on, ShortLine(0xB0, 120, 0)}, false, ""},
        {"all notes off of another channel",
         {on, ShortLine(0xB1, 123, 0)},
         false,
         "channel 0 note 60"},
        {"the output's reset", {on, ShortLine(0xB3, 64, 127), "reset"}, false, ""},
        {"a close is no answer", {on, "close"}, false, "channel 0 note 60"},
        {"unless asked", {on, "close", "open"}, true, ""},
        {"a note-off first does not cancel a later note-on",
         {ShortLine(0x80, 60, 0), on},
         false,
         "channel 0 note 60"},
        {"the low 7 bits of a data byte",
         {ShortLine(0x99, 128 + 36, 100), ShortLine(0x89, 36, 0)},
         false,
         ""},
        {"a pedal held down",
         {ShortLine(0xB9, 64, 64), on, on},
         false,
         "channel 0 note 60 x2; channel 9 sustain"},
        {"a pedal released", {ShortLine(0xB9, 64, 127), ShortLine(0xB9, 64, 0)}, false, ""},
        {"a trace that lost events proves nothing",
         {on, ShortLine(0x80, 60, 0), "dropped 3", "dropped 2"},
         false,
         "5 events dropped by the trace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(NotesLeftSounding(c.Trace, c.CloseSilences), c.Left);
    }
}

} // namespace
