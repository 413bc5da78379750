// The open dialog, driven as a user would: what it lists, what choosing and cancelling give.
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "support/OpenDialogDriver.h"
#include "support/TempDir.h"

namespace {

// Runs Action on the open dialog once its list shows the folder's entries; Execute's answer.
bool RunDialog(TOpenDialog& dialog, std::function<void(QFileDialog&, std::set<std::string>)> Action)
{
    bool chosen = false;
    EXPECT_TRUE(DriveOpenDialog([&] { chosen = dialog.Execute(); }, Action, 3));
    return chosen;
}

class OpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (OpenDialogUnderThreadSanitizer)
            GTEST_SKIP() << "drives the open dialog";
        for (const char* name : {"song.mid", "SONG.MID", "Other.Mid", "notes.txt"})
            std::ofstream(Dir.Path + "/" + name) << "x";
        Dialog.Filter = "Midi\xE6\x96\x87\xE4\xBB\xB6|*.mid";
        Dialog.Title = "Open";
        Dialog.InitialDir = Dir.Path + "/";
    }

    TTempDir Dir;
    TOpenDialog Dialog{nullptr};
};

TEST_F(OpenDialog, ListsMidiFilesWhateverTheLetterCaseOfTheirExtension)
{
    std::set<std::string> listed;
    std::string title;
    const bool chosen = RunDialog(Dialog, [&](QFileDialog& d, std::set<std::string> names) {
        listed = names;
        title = d.windowTitle().toStdString();
        ChooseInDialog(d, "SONG.MID"); // as a user types it
    });
    EXPECT_EQ(listed, (std::set<std::string>{"song.mid", "SONG.MID", "Other.Mid"}));
    EXPECT_EQ(title, "Open");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(Dialog.FileName, Dir.Path + "/SONG.MID");
}

TEST_F(OpenDialog, CancelKeepsTheFileNameAndReturnsFalse)
{
    Dialog.FileName = "/before.mid";
    EXPECT_FALSE(RunDialog(Dialog, [](QFileDialog& d, std::set<std::string>) { d.reject(); }));
    EXPECT_EQ(Dialog.FileName, "/before.mid");
}

} // namespace
