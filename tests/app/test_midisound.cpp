/*
 * Checks that the MIDI output routines pack their arguments into the right words and that messages
 * get through only while the output is open. The fixture points the trace backend at a temporary
 * file before a test opens the output. Tests that look at the trace open, send and close, then
 * read the recorded events back as text. They read after the close because the close is recorded
 * as an event too.
 */
#include "app/midisound.h"

#include "support/MidiTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class MidiSound : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        setenv("DRUMKIT_MIDI_TRACE", FTrace.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // Also closes an output that a failed assertion left open. The variables are removed
        // afterwards so that they do not reach other tests in the same process.
        CloseMidiOut();
        unsetenv("DRUMKIT_MIDI_BACKEND");
        unsetenv("DRUMKIT_MIDI_TRACE");
    }
    std::vector<std::string> Events() const { return MidiTraceEvents(FTrace.Path()); }

    TTempFile FTrace;
};

} // namespace

TEST(MidiSoundPack, PacksStatusAndDataBytesIntoOneWord)
{
    EXPECT_EQ(PackMidiShortMsg(0x99, 0x24, 0x64), 0x642499u);
    EXPECT_EQ(PackMidiShortMsg(0xC9, 16, 0), 0x10C9u);
    EXPECT_EQ(PackMidiShortMsg(0xFF, 0xFF, 0xFF), 0xFFFFFFu); // bits 24 to 31 stay zero
}

TEST_F(MidiSound, EachRoutineSendsItsWord)
{
    // The words are status, first and second data byte from the low end: 36 is 0x24 and 100 is
    // 0x64, which gives 642499 after status 0x99. In the last case 0xF0 + 0x1F = 0x10F keeps only
    // 0x0F, so the carry does not spill into the data byte.
    const struct
    {
        const char* What;
        std::function<void()> Send;
        std::vector<std::string> Words;
    } cases[] = {
        {"note on 9/36/100", [] { MidiNoteOn(9, 36, 100); }, {"short 00642499"}},
        {"note off keeps its velocity", [] { MidiNoteOff(9, 36, 127); }, {"short 007F2489"}},
        {"all sound off", [] { MidiAllSoundOff(9); }, {"short 000078B9"}},
        {"channel volume", [] { MidiChannelVolume(9, 100); }, {"short 006407B9"}},
        {"program change", [] { MidiProgramChange(9, 16); }, {"short 000010C9"}},
        {"bank select: MSB, then LSB",
         [] { MidiBankSelect(9, 127, 0); },
         {"short 007F00B9", "short 000020B9"}},
        {"a data byte above 127 is not clamped",
         [] { MidiNoteOn(0, 200, 255); },
         {"short 00FFC890"}},
        {"status and channel add in 8 bits",
         [] { SendMidiShortMsg(0xF0, 0x1F, 1, 2); },
         {"short 0002010F"}},
    };
    ASSERT_EQ(OpenMidiOut(MidiMapperDeviceNumber), MMSYSERR_NOERROR);
    for (const auto& c : cases)
        c.Send();
    CloseMidiOut();
    std::vector<std::string> expected = {"open"};
    for (const auto& c : cases)
        expected.insert(expected.end(), c.Words.begin(), c.Words.end());
    expected.push_back("close");
    EXPECT_EQ(Events(), expected);
}

TEST_F(MidiSound, MessagesWhileClosedAreDroppedAndASecondCloseDoesNothing)
{
    EXPECT_FALSE(MidiOutIsOpen);
    EXPECT_NE(MidiNoteOn(9, 36, 100), MMSYSERR_NOERROR);
    ASSERT_EQ(OpenMidiOut(MidiMapperDeviceNumber), MMSYSERR_NOERROR);
    EXPECT_TRUE(MidiOutIsOpen);
    EXPECT_EQ(MidiNoteOn(9, 38, 100), MMSYSERR_NOERROR);
    EXPECT_EQ(CloseMidiOut(), MMSYSERR_NOERROR);
    EXPECT_FALSE(MidiOutIsOpen);
    EXPECT_NE(MidiNoteOff(9, 38, 100), MMSYSERR_NOERROR);
    // Closing a closed output reports success but records nothing, so the expected trace holds a
    // single close.
    EXPECT_EQ(CloseMidiOut(), MMSYSERR_NOERROR);
    const std::vector<std::string> expected = {"open", "short 00642699", "close"};
    EXPECT_EQ(Events(), expected);
}

TEST_F(MidiSound, DeviceNumber331OpensTheMapperAndOthersAreDeviceIds)
{
    const struct
    {
        UINT DeviceNumber;
        MMRESULT Result;
    } cases[] = {
        {331, MMSYSERR_NOERROR}, // the mapper, although there is no device 331
        {0, MMSYSERR_NOERROR},
        {1, MMSYSERR_BADDEVICEID},
        {332, MMSYSERR_BADDEVICEID},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenMidiOut(c.DeviceNumber), c.Result) << c.DeviceNumber;
        EXPECT_EQ(MidiOutIsOpen, c.Result == MMSYSERR_NOERROR) << c.DeviceNumber;
        // Lets the next case start from a closed output. After a failed open this does nothing.
        CloseMidiOut();
    }
}

TEST_F(MidiSound, FailedOpenLeavesTheOutputClosed)
{
    setenv("DRUMKIT_MIDI_BACKEND", "no-such-backend", 1);
    // Keeps a message about the unknown backend out of the test output; the captured text is not
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_NE(OpenMidiOut(MidiMapperDeviceNumber), MMSYSERR_NOERROR);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(MidiOutIsOpen);
    EXPECT_NE(MidiNoteOn(9, 36, 100), MMSYSERR_NOERROR);
    EXPECT_EQ(CloseMidiOut(), MMSYSERR_NOERROR);
}

TEST_F(MidiSound, SenderOnAnotherThreadNeverSendsAfterTheClose)
{
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            MidiNoteOn(9, 36, 1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(OpenMidiOut(MidiMapperDeviceNumber), MMSYSERR_NOERROR);
        std::this_thread::yield();
        CloseMidiOut();
    }
    done = true;
    sender.join();
    // Replays the trace in order: a short message is legitimate only between an open and the close
    // that follows it. The sender was joined first, so the file no longer grows.
    bool open = false;
    for (const std::string& e : Events()) {
        if (e == "open" || e == "close") {
            open = e == "open";
        } else if (e.rfind("short", 0) == 0) {
            EXPECT_TRUE(open) << e << " after the close";
        }
    }
}
