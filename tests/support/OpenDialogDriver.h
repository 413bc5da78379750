#pragma once
// Drives the open dialog as a user would: once the dialog that Open brings up lists its
// folder, Action acts on it (choose a file, cancel); a dialog still open after the action, or
// one whose list never fills, is ended so that a fault fails instead of hanging.

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <functional>
#include <set>
#include <string>

// Qt's file dialog fills its list on pooled threads of its own, whose locks ThreadSanitizer
// cannot see (Qt is not built with it) and reports as races: tests that drive the dialog skip
// under ThreadSanitizer, and what they drive besides is tested without the dialog there.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool OpenDialogUnderThreadSanitizer = true;
#else
inline constexpr bool OpenDialogUnderThreadSanitizer = false;
#endif

// Whether Action ran. MinEntries is how many entries the list must show before it does.
inline bool DriveOpenDialog(const std::function<void()>& Open,
                            const std::function<void(QFileDialog&, std::set<std::string>)>& Action,
                            size_t MinEntries = 1)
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
            if (deadline.hasExpired())
                open->reject();
        } else if (open && (names.size() >= MinEntries || deadline.hasExpired())) {
            acted = true;
            deadline.setRemainingTime(5000);
            Action(*open, names);
        }
        QTimer::singleShot(20, &context, poll);
    };
    QTimer::singleShot(0, &context, poll);
    Open();
    return acted;
}

// Types Name (a file name or a full path) into the dialog's file name box and accepts it. The
// list's selection goes first: the file that the dialog preselects (the last one chosen) can
// be selected once its folder has loaded, after the name was typed, and a selection wins over
// the typed name.
inline void ChooseInDialog(QFileDialog& Dialog, const std::string& Name)
{
    if (auto* list = Dialog.findChild<QListView*>("listView"); list && list->selectionModel())
        list->selectionModel()->clearSelection();
    if (auto* edit = Dialog.findChild<QLineEdit*>("fileNameEdit"))
        edit->setText(QString::fromStdString(Name));
    static_cast<QDialog&>(Dialog).accept();
}
