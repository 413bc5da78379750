/*
 * Checks that clipboard format names map to ids from 0xC000 to 0xFFFF whatever their case, and
 * that empty or null names give 0.
 */
#include "win/Clipboard.h"

#include <gtest/gtest.h>

TEST(Clipboard, SameNameInAnyCaseGivesSameId)
{
    const UINT a = RegisterClipboardFormatA("Drumkit Test Format A");
    const UINT b = RegisterClipboardFormatA("Drumkit Test Format B");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterClipboardFormatA("DRUMKIT test format a"), a);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
}
