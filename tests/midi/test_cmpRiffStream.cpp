/*
 * Writes small RIFF files, opens them through the stream classes and checks how the stream walks
 * into forms and chunks, which errors it raises and what a failure leaves behind. A test descends
 * into the RMID form first and then looks for a chunk, because the chunk search ends where the
 * enclosing form ends. The files share one temporary directory, so their names must differ.
 */
#include "midi/cmpRiffStream.h"

#include <gtest/gtest.h>

#include "MidiFixtures.h"

namespace {
// Returns the message of a caught Exception and an empty string when nothing is thrown, so a call
// that wrongly succeeds fails the comparison with the expected text. Other exception types pass
// through.
std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

const TTempDir dir("drumkit-midi");
} // namespace

TEST(RiffChunkInfo, NameFillsIdOrType)
{
    // The two container ids go into fccType and leave ckid at 0; the other four-character names go
    // into ckid. Case counts: "riff" is taken as an ordinary chunk id.
    struct
    {
        const char* name;
        FOURCC ckid, fccType;
    } cases[] = {{"RIFF", 0, MakeFourCC('R', 'I', 'F', 'F')},
                 {"LIST", 0, MakeFourCC('L', 'I', 'S', 'T')},
                 {"riff", MakeFourCC('r', 'i', 'f', 'f'), 0},
                 {"data", MakeFourCC('d', 'a', 't', 'a'), 0},
                 {"", 0, 0}};
    for (auto c : cases) {
        TRiffChunkInfo info(c.name);
        EXPECT_EQ(info.Chunk.ckid, c.ckid) << c.name;
        EXPECT_EQ(info.Chunk.fccType, c.fccType) << c.name;
        EXPECT_EQ(info.Chunk.cksize | info.Chunk.dwDataOffset | info.Chunk.dwFlags, 0u);
    }
    for (const char* bad : {"RMI", "RMIDI", "x"})
        EXPECT_EQ(Message([&] { TRiffChunkInfo info(bad); }), SRiffChunkIdLength) << bad;
}

TEST(RiffStream, FourCCToString)
{
    EXPECT_EQ(FourCCToString(MakeFourCC('R', 'M', 'I', 'D')), "RMID");
    EXPECT_EQ(FourCCToString(0), std::string(4, '\0'));
}

TEST(RiffStream, OpenModesBecomeMmioFlags)
{
    // The low hex digit selects the access and the next one the sharing: 0x12 gives MMIO_READWRITE
    // with MMIO_EXCLUSIVE. Access 3 ends up as writing and sharing 0x70 as MMIO_DENYNONE, while
    // 0xFFFF is matched as a whole.
    struct
    {
        std::uint16_t mode;
        DWORD flags;
    } cases[] = {{0xFFFF, MMIO_CREATE},           {0x20, MMIO_READ | MMIO_DENYWRITE},
                 {0x00, MMIO_READ | MMIO_COMPAT}, {0x01, MMIO_WRITE},
                 {0x02, MMIO_READWRITE},          {0x03, MMIO_WRITE},
                 {0x40, MMIO_DENYNONE},           {0x70, MMIO_DENYNONE},
                 {0x30, MMIO_DENYREAD},           {0x12, MMIO_READWRITE | MMIO_EXCLUSIVE}};
    for (auto c : cases)
        EXPECT_EQ(RiffOpenFlags(c.mode), c.flags) << std::hex << c.mode;
}

TEST(RiffStream, OpeningMissingFileRaises)
{
    const std::string name = dir.Path + "/missing.rmi";
    try {
        TRiffStream s(name, 0x20);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Unable to open " + name);
    }
    const std::string inMissingFolder = dir.Path + "/no/such.rmi";
    EXPECT_EQ(Message([&] { TRiffStream s(inMissingFolder, fmCreate); }),
              "Unable to create " + inMissingFolder);
}

TEST(RiffStream, DescendsIntoFormThenChunk)
{
    const Bytes file = Riff("RMID", Cat({RiffChunk("LIST", Text("INFOxyz")), // odd: padded
                                         RiffChunk("data", Text("MThd..."))}));
    TRiffFileStream s(WriteFile(dir, "song.rmi", file), 0x20);
    s.Descend("RMID", MMIO_FINDRIFF);
    ASSERT_EQ(s.ChunkStack.size(), 1u);
    EXPECT_EQ(s.ChunkStack[0]->Name, "RMID");
    EXPECT_EQ(s.ChunkStack[0]->Chunk.ckid, FOURCC_RIFF);
    EXPECT_EQ(s.Position(), 12);
    s.Descend("data", MMIO_FINDCHUNK);
    EXPECT_EQ(s.ChunkStack[1]->Name, std::string(4, '\0'));
    EXPECT_EQ(s.ChunkStack[1]->Chunk.cksize, 7u);
    // The form header takes 12 bytes, the LIST chunk 8 + 7 + 1 pad = 16 and the header of "data"
    // 8, so the data starts at 12 + 16 + 8 = 36.
    EXPECT_EQ(s.ChunkStack[1]->Chunk.dwDataOffset, 36u);
    char buf[16];
    EXPECT_EQ(s.Read(buf, 16), 8); // not held inside the chunk: the pad byte too
    EXPECT_EQ(std::string(buf, 4), "MThd");
    EXPECT_EQ(s.Read(buf, 1), 0);
}

TEST(RiffStream, FailedDescendKeepsStack)
{
    const Bytes file = Riff("RMID", RiffChunk("data", Text("abcd")));
    TRiffFileStream s(WriteFile(dir, "nodata.rmi", file), 0x20);
    s.Descend("RMID", MMIO_FINDRIFF);
    EXPECT_EQ(Message([&] { s.Descend("fmt ", MMIO_FINDCHUNK); }), "Unable to descend into fmt ");
    EXPECT_EQ(Message([&] { s.Descend("abc", MMIO_FINDCHUNK); }), SRiffChunkIdLength);
    EXPECT_EQ(s.ChunkStack.size(), 1u);
    // Back to the first chunk behind the form header, so that the retry does not depend on where
    // the failed search left the position.
    s.Seek(12, 0);
    s.Descend("data", MMIO_FINDCHUNK);
    EXPECT_EQ(s.ChunkStack.size(), 2u);
}

TEST(RiffStream, DescendFailures)
{
    struct
    {
        const char* name;
        Bytes file;
    } cases[] = {
        {"PlainMidiFile", Cat({Text("MThd"), Be32(6), {0, 0, 0, 0, 0, 0x60}})},
        {"Empty", {}},
        {"HeaderCut", Text("RIFF\x10")},
        {"FormTypeCut", Cat({Text("RIFF"), Le32(4), Text("RM")})},
    };
    for (const auto& c : cases) {
        TRiffFileStream s(WriteFile(dir, std::string(c.name) + ".rmi", c.file), 0x20);
        EXPECT_EQ(Message([&] { s.Descend("RMID", MMIO_FINDRIFF); }), "Unable to descend into RMID")
            << c.name;
    }
}

TEST(RiffStream, ChunkSearchEndsAtParentEnd)
{
    // The RIFF chunk claims 4 bytes (its form type only); "data" lies behind it.
    const Bytes file = Cat({Text("RIFF"), Le32(4), Text("RMID"), RiffChunk("data", Text("ab"))});
    // The form ends at 8 + 4 = 12, exactly where the header of "data" starts, so the search has
    // nothing left to look at.
    TRiffFileStream s(WriteFile(dir, "short.rmi", file), 0x20);
    s.Descend("RMID", MMIO_FINDRIFF);
    EXPECT_EQ(Message([&] { s.Descend("data", MMIO_FINDCHUNK); }), "Unable to descend into data");
}

TEST(RiffStream, HugeChunkSizesEndTheSearch)
{
    // The junk data starts at 20. Adding its padded size of 0x100000000 in 32 bits would wrap back
    // to 20, right onto the text "data", and the search would go on inside the junk chunk.
    const Bytes file = Riff("RMID", Cat({Text("junk"), Le32(0xFFFFFFFF), Text("data")}));
    TRiffFileStream s(WriteFile(dir, "huge.rmi", file), 0x20);
    s.Descend("RMID", MMIO_FINDRIFF);
    EXPECT_EQ(Message([&] { s.Descend("data", MMIO_FINDCHUNK); }), "Unable to descend into data");
}

TEST(RiffStream, SeekOrigins)
{
    TRiffFileStream s(WriteFile(dir, "ten.bin", Text("0123456789")), 0x20);
    EXPECT_EQ(s.Seek(3, 0), 3);
    EXPECT_EQ(s.Seek(2, 1), 5);
    EXPECT_EQ(s.Seek(-1, 2), 9);
    EXPECT_EQ(s.Seek(4, 3), 4); // unknown origin: from the start
    // A seek to a negative position returns -1 and keeps the old position, which is still 4 two
    // checks later.
    EXPECT_EQ(s.Seek(-20, 0), -1);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_THROW(s.Seek(std::int64_t{1} << 40, TSeekOrigin::soBeginning), ERangeError);
    char c;
    s.Seek(0, 2);
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
    EXPECT_EQ(s.Write(&c, 1), 0); // opened for reading
}
