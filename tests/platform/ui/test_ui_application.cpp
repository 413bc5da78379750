/*
 * Checks the application object: how it words and shows an unhandled exception, which form becomes
 * the main form, and whose title its window carries. The tests work on the one global Application,
 * so those that create forms delete them again; a leftover main form would keep the next test's
 * first form from becoming it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "ui/Forms.h"

namespace {
struct TTextCase
{
    const char* Message;
    const char* Shown;
};

class ExceptionText : public ::testing::TestWithParam<TTextCase>
{
};

TEST_P(ExceptionText, EndsWithOneFullStop)
{
    // A full stop is added only where text exists and does not already end in one; an empty
    // message stays empty.
    EXPECT_EQ(TApplication::ExceptionText(Exception(GetParam().Message)), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ExceptionText,
    ::testing::Values(TTextCase{"Unable to write to /opt/kit/data/config.ini",
                                "Unable to write to /opt/kit/data/config.ini."},
                      TTextCase{"Invalid MIDI file ID", "Invalid MIDI file ID."},
                      TTextCase{"Stream read error.", "Stream read error."}, TTextCase{"", ""}));

TEST(DefaultExceptionHandler, ShowsAnErrorBoxTitledWithTheApplicationAndGoesOn)
{
    Application->Title = "Pelloquin";
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued beforehand because HandleException does not return while the box is open. The timer
    // fires in the box's own event loop, reads the box and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    Application->HandleException(Exception("Unable to write to /x/config.ini"));
    EXPECT_EQ(title, "Pelloquin");
    EXPECT_EQ(text, "Unable to write to /x/config.ini.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

class TCounted : public TForm
{
public:
    // Compares during construction, when a reference assigned after the constructor returned would
    // still be null.
    explicit TCounted(TComponent* AOwner) : TForm(AOwner) { SeenSelf = Self == this; }
    static inline TCounted* Self = nullptr;
    bool SeenSelf = false;
};

TEST(CreateForm, SetsTheReferenceBeforeTheFormIsBuiltAndMakesTheFirstTheMainForm)
{
    Application->CreateForm(TCounted::Self);
    TCounted* second = nullptr;
    Application->CreateForm(second);
    EXPECT_TRUE(TCounted::Self->SeenSelf);
    EXPECT_EQ(Application->MainForm(), TCounted::Self);
    delete TCounted::Self;
    // Deleting the main form clears the reference; the second form, still alive here, does not
    // take its place.
    EXPECT_EQ(Application->MainForm(), nullptr);
    delete second;
    EXPECT_TRUE(Application->Forms().empty());
}
// Window lists name the program by its main window: the application's title, and the title as
// the application's name, from which the window takes its class.
TEST(CreateForm, TheMainFormsWindowCarriesTheApplicationsTitleOthersTheirCaptions)
{
    Application->Title = "Pelloquin";
    TForm* main = nullptr;
    TForm* other = nullptr;
    Application->CreateForm(main);
    Application->CreateForm(other);
    main->SetCaption("frmmain");
    other->SetCaption("frmdevice");
    main->Show();
    other->Show();
    EXPECT_EQ(main->Widget()->windowTitle(), "Pelloquin");
    EXPECT_EQ(other->Widget()->windowTitle(), "frmdevice");
    EXPECT_EQ(QCoreApplication::applicationName(), "Pelloquin");
    // The new caption is stored and can be read back, but the window keeps the application's
    // title.
    main->SetCaption("still frmmain");
    EXPECT_EQ(main->Widget()->windowTitle(), "Pelloquin");
    EXPECT_EQ(main->Caption(), "still frmmain");
    delete other;
    delete main;
}
} // namespace
