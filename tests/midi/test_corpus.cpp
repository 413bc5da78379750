// Replays the loader's corpus (tests/corpus): valid files load, every broken file fails with
// the error of its defect folder and leaves the song empty, regressions load or fail cleanly.
#include "midi/cmpMidiData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {
const fs::path corpus = fs::path(DRUMKIT_SOURCE_DIR) / "tests" / "corpus";

// The key is the name of a folder under invalid. A new defect folder needs an entry here, or the
// test for invalid files stops at it.
const std::map<std::string, std::string> defectMessages = {
    {"invalid-file-id", "Invalid MIDI file ID"},
    {"invalid-header-size", "Invalid MIDI header size"},
    {"stream-read-error", "Stream read error"},
    {"invalid-track-start-id", "Invalid track start ID"},
    {"error-in-running-status", "Error in Running Status"},
    {"error-in-sysex", "Error in Sysex"},
    {"event-past-chunk-end", SEventPastChunkEnd},
    {"event-time-out-of-range", SEventTimeOutOfRange},
    {"size-exceeds-capacity", "Size exceeds capacity"},
    {"unable-to-descend-into-rmid", "Unable to descend into RMID"},
    {"unable-to-descend-into-data", "Unable to descend into data"},
};

// A folder that does not exist gives an empty list and no error, so a caller that needs files has
// to check for that itself.
std::vector<fs::path> FilesUnder(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (fs::exists(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps runs and their failure output
    // comparable.
    std::sort(files.begin(), files.end());
    return files;
}

// The error message of loading the file, "" when it loads.
std::string Load(TMidiData& data, const fs::path& file)
{
    // The name has to be set first, because activating is what loads the file.
    data.FileName = file.string();
    try {
        data.SetActive(true);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}
} // namespace

TEST(Corpus, ValidFilesLoad)
{
    const auto files = FilesUnder(corpus / "valid");
    // Without this check a missing or empty folder would let the test pass with nothing loaded.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        TMidiData data(nullptr);
        EXPECT_EQ(Load(data, file), "") << file;
        EXPECT_TRUE(data.Active) << file;
    }
}

TEST(Corpus, InvalidFilesFailWithTheirDefect)
{
    for (const auto& defect : fs::directory_iterator(corpus / "invalid")) {
        const std::string name = defect.path().filename().string();
        const auto expected = defectMessages.find(name);
        // ASSERT leaves the test at once, so the iterator is not dereferenced below when no entry
        // was found.
        ASSERT_NE(expected, defectMessages.end()) << "no message known for " << name;
        for (const auto& file : FilesUnder(defect.path())) {
            // A new object for each file keeps one failed load from affecting the next.
            TMidiData data(nullptr);
            EXPECT_EQ(Load(data, file), expected->second) << file;
            EXPECT_FALSE(data.Active) << file;
            EXPECT_EQ(data.TrackCount(), 0) << file;
        }
    }
}

TEST(Corpus, RegressionsLoadOrFailCleanly)
{
    for (const auto& file : FilesUnder(corpus / "regressions")) {
        TMidiData data(nullptr);
        // Both outcomes are accepted, but after an error the object must be inactive and hold no
        // tracks. An exception that is not an Exception escapes Load and fails the test.
        if (!Load(data, file).empty()) {
            EXPECT_FALSE(data.Active) << file;
            EXPECT_EQ(data.TrackCount(), 0) << file;
        }
    }
}
