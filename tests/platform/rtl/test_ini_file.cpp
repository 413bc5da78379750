#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rtl/IniFiles.h"
#include "support/TempDir.h"
#include "win/Profile.h"

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override { Path = Folder + "/config.ini"; }

    void Put(const std::string& text, const std::string& path = "")
    {
        std::ofstream(path.empty() ? Path : path, std::ios::binary) << text;
    }
    std::string Get(const std::string& path = "")
    {
        std::ifstream in(path.empty() ? Path : path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string WriteError(const std::string& path) { return "Unable to write to " + path; }

    const TTempDir Temp{"drumkit-ini"};
    const std::string Folder = Temp.Path;
    std::string Path;
};

struct TLookup
{
    const char* Section;
    const char* Key;
    const char* Expected; // the default "?" when missing
};

struct TReadCase
{
    const char* Text;
    std::vector<TLookup> Lookups;
};

TEST_F(IniFileTest, LookupsIgnoreCaseAndBlanksAndFallBackToTheDefault)
{
    const TReadCase cases[] = {
        {"[inf]\nodmidi=/music/\nkits=3\n",
         {{"inf", "odmidi", "/music/"}, {"INF", "KITS", "3"}, {"inf", "x", "?"}}},
        {"  [ Inf ]  \n  odMidi  =  /a b/  \n", {{"inf", "odmidi", "/a b/"}}},
        {"[inf]\r\nkits=5\r\n", {{"inf", "kits", "5"}}},
        // A key is found only in its own section; the first section of a name counts.
        {"[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", {{"a", "k", "1"}, {"b", "k", "2"}, {"c", "k", "?"}}},
        {"k=0\n[s]\nk=1\n", {{"s", "k", "1"}, {"", "k", "?"}}},
        // Comments and lines without '=' are no keys; the first '=' splits.
        {"[s]\n;k=1\n#k=2\nk\nk = a=b\n", {{"s", "k", "a=b"}}},
        {"[s]\nempty=\n", {{"s", "empty", ""}}},
        {"[s]\nlast=no line break", {{"s", "last", "no line break"}}},
        {"", {{"s", "k", "?"}}},
        {"[map]\n90=36\n186=42\n", {{"map", "90", "36"}, {"map", "186", "42"}, {"map", "91", "?"}}},
    };
    TIniFile ini(Path);
    for (const TReadCase& c : cases) {
        Put(c.Text);
        for (const TLookup& l : c.Lookups)
            EXPECT_EQ(ini.ReadString(l.Section, l.Key, "?"), l.Expected)
                << c.Text << " / " << l.Key;
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    TIniFile ini(Folder + "/absent.ini");
    EXPECT_EQ(ini.ReadString("inf", "odmidi", "/"), "/");
    EXPECT_EQ(ini.ReadInteger("inf", "kits", 0), 0);
    TIniFile noFolder(Folder + "/no/such/config.ini");
    EXPECT_EQ(noFolder.ReadInteger("inf", "kits", 7), 7);
}

TEST_F(IniFileTest, ReadIntegerTakesDecimalOrHexadecimalElseTheDefault)
{
    Put("[s]\na=12\nb=0x1F\nc=0X10\nd=-3\ne=abc\nf=\ng= 40 \nh=256\ni=12abc\n");
    TIniFile ini(Path);
    const std::pair<const char*, int> cases[] = {{"a", 12}, {"b", 31}, {"c", 16}, {"d", -3},
                                                 {"e", -9}, {"f", -9}, {"g", 40}, {"h", 256},
                                                 {"i", -9}, {"z", -9}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ini.ReadInteger("s", key, -9), expected) << key;
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow)
{
    TIniFile ini(Path);
    Put("[map]\n90=36\n");
    EXPECT_EQ(ini.ReadInteger("map", "90", 0), 36);
    Put("[map]\n90=38\n");
    EXPECT_EQ(ini.ReadInteger("map", "90", 0), 38);
    std::remove(Path.c_str());
    EXPECT_EQ(ini.ReadInteger("map", "90", 0), 0);
}

struct TWriteCase
{
    const char* Name;
    const char* Before;
    const char* Section;
    const char* Key;
    const char* Value;
    const char* After;
};

TEST_F(IniFileTest, AWriteChangesOnlyItsKeyAndKeepsEveryOtherLine)
{
    const TWriteCase cases[] = {
        {"replaces in place", "; settings\n[inf]\nodmidi=/a/\nkits=3\n\n[map]\n90=36\n", "inf",
         "kits", "5", "; settings\n[inf]\nodmidi=/a/\nkits=5\n\n[map]\n90=36\n"},
        {"matches names ignoring case and blanks", "[Inf]\n  KITS = 3 \n", "inf", "kits", "0",
         "[Inf]\nkits=0\n"},
        {"appends to its section before the blank line", "[inf]\nodmidi=/a/\n\n[map]\n90=36\n",
         "inf", "kits", "1", "[inf]\nodmidi=/a/\nkits=1\n\n[map]\n90=36\n"},
        {"appends to an empty section", "[inf]\n[map]\n", "inf", "kits", "1",
         "[inf]\nkits=1\n[map]\n"},
        {"appends to the last section", "[map]\n90=36\n[inf]\nodmidi=/a/", "inf", "kits", "2",
         "[map]\n90=36\n[inf]\nodmidi=/a/\nkits=2\n"},
        {"adds a new section at the end", "[map]\n90=36", "inf", "kits", "0",
         "[map]\n90=36\n[inf]\nkits=0\n"},
        {"creates the file", nullptr, "inf", "kits", "-1", "[inf]\nkits=-1\n"},
        {"keeps CRLF line ends", "[inf]\r\nkits=3\r\n[x]\r\n", "inf", "odmidi", "/m/",
         "[inf]\r\nkits=3\r\nodmidi=/m/\r\n[x]\r\n"},
        {"keeps a last line without line break", "[inf]\nkits=3\n[x]\ny=1", "inf", "kits", "4",
         "[inf]\nkits=4\n[x]\ny=1"},
        {"changes the first section of a name", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "9",
         "[s]\nk=9\n[s]\nk=2\n"},
        {"leaves comments that look like the key", "[s]\n;k=1\nk=2\n", "s", "k", "3",
         "[s]\n;k=1\nk=3\n"},
        {"drops blanks around the value", "", "s", "k", "  v w  ", "[s]\nk=v w\n"},
        {"keeps UTF-8 text", "[s]\nk=x\n", "s", "k", "/音乐/", "[s]\nk=/音乐/\n"},
    };
    TIniFile ini(Path);
    for (const TWriteCase& c : cases) {
        std::remove(Path.c_str());
        if (c.Before)
            Put(c.Before);
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(Get(), c.After) << c.Name;
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "?"), Trim(c.Value)) << c.Name;
    }
}

TEST_F(IniFileTest, WriteIntegerReadsBack)
{
    TIniFile ini(Path);
    for (int v : {0, -1, 35, 2147483647}) {
        ini.WriteInteger("inf", "kits", v);
        EXPECT_EQ(ini.ReadInteger("inf", "kits", 99), v);
    }
    EXPECT_EQ(Get(), "[inf]\nkits=2147483647\n");
}

TEST_F(IniFileTest, AWriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    Put("[inf]\nkits=1\n");
    ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
    TIniFile(Path).WriteInteger("inf", "kits", 2);
    struct stat st;
    ASSERT_EQ(stat(Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const auto entries = std::distance(std::filesystem::directory_iterator(Folder),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, AWriteThroughASymbolicLinkChangesTheFileItNames)
{
    std::string target = Folder + "/real.ini";
    Put("[inf]\nkits=1\n", target);
    ASSERT_EQ(symlink(target.c_str(), Path.c_str()), 0);
    TIniFile(Path).WriteInteger("inf", "kits", 2);
    EXPECT_EQ(Get(target), "[inf]\nkits=2\n");
    struct stat st;
    ASSERT_EQ(lstat(Path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Unwritable places that stay unwritable for root too: a folder that does not exist, a
// "folder" that is a plain file, and a settings path that is a folder.
TEST_F(IniFileTest, AFailedWriteRaisesWithTheFullPathAndChangesNothing)
{
    Put("not a folder", Folder + "/plain");
    ASSERT_EQ(mkdir((Folder + "/dir.ini").c_str(), 0755), 0);
    const std::string paths[] = {Folder + "/data/config.ini", Folder + "/plain/config.ini",
                                 Folder + "/dir.ini"};
    for (const std::string& path : paths) {
        TIniFile ini(path);
        try {
            ini.WriteInteger("inf", "kits", 0);
            ADD_FAILURE() << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), WriteError(path));
        }
    }
    EXPECT_EQ(Get(Folder + "/plain"), "not a folder");
}

// Root may write where the permission bits forbid it; a settings file or folder that nobody
// may write is read-only all the same.
TEST_F(IniFileTest, AReadOnlyFileOrFolderRaisesAndKeepsTheFile)
{
    const std::string before = "[inf]\nkits=1\n";
    const std::string lockedFolder = Folder + "/locked";
    ASSERT_EQ(mkdir(lockedFolder.c_str(), 0755), 0);
    Put(before, Path);
    Put(before, lockedFolder + "/config.ini");
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(lockedFolder.c_str(), 0555), 0);
    for (const std::string& path : {Path, lockedFolder + "/config.ini"}) {
        try {
            TIniFile(path).WriteInteger("inf", "kits", 2);
            ADD_FAILURE() << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), WriteError(path));
        }
        EXPECT_EQ(Get(path), before) << path;
    }
    try {
        TIniFile(lockedFolder + "/new.ini").WriteInteger("inf", "kits", 2);
        ADD_FAILURE() << "new file in a read-only folder";
    } catch (const EIniFileException&) {
    }
    EXPECT_FALSE(FileExists(lockedFolder + "/new.ini"));
    ASSERT_EQ(chmod(lockedFolder.c_str(), 0755), 0);
}

TEST_F(IniFileTest, TheErrorNamesTheFullPathOfARelativeName)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(Folder.c_str()), 0);
    try {
        TIniFile("data/config.ini").WriteString("inf", "odmidi", "/");
        ADD_FAILURE();
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), WriteError(Folder + "/data/config.ini"));
    }
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(IniFileTest, ALineBreakInANameOrValueIsRefusedAndChangesNothing)
{
    const char* before = "[inf]\nkits=1\n";
    Put(before);
    struct TBad
    {
        const char* Section;
        const char* Key;
        const char* Value;
    };
    using namespace std::string_literals;
    const std::string zero = "1\0\n[map]\n90=0"s;
    EXPECT_THROW(TIniFile(Path).WriteString("inf", "kits", zero), EIniFileException);
    EXPECT_EQ(Get(), before);
    const TBad cases[] = {
        {"inf", "odmidi", "/a/\n[map]\n90=0"},
        {"inf", "odmidi", "/a/\r[map]"},
        {"inf", "kits\nx", "1"},
        {"inf\n", "kits", "1"},
        {"inf", "x=y", "1"},   // would read back as key "x"
        {"inf]", "kits", "1"}, // would read back as section "inf"
    };
    TIniFile ini(Path);
    for (const TBad& c : cases) {
        EXPECT_THROW(ini.WriteString(c.Section, c.Key, c.Value), EIniFileException) << c.Value;
        EXPECT_EQ(Get(), before);
    }
}

TEST_F(IniFileTest, ProfileStringCopiesIntoTheBufferAndCutsToItsSize)
{
    Put("[s]\nk=abcdef\n");
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, sizeof buf, Path.c_str()), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(GetPrivateProfileStringA("s", "none", "dflt", buf, sizeof buf, Path.c_str()), 3u);
    EXPECT_STREQ(buf, "dfl");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, 0, Path.c_str()), 0u);
    EXPECT_EQ(WritePrivateProfileStringA("s", "k", nullptr, Path.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", Path.c_str()), 1);
}

} // namespace
