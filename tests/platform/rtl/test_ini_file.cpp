/*
 * Checks reading and writing of settings files through TIniFile and the profile functions, on real
 * files in a temporary folder. Most tests put exact bytes into a file, make one call and compare
 * the value read back or the whole file, so a stray change to another line shows up. Failed writes
 * must raise EIniFileException with the full path and leave the old content. The later tests use
 * threads, child processes, folder locks and kills to show that writes take turns, replace the
 * file whole and clear up after writers that died.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "rtl/IniFiles.h"
#include "support/EndedProcess.h"
#include "support/TempDir.h"
#include "win/Profile.h"

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Replaces the whole file, in binary mode so that CRLF and byte-order marks reach the disk
    // unchanged. An empty path stands for the fixture's Path.
    void Put(const std::string& text, const std::string& path = "")
    {
        std::ofstream(path.empty() ? Path : path, std::ios::binary) << text;
    }
    // Gives the raw bytes of the file, and an empty string when it cannot be opened.
    std::string Get(const std::string& path = "")
    {
        std::ifstream in(path.empty() ? Path : path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::string WriteError(const std::string& path) { return "Unable to write to " + path; }
    // The names in the folder, sorted.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared ahead of Folder and Path: members are initialised in the order of
    // declaration, and both take their value from it.
    TTempDir Temp{"ini_test"};
    const std::string Folder = Temp.Path;
    const std::string Path = Temp.File("config.ini");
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
        // A UTF-8 byte-order mark first is skipped; anywhere else it is part of its line.
        {"\xEF\xBB\xBF[inf]\nkits=3\nhelp=h.html\n",
         {{"inf", "kits", "3"}, {"inf", "help", "h.html"}}},
        {"\xEF\xBB\xBF[inf]\r\nkits=4\r\n", {{"inf", "kits", "4"}}},
        {"\xEF\xBB\xBF", {{"inf", "kits", "?"}}},
        {"[s]\n\xEF\xBB\xBFk=1\n", {{"s", "k", "?"}}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[inf]\nkits=5\n", {{"inf", "kits", "?"}}},
    };
    // One object serves all cases while the file changes beneath it, so content remembered from an
    // earlier case would give wrong answers here.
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
    // A missing folder on the way to the file counts as a missing file too: reading raises
    // nothing.
    TIniFile noFolder(Folder + "/no/such/config.ini");
    EXPECT_EQ(noFolder.ReadInteger("inf", "kits", 7), 7);
}

TEST_F(IniFileTest, ReadIntegerTakesDecimalOrHexadecimalElseTheDefault)
{
    Put("[s]\na=12\nb=0x1F\nc=0X10\nd=-3\ne=abc\nf=\ng= 40 \nh=256\ni=12abc\n");
    TIniFile ini(Path);
    // The default -9 is no value in the file, so it shows that the text was refused. "12abc" is
    // refused as a whole and not read as 12, while the blanks around 40 are dropped.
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

// A null Before means that no file exists, while "" means an empty file. After is the complete
// expected content, byte for byte.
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
    // Lines that the write adds follow the line ends already in the file: "[map]\r\n90=36" first
    // gets its missing "\r\n", then a section that ends its lines the same way. A replaced line is
    // written anew as key=value with the caller's spelling, so "  KITS = 3 " becomes "kits=0".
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
        {"takes '[', ';' and '#' after a key's first character", "", "s", "a[b;c#", "1",
         "[s]\na[b;c#=1\n"},
        {"keeps a byte-order mark first", "\xEF\xBB\xBF[inf]\nkits=3\n[map]\n", "inf", "kits", "4",
         "\xEF\xBB\xBF[inf]\nkits=4\n[map]\n"},
        {"finds the first section behind a byte-order mark", "\xEF\xBB\xBF[inf]\nkits=3\n", "inf",
         "help", "h.html", "\xEF\xBB\xBF[inf]\nkits=3\nhelp=h.html\n"},
        {"adds a section after a byte-order mark", "\xEF\xBB\xBF[map]\r\n90=36", "inf", "kits", "0",
         "\xEF\xBB\xBF[map]\r\n90=36\r\n[inf]\r\nkits=0\r\n"},
        {"fills a file of only a byte-order mark", "\xEF\xBB\xBF", "inf", "kits", "0",
         "\xEF\xBB\xBF[inf]\nkits=0\n"},
    };
    TIniFile ini(Path);
    for (const TWriteCase& c : cases) {
        // Removed first so that a case with a null Before does not start from the file of the case
        // before it.
        std::remove(Path.c_str());
        if (c.Before)
            Put(c.Before);
        ini.WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(Get(), c.After) << c.Name;
        // Blanks at the ends of a value do not survive the write, so "  v w  " must read back as
        // "v w".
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
    // Four writes of the same key leave one line with the last value, so each replaced the line
    // before it.
    EXPECT_EQ(Get(), "[inf]\nkits=2147483647\n");
}

TEST_F(IniFileTest, AWriteKeepsPermissionsAndLeavesNoTemporaryFile)
{
    Put("[inf]\nkits=1\n");
    // 0640 is unlike the mode a new file usually gets, so a write that replaced the file without
    // copying its mode would be noticed.
    ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
    TIniFile(Path).WriteInteger("inf", "kits", 2);
    struct stat st;
    ASSERT_EQ(stat(Path.c_str(), &st), 0);
    // The mask drops the file type, which st_mode holds above the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"config.ini"});
}

TEST_F(IniFileTest, AWriteThroughASymbolicLinkChangesTheFileItNames)
{
    std::string target = Folder + "/real.ini";
    Put("[inf]\nkits=1\n", target);
    ASSERT_EQ(symlink(target.c_str(), Path.c_str()), 0);
    TIniFile(Path).WriteInteger("inf", "kits", 2);
    EXPECT_EQ(Get(target), "[inf]\nkits=2\n");
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. Renaming a new file over Path
    // would have turned the link into a plain file and left the target with its old value.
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
            // Reached only when the write returned without raising. The macro records the failure
            // and lets the remaining paths run.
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
    // The first path is refused for the file's own mode. In the second the file keeps its write
    // permission and the folder alone lacks it.
    for (const std::string& path : {Path, lockedFolder + "/config.ini"}) {
        try {
            TIniFile(path).WriteInteger("inf", "kits", 2);
            ADD_FAILURE() << path;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), WriteError(path));
        }
        EXPECT_EQ(Get(path), before) << path;
    }
    // A file that does not exist yet has no mode to forbid the write, so here the folder's mode
    // must be what stops it.
    try {
        TIniFile(lockedFolder + "/new.ini").WriteInteger("inf", "kits", 2);
        ADD_FAILURE() << "new file in a read-only folder";
    } catch (const EIniFileException&) {
    }
    EXPECT_FALSE(FileExists(lockedFolder + "/new.ini"));
    // Write permission is given back because entries cannot be deleted from a folder without it,
    // which clearing the temporary folder needs.
    ASSERT_EQ(chmod(lockedFolder.c_str(), 0755), 0);
}

TEST_F(IniFileTest, TheErrorNamesTheFullPathOfARelativeName)
{
    // The working directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that run later.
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

TEST_F(IniFileTest, ANameOrValueThatWouldNotReadBackIsRefusedAndChangesNothing)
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
    // The s suffix keeps the text behind the zero byte. As a plain C string it would end after "1"
    // and be a valid value, which is why this case cannot stand in the table of const char
    // pointers below.
    const std::string zero = "1\0\n[map]\n90=0"s;
    EXPECT_THROW(TIniFile(Path).WriteString("inf", "kits", zero), EIniFileException);
    EXPECT_EQ(Get(), before);
    // Line breaks are refused in section, key and value alike, since the rest of the text would
    // become lines of its own: the first value would otherwise add a section [map] with 90=0.
    const TBad cases[] = {
        {"inf", "odmidi", "/a/\n[map]\n90=0"},
        {"inf", "odmidi", "/a/\r[map]"},
        {"inf", "kits\nx", "1"},
        {"inf\n", "kits", "1"},
        {"inf", "x=y", "1"},   // would read back as key "x"
        {"inf]", "kits", "1"}, // would read back as section "inf"
        {"inf", "[map", "1"},  // would read back as a section
        {"inf", ";kits", "1"}, // would read back as comments
        {"inf", "#kits", "1"},
        {"inf", "  [kits", "1"}, // blanks around a name are dropped
    };
    TIniFile ini(Path);
    for (const TBad& c : cases) {
        EXPECT_THROW(ini.WriteString(c.Section, c.Key, c.Value), EIniFileException)
            << c.Section << " / " << c.Key << " / " << c.Value;
        EXPECT_EQ(Get(), before);
    }
}

TEST_F(IniFileTest, ProfileStringCopiesIntoTheBufferAndCutsToItsSize)
{
    Put("[s]\nk=abcdef\n");
    // Filled with 'x' so that a missing terminating zero would show in the comparison.
    char buf[4] = {'x', 'x', 'x', 'x'};
    // The result counts the characters copied without the terminating zero: four bytes hold "abc"
    // and the zero, so it is 3. A default is cut in the same way, "dflt" to "dfl".
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, sizeof buf, Path.c_str()), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(GetPrivateProfileStringA("s", "none", "dflt", buf, sizeof buf, Path.c_str()), 3u);
    EXPECT_STREQ(buf, "dfl");
    // With size 0 there is no room even for the zero, so nothing is copied and the result is 0.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buf, 0, Path.c_str()), 0u);
    // A null value is refused with 0 here and does not delete the key.
    EXPECT_EQ(WritePrivateProfileStringA("s", "k", nullptr, Path.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileStringA("s", "k", "v", Path.c_str()), 1);
}

// A settings path that is no regular file, or a file far larger than any real settings file,
// is unreadable: every read gives its default at once, every write fails and changes nothing.
TEST_F(IniFileTest, APipeADeviceOrAnOversizedFileReadsAsDefaultsAndRefusesWrites)
{
    // The ';' at the end turns the filler that follows into one long comment. kits=3 stands right
    // at the start, so a reader that merely stopped at the limit would return 3 and not the
    // default.
    const std::string head = "[inf]\nkits=3\n;";
    const std::string huge = head + std::string(MaxProfileFileSize + 1 - head.size(), 'x') + "\n";
    struct TCase
    {
        const char* Name;
        std::function<void(const std::string&)> Make;
    };
    // The order matters: the files are numbered from c0.ini in this order, and the checks after
    // the loop refer to the pipe as c0, the link as c1 and the oversized file as c3.
    const TCase cases[] = {
        {"named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"link to /dev/zero",
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"folder", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
        {"file over the limit", [&](const std::string& p) { Put(huge, p); }},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string path = Folder + "/c" + std::to_string(n++) + ".ini";
        c.Make(path);
        TIniFile ini(path);
        // A read that blocked would wait for ever; give it a writer that ends the wait.
        auto read =
            std::async(std::launch::async, [&] { return ini.ReadInteger("inf", "kits", -7); });
        if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << c.Name << ": the read blocks";
            // A non-blocking open for writing succeeds on a pipe once a reader has it open.
            // Closing it again gives that reader the end of the file, so that read.get() below can
            // return.
            close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        EXPECT_EQ(read.get(), -7) << c.Name;
        try {
            ini.WriteInteger("inf", "kits", 4);
            ADD_FAILURE() << c.Name << ": the write succeeded";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), WriteError(path)) << c.Name;
        }
    }
    // The refused writes must also leave what was at the path: the large file byte for byte, the
    // pipe still a pipe and the link still a link.
    EXPECT_EQ(Get(Folder + "/c3.ini"), huge);
    struct stat st;
    ASSERT_EQ(lstat((Folder + "/c0.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((Folder + "/c1.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(IniFileTest, AFileAtTheSizeLimitIsReadAndAWriteMayNotGrowItBeyond)
{
    const std::string head = "[inf]\nkits=3\n;";
    // With the final line break this makes exactly MaxProfileFileSize bytes, the largest file that
    // is still read.
    const std::string full = head + std::string(MaxProfileFileSize - 1 - head.size(), 'x') + "\n";
    Put(full);
    TIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger("inf", "kits", -7), 3);
    ini.WriteInteger("inf", "kits", 4); // the same size
    EXPECT_EQ(ini.ReadInteger("inf", "kits", -7), 4);
    // "40" is one byte longer than "4" and would put the file one byte over the limit. The new
    // section after it would add still more.
    EXPECT_THROW(ini.WriteInteger("inf", "kits", 40), EIniFileException);
    EXPECT_THROW(ini.WriteString("map", "90", "36"), EIniFileException);
    EXPECT_EQ(Get().size(), static_cast<size_t>(MaxProfileFileSize));
    EXPECT_EQ(ini.ReadInteger("inf", "kits", -7), 4);
}

// Starts body in a child process.
pid_t Spawn(const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // The child must not return into the test program it is a copy of. _exit ends it without
        // running destructors or exit handlers, and an exception becomes exit code 1, which
        // Finished reports as a failure.
        try {
            body();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    return pid;
}

// True when the child ran to its end.
bool Finished(pid_t pid)
{
    // Waits for the child and so also collects its exit status. A child ended by a signal fails at
    // WIFEXITED, and a failed fork at the check of pid.
    int status;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Each writer sets keys of its own; a write based on a stale copy of the file would drop
// another writer's finished keys for good.
TEST_F(IniFileTest, ConcurrentWritersLoseNoUpdate)
{
    constexpr int writers = 2, keys = 150;
    // Gives each writer its own keys, such as "w1k20" for writer 1 and key 20, so that no writer
    // overwrites another's value on purpose.
    auto keyName = [](int w, int k) {
        std::string name = "w";
        name += std::to_string(w);
        name += 'k';
        name += std::to_string(k);
        return name;
    };
    auto writeKeys = [&](int w) {
        TIniFile ini(Path);
        for (int k = 0; k < keys; ++k)
            ini.WriteInteger("s", keyName(w, k), k);
    };
    // Both modes are needed, as a lock that belongs to a process would keep processes apart but
    // not two threads of the same one.
    for (const char* mode : {"processes", "threads"}) {
        std::remove(Path.c_str());
        if (mode == std::string("processes")) {
            std::vector<pid_t> children;
            for (int w = 0; w < writers; ++w)
                children.push_back(Spawn([&, w] { writeKeys(w); }));
            for (pid_t child : children)
                EXPECT_TRUE(Finished(child)) << mode;
        } else {
            std::vector<std::thread> threads;
            for (int w = 0; w < writers; ++w)
                threads.emplace_back(writeKeys, w);
            for (std::thread& t : threads)
                t.join();
        }
        TIniFile ini(Path);
        int lost = 0;
        // Each comparison adds 1 when a key is missing or holds another number. All 300 keys of
        // the two writers must be there.
        for (int w = 0; w < writers; ++w)
            for (int k = 0; k < keys; ++k)
                lost += ini.ReadInteger("s", keyName(w, k), -1) != k;
        EXPECT_EQ(lost, 0) << mode;
        EXPECT_EQ(Entries(), std::vector<std::string>{"config.ini"}) << mode;
    }
}

// Writers take turns under a lock on the settings folder, which other tools may take as well.
TEST_F(IniFileTest, AWriteWaitsWhileTheFolderIsLockedAndNotAfterItsHolderDied)
{
    Put("[inf]\nkits=1\n");
    const int folder = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    // A thread, as a child process would inherit the lock and keep it.
    auto write =
        std::async(std::launch::async, [&] { TIniFile(Path).WriteInteger("inf", "kits", 2); });
    // A timeout is the wanted result: the writer is still waiting for the lock, and the file has
    // not changed.
    EXPECT_EQ(write.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(Get(), "[inf]\nkits=1\n");
    // Closing the only descriptor of this open folder gives up its lock, which lets the writer go
    // on. get() then waits for it and would pass on an exception from the write.
    close(folder);
    write.get();
    EXPECT_EQ(Get(), "[inf]\nkits=2\n");

    // A holder killed while it holds the lock does not keep it.
    const pid_t holder = fork();
    if (holder == 0) {
        // The child opens the folder itself, so the lock is its own and ends with it. pause() then
        // holds it until the kill.
        const int fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    const int probe = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Waits until the holder has the lock, then kills it.
    for (int i = 0; i < 60000 && flock(probe, LOCK_EX | LOCK_NB) == 0; ++i) {
        flock(probe, LOCK_UN);
        usleep(1000);
    }
    kill(holder, SIGKILL);
    int status;
    // Once the child has been collected it is gone and so is its lock, so the write below must go
    // through.
    waitpid(holder, &status, 0);
    close(probe);
    TIniFile(Path).WriteInteger("inf", "kits", 3);
    EXPECT_EQ(Get(), "[inf]\nkits=3\n");
}

// A write removes the temporary files of its own settings file that writers which are gone left
// behind, and nothing else.
TEST_F(IniFileTest, AWriteRemovesOnlyTheTemporaryFilesOfDeadWriters)
{
    const std::string dead = std::to_string(EndedProcess());
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    struct TCase
    {
        std::string Name;
        bool Removed;
        bool Folder = false;
    };
    // A leftover has a leading dot, the settings file's name, ".tmp-", the number of a process
    // that no longer runs, and exactly six letters or digits. Each name to be kept breaks one of
    // these: "Ab12C" is one short, "Ab-2Cd" has a dash, and "-Ab12Cd" after an empty number names
    // no process.
    const TCase cases[] = {
        {".config.ini.tmp-" + dead + "-Ab12Cd", true},
        {".config.ini.tmp-" + dead + "-zzzzzz", true},
        {".config.ini.tmp-" + self + "-Ab12Cd", false},   // this process may be writing it
        {".config.ini.tmp-" + parent + "-Ab12Cd", false}, // so may any running process
        {".other.ini.tmp-" + dead + "-Ab12Cd", false},    // another file's
        {".config.ini.Ab12Cd", false},                    // not a writer's name
        {".config.ini.tmp-" + dead + "-Ab12C", false},
        {".config.ini.tmp-" + dead + "-Ab12Cd.bak", false},
        {".config.ini.tmp-" + dead + "-Ab-2Cd", false},
        {".config.ini.tmp--Ab12Cd", false},
        {".config.ini.tmp-x" + dead + "-Ab12Cd", false},
        {"config.ini.tmp-" + dead + "-Ab12Cd", false},
        {".config.ini.tmp-" + dead + "-Zz99Zz", false, true}, // a folder is nobody's leftover
    };
    Put("[inf]\nkits=1\n");
    std::vector<std::string> kept = {"config.ini"};
    for (const TCase& c : cases) {
        if (c.Folder)
            ASSERT_EQ(mkdir(Temp.File(c.Name).c_str(), 0755), 0);
        else
            Put("half a file", Temp.File(c.Name));
        if (!c.Removed)
            kept.push_back(c.Name);
    }
    // Entries() returns its names sorted, so the expected list has to be sorted before the
    // comparison.
    std::sort(kept.begin(), kept.end());
    TIniFile(Path).WriteInteger("inf", "kits", 2);
    EXPECT_EQ(Entries(), kept);
    EXPECT_EQ(Get(), "[inf]\nkits=2\n");
}

// Writers killed at any moment leave the file whole, and the next write clears what they left.
TEST_F(IniFileTest, WritersKilledMidWriteLeaveNothingBehindTheNextWrite)
{
    TIniFile ini(Path);
    ini.WriteInteger("inf", "kits", 0);
    for (int round = 0; round < 12; ++round) {
        // Every round counts from a start of its own, round 2 from 2000, so that the check after
        // the kill can tell this writer's values from a lower old one.
        const int first = round * 1000;
        const pid_t writer = fork();
        if (writer == 0) {
            TIniFile own(Path);
            // The loop has no end: the child leaves it only through the kill, so it does not run
            // on into the rest of the test.
            for (int i = first;; ++i)
                own.WriteInteger("inf", "n", i);
        }
        ASSERT_GT(writer, 0);
        // Until it has written a few times, so that the kill falls in the middle of its work.
        for (int i = 0; i < 60000 && ini.ReadInteger("inf", "n", 0) < first + 3 + round % 4; ++i)
            usleep(500);
        kill(writer, SIGKILL);
        int status;
        waitpid(writer, &status, 0);
        EXPECT_GE(ini.ReadInteger("inf", "n", 0), first);
        // kits is not touched by the writers, so it would be lost only if a kill left a cut or
        // empty file at the path.
        EXPECT_EQ(ini.ReadInteger("inf", "kits", -1), 0);
    }
    // A killed writer may have left a temporary file. This write comes after all of them are dead
    // and must leave the settings file alone in the folder.
    ini.WriteInteger("inf", "kits", 5);
    EXPECT_EQ(Entries(), std::vector<std::string>{"config.ini"});
    EXPECT_EQ(ini.ReadInteger("inf", "kits", -1), 5);
}

} // namespace
