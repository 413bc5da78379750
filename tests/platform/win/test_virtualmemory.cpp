/*
 * Takes blocks of pages through reserving, committing, decommitting and releasing, and checks that
 * requests outside a live reservation or with unfitting sizes fail.
 */
#include "win/VirtualMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

namespace {
const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(VirtualMemory, ReserveCommitDecommitRelease)
{
    auto* block = static_cast<char*>(VirtualAlloc(nullptr, 64 * page, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // Two pages' worth from byte 10 ends 10 bytes into the third page, so three pages are
    // committed; the address comes back unrounded.
    EXPECT_EQ(VirtualAlloc(block + 10, 2 * page, MEM_COMMIT, PAGE_READWRITE), block + 10);
    // Every page holding a byte of the range is committed, and fresh pages read as zero.
    for (std::size_t i = 0; i < 3 * page; ++i)
        ASSERT_EQ(block[i], 0) << i;
    std::memset(block, 0x33, 3 * page);
    EXPECT_NE(VirtualFree(block + page, page, MEM_DECOMMIT), 0);
    EXPECT_EQ(block[0], 0x33);
    EXPECT_EQ(block[2 * page], 0x33);
    // One byte is enough to commit the whole page again, and the 0x33 written before the decommit
    // is gone.
    ASSERT_NE(VirtualAlloc(block + page, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(block[page], 0);
    EXPECT_EQ(block[2 * page - 1], 0);
    EXPECT_NE(VirtualFree(block, 0, MEM_RELEASE), 0);
}

TEST(VirtualMemory, RefusesWhatItDidNotReserve)
{
    auto* block = static_cast<char*>(VirtualAlloc(nullptr, 4 * page, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // The range would end at page 5 of a 4-page block.
    EXPECT_EQ(VirtualAlloc(block + 3 * page, 2 * page, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(block, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
    // A release needs the block's base address and size 0; after it succeeds, a second release and
    // a commit both fail.
    EXPECT_EQ(VirtualFree(block + page, 0, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualFree(block, page, MEM_RELEASE), 0);
    EXPECT_NE(VirtualFree(block, 0, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualFree(block, 0, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualAlloc(block, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(VirtualMemory, ReserveAndCommitTogether)
{
    auto* block =
        static_cast<char*>(VirtualAlloc(nullptr, 1000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    block[999] = 1;
    EXPECT_NE(VirtualFree(block, 0, MEM_RELEASE), 0);
}
