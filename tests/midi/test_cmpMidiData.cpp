/*
 * Loads MIDI files through TMidiData and checks what it holds afterwards, for plain files and for
 * songs wrapped in a RIFF container. Each file is assembled from bytes and written to one shared
 * temporary directory, then LoadError names it, activates the component and turns a thrown
 * Exception into its message. ExpectEmpty describes the state wanted after a failed load or a
 * deactivation. As the directory is shared, a new test needs file names of its own and must not
 * create the ones that others expect to be missing.
 */
#include "midi/cmpMidiData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "MidiFixtures.h"

namespace {
const TTempDir dir("drumkit-midi");

const Bytes EndOnly = Track({0x00, 0xFF, 0x2F, 0x00});
// Four events: program 5 on channel index 1, a note on at tick 0, its note off 0x60 = 96 ticks
// later, and End of Track. The load test below counts on these numbers.
const Bytes NoteTrack = Track(
    {0x00, 0xC1, 0x05, 0x00, 0x91, 0x3C, 0x40, 0x60, 0x81, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});

// An empty result means that nothing was thrown. Pass a component that is not active yet: on an
// active one SetActive(true) loads nothing, and the empty result would look like a successful
// load.
std::string LoadError(TMidiData& data, const std::string& fileName)
{
    data.FileName = fileName;
    try {
        data.SetActive(true);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// FileName is left out on purpose, since it survives both a failed load and a deactivation. 180 is
// the resolution of a component without a song.
void ExpectEmpty(const TMidiData& data)
{
    EXPECT_FALSE(data.Active);
    EXPECT_EQ(data.TrackCount(), 0);
    EXPECT_FALSE(data.Modified);
    EXPECT_EQ(data.GetPPQN(), 180);
}
} // namespace

TEST(MidiData, StartsEmpty)
{
    TMidiData data(nullptr);
    ExpectEmpty(data);
    EXPECT_EQ(data.Format, 0x0100); // 1, stored big-endian
    EXPECT_EQ(data.GetTitle(), "<Untitled>");
    EXPECT_EQ(data.Tracks(0), nullptr);
    // The two ends differ: an index past the last track gives null, while a negative one throws.
    EXPECT_THROW(data.Tracks(-1), EListError);
}

TEST(MidiData, ActiveWithoutFileMakesNewData)
{
    TMidiData data(nullptr);
    data.SetActive(true);
    EXPECT_TRUE(data.Active);
    EXPECT_EQ(data.TrackCount(), 0);
    EXPECT_EQ(data.GetPPQN(), 180);
    EXPECT_EQ(data.GetTitle(), "<Untitled>");
}

TEST(MidiData, PpqnSetter)
{
    TMidiData data(nullptr);
    // Storing the value already held does not count as a change, so Modified stays false until 96
    // is set.
    data.SetPPQN(180);
    EXPECT_FALSE(data.Modified);
    data.SetPPQN(96);
    EXPECT_TRUE(data.Modified);
    EXPECT_EQ(data.GetPPQN(), 96);
    // The value is kept in 16 unsigned bits, so -1 wraps to 65535 instead of being refused.
    data.SetPPQN(-1);
    EXPECT_EQ(data.GetPPQN(), 65535);
    data.Clear();
    EXPECT_FALSE(data.Modified);
    EXPECT_EQ(data.GetPPQN(), 180);
}

TEST(MidiData, LoadsTracksAndHeader)
{
    TMidiData data(nullptr);
    EXPECT_EQ(
        LoadError(data, WriteFile(dir, "two.mid", Cat({Header(1, 2, 480), EndOnly, NoteTrack}))),
        "");
    EXPECT_TRUE(data.Active);
    ASSERT_EQ(data.TrackCount(), 2);
    EXPECT_EQ(data.GetPPQN(), 480);
    EXPECT_EQ(data.Tracks(1)->EventCount, 4);
    EXPECT_EQ(data.Tracks(1)->FirstProgram, 5);
    EXPECT_EQ(data.Tracks(1)->FirstChannel, 1);
    EXPECT_EQ(data.Tracks(2), nullptr);
    EXPECT_EQ(data.GetTitle(), "two.mid");
    EXPECT_FALSE(data.IsRiff);
}

TEST(MidiData, SettingActiveAgainDoesNotReload)
{
    TMidiData data(nullptr);
    LoadError(data, WriteFile(dir, "one.mid", Cat({Header(0, 1, 96), EndOnly})));
    // The new name points to no file, so a second load would fail. The one track still present
    // shows that none was tried.
    data.FileName = dir.Path + "/missing.mid";
    data.SetActive(true);
    EXPECT_EQ(data.TrackCount(), 1);
    data.SetActive(false);
    ExpectEmpty(data);
    EXPECT_EQ(data.FileName, dir.Path + "/missing.mid");
}

TEST(MidiData, MissingTrackCleanedUpAfterAddedEndOfTrack)
{
    TMidiData data(nullptr);
    LoadError(data, WriteFile(dir, "noend.mid", Cat({Header(0, 1, 96), Track({0x00, 0xF8})})));
    ASSERT_EQ(data.TrackCount(), 1);
    EXPECT_FALSE(data.Tracks(0)->Modified); // the load clears what the added End set
}

// One file and its expected outcome. The name becomes both the file name and the test name suffix,
// so it must be unique and made of letters, digits or underscores. An empty error means the load
// succeeds; tracks is compared only then.
struct THeaderCase
{
    const char* name;
    Bytes file;
    const char* error;
    int tracks;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const THeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiFileLoad : public testing::TestWithParam<THeaderCase>
{
};

TEST_P(MidiFileLoad, GivesTracksOrLeavesEmpty)
{
    const THeaderCase& c = GetParam();
    TMidiData data(nullptr);
    const std::string name = WriteFile(dir, std::string(c.name) + ".mid", c.file);
    EXPECT_EQ(LoadError(data, name), c.error);
    // Tests the first character, so it is true for a non-empty message.
    if (*c.error) {
        ExpectEmpty(data);
        EXPECT_EQ(data.FileName, name);
    } else {
        EXPECT_TRUE(data.Active);
        EXPECT_EQ(data.TrackCount(), c.tracks);
    }
}

// The header length is read as signed: 0xFFFFFFFF is -1 and fails the size check like 5 does,
// while 0x7FFFFFFF passes it and fails later, when the bytes run out. A bad second track also
// discards the good first one.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiFileLoad,
    testing::Values(
        THeaderCase{"Length6", Cat({Header(1, 1, 96), EndOnly}), "", 1},
        THeaderCase{"Length8KeepsExtraBytes",
                    Cat({Text("MThd"), Be32(8), {0, 1, 0, 1, 0, 96, 0xAA, 0xBB}, EndOnly}), "", 1},
        THeaderCase{"Length5", Cat({Text("MThd"), Be32(5), {0, 1, 0, 1, 0, 96}, EndOnly}),
                    SInvalidMidiHeaderSize, 0},
        THeaderCase{"LengthMinusOne",
                    Cat({Text("MThd"), Be32(0xFFFFFFFF), {0, 1, 0, 1, 0, 96}, EndOnly}),
                    SInvalidMidiHeaderSize, 0},
        THeaderCase{"LengthBeyondFile",
                    Cat({Text("MThd"), Be32(0x7FFFFFFF), {0, 1, 0, 1, 0, 96}, EndOnly}),
                    "Stream read error", 0},
        THeaderCase{"LowerCaseId", Cat({Text("mthd"), Be32(6), {0, 1, 0, 1, 0, 96}}),
                    SInvalidMidiFileId, 0},
        THeaderCase{"RiffFormUnderMidName", Riff("RMID", RiffChunk("data", Header(0, 0, 96))),
                    SInvalidMidiFileId, 0},
        THeaderCase{"EndsInsideHeader", Cat({Text("MThd"), Be32(6), {0, 1}}), "Stream read error",
                    0},
        THeaderCase{"EmptyFile", {}, "Stream read error", 0},
        THeaderCase{"NoTracksAnnounced", Header(1, 0, 96), "", 0},
        THeaderCase{"FewerTracksThanAnnounced", Cat({Header(1, 3, 96), EndOnly, EndOnly}),
                    SInvalidTrackStartId, 0},
        THeaderCase{"TracksBeyondAnnouncedIgnored",
                    Cat({Header(1, 1, 96), EndOnly, Text("garbage")}), "", 1},
        THeaderCase{"BadSecondTrack", Cat({Header(1, 2, 96), EndOnly, Track({0x00, 0x3C, 0x40})}),
                    SErrorInRunningStatus, 0},
        THeaderCase{"TrackLengthBeyondFile",
                    Cat({Header(1, 1, 96), Text("MTrk"), Be32(0x10000000), {0, 0xF8}}),
                    "Stream read error", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidiData, ExtraHeaderBytesKept)
{
    TMidiData data(nullptr);
    LoadError(data,
              WriteFile(dir, "extra.mid",
                        Cat({Text("MThd"), Be32(8), {0, 1, 0, 1, 0, 96, 0xAA, 0xBB}, EndOnly})));
    // Length 8 less the 6 standard bytes leaves 2.
    ASSERT_EQ(data.ExtraHeaderSize, 2);
    EXPECT_EQ(data.ExtraHeader[0], 0xAA);
    EXPECT_EQ(data.ExtraHeader[1], 0xBB);
}

TEST(MidiData, TimeCodeDivisionReadAsTicks)
{
    TMidiData data(nullptr);
    // The set top bit marks an SMPTE division, here -25 (0xE7) and 40 (0x28). The load does not
    // split it: 0xE7 * 256 + 0x28 = 59176.
    LoadError(data, WriteFile(dir, "smpte.mid", Cat({Header(0, 1, 0xE728), EndOnly})));
    EXPECT_EQ(data.GetPPQN(), 59176);
}

TEST(MidiData, OversizedTrackNotKept)
{
    Bytes body;
    // The <= makes one event more than the limit, each a zero delta time and a timing clock byte.
    for (int i = 0; i <= MidiDataMaxTrackEvents; ++i)
        body.insert(body.end(), {0x00, 0xF8});
    TMidiData data(nullptr);
    EXPECT_EQ(LoadError(data, WriteFile(dir, "big.mid", Cat({Header(0, 1, 96), Track(body)}))),
              SSizeExceedsCapacity);
    ExpectEmpty(data);
}

TEST(MidiData, MissingPlainFileGivesOpenError)
{
    TMidiData data(nullptr);
    const std::string name = dir.Path + "/nothing.mid";
    EXPECT_EQ(LoadError(data, name),
              "Cannot open file \"" + name + "\". No such file or directory");
    ExpectEmpty(data);
}

TEST(MidiData, RiffFormChosenByExtensionInAnyCase)
{
    // A LIST chunk stands before the data chunk, so the reader has to skip chunks to find the
    // song.
    const Bytes song = Riff("RMID", Cat({RiffChunk("LIST", Text("INFO")),
                                         RiffChunk("data", Cat({Header(0, 1, 120), NoteTrack}))}));
    for (const char* name : {"tune.rmi", "tune2.RmI", "tune3.riff", "tune4.RIFF"}) {
        TMidiData data(nullptr);
        const std::string file = WriteFile(dir, name, song);
        EXPECT_EQ(LoadError(data, file), "") << name;
        EXPECT_TRUE(data.IsRiff);
        EXPECT_EQ(data.TrackCount(), 1);
        EXPECT_EQ(data.GetPPQN(), 120);
        // After a successful RIFF load the name carries the extension .MID, and the title follows
        // it.
        EXPECT_EQ(data.FileName, ChangeFileExt(file, ".MID"));
    }
    TMidiData data(nullptr);
    // Reads the file that the first round of the loop wrote.
    LoadError(data, dir.Path + "/tune.rmi");
    EXPECT_EQ(data.GetTitle(), "tune.MID");
}

TEST(MidiData, RiffFormFailures)
{
    struct
    {
        const char* name;
        Bytes file;
        const char* error;
    } cases[] = {
        {"plain.rmi", Cat({Header(0, 1, 96), EndOnly}), "Unable to descend into RMID"},
        {"nodata.rmi", Riff("RMID", RiffChunk("LIST", Text("INFO"))),
         "Unable to descend into data"},
        {"badsong.rmi", Riff("RMID", RiffChunk("data", Text("MThdxx"))), "Stream read error"},
        {"shortsong.rmi", Riff("RMID", RiffChunk("data", Cat({Header(0, 2, 96), EndOnly}))),
         SInvalidTrackStartId},
    };
    for (const auto& c : cases) {
        TMidiData data(nullptr);
        const std::string file = WriteFile(dir, c.name, c.file);
        EXPECT_EQ(LoadError(data, file), c.error) << c.name;
        ExpectEmpty(data);
        // The extension alone selects the RIFF reader, so IsRiff is true even for plain.rmi, which
        // holds no container. The name keeps its old extension because the load failed.
        EXPECT_TRUE(data.IsRiff);
        EXPECT_EQ(data.FileName, file);
    }
    const std::string missing = dir.Path + "/missing.rmi";
    const std::string folder = dir.Path + "/folder.rmi";
    // A directory with a fitting name must give the same message as a missing file.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& file : {missing, folder}) {
        TMidiData data(nullptr);
        EXPECT_EQ(LoadError(data, file), "Unable to open " + file);
        ExpectEmpty(data);
    }
}

TEST(MidiData, OwnerFreesIt)
{
    auto* owner = new TComponent(nullptr);
    auto* data = new TMidiData(owner);
    LoadError(*data, WriteFile(dir, "owned.mid", Cat({Header(1, 1, 96), NoteTrack})));
    EXPECT_EQ(owner->ComponentCount(), 1);
    // The song is not deleted separately; doing so before this line's work is done twice would
    // free it twice.
    delete owner; // frees the song and its tracks; the leak checker sees the rest
}
