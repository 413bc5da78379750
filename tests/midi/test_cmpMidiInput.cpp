// The MIDI input recorder: take names, takes and their meta events, the echo port and the
// channel override, the slots with their lent buffers over a test device, destruction, and the
// component in a stored form.

#include "midi/cmpMidiInput.h"

#include "EngineOutput.h"
#include "support/EventData.h"
#include "support/MidiTrace.h"
#include "support/TestForm.h"
#include "support/TestMidiInDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A finished take of that name, handed to the recorder.
void AddTake(TMidiInput& Input, const std::string& Name)
{
    auto* take = new TMidiTrackStream(16);
    // From here the take belongs to the recorder, which frees it on destruction, so callers must
    // not delete it.
    Input.TakeList.Add(take);
    take->NewTrack();
    take->SetTrackName(Name);
}

// Gives the message of a thrown Exception, or an empty string when the action ends normally. Other
// exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// ---- take names ----

struct TTakeNameCase
{
    // What is also turned into the test name, so two cases must still differ once their blanks and
    // signs have become underscores.
    const char* What;
    std::vector<std::string> Finished;
    const char* Next;  // the next start's name, or null when the start fails
    const char* Error; // the failed start's message
};

class TakeNames : public testing::TestWithParam<TTakeNameCase>
{
};

TEST_P(TakeNames, TheNextTakeIsNumberedAfterTheLargestFinishedOne)
{
    const TTakeNameCase& c = GetParam();
    TMidiInput input(nullptr);
    for (const std::string& name : c.Finished)
        AddTake(input, name);

    // The name of the new take is worked out during this call, so a finished take with an
    // unreadable number makes the start itself throw.
    const std::string error = ErrorOf([&] { input.SetRecording(true, nullptr); });
    if (c.Next != nullptr) {
        EXPECT_EQ(error, "");
        ASSERT_NE(input.CurrentTake, nullptr);
        EXPECT_EQ(input.CurrentTake->GetTrackName(), c.Next);
        return;
    }
    EXPECT_EQ(error, c.Error);
    // A failed start must leave the recorder idle, with no half-made take or position and with the
    // finished takes still in the list.
    EXPECT_FALSE(input.Recording);
    EXPECT_EQ(input.RecordPosition, nullptr);
    EXPECT_EQ(input.CurrentTake, nullptr);
    EXPECT_EQ(input.TakeCount(), static_cast<int>(c.Finished.size()));
}

// A name counts only if it begins with exactly "Take " including the blank; the rest must then be
// a whole integer, or the start fails even when other names are fine. The next number is the
// largest found, but at least 0, plus 1: -4 gives 1, and $1F is 31 and gives 32. After 2147483647
// comes 2147483648, so the sum must not wrap at 32 signed bits.
INSTANTIATE_TEST_SUITE_P(
    Recorder, TakeNames,
    testing::Values(
        TTakeNameCase{"no takes", {}, "Take 1", nullptr},
        TTakeNameCase{"the largest counts", {"Take 1", "Take 5", "Take 3"}, "Take 6", nullptr},
        TTakeNameCase{"other names ignored",
                      {"take 9", "TakeX9", "Take", "Tak", "", " Take 9", "Take 2"},
                      "Take 3",
                      nullptr},
        TTakeNameCase{"leading zeros", {"Take 007"}, "Take 8", nullptr},
        TTakeNameCase{"negative never below 0", {"Take -4"}, "Take 1", nullptr},
        TTakeNameCase{"sign and leading blanks", {"Take   +12"}, "Take 13", nullptr},
        TTakeNameCase{"hexadecimal after a dollar", {"Take $1F"}, "Take 32", nullptr},
        TTakeNameCase{"hexadecimal after 0x", {"Take 0x10"}, "Take 17", nullptr},
        TTakeNameCase{"hexadecimal after X", {"Take X0a"}, "Take 11", nullptr},
        TTakeNameCase{"the largest number", {"Take 2147483647"}, "Take 2147483648", nullptr},
        TTakeNameCase{
            "letters fail", {"Take 2", "Take abc"}, nullptr, "'abc' is not a valid integer value"},
        TTakeNameCase{"an empty rest fails", {"Take "}, nullptr, "'' is not a valid integer value"},
        TTakeNameCase{
            "trailing text fails", {"Take 12 "}, nullptr, "'12 ' is not a valid integer value"},
        TTakeNameCase{"beyond 32 bits fails",
                      {"Take 4294967296"},
                      nullptr,
                      "'4294967296' is not a valid integer value"}),
    [](const testing::TestParamInfo<TTakeNameCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so every other
        // character is replaced.
        std::string name = info.param.What;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// ---- takes ----

// The meta types of a take's events, each with its tick.
std::multiset<std::pair<int, int>> MetaEvents(const TMidiTrackStream& Take)
{
    // A multiset compares the events without regard to their order within a tick, yet still
    // notices one that occurs twice.
    std::multiset<std::pair<int, int>> events;
    for (int i = 0; i < Take.EventCount; ++i) {
        const TMidiEventRecord* e = Take.GetEvent(i);
        const auto block = Take.GetDataBlock(e->EventData);
        const int time = e->Time; // a packed field: copied, never bound to a reference
        // The first data byte of a meta event is its type. Other events, and meta events without
        // data, are entered as -1, so a stray one makes the comparison fail instead of being
        // overlooked.
        const int type = e->EventData.Status == 0xFF && !block.empty() ? block[0] : -1;
        events.insert({time, type});
    }
    return events;
}

TEST(Recorder, StartsWithTheDefaultsAndNoTakes)
{
    TMidiInput input(nullptr);
    EXPECT_EQ(input.GetEchoPort(), NoEchoPort);
    EXPECT_EQ(input.ChannelOverride, -1);
    EXPECT_FALSE(input.StepMode);
    EXPECT_FALSE(input.Recording);
    EXPECT_EQ(input.TakeCount(), 0);
    // With no takes even index 0 is out of range, and it throws instead of giving null.
    EXPECT_EQ(ErrorOf([&] { input.Takes(0); }), "List index out of bounds (0)");
}

TEST(Recorder, TwoTakesEachStartWithTheirNameAndPortAndJoinTheListInOrder)
{
    TTracedEngineOutput out;
    TMidiData song(nullptr);
    TMidiInput input(nullptr);
    // The full content of a take that has just started: these three events at tick 0 and nothing
    // else.
    const std::multiset<std::pair<int, int>> newTrack = {
        {0, MetaTrackName}, {0, MetaPort}, {0, MetaEndOfTrack}};

    input.SetRecording(true, &song);
    TMidiTrackStream* first = input.CurrentTake;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(input.RecordPosition, nullptr);
    EXPECT_EQ(input.RecordPosition->MidiData, &song);
    EXPECT_EQ(input.RecordPosition->Tick, 0);
    // No component owns the position, so the recorder has to free it itself when the take ends.
    EXPECT_EQ(input.RecordPosition->Owner(), nullptr);
    EXPECT_EQ(MetaEvents(*first), newTrack);
    EXPECT_EQ(first->GetTrackName(), "Take 1");
    EXPECT_EQ(first->PortId, NoEchoPort);
    EXPECT_EQ(input.TakeCount(), 0); // the running take is not a finished one
    // Only finished takes are counted, so the name is still free for the asking while the running
    // take already bears it.
    EXPECT_EQ(input.NextTakeName(), "Take 1");

    // A different song is passed on purpose: if the call restarted anything, the position would
    // lose its link to the first song.
    input.SetRecording(true, nullptr); // already recording: nothing changes
    EXPECT_EQ(input.CurrentTake, first);
    EXPECT_EQ(input.RecordPosition->MidiData, &song);

    input.SetRecording(false, nullptr);
    EXPECT_FALSE(input.Recording);
    EXPECT_EQ(input.CurrentTake, nullptr);
    EXPECT_EQ(input.RecordPosition, nullptr);
    input.SetRecording(false, nullptr); // already idle: nothing changes
    ASSERT_EQ(input.TakeCount(), 1);

    // The port is set before the start because the take notes its port id in a meta event at tick
    // 0.
    input.SetEchoPort(4);
    input.EchoOutputPort->SysexLatency = 0;
    input.SetRecording(true, nullptr);
    EXPECT_EQ(input.RecordPosition->MidiData, nullptr);
    EXPECT_EQ(input.CurrentTake->GetTrackName(), "Take 2");
    EXPECT_EQ(input.CurrentTake->PortId, 4);
    EXPECT_EQ(MetaEvents(*input.CurrentTake), newTrack);
    input.SetRecording(false, nullptr);

    ASSERT_EQ(input.TakeCount(), 2);
    // The same pointer as the running take had: ending a take moves it into the list and makes no
    // copy.
    EXPECT_EQ(input.Takes(0), first);
    EXPECT_EQ(input.Takes(1)->GetTrackName(), "Take 2");
    EXPECT_EQ(input.NextTakeName(), "Take 3");
    for (int index : {-1, 2})
        EXPECT_EQ(ErrorOf([&] { input.Takes(index); }),
                  "List index out of bounds (" + std::to_string(index) + ")");
}

// The running take and the finished one go with the recorder (LeakSanitizer sees the rest).
TEST(Recorder, DestructionDuringATakeFreesItWithTheFinishedOnes)
{
    auto input = std::make_unique<TMidiInput>(nullptr);
    input->SetRecording(true, nullptr);
    input->SetRecording(false, nullptr);
    input->SetRecording(true, nullptr);
    ASSERT_TRUE(input->Recording);
    input.reset();
}

// ---- echo port and channel override ----

class EchoPort : public testing::Test
{
protected:
    // Frees the recorder before the other members go. The list of physical ports is global and
    // must be null once the last port is freed; one left behind would carry over into the next
    // test.
    void TearDown() override
    {
        Input.reset();
        EXPECT_EQ(PhysicalPorts, nullptr);
    }

    // The echo port of that id, with no pause when it is freed.
    void SetEcho(std::int32_t Id)
    {
        Input->SetEchoPort(Id);
        if (Input->EchoOutputPort != nullptr)
            Input->EchoOutputPort->SysexLatency = 0;
    }
    // The ids of the physical ports in the list.
    std::vector<std::int32_t> PhysicalIds() const
    {
        // A null list means that no physical port exists and gives an empty result. Null entries
        // within the list are skipped.
        std::vector<std::int32_t> ids;
        if (PhysicalPorts != nullptr)
            for (TPhysicalOutputPort* port : *PhysicalPorts)
                if (port != nullptr)
                    ids.push_back(port->PortId);
        return ids;
    }

    // Members are built in this order, so the traced output and the window exist before the
    // recorder and outlive it.
    TTracedEngineOutput Out;
    TFakeOutputWindow Window;
    std::unique_ptr<TMidiInput> Input = std::make_unique<TMidiInput>(nullptr);
};

TEST_F(EchoPort, ANewIdFreesThePortWithItsNotesAndMakesAnActiveOne)
{
    SetEcho(NoEchoPort); // none, and none made
    EXPECT_EQ(Input->EchoOutputPort, nullptr);
    EXPECT_EQ(Input->ComponentCount(), 0);

    SetEcho(3);
    TMidiOutputPort* three = Input->EchoOutputPort;
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->Owner(), Input.get());
    EXPECT_TRUE(three->GetActive());
    EXPECT_EQ(PhysicalIds(), std::vector<std::int32_t>{3});
    three->OutputMidiEvent(Ev(0x91, 60, 100));
    // Sent gives the lines since its previous call. This call discards those of the note on, so
    // that the next check sees only what SetEcho causes.
    Out.Sent();

    SetEcho(3); // the same id keeps the port and its note
    EXPECT_EQ(Input->EchoOutputPort, three);
    EXPECT_EQ(Out.Sent(), Lines{});

    SetEcho(5);
    EXPECT_EQ(Input->GetEchoPort(), 5);
    EXPECT_TRUE(Input->EchoOutputPort->GetActive());
    EXPECT_EQ(Input->ComponentCount(), 1); // the port of id 3 is gone
    EXPECT_EQ(PhysicalIds(), std::vector<std::int32_t>{5});
    const Lines sent = Out.Sent();
    // Searched for, not compared as a whole, because freeing a port may send more than this. The
    // note on 0x91 60 has to be answered by 0x81 60 on the same channel.
    EXPECT_NE(std::find(sent.begin(), sent.end(), ShortLine(0x81, 60, 0)), sent.end());

    SetEcho(NoEchoPort);
    EXPECT_EQ(Input->EchoOutputPort, nullptr);
    EXPECT_EQ(Input->GetEchoPort(), NoEchoPort);
    EXPECT_EQ(PhysicalIds(), std::vector<std::int32_t>{});
    // Looks at the whole trace, including the lines already fetched above.
    EXPECT_EQ(NotesLeftSounding(Out.Trace()), "");
}

TEST_F(EchoPort, EveryValueButMinusTwoMakesAPortOfThatId)
{
    // NoEchoPort is -2, so -1 is an ordinary id here and does not mean "none". Each round also
    // replaces the port of the round before, which is why a single id is listed.
    for (std::int32_t id : {-1, -3, 0, 15, 16, 1000}) {
        SCOPED_TRACE(id);
        SetEcho(id);
        ASSERT_NE(Input->EchoOutputPort, nullptr);
        EXPECT_EQ(Input->GetEchoPort(), id);
        EXPECT_EQ(PhysicalIds(), std::vector<std::int32_t>{id});
    }
}

TEST_F(EchoPort, ChannelOverrideReleasesTheEchoPortsNotesOnlyWhenItChanges)
{
    Input->SetChannelOverride(3); // no echo port: only stored
    EXPECT_EQ(Input->ChannelOverride, 3);
    EXPECT_EQ(Out.Sent(), Lines{});

    SetEcho(0);
    Input->EchoOutputPort->OutputMidiEvent(Ev(0x92, 64, 90));
    Out.Sent();
    // The value is already 3, so nothing is released and the note keeps sounding.
    Input->SetChannelOverride(3);
    EXPECT_EQ(Out.Sent(), Lines{});
    // The note went straight to the port, so it is counted on channel index 2 as sent, not on the
    // override channel 3.
    EXPECT_EQ(Input->EchoOutputPort->NoteCounts[2][64], 1);

    // A real change releases the held note: 0x92 64 is answered by 0x82 64 and its count returns
    // to 0.
    Input->SetChannelOverride(-1);
    EXPECT_EQ(Input->ChannelOverride, -1);
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0x82, 64, 0)});
    EXPECT_EQ(Input->EchoOutputPort->NoteCounts[2][64], 0);
}

// ---- slots and lent buffers over test devices ----

struct TBufferState
{
    // InQueue is set while a device holds the buffer, Done once the device has handed it back.
    bool InQueue;
    bool Done;
    bool operator==(const TBufferState&) const = default;
};

// Gives one state for each buffer in list order, so the tests can name the exact buffer that
// changed.
std::vector<TBufferState> States(const TMidiInput& Input)
{
    std::vector<TBufferState> states;
    for (MIDIHDR* header : Input.SysexBuffers) {
        // Both states come from a single read of the flags, so they belong to the same moment.
        const DWORD flags = MidiHeaderFlags(*header);
        states.push_back({(flags & MHDR_INQUEUE) != 0, (flags & MHDR_DONE) != 0});
    }
    return states;
}

const TBufferState Lent{true, false};
const TBufferState Back{false, true};
const TBufferState Kept{false, false}; // taken from a device that never handed it back

// Two test devices, installed as device ids 0 and 1. They are declared before Installed, so they
// are still alive when the installation is undone.
class Slots : public testing::Test
{
protected:
    TTestMidiInDevice First, Second;
    TMidiInDevicesInstalled Installed{&First, &Second};
};

TEST_F(Slots, OpeningLendsBuffersOfItsSlotAndStartsTheDevice)
{
    TMidiInput input(nullptr);
    // The slot comes first, then the device id: slot 6 gets device 1, which is Second.
    input.OpenDevice(6, 1);
    EXPECT_TRUE(input.DeviceOpen[6]);
    EXPECT_FALSE(input.DeviceClosing[6]);
    EXPECT_NE(input.DeviceHandles[6], nullptr);
    EXPECT_EQ(Second.Opens, 1);
    EXPECT_EQ(Second.Starts, 1);
    ASSERT_EQ(input.SysexBuffers.Count(), SysexBufferCount);
    for (MIDIHDR* header : input.SysexBuffers) {
        // Each buffer carries its slot number, which tells the recorder whose buffer it is once it
        // has been handed back.
        EXPECT_EQ(header->dwUser, 6u);
        EXPECT_EQ(header->dwBufferLength, SysexBufferSize);
    }
    EXPECT_EQ(States(input), std::vector<TBufferState>(SysexBufferCount, Lent));
}

TEST_F(Slots, AFailedOpeningSaysWhyAndLeavesTheSlotAsItWas)
{
    TMidiInput input(nullptr);
    input.OpenDevice(0, 0);
    // The slot is checked before the device is tried: range first, then whether it is taken. The
    // last two cases reach the driver, whose code appears in the message: 4 for a device already
    // in use, 2 for an id that does not exist.
    const struct
    {
        int Slot;
        UINT Device;
        const char* Error;
    } cases[] = {
        {-1, 1, "MIDI input slot -1 is not within 0 to 7"},
        {8, 1, "MIDI input slot 8 is not within 0 to 7"},
        {0, 1, "MIDI input slot 0 already holds an open device"},
        {1, 0, "MIDI input device 0 could not be opened (error 4)"}, // open in slot 0
        {1, 7, "MIDI input device 7 could not be opened (error 2)"}, // not installed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error);
        EXPECT_EQ(ErrorOf([&] { input.OpenDevice(c.Slot, c.Device); }), c.Error);
    }
    EXPECT_TRUE(input.DeviceOpen[0]);
    EXPECT_FALSE(input.DeviceOpen[1]);
    // Still the buffers of slot 0 alone, so the failed openings left none of theirs in the list.
    EXPECT_EQ(input.SysexBuffers.Count(), SysexBufferCount);
}

TEST_F(Slots, RecyclingLendsHandedBackBuffersAgainWhileOpenAndFreesThemOnceClosing)
{
    TMidiInput input(nullptr);
    input.OpenDevice(2, 0);
    // Keeps the pointers, to show later that recycling lends the same buffers again and does not
    // replace them.
    const std::vector<MIDIHDR*> buffers(input.SysexBuffers.begin(), input.SysexBuffers.end());

    // A device fills its buffers in the order they were lent, so the first one comes back, with
    // the 3 bytes of this message.
    ASSERT_TRUE(First.SendSysex({0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(States(input), (std::vector<TBufferState>{Back, Lent, Lent, Lent}));
    EXPECT_EQ(buffers[0]->dwBytesRecorded, 3u);

    input.RecycleSysexBuffers();
    EXPECT_EQ(States(input), std::vector<TBufferState>(SysexBufferCount, Lent));
    EXPECT_EQ(std::vector<MIDIHDR*>(input.SysexBuffers.begin(), input.SysexBuffers.end()), buffers);
    // The count of the old message has to be cleared before the buffer is lent again.
    EXPECT_EQ(buffers[0]->dwBytesRecorded, 0u);
    ASSERT_TRUE(First.SendSysex({0xF0, 0x01, 0xF7})); // the recycled one comes last again
    EXPECT_EQ(States(input), (std::vector<TBufferState>{Lent, Back, Lent, Lent}));

    input.CloseDevice(2);
    EXPECT_FALSE(input.DeviceOpen[2]);
    // The slot stays marked as closing while its buffers are still in the list, which tells the
    // next recycling to free them instead of lending them.
    EXPECT_TRUE(input.DeviceClosing[2]);
    EXPECT_EQ(First.Resets, 1);
    EXPECT_EQ(First.Closes, 1);
    // The reset during closing makes the device hand back everything, including buffers it never
    // filled.
    EXPECT_EQ(States(input), std::vector<TBufferState>(SysexBufferCount, Back));
    input.CloseDevice(2); // no longer open: left alone
    EXPECT_EQ(First.Resets, 1);

    input.RecycleSysexBuffers();
    EXPECT_EQ(input.SysexBuffers.Count(), 0);
    EXPECT_FALSE(First.SendSysex({0xF0, 0xF7})); // the device is closed
}

// A device that fails its reset never hands its buffers back; closing its handle takes them
// from it, and from then on the recorder frees them like handed-back ones.
TEST_F(Slots, BuffersADeviceNeverHandedBackAreFreedOnceItsHandleIsClosed)
{
    for (const bool destroyOpen : {false, true}) {
        SCOPED_TRACE(destroyOpen ? "destroyed with the slot open" : "closed, then recycled");
        // Each round has its own recorder. The first one is freed at the end of its round, which
        // closes both devices so that the second round can open them again.
        auto input = std::make_unique<TMidiInput>(nullptr);
        First.FailReset = true;
        input->OpenDevice(0, 0);
        input->OpenDevice(1, 1);
        ASSERT_TRUE(First.SendSysex({0xF0, 0x7E, 0xF7}));
        if (destroyOpen) {
            input.reset(); // ends, and LeakSanitizer finds every buffer freed
            continue;
        }
        input->CloseDevice(0);
        // Slot 0 comes first: its one filled buffer was handed back, the other three were never
        // returned. The four of slot 1 are untouched by the closing.
        EXPECT_EQ(States(*input),
                  (std::vector<TBufferState>{Back, Kept, Kept, Kept, Lent, Lent, Lent, Lent}));
        input->RecycleSysexBuffers();
        // Only the four buffers of slot 1 remain; those of slot 0 are freed, whether handed back
        // or not.
        EXPECT_EQ(States(*input), std::vector<TBufferState>(SysexBufferCount, Lent));
        EXPECT_FALSE(First.SendSysex({0xF0, 0xF7}));
    }
}

TEST_F(Slots, ReopeningASlotFreesTheBuffersOfItsEarlierDevice)
{
    TMidiInput input(nullptr);
    First.FailReset = true;
    input.OpenDevice(3, 0);
    input.CloseDevice(3);
    // Nothing is recycled in between, so opening the slot must itself free the four buffers left
    // from device 0. Otherwise the list would hold eight.
    input.OpenDevice(3, 1);
    EXPECT_TRUE(input.DeviceOpen[3]);
    EXPECT_FALSE(input.DeviceClosing[3]);
    EXPECT_EQ(States(input), std::vector<TBufferState>(SysexBufferCount, Lent));
    ASSERT_TRUE(Second.SendSysex({0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(input.SysexBuffers[0]->dwBytesRecorded, 3u);
}

TEST_F(Slots, ATakeStartRestartsEveryOpenDeviceAndAnEndLeavesThemRunning)
{
    TMidiInput input(nullptr);
    input.OpenDevice(4, 0);
    input.OpenDevice(7, 1);
    input.CloseDevice(4);
    input.SetRecording(true, nullptr);
    EXPECT_EQ(First.Stops, 0); // closed before the take
    // A take start stops and starts each open device once, so together with the start on opening
    // Second has two starts.
    EXPECT_EQ(Second.Stops, 1);
    EXPECT_EQ(Second.Starts, 2);
    input.SetRecording(false, nullptr);
    EXPECT_EQ(Second.Stops, 1);
    EXPECT_TRUE(Second.SendSysex({0xF0, 0xF7})); // still started
    input.RecycleSysexBuffers(); // frees the closed slot's buffers, lends the other's again
    EXPECT_EQ(States(input), std::vector<TBufferState>(SysexBufferCount, Lent));
}

// The devices hand buffers back and deliver input on their own threads while the recorder
// recycles, starts and ends takes, closes and opens slots and is finally destroyed; under
// ThreadSanitizer no access to a buffer races, and nothing is left or freed twice.
TEST_F(Slots, DevicesSendingOnTheirThreadsNeverRaceTheRecorder)
{
    // With a failing reset, each closing of slot 0 leaves buffers that were not handed back, the
    // harder case for freeing them.
    First.FailReset = true;
    auto input = std::make_unique<TMidiInput>(nullptr);
    input->OpenDevice(0, 0);
    input->OpenDevice(5, 1);
    std::atomic<bool> stop{false};
    // Builds an endless sender for one device. The results of the sends are ignored, because slot
    // 0 is closed for moments and the recorder is gone at the end. The thread holds references to
    // the stop flag and the device, so it must be joined before either goes.
    auto sender = [&stop](TTestMidiInDevice& device, std::size_t length) {
        return std::thread([&stop, &device, length] {
            std::vector<std::uint8_t> sysex(length, 0x11);
            sysex.front() = 0xF0;
            sysex.back() = 0xF7;
            for (unsigned i = 0; !stop.load(); ++i) {
                device.SendSysex(sysex);
                // The bytes are packed from the lowest up: status 0x90, note 0x3C, velocity 0x40.
                // The counter's low four bits choose the channel, so i = 5 sends status 0x95.
                device.SendShort(0x00403C90u | (i & 0x0F));
            }
        });
    };
    std::thread first = sender(First, 40);
    std::thread second = sender(Second, SysexBufferSize + 100); // spans two buffers
    for (int round = 0; round < 400; ++round) {
        input->RecycleSysexBuffers();
        if (round % 7 == 0)
            input->SetRecording(!input->Recording, nullptr);
        // True in rounds 25, 75 and so on up to 375, eight times in all. The slot is reopened at
        // once, so its old buffers are often still in the list.
        if (round % 50 == 25) {
            input->CloseDevice(0);
            input->OpenDevice(0, 0);
        }
        std::this_thread::yield();
    }
    input.reset(); // while both devices still send
    // Set only after the recorder is destroyed, so that the destruction itself runs against live
    // senders.
    stop = true;
    first.join();
    second.join();
}

// ---- stored form ----

class TRecorderForm : public TTestForm
{
public:
    using TTestForm::TTestForm;
    // Also serves as the handler for system messages, which takes the same argument, so Steps
    // collects the statuses of both in order of arrival.
    void StepData(const TEventData& data) { Steps.push_back(data.Status); }
    // Copies the bytes by length, so the text stays valid after the call and may contain zeros.
    void SysexData(char* data, std::uint16_t len) { Sysex = std::string(data, len); }
    // Filled in by the form reader, which matches the object name in the text with the described
    // field.
    TMidiInput* MidiInput1 = nullptr;
    std::vector<int> Steps;
    std::string Sysex;
};

TEST(RecorderForm, AFormDescriptionHoldsTheRecorderAndItsProperties)
{
    TTracedEngineOutput out;
    // The description names classes, a field and methods as text, so all of them must be
    // registered before it is read.
    RegisterMidiOutputClass();
    RegisterMidiInputClass();
    DescribeClass<TRecorderForm, TComponent>("TRecorderForm")
        .Field("MidiInput1", &TRecorderForm::MidiInput1)
        .Method("StepData", &TRecorderForm::StepData)
        .Method("SysexData", &TRecorderForm::SysexData);

    TRecorderForm form(nullptr);
    ReadComponentRes("object RecorderForm: TRecorderForm\n"
                     "  object MidiInput1: TMidiInput\n"
                     "    EchoPort = 2\n"
                     "    OnStepData = StepData\n"
                     "    OnSysexData = SysexData\n"
                     "    OnSystemMessage = StepData\n"
                     "    StepMode = True\n"
                     "    ChannelOverride = 9\n"
                     "  end\n"
                     "end\n",
                     &form);
    ASSERT_NE(form.MidiInput1, nullptr);
    TMidiInput& input = *form.MidiInput1;
    EXPECT_EQ(input.GetEchoPort(), 2);
    EXPECT_TRUE(input.StepMode);
    EXPECT_EQ(input.ChannelOverride, 9);
    // Checked before the calls below, which need all three handlers to be connected.
    ASSERT_TRUE(input.OnStepData && input.OnSysexData && input.OnSystemMessage);
    input.OnStepData(Ev(0x90, 60, 100));
    input.OnSystemMessage(Ev(0xF8, 0, 0));
    // A writable array, since the handler takes a non-const pointer. The length 3 passed below
    // leaves out the closing zero.
    char bytes[] = "\xF0\x7E\xF7";
    input.OnSysexData(bytes, 3);
    EXPECT_EQ(form.Steps, (std::vector<int>{0x90, 0xF8}));
    EXPECT_EQ(form.Sysex, "\xF0\x7E\xF7");
    // Avoids a pause when the next call frees the echo port.
    input.EchoOutputPort->SysexLatency = 0;

    // Written back: every value, in published order, defaults included (events are not written).
    input.SetEchoPort(NoEchoPort);
    input.StepMode = false;
    input.SetChannelOverride(-1);
    const std::string text = WriteComponentRes(&form);
    // Only the recorder's own block is looked for, so the form's other text is left open, but the
    // lines and their order must match exactly.
    EXPECT_NE(text.find("  object MidiInput1: TMidiInput\n"
                        "    EchoPort = -2\n"
                        "    StepMode = False\n"
                        "    ChannelOverride = -1\n"
                        "  end\n"),
              std::string::npos)
        << text;
}

} // namespace
