/*
 * Exercises the mmio calls on small files written under /tmp: character codes, plain reading and
 * seeking, then the search for RIFF chunks. The chunk test builds a nested file by hand and checks
 * the offsets and the file position that mmioDescend leaves behind.
 */
#include "winmm/MMIO.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// The process id keeps runs side by side from sharing a file. The temporary stream closes at the
// end of its statement, so the bytes are written before the name is returned; the caller unlinks
// the file.
std::string WriteFile(const char* leaf, const std::string& bytes)
{
    const std::string name = std::string("/tmp/drumkit-mmio-") + std::to_string(getpid()) + leaf;
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// Low byte first, as RIFF sizes are stored: 3 becomes 03 00 00 00.
std::string Le32(std::uint32_t v)
{
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
} // namespace

TEST(Mmio, StringToFourCC)
{
    EXPECT_EQ(mmioStringToFOURCCA("RMID", 0), MakeFourCC('R', 'M', 'I', 'D'));
    // Short names are padded with spaces and longer ones are cut after four characters.
    EXPECT_EQ(mmioStringToFOURCCA("fmt", 0), MakeFourCC('f', 'm', 't', ' '));
    EXPECT_EQ(mmioStringToFOURCCA("datum", 0), MakeFourCC('d', 'a', 't', 'u'));
    EXPECT_EQ(mmioStringToFOURCCA("riff", MMIO_TOUPPER), FOURCC_RIFF);
}

TEST(Mmio, OpenReadSeek)
{
    EXPECT_EQ(mmioOpenA("/tmp/drumkit-mmio-does-not-exist", nullptr, MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpenA("/tmp", nullptr, MMIO_READ), nullptr);
    const std::string name = WriteFile("plain", "0123456789");
    HMMIO h = mmioOpenA(name.c_str(), nullptr, MMIO_READ | MMIO_DENYWRITE);
    ASSERT_NE(h, nullptr);
    char b[16];
    EXPECT_EQ(mmioRead(h, b, 4), 4);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 4);
    EXPECT_EQ(mmioSeek(h, -3, SEEK_END), 7);
    // From position 7 of 10 only three bytes remain; a further read gives 0, not an error.
    EXPECT_EQ(mmioRead(h, b, 16), 3);
    EXPECT_EQ(mmioRead(h, b, 16), 0);
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioWrite(h, b, 1), -1);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    unlink(name.c_str());
}

TEST(Mmio, DescendFindsChunksInsideParent)
{
    // RIFF(WAVE: "fmt " 3 bytes + pad, LIST(INFO), "data" 2 bytes), then a stray "tail" chunk.
    const std::string inner = "WAVE" + std::string("fmt ") + Le32(3) + "abc" + '\0' + "LIST" +
                              Le32(4) + "INFO" + "data" + Le32(2) + "xy";
    const std::string file = "RIFF" + Le32(std::uint32_t(inner.size())) + inner + "tail" + Le32(0);
    const std::string name = WriteFile("riff", file);
    HMMIO h = mmioOpenA(name.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);

    MMCKINFO riff{};
    riff.fccType = MakeFourCC('R', 'M', 'I', 'D');
    EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    // The search runs forward from the current position, so the next one must start again from the
    // beginning.
    mmioSeek(h, 0, SEEK_SET);
    riff.fccType = 0; // any form type
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.fccType, MakeFourCC('W', 'A', 'V', 'E'));
    // The data offset points just past the id and size, at the form type; reading goes on after
    // that type, at 12.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(riff.cksize, inner.size());
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);

    MMCKINFO list{};
    list.fccType = MakeFourCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    // "fmt " starts at 12 and takes 8 + 3 + 1 pad byte, so LIST starts at 24 and its data at 32.
    EXPECT_EQ(list.dwDataOffset, 32u);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 36);

    MMCKINFO data{};
    data.ckid = MakeFourCC('d', 'a', 't', 'a');
    mmioSeek(h, 12, SEEK_SET);
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, 2u);
    char b[2];
    EXPECT_EQ(mmioRead(h, b, 2), 2);
    EXPECT_EQ(std::string(b, 2), "xy");

    MMCKINFO tail{};
    tail.ckid = MakeFourCC('t', 'a', 'i', 'l');
    mmioSeek(h, 12, SEEK_SET);
    // The parent's data ends at 8 + 38 = 46, exactly where "tail" begins, so only the search
    // without a parent finds it.
    EXPECT_EQ(mmioDescend(h, &tail, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    mmioSeek(h, 12, SEEK_SET);
    EXPECT_EQ(mmioDescend(h, &tail, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);

    MMCKINFO here{};
    mmioSeek(h, 12, SEEK_SET);
    // With no search flag, the chunk at the current position is taken, whatever its id.
    ASSERT_EQ(mmioDescend(h, &here, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(here.ckid, MakeFourCC('f', 'm', 't', ' '));
    mmioClose(h, 0);
    unlink(name.c_str());
}
