/*
 * Checks the string helpers declared in rtl/SysUtils.h: formatting, integer conversion, file name
 * parts and text comparison. Most tests walk a table of inputs and expected results and stream the
 * input into the failure message, so a broken row can be told from its neighbours. Conversion
 * failures must arrive as EConvertError, and two tests also pin the message text. The tests share
 * no state and may run in any order.
 */
#include <gtest/gtest.h>

#include "rtl/SysUtils.h"

namespace {

struct TFormatCase
{
    const char* Format;
    // A list only refers to its elements. They live as long as the row because the row is
    // brace-initialised in place; a copied row would still point into the original.
    std::initializer_list<TVarRec> Args;
    const char* Expected;
};

TEST(Format, WidthPadsWithBlanksAndPrecisionPadsIntegersWithZeros)
{
    // Precision is applied before width: for "%6.3d" and -7 the digits become 007, the sign makes
    // -007, and two blanks fill it up to six. For %s precision cuts instead, so "xyz" under "%.2s"
    // gives "xy".
    const TFormatCase cases[] = {
        {"Unable to write to %s", {"/x/data/config.ini"}, "Unable to write to /x/data/config.ini"},
        {"%d", {0}, "0"},
        {"%d", {-42}, "-42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%6.3d", {-7}, "  -007"},
        {"%.1d", {123}, "123"},
        // "0" before the width is part of the width: blanks, never zeros.
        {"%02d:%02.2d:%02.2d.%02.2d", {0, 0, 0, 0}, " 0:00:00.00"},
        {"%02d:%02.2d:%02.2d.%02.2d", {1, 2, 3, 45}, " 1:02:03.45"},
        {"%02d:%02.2d", {123, 5}, "123:05"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%s|%5s|%-5s|%.2s", {"a", "b", "c", "xyz"}, "a|    b|c    |xy"},
        {"100%%", {}, "100%"},
        {"%S and %D", {"up", 3}, "up and 3"},
        {"", {}, ""},
    };
    for (const TFormatCase& c : cases)
        EXPECT_EQ(Format(c.Format, c.Args), c.Expected) << c.Format;
}

TEST(Format, BadOrMismatchedSpecifiersRaiseConvertError)
{
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s", {5}), EConvertError);
    EXPECT_THROW(Format("%q", {5}), EConvertError);
    EXPECT_THROW(Format("%", {5}), EConvertError);
    try {
        // The second specifier finds no argument. The message quotes the whole format string
        // rather than the specifier that failed.
        Format("%d %d", {1});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%d %d'");
    }
}

TEST(IntToStr, DecimalAndHexadecimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(9223372036854775807LL), "9223372036854775807");
    EXPECT_EQ(IntToHex(0x41B44B, 6), "41B44B");
    EXPECT_EQ(IntToHex(10, 4), "000A");
    // The digit count is a minimum: 10 is padded to 000A, while -1 keeps its eight digits although
    // two are asked for.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
}

struct TIntCase
{
    const char* Text;
    bool Valid;
    // Ignored when Valid is false.
    int Value;
};

TEST(StrToInt, DecimalOrHexadecimalAfterLeadingBlanks)
{
    // Blanks may lead but not trail, and a sign stands before the hexadecimal prefix. Hexadecimal
    // may fill all 32 bits, so 0xFFFFFFFF reads as -1, whereas decimal 2147483648 is out of range
    // and refused.
    const TIntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"  42", true, 42},
        {"42 ", false, 0},
        {"  42  ", false, 0},
        {"\t-17", true, -17},
        {"+5", true, 5},
        {"007", true, 7},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"$FF", true, 255},
        {"x1F", true, 31},
        {"X10", true, 16},
        {"-0x10", true, -16},
        {"-$10", true, -16},
        {" +x10", true, 16},
        {"x", false, 0},
        {"$", false, 0},
        {"- 1", false, 0},
        {"0xFFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"0x100000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"--1", false, 0},
        {"abc", false, 0},
        {"1.5", false, 0},
    };
    for (const TIntCase& c : cases) {
        // No valid row holds 99, so a fallback cannot pass for a parsed number.
        EXPECT_EQ(StrToIntDef(c.Text, 99), c.Valid ? c.Value : 99) << '"' << c.Text << '"';
        if (!c.Valid) {
            EXPECT_THROW(StrToInt(c.Text), EConvertError) << c.Text;
        }
    }
}

TEST(StrToInt, ErrorNamesTheText)
{
    try {
        StrToInt("7x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'7x' is not a valid integer value");
    }
}

struct TPathCase
{
    const char* Name;
    const char* Path;
    const char* Dir;
    const char* File;
    const char* Ext;
};

TEST(FileNames, PartsOfAFileName)
{
    // The path keeps its last slash and the folder drops it, except at the root, where "/song"
    // gives "/" for both. An extension starts at the last dot after the last slash, so
    // "/a.b/noext" has none.
    const TPathCase cases[] = {
        {"/home/u/song.mid", "/home/u/", "/home/u", "song.mid", ".mid"},
        {"/home/u/", "/home/u/", "/home/u", "", ""},
        {"song.RmI", "", "", "song.RmI", ".RmI"},
        {"/a.b/noext", "/a.b/", "/a.b", "noext", ""},
        {"/song", "/", "/", "song", ""},
        {"/x/archive.tar.gz", "/x/", "/x", "archive.tar.gz", ".gz"},
        {"", "", "", "", ""},
    };
    for (const TPathCase& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.Name), c.Path) << c.Name;
        EXPECT_EQ(ExtractFileDir(c.Name), c.Dir) << c.Name;
        EXPECT_EQ(ExtractFileName(c.Name), c.File) << c.Name;
        EXPECT_EQ(ExtractFileExt(c.Name), c.Ext) << c.Name;
    }
    EXPECT_EQ(ChangeFileExt("/a.b/song.mid", ".rmi"), "/a.b/song.rmi");
    EXPECT_EQ(ChangeFileExt("/a.b/song", ".rmi"), "/a.b/song.rmi");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/x/"), "/x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(FileNames, ExpandFileNameResolvesDotsAndTheCurrentFolder)
{
    EXPECT_EQ(ExpandFileName("/a/./b/../c.ini"), "/a/c.ini");
    EXPECT_EQ(ExpandFileName("/../x"), "/x");
    EXPECT_EQ(ExpandFileName("/a/b/"), "/a/b/");
    // The result depends on the working directory, so just its leading slash and last part can be
    // checked.
    std::string relative = ExpandFileName("data/config.ini");
    EXPECT_EQ(relative.front(), '/');
    EXPECT_EQ(ExtractFileName(relative), "config.ini");
}

TEST(Strings, CaseAndBlanks)
{
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(UpperCase("Abc1"), "ABC1");
    EXPECT_EQ(LowerCase("Abc1"), "abc1");
    EXPECT_TRUE(SameText("MapReverse", "mapreverse"));
    EXPECT_FALSE(SameText("map", "maps"));
    // Compared by character code, 'a' (97) would sort after 'A' (65) and give a positive result; a
    // negative one shows that case is ignored.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_EQ(CompareText("", ""), 0);
}

} // namespace
