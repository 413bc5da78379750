/*
 * Runs a modal Qt file chooser set up from the dialog's fields and writes the choice back into
 * them; plain messages go to the application's message box.
 */
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include "ui/Forms.h"

namespace {
// "Name|*.a;*.b|Other|*.c" as Qt writes it: "Name (*.a *.b);;Other (*.c)".
QString QtFilter(const std::string& filter)
{
    // Parts are taken in pairs, so a last name without a pattern is dropped: "A|*.a|B" gives just
    // "A (*.a)".
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns.simplified() + ")";
    }
    return out.join(";;");
}
} // namespace

bool TOpenDialog::Execute()
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(Title),
                       QString::fromStdString(InitialDir), QtFilter(Filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    const QStringList filters = dialog.nameFilters();
    // FilterIndex counts from 1; a value out of range leaves Qt's own preselection.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.empty())
        dialog.selectFile(QString::fromStdString(FileName));
    // Cancelling leaves FileName and FilterIndex as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first().toStdString();
    // A filter that is not found gives -1 + 1 = 0, which preselects nothing next time.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

void ShowMessage(const std::string& Msg)
{
    Application->MessageBox(Msg, Application->Title, MB_OK);
}
