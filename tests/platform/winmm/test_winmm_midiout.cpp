/*
 * Tests the MIDI output calls by sending through them and reading back the trace file written by
 * the "trace" backend. The fixture names backend and file in environment variables, which take
 * effect when a device is opened, so a test may change them up to that point. Most tests then
 * open, send and close before they compare the recorded events, since the close is what completes
 * the trace. The final test covers the input calls when no input device is installed.
 */
#include "winmm/mmsystem.h"

#include "support/MidiTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Gives each test a trace file of its own. The environment belongs to the whole process, so
// TearDown removes both variables to keep them from reaching later tests.
class MidiOut : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        setenv("DRUMKIT_MIDI_TRACE", FTrace.Path().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("DRUMKIT_MIDI_BACKEND");
        unsetenv("DRUMKIT_MIDI_TRACE");
    }
    // Reads the file anew on each call and gives the event texts without their times;
    // ReadMidiTrace is used where the times matter.
    std::vector<std::string> Events() const { return MidiTraceEvents(FTrace.Path()); }

    TTempFile FTrace;
};

// Opens with the environment given and returns the result and what went to stderr.
MMRESULT OpenReporting(HMIDIOUT& handle, std::string& err)
{
    // Capturing spans just the open call and is ended before returning, so a later call can begin
    // a new capture.
    testing::internal::CaptureStderr();
    const MMRESULT result = midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    err = testing::internal::GetCapturedStderr();
    return result;
}

} // namespace

TEST_F(MidiOut, TraceHasEveryMessageInOrderBetweenOpenAndClose)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(out, nullptr);
    // The trace prints the word as eight hex digits. The status is in the lowest byte: 0x642499 is
    // status 99, note 24, velocity 64, all in hex.
    EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x002489), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0xFF7F00C9), MMSYSERR_NOERROR); // the word goes out whole
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    const std::vector<std::string> expected = {"open",  "short 00642499", "short 00002489",
                                               "reset", "short FF7F00C9", "close"};
    EXPECT_EQ(Events(), expected);
    const std::vector<TTraceLine> lines = ReadMidiTrace(FTrace.Path());
    // Equal times are allowed, as two calls can fall within the same microsecond.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_LE(lines[i - 1].TimeUs, lines[i].TimeUs) << i;
}

TEST_F(MidiOut, TraceTimeIsTakenAtTheCallNotWhenTheFileIsWritten)
{
    // Must use the same clock and unit as the trace times. Fractions are cut off: 2 s and
    // 5,000,999 ns give 2,005,000.
    const auto micros = [] {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + ts.tv_nsec / 1000u;
    };
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> windows;
    for (int i = 0; i < 5; ++i) {
        const std::uint64_t before = micros();
        midiOutShortMsg(out, 0x402499);
        // The second time is read after the send has returned, so each pair encloses one call.
        windows.emplace_back(before, micros());
        // The pause keeps the windows apart, so a stamp taken later, at the time of writing, would
        // not fit the window of its call.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    midiOutClose(out);
    // Leaves out the open and close lines, so that entry i belongs to window i.
    std::vector<TTraceLine> shorts;
    for (const TTraceLine& line : ReadMidiTrace(FTrace.Path()))
        if (line.Event.rfind("short", 0) == 0)
            shorts.push_back(line);
    // Has to hold before the loop indexes both lists in step.
    ASSERT_EQ(shorts.size(), windows.size());
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        EXPECT_GE(shorts[i].TimeUs, windows[i].first) << i;
        EXPECT_LE(shorts[i].TimeUs, windows[i].second) << i;
    }
}

TEST_F(MidiOut, SenderFasterThanTheWriterLosesMessagesCountedNeverWaits)
{
    constexpr int Sent = 100000;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Each send must report success, even for a message that ends up dropped; the loss shows only
    // in the trace.
    for (int i = 0; i < Sent; ++i)
        ASSERT_EQ(midiOutShortMsg(out, 0x402499), MMSYSERR_NOERROR);
    midiOutClose(out);
    std::uint64_t written = 0;
    std::uint64_t dropped = 0;
    // A "dropped " line carries a count after its 8-character prefix: "dropped 250" adds 250.
    // There may be several such lines, or none if the writer kept up.
    for (const std::string& e : Events()) {
        if (e.rfind("short", 0) == 0)
            ++written;
        else if (e.rfind("dropped ", 0) == 0)
            dropped += std::stoull(e.substr(8));
    }
    // Every message is accounted for exactly once, either written or counted as dropped.
    EXPECT_EQ(written + dropped, std::uint64_t{Sent});
    // The close must still be recorded, and last, however many messages were lost before it.
    EXPECT_EQ(Events().back(), "close");
}

TEST_F(MidiOut, MapperAndDeviceZeroOpenOtherDevicesDoNot)
{
    EXPECT_EQ(midiOutGetNumDevs(), 1u);
    const struct
    {
        UINT DeviceId;
        MMRESULT Result;
    } cases[] = {
        {MIDI_MAPPER, MMSYSERR_NOERROR},
        {0, MMSYSERR_NOERROR},
        {1, MMSYSERR_BADDEVICEID},
        {331, MMSYSERR_BADDEVICEID},
    };
    for (const auto& c : cases) {
        // Starts as a non-null value, so the check below proves that a failed open writes null
        // into the handle.
        HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
        EXPECT_EQ(midiOutOpen(&out, c.DeviceId, 0, 0, CALLBACK_NULL), c.Result) << c.DeviceId;
        EXPECT_EQ(out != nullptr, c.Result == MMSYSERR_NOERROR) << c.DeviceId;
        if (out != nullptr)
            midiOutClose(out);
    }
}

TEST_F(MidiOut, OpenRefusesBadArguments)
{
    HMIDIOUT out = nullptr;
    // There is nowhere to store a handle, so the call has to fail without writing through the
    // pointer.
    EXPECT_EQ(midiOutOpen(nullptr, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, 0x00030000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(out, nullptr);
}

TEST_F(MidiOut, ClosedStaleAndMadeUpHandlesReachNoDevice)
{
    HMIDIOUT first = nullptr;
    ASSERT_EQ(midiOutOpen(&first, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(first), MMSYSERR_NOERROR);
    HMIDIOUT second = nullptr;
    ASSERT_EQ(midiOutOpen(&second, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The new handle must differ from the closed one, or the stale value would reach the reopened
    // device.
    EXPECT_NE(first, second);
    // One handle that used to be valid, then null, an invented value and one with all bits set.
    // All must be refused by lookup, not followed as pointers.
    const HMIDIOUT bad[] = {first, nullptr, reinterpret_cast<HMIDIOUT>(0x12345678),
                            reinterpret_cast<HMIDIOUT>(~std::uintptr_t{0})};
    for (HMIDIOUT h : bad) {
        EXPECT_EQ(midiOutShortMsg(h, 0x7F2499), MMSYSERR_INVALHANDLE) << h;
        EXPECT_EQ(midiOutReset(h), MMSYSERR_INVALHANDLE) << h;
        EXPECT_EQ(midiOutClose(h), MMSYSERR_INVALHANDLE) << h;
    }
    EXPECT_EQ(midiOutClose(second), MMSYSERR_NOERROR);
    // A second close of the same handle is refused and does not close the device again.
    EXPECT_EQ(midiOutClose(second), MMSYSERR_INVALHANDLE);
    // None of the refused calls leaves a line between the second open and close.
    const std::vector<std::string> expected = {"open", "close", "open", "close"};
    EXPECT_EQ(Events(), expected);
}

TEST_F(MidiOut, TwoHandlesShareTheDeviceUntilTheLastCloses)
{
    HMIDIOUT a = nullptr;
    HMIDIOUT b = nullptr;
    ASSERT_EQ(midiOutOpen(&a, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The mapper and device 0 lead to the same device, so the trace shows one open for both
    // handles and the close only after the second is gone.
    ASSERT_EQ(midiOutOpen(&b, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    midiOutClose(a);
    EXPECT_EQ(midiOutShortMsg(b, 0x90), MMSYSERR_NOERROR);
    midiOutClose(b);
    const std::vector<std::string> expected = {"open", "short 00000090", "close"};
    EXPECT_EQ(Events(), expected);
}

TEST_F(MidiOut, SendsRacingCloseAndReopenNeverReachAClosedDevice)
{
    // Null until the first round opens, so early sends get MMSYSERR_INVALHANDLE, which the senders
    // accept.
    std::atomic<HMIDIOUT> current{nullptr};
    std::atomic<bool> done{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            while (!done) {
                // The handle may be closed between the load and the send. Either result is fine;
                // what matters is that no message lands outside an open device.
                const MMRESULT r = midiOutShortMsg(current.load(), 0x402499);
                EXPECT_TRUE(r == MMSYSERR_NOERROR || r == MMSYSERR_INVALHANDLE) << r;
                std::this_thread::yield();
            }
        });
    for (int round = 0; round < 50; ++round) {
        HMIDIOUT out = nullptr;
        ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        current = out;
        std::this_thread::yield();
        midiOutClose(out); // current still holds the closed handle for a moment
    }
    // Set after the last close, so the senders go on trying the closed handle until then. They are
    // joined before the trace is read.
    done = true;
    for (std::thread& t : senders)
        t.join();
    // Replays the trace as an open/closed state: opens and closes must alternate, and a short
    // message is valid only between them. Other lines are passed over.
    bool open = false;
    int opens = 0;
    for (const std::string& e : Events()) {
        if (e == "open") {
            EXPECT_FALSE(open);
            open = true;
            ++opens;
        } else if (e == "close") {
            EXPECT_TRUE(open);
            open = false;
        } else if (e.rfind("short", 0) == 0) {
            EXPECT_TRUE(open) << "a message after the close";
        }
    }
    EXPECT_EQ(opens, 50);
    // The trace has to end with the device closed.
    EXPECT_FALSE(open);
}

TEST_F(MidiOut, HeadersArePreparedOnlyOnAnOpenHandle)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIDIHDR header{};
    EXPECT_EQ(midiOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.dwFlags & MHDR_PREPARED);
    // The size is checked first, so this refusal leaves the header prepared for the proper call
    // that follows.
    EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof header - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_FALSE(header.dwFlags & MHDR_PREPARED);
    midiOutClose(out);
    // The handle decides here: the same call succeeded while it was open.
    EXPECT_EQ(midiOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiOut, NoneBackendOpensAndDropsEverything)
{
    // Replaces the value from SetUp before the open. The trace path is still set, yet nothing may
    // be written to it.
    setenv("DRUMKIT_MIDI_BACKEND", "none", 1);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(Events().empty());
}

TEST_F(MidiOut, BackendThatCannotStartFailsWithOneLineSayingWhatToSet)
{
    struct stat seq;
    // Where the sequencer node exists, opening could succeed, so the "alsa" case is left out on
    // such machines.
    const bool haveSequencer = stat("/dev/snd/seq", &seq) == 0;
    const struct
    {
        const char* Backend;
        const char* Trace;
        const char* Says;
    } cases[] = {
        {"midi-over-carrier-pigeon", "", "DRUMKIT_MIDI_BACKEND"},
        {"trace", nullptr, "DRUMKIT_MIDI_TRACE"},
        {"trace", "/nonexistent-folder/trace.txt", "DRUMKIT_MIDI_TRACE"},
        {"alsa", "", "ALSA sequencer"},
    };
    for (const auto& c : cases) {
        if (std::string(c.Backend) == "alsa" && haveSequencer)
            continue; // this machine can open it
        setenv("DRUMKIT_MIDI_BACKEND", c.Backend, 1);
        // A null entry removes the variable altogether, which is a different case from setting it
        // to an empty string.
        if (c.Trace == nullptr)
            unsetenv("DRUMKIT_MIDI_TRACE");
        else
            setenv("DRUMKIT_MIDI_TRACE", c.Trace, 1);
        HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
        std::string err;
        EXPECT_EQ(OpenReporting(out, err), MMSYSERR_NODRIVER) << c.Backend;
        EXPECT_EQ(out, nullptr);
        // Also rules out empty output. In that case the newline check below would pass, since find
        // gives npos and size() - 1 wraps round to the same value.
        EXPECT_NE(err.find(c.Says), std::string::npos) << err;
        // The first newline must be the last character: in a 40-character text it is at index 39.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_INVALHANDLE);
    }
}

// A plain TEST, since it needs no trace. It holds only while no TMidiInDevicesInstalled is alive.
TEST(MidiIn, ThereIsNoInputDevice)
{
    EXPECT_EQ(midiInGetNumDevs(), 0u);
    // Non-null at first, so the failed open is seen to clear it. The calls below then all run with
    // a null handle.
    HMIDIIN in = reinterpret_cast<HMIDIIN>(1);
    EXPECT_EQ(midiInOpen(&in, 0, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(in, nullptr);
    MIDIHDR header{};
    EXPECT_EQ(midiInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInStop(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInReset(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(in), MMSYSERR_INVALHANDLE);
    // The size and header are acceptable here, so the refusal is due to the handle alone.
    EXPECT_EQ(midiInPrepareHeader(in, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInAddBuffer(in, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInUnprepareHeader(in, &header, sizeof header), MMSYSERR_INVALHANDLE);
}
