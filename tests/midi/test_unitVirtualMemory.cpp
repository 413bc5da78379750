/*
 * Pins down the size, position and content rules of TVirtualMemoryStream, and the byte swap of the
 * MIDI globals. A stream gets a fixed capacity and a start size. Growth is expected to add at
 * least one granularity step, to stop at the capacity, and to leave the block where it is.
 */
#include "midi/unitVirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "midi/unitMidiGlobals.h"

namespace {
// Checks the half-open range from..to, so a stream size can serve as the upper bound.
bool AllZero(const TVirtualMemoryStream& s, std::int64_t from, std::int64_t to)
{
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    for (std::int64_t i = from; i < to; ++i)
        if (p[i] != 0)
            return false;
    return true;
}
} // namespace

TEST(VirtualMemoryStream, GrowsInGranularitySteps)
{
    TVirtualMemoryStream s(1000000, 0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Granularity, 1024);
    void* block = s.Memory();
    // A small request is raised to a full step, 0 + 1024. The next one, 5000, lies beyond 1024 +
    // 1024 and is taken as it is.
    s.SetSize(15);
    EXPECT_EQ(s.Size(), 1024);
    EXPECT_TRUE(AllZero(s, 0, 1024));
    s.SetSize(5000);
    EXPECT_EQ(s.Size(), 5000);
    // Growth must not move the block, so pointers into it stay valid.
    EXPECT_EQ(s.Memory(), block);
}

TEST(VirtualMemoryStream, GrowthStopsAtCapacity)
{
    struct
    {
        // In the first case 9900 + 1024 would be 10924, so the size ends at the capacity of 10000
        // and not at the requested 9990.
        std::int32_t capacity, start, request, size;
    } cases[] = {{10000, 9900, 9990, 10000}, {1500, 1024, 1030, 1500}, {100, 0, 1, 100}};
    for (auto c : cases) {
        TVirtualMemoryStream s(c.capacity, c.start);
        s.SetSize(c.request);
        EXPECT_EQ(s.Size(), c.size) << c.capacity << " " << c.request;
    }
}

TEST(VirtualMemoryStream, BeyondCapacityRaisesAndKeepsEverything)
{
    TVirtualMemoryStream s(4096, 100);
    std::memset(s.Memory(), 7, 100);
    s.SetPosition(40);
    EXPECT_THROW(s.SetSize(4097), EVirtualMemory);
    std::vector<std::uint8_t> b(4060);
    try {
        // From position 40 the write would end at 4100, past the capacity of 4096. It must fail as
        // a whole: no byte, size or position changes.
        s.Write(b.data(), 4060);
        FAIL();
    } catch (const EVirtualMemory& e) {
        EXPECT_EQ(e.Message(), "Size exceeds capacity");
    }
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Position(), 40);
    EXPECT_EQ(static_cast<std::uint8_t*>(s.Memory())[99], 7);
}

TEST(VirtualMemoryStream, WritesCommitOncePerStep)
{
    TVirtualMemoryStream s(1500000, 0);
    const char record[15] = "fifteen bytes.";
    EXPECT_EQ(s.Write(record, 15), 15);
    EXPECT_EQ(s.Size(), 1024);
    EXPECT_EQ(s.Position(), 15);
    // Ends at byte 30, still inside the first step, so the size stays at 1024.
    EXPECT_EQ(s.Write(record, 15), 15);
    EXPECT_EQ(s.Size(), 1024);
    EXPECT_EQ(std::memcmp(static_cast<char*>(s.Memory()) + 15, record, 15), 0);
}

TEST(VirtualMemoryStream, ShrinkKeepsBytesBelowAndRegrowsAsZeros)
{
    TVirtualMemoryStream s(1 << 20, 0);
    s.SetSize(100000);
    std::memset(s.Memory(), 0x5A, 100000);
    s.SetSize(5000); // not a page multiple
    EXPECT_EQ(s.Size(), 5000);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(p[i], 0x5A) << i;
    s.SetSize(100000);
    // These bytes held 0x5A before the shrink. Those right after byte 5000 share a page with kept
    // data, so they have to be cleared one way or another and not just released with their page.
    EXPECT_TRUE(AllZero(s, 5000, 100000));
}

TEST(VirtualMemoryStream, ReadAndSeekOfTheMemoryStream)
{
    TVirtualMemoryStream s(4096, 0);
    s.Write("abcdef", 6);
    char buf[8] = {};
    // The six written bytes raised the size to 1024, so two before the end is 1022 and the read
    // below finds only two bytes.
    EXPECT_EQ(s.Seek(std::int32_t{-2}, soFromEnd), 1022);
    EXPECT_EQ(s.Read(buf, 8), 2);
    s.SetPosition(2);
    EXPECT_EQ(s.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    EXPECT_EQ(s.Seek(std::int32_t{5000}, soFromBeginning), 5000);
    EXPECT_EQ(s.Read(buf, 1), 0);
    // Seek accepts positions outside the block, here 5000 - 6000 = -1000; Read and Write then
    // transfer nothing.
    EXPECT_EQ(s.Seek(std::int32_t{-6000}, soFromCurrent), -1000);
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.Write(buf, 1), 0); // never before the block
}

TEST(VirtualMemoryStream, InitialSizeCommitted)
{
    TVirtualMemoryStream s(8192, 3000);
    EXPECT_EQ(s.Size(), 3000);
    EXPECT_TRUE(AllZero(s, 0, 3000));
    EXPECT_THROW(TVirtualMemoryStream(100, 101), EVirtualMemory);
}

TEST(MidiGlobals, ByteSwap32)
{
    const std::uint8_t file[4] = {0x00, 0x00, 0x00, 0x06};
    std::uint32_t littleEndian;
    // On a little-endian machine these big-endian bytes load as 0x06000000, which the swap turns
    // into 6.
    std::memcpy(&littleEndian, file, 4);
    EXPECT_EQ(ByteSwap32(littleEndian), 6u);
    EXPECT_EQ(ByteSwap32(0x12345678), 0x78563412u);
    EXPECT_EQ(ByteSwap32(ByteSwap32(0xDEADBEEF)), 0xDEADBEEFu);
}
