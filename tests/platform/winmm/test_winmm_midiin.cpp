/*
 * Exercises the MIDI input calls of winmm against test devices whose hardware side the test plays
 * itself. A test installs TTestMidiInDevice objects, opens a handle by index, lends buffers,
 * starts input and then pushes messages in with SendShort and SendSysex. The outcome is read from
 * return codes, header flags, the device's counters and, where a callback is used, a TCallLog that
 * LogCall fills. Lent headers stay in the library's hands until they are marked done or the handle
 * closes, so buffers must keep their address for that long.
 */
#include "winmm/mmsystem.h"

#include "support/TestMidiInDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One callback call. What the parameters hold depends on Msg: for MIM_DATA, Param1 is the packed
// short message and Param2 the time stamp in milliseconds; for MIM_LONGDATA, Param1 is the address
// of the finished header.
struct TCall
{
    UINT Msg;
    DWORD_PTR Param1;
    DWORD_PTR Param2;
};

// What the callback was given, in order.
struct TCallLog
{
    // Guards Calls and Handle against a callback running on another thread. Handle has no locked
    // getter, so read it only once the handle is closed and no more calls can come.
    std::mutex Lock;
    std::vector<TCall> Calls;
    HMIDIIN Handle = nullptr;

    std::vector<UINT> Messages()
    {
        std::lock_guard guard(Lock);
        std::vector<UINT> messages;
        for (const TCall& call : Calls)
            messages.push_back(call.Msg);
        return messages;
    }
    // Returns a copy, so a test can index into it without holding the lock.
    std::vector<TCall> Snapshot()
    {
        std::lock_guard guard(Lock);
        return Calls;
    }
};

// The instance value is the log's address, as passed by Open. The log must outlive the open
// handle, because MIM_CLOSE is still delivered through it during midiInClose.
void LogCall(HMIDIIN handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2)
{
    auto& log = *reinterpret_cast<TCallLog*>(instance);
    std::lock_guard guard(log.Lock);
    log.Handle = handle;
    log.Calls.push_back({msg, param1, param2});
}

// A header over a data block of its own.
struct TBuffer
{
    // The header is zeroed so that it starts with no flags, in particular unprepared. lpData
    // points into Data, so Data must not be resized afterwards.
    explicit TBuffer(DWORD length) : Data(length)
    {
        std::memset(&Header, 0, sizeof Header);
        Header.lpData = Data.data();
        Header.dwBufferLength = length;
    }
    // The length is passed explicitly, so zero bytes inside a message do not cut the string short.
    std::string Bytes() const { return std::string(Data.data(), Header.dwBytesRecorded); }
    std::vector<char> Data;
    MIDIHDR Header;
};

MMRESULT Open(HMIDIIN& handle, UINT device, TCallLog& log)
{
    return midiInOpen(&handle, device, reinterpret_cast<DWORD_PTR>(&LogCall),
                      reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION);
}

// Also used on headers that are still prepared, so it relies on a second prepare succeeding. A
// failed ASSERT leaves only this helper, not the test that called it.
void Lend(HMIDIIN handle, TBuffer& buffer)
{
    ASSERT_EQ(midiInPrepareHeader(handle, &buffer.Header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(handle, &buffer.Header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
}

} // namespace

TEST(MidiIn, ADeviceOpensOnOneHandleAtATimeAndAClosedHandleStaysDead)
{
    TTestMidiInDevice first, second;
    TMidiInDevicesInstalled installed{&first, &second};
    EXPECT_EQ(midiInGetNumDevs(), 2u);
    HMIDIIN a = nullptr, b = nullptr, c = nullptr;
    // Two devices have the ids 0 and 1, so 2 is the first id out of range.
    EXPECT_EQ(midiInOpen(&a, 2, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiInOpen(&a, 0, 0, 0, 0x00010000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(midiInOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiInOpen(&a, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Device 0 is still held by the first handle. The refusal must leave the second handle null,
    // and device 1 must remain free to open.
    EXPECT_EQ(midiInOpen(&b, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(midiInOpen(&b, 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_NE(a, b);
    EXPECT_EQ(midiInClose(a), MMSYSERR_NOERROR);
    EXPECT_EQ(first.Closes, 1);
    ASSERT_EQ(midiInOpen(&c, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Device 0 is the same as before but the handle value has to be new; otherwise the stale
    // handle would control the reopened device.
    EXPECT_NE(c, a);
    // The old handle reaches neither the reopened device nor anything else.
    EXPECT_EQ(midiInStart(a), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(a), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(first.Starts, 0);
    EXPECT_EQ(midiInClose(c), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(b), MMSYSERR_NOERROR);
    // Only the two successful opens of device 0 count; the refused ones never got as far as the
    // device.
    EXPECT_EQ(first.Opens, 2);
    EXPECT_EQ(first.Closes, 2);
}

TEST(MidiIn, InputArrivesOnlyWhileStartedAndTheCallbackHearsOpenFirstAndCloseLast)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    TCallLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(Open(in, 0, log), MMSYSERR_NOERROR);
    TBuffer buffer(8);
    Lend(in, buffer);
    // The result tells whether the device is open, not whether the message was delivered: it is
    // true here before the start and false after the close.
    EXPECT_TRUE(device.SendShort(0x403C90));
    EXPECT_TRUE(device.SendSysex({0xF0, 0x7E, 0xF7}));
    EXPECT_EQ(buffer.Header.dwFlags & MHDR_DONE, 0u); // not started: dropped, still lent

    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(device.SendShort(0x403C90));
    EXPECT_TRUE(device.SendSysex({0xF0, 0x7E, 0xF7}));
    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    // Sent after the stop, so it must be missing from the log below, which has a single MIM_DATA.
    EXPECT_TRUE(device.SendShort(0x003C80));
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(device.SendShort(0x003C80)); // the device is closed too

    EXPECT_EQ(log.Messages(), (std::vector<UINT>{MIM_OPEN, MIM_DATA, MIM_LONGDATA, MIM_CLOSE}));
    const std::vector<TCall> calls = log.Snapshot();
    EXPECT_EQ(log.Handle, in);
    EXPECT_EQ(calls[1].Param1, 0x403C90u);
    EXPECT_EQ(calls[2].Param1, reinterpret_cast<DWORD_PTR>(&buffer.Header));
    EXPECT_EQ(buffer.Bytes(), std::string("\xF0\x7E\xF7", 3));
    // Compared whole rather than masked, to show that MHDR_INQUEUE is gone while MHDR_PREPARED
    // survives the hand-back.
    EXPECT_EQ(buffer.Header.dwFlags, MHDR_PREPARED | MHDR_DONE);
}

TEST(MidiIn, SystemExclusiveFillsTheLentBuffersInOrderAndIsLostWithoutOne)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    TBuffer a(4), b(4), c(4);
    Lend(in, a);
    Lend(in, b);
    Lend(in, c);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // Six bytes: a full buffer, then the message ends in the next one.
    device.SendSysex({0xF0, 1, 2, 3, 4, 0xF7});
    EXPECT_EQ(a.Bytes(), std::string("\xF0\x01\x02\x03", 4));
    EXPECT_EQ(b.Bytes(), std::string("\x04\xF7", 2));
    // The mask leaves out MHDR_PREPARED and checks that exactly one of done and queued is set.
    EXPECT_EQ(a.Header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    EXPECT_EQ(b.Header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    // The end of the message finished the second buffer with 2 of its 4 bytes used, so the third
    // is still waiting and empty.
    EXPECT_EQ(c.Header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_INQUEUE);
    device.SendSysex({0xF0, 9, 0xF7});
    EXPECT_EQ(c.Bytes(), std::string("\xF0\x09\xF7", 3));
    // All three buffers are done by now. The message is dropped, not kept for later: the next
    // buffer lent receives only the message sent after it.
    device.SendSysex({0xF0, 8, 0xF7}); // nowhere to go

    // Lent again, a buffer fills from its start.
    Lend(in, a);
    // It held 4 recorded bytes from the first message; lending must set the count back to 0.
    EXPECT_EQ(a.Header.dwBytesRecorded, 0u);
    EXPECT_EQ(a.Header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_INQUEUE);
    device.SendSysex({0xF0, 7, 0xF7});
    EXPECT_EQ(a.Bytes(), std::string("\xF0\x07\xF7", 3));
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

TEST(MidiIn, HeadersArePreparedBeforeLendingAndStayPreparedWhileLent)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    TBuffer buffer(8);
    EXPECT_EQ(midiInAddBuffer(in, &buffer.Header, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    // A size one byte short of the structure is refused before the header is touched.
    EXPECT_EQ(midiInPrepareHeader(in, &buffer.Header, sizeof(MIDIHDR) - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInPrepareHeader(in, nullptr, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiInPrepareHeader(in, &buffer.Header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.Header.dwFlags, MHDR_PREPARED);
    ASSERT_EQ(midiInAddBuffer(in, &buffer.Header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // A queued header can be neither queued twice nor unprepared, and both refusals must leave its
    // flags as they were.
    EXPECT_EQ(midiInAddBuffer(in, &buffer.Header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiInUnprepareHeader(in, &buffer.Header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(buffer.Header.dwFlags, MHDR_PREPARED | MHDR_INQUEUE);
    // The reset takes the buffer out of the queue, which is what lets the unprepare below succeed.
    ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(in, &buffer.Header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // Unpreparing clears MHDR_PREPARED only; the done mark from the reset stays.
    EXPECT_EQ(buffer.Header.dwFlags, MHDR_DONE);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
}

TEST(MidiIn, ResetHandsBackEveryLentBufferDoneUnlessTheDeviceFails)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    TCallLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(Open(in, 0, log), MMSYSERR_NOERROR);
    TBuffer a(8), b(8);
    Lend(in, a);
    Lend(in, b);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);

    // With the device refusing, the reset must change nothing: both buffers stay queued and input
    // keeps running, as the next message shows.
    device.FailReset = true;
    EXPECT_EQ(midiInReset(in), MMSYSERR_ERROR);
    EXPECT_EQ(a.Header.dwFlags, MHDR_PREPARED | MHDR_INQUEUE);
    EXPECT_EQ(b.Header.dwFlags, MHDR_PREPARED | MHDR_INQUEUE);
    device.SendSysex({0xF0, 1, 0xF7}); // still started
    EXPECT_EQ(a.Bytes(), std::string("\xF0\x01\xF7", 3));

    device.FailReset = false;
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(b.Header.dwFlags, MHDR_PREPARED | MHDR_DONE);
    // Handed back without data, so a reader tells a reset from a message by the zero count.
    EXPECT_EQ(b.Header.dwBytesRecorded, 0u);
    device.SendSysex({0xF0, 2, 0xF7}); // a reset stops input
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    // One MIM_LONGDATA is for the buffer filled by the message and one for the buffer returned by
    // the second reset. The message sent after that reset adds none.
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{MIM_OPEN, MIM_LONGDATA, MIM_LONGDATA, MIM_CLOSE}));
}

TEST(MidiIn, ClosingTakesBuffersThatTheDeviceNeverHandedBackOutOfItsReach)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    TBuffer buffer(8);
    Lend(in, buffer);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // Left on through the close, so the close has to release the buffer without the device's help.
    device.FailReset = true;
    EXPECT_EQ(midiInReset(in), MMSYSERR_ERROR);
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    // Never done, no longer lent; nothing writes into it any more.
    EXPECT_EQ(buffer.Header.dwFlags, MHDR_PREPARED);
    EXPECT_FALSE(device.SendSysex({0xF0, 1, 0xF7}));
    EXPECT_EQ(buffer.Header.dwBytesRecorded, 0u);
}

TEST(MidiIn, StartBeginsTheTimeStampsAgainFromZero)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    TCallLog log;
    HMIDIIN in = nullptr;
    ASSERT_EQ(Open(in, 0, log), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    // Puts the first stamp at 300 or more. The second message follows its start at once, so its
    // stamp is smaller only if the clock began again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.SendShort(0x403C90);
    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    device.SendShort(0x403C90);
    ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    const std::vector<TCall> calls = log.Snapshot();
    // Open, two messages and close; checked first because the lines below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_GE(calls[1].Param2, 300u);
    EXPECT_LT(calls[2].Param2, calls[1].Param2);
    EXPECT_EQ(device.Starts, 2);
    // The handle was closed while started, and that close does not count as a stop.
    EXPECT_EQ(device.Stops, 1);
}

// The device's thread hands buffers back while this thread lends them again and finally
// closes the handle in the middle of the stream.
TEST(MidiIn, BuffersRecycledWhileTheDeviceThreadSendsAndCloseEndsItCleanly)
{
    TTestMidiInDevice device;
    TMidiInDevicesInstalled installed{&device};
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<TBuffer> buffers;
    // Without the reserve, growth would move the TBuffer objects while their headers are lent, and
    // the device would write through old addresses.
    buffers.reserve(4);
    for (int i = 0; i < 4; ++i) {
        buffers.emplace_back(16);
        Lend(in, buffers.back());
    }
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        // Nine bytes fit a 16-byte buffer, so a done buffer holds exactly one whole message.
        const std::uint8_t message[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
        while (!stop.load())
            if (!device.SendSysex(message) || !device.SendShort(0x403C90))
                std::this_thread::yield();
    });
    int recycled = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends at 2000 hand-backs or after 20 seconds, so a stalled stream fails instead of hanging.
    // The count is tested once per pass over four buffers and can reach 2003.
    while (recycled < 2000 && std::chrono::steady_clock::now() < giveUp)
        for (TBuffer& buffer : buffers)
            if ((MidiHeaderFlags(buffer.Header) & MHDR_DONE) != 0) {
                // Once done is seen, the buffer belongs to this thread until it is lent again, so
                // its bytes can be read here.
                EXPECT_EQ(buffer.Bytes(), std::string("\xF0\x43\x10\x4C\x00\x00\x7E\x00\xF7", 9));
                midiInUnprepareHeader(in, &buffer.Header, sizeof(MIDIHDR));
                Lend(in, buffer);
                ++recycled;
            }
    // The sender is deliberately still running; it is told to stop only after the close has
    // returned.
    EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
    stop = true;
    sender.join();
    EXPECT_GT(recycled, 0);
    for (TBuffer& buffer : buffers)
        EXPECT_EQ(buffer.Header.dwFlags & MHDR_INQUEUE, 0u);
}
