/*
 * Checks the stream base class through a stub without storage, then the memory and file streams
 * with real bytes. The stub shows what the base class builds on the virtual calls: size by
 * seeking, 64-bit seeks handed to the 32-bit one, and short transfers turned into exceptions. File
 * tests work under /tmp with the process id in the name, so that runs side by side do not collide.
 */
#include "rtl/Streams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {
// A stream that overrides only the 32-bit seek, as the RIFF stream does.
class TSeek32Stream : public TStream
{
public:
    // Transferring nothing makes any request for more than zero bytes a short one, which
    // ReadBuffer must report.
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    // An origin other than beginning or current counts from a fixed end at 100, so the size is 100
    // and an offset of -10 from the end lands on 90.
    std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override
    {
        if (origin == soFromBeginning)
            FPos = offset;
        else if (origin == soFromCurrent)
            FPos += offset;
        else
            FPos = 100 + offset;
        return FPos;
    }
    using TStream::Seek;
    std::int32_t FPos = 0;
};

std::string TempName(const char* leaf)
{
    return std::string("/tmp/drumkit-streams-") + std::to_string(getpid()) + "-" + leaf;
}
} // namespace

TEST(Stream, SizeBySeekingAndSixtyFourBitSeekPassesThrough)
{
    TSeek32Stream s;
    s.SetPosition(7);
    EXPECT_EQ(s.Size(), 100);
    // Size seeks to the end to measure, so it has to put the position back to 7.
    EXPECT_EQ(s.Position(), 7);
    try {
        // 2147483648 is one more than a 32-bit offset can hold; it must raise instead of wrapping
        // to a negative offset.
        s.Seek(std::int64_t{1} << 31, TSeekOrigin::soBeginning);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), "Range check error");
    }
    s.SetSize(5); // nothing
    EXPECT_EQ(s.Size(), 100);
}

TEST(Stream, WholeBufferReadsAndWritesRaise)
{
    TSeek32Stream s;
    char b[4];
    try {
        s.ReadBuffer(b, 4);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
    try {
        s.WriteBuffer(b, 4);
        FAIL();
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Stream write error");
    }
    // Zero bytes asked for and zero delivered is a complete read, so nothing is raised.
    s.ReadBuffer(b, 0);
}

TEST(MemoryStream, WritesGrowAndReadsStopAtSize)
{
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    EXPECT_EQ(m.Size(), 5);
    m.SetPosition(10);
    // Writing one byte at offset 10 extends the stream over the gap to 11 bytes, so a read from 3
    // then yields 8.
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 11);
    m.SetPosition(3);
    char b[16] = {};
    EXPECT_EQ(m.Read(b, 16), 8);
    EXPECT_EQ(std::memcmp(b, "lo", 2), 0);
    EXPECT_EQ(m.Read(b, 1), 0);
    m.SetPosition(-1);
    EXPECT_EQ(m.Read(b, 1), 0);
    EXPECT_EQ(m.Write(b, 1), 0);
    m.SetSize(2);
    EXPECT_EQ(m.Size(), 2);
    EXPECT_EQ(m.Seek(std::int32_t{0}, soFromEnd), 2);
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
}

TEST(FileStream, CreateWriteReopenRead)
{
    const std::string name = TempName("rw");
    {
        // The inner scope closes the file before it is opened again for reading.
        TFileStream f(name, fmCreate);
        f.WriteBuffer("abcdef", 6);
        EXPECT_EQ(f.Size(), 6);
    }
    {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        char b[8];
        EXPECT_EQ(f.Seek(std::int32_t{2}, soFromBeginning), 2);
        EXPECT_EQ(f.Read(b, 8), 4);
        EXPECT_EQ(std::string(b, 4), "cdef");
        // The plain call reports failure by its count; WriteBuffer turns that same count into an
        // exception.
        EXPECT_EQ(f.Write("x", 1), 0);
        EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
    }
    unlink(name.c_str());
}

TEST(FileStream, OpenFailureNamesFileAndReason)
{
    struct
    {
        std::string name;
        std::uint16_t mode;
        std::string message;
    } cases[] = {
        {TempName("missing"), fmOpenRead,
         "Cannot open file \"" + TempName("missing") + "\". No such file or directory"},
        {"/tmp", fmOpenRead, "Cannot open file \"/tmp\". Is a directory"},
        {TempName("no/such"), fmCreate,
         "Cannot create file \"" + TempName("no/such") + "\". No such file or directory"},
    };
    for (const auto& c : cases) {
        try {
            TFileStream f(c.name, c.mode);
            ADD_FAILURE() << c.name;
        } catch (const EFileStreamError& e) {
            EXPECT_EQ(e.Message(), c.message);
            // A failed creation has its own exception type, and a failed open must not use it.
            EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, c.mode == fmCreate);
        }
    }
}
