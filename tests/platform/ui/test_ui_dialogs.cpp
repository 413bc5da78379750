// The open dialog, driven as a user would: what it lists, what choosing and cancelling give.
#include "ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "support/TempDir.h"

namespace {

// Runs Action on the open dialog once its list shows the folder's entries, then Execute returns.
bool RunDialog(TOpenDialog& dialog, std::function<void(QFileDialog&, std::set<std::string>)> Action)
{
    bool acted = false;
    QObject context; // its end cancels the poll still waiting
    QDeadlineTimer deadline(20000);
    std::function<void()> poll = [&] {
        QFileDialog* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                open = d;
        QListView* list = open ? open->findChild<QListView*>("listView") : nullptr;
        std::set<std::string> names;
        if (list && list->model()) {
            QAbstractItemModel* model = list->model();
            for (int i = 0; i < model->rowCount(list->rootIndex()); ++i)
                names.insert(model->index(i, 0, list->rootIndex()).data().toString().toStdString());
        }
        if (open && acted) {
            // Still open after the action: end it, so that a fault fails instead of hanging.
            if (deadline.hasExpired())
                open->reject();
        } else if (open && (names.size() >= 3 || deadline.hasExpired())) {
            acted = true;
            deadline.setRemainingTime(5000);
            Action(*open, names);
        }
        QTimer::singleShot(20, &context, poll);
    };
    QTimer::singleShot(0, &context, poll);
    const bool chosen = dialog.Execute();
    EXPECT_TRUE(acted);
    return chosen;
}

class OpenDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
        // As a user types it.
        if (auto* edit = d.findChild<QLineEdit*>("fileNameEdit"))
            edit->setText("SONG.MID");
        static_cast<QDialog&>(d).accept();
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
