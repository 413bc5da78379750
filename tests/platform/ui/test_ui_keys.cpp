/*
 * Sends Qt key events to a line edit inside a form and checks what the form's key handlers see.
 * With KeyPreview on, the form gets each key before the child, as a Windows code, and may stop it
 * by setting the code to 0. The fixture's handlers record each call in Seen, and Consume decides
 * whether they stop the key. Send delivers an event at once, while keybd_event only queues one, so
 * tests that use it must run the posted events. The last tests cover closing a form and a handler
 * that throws.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "ui/Forms.h"
#include "ui/SkinControls.h"
#include "ui/StdCtrls.h"

namespace {
struct TKeySeen
{
    bool Down;
    std::uint16_t Key;
    TShiftState Shift;
};

// A form built in code whose key handlers record what they see and may consume it.
class KeyForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Form = new TForm(nullptr);
        Form->KeyPreview = true;
        Form->SetBounds(0, 0, 200, 100);
        Form->OnKeyDown = [this](TObject*, std::uint16_t& Key, TShiftState Shift) {
            // Recorded before the key is zeroed, so Seen holds the real code for consumed keys
            // too.
            Seen.push_back({true, Key, Shift});
            if (Consume)
                Key = 0;
        };
        Form->OnKeyUp = [this](TObject*, std::uint16_t& Key, TShiftState Shift) {
            Seen.push_back({false, Key, Shift});
            if (Consume)
                Key = 0;
        };
        // A bare Qt widget without a wrapper class, so the form must catch keys for widgets it did
        // not create. Its Qt parent owns it.
        Child = new QLineEdit(Form->Widget());
        Child->show();
        Form->Show();
    }
    // The handlers capture the fixture, so the form goes here, while Seen and Consume still exist.
    void TearDown() override { delete Form; }

    void Send(QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
              bool repeat = false)
    {
        // sendEvent returns only after the event is handled, so tests can look at Seen straight
        // away. It needs no focus either, as the receiver is named.
        QKeyEvent e(type, key, mods, QString(), repeat);
        QApplication::sendEvent(Child, &e);
    }

    TForm* Form = nullptr;
    QLineEdit* Child = nullptr;
    std::vector<TKeySeen> Seen;
    bool Consume = true;
};

TEST_F(KeyForm, KeysOfAChildReachTheFormFirstAsWindowsCodes)
{
    Send(QEvent::KeyPress, Qt::Key_Z);
    Send(QEvent::KeyRelease, Qt::Key_Z);
    Send(QEvent::KeyPress, Qt::Key_Apostrophe);
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_TRUE(Seen[0].Down);
    EXPECT_EQ(Seen[0].Key, 90);
    EXPECT_FALSE(Seen[1].Down);
    EXPECT_EQ(Seen[1].Key, 90);
    EXPECT_EQ(Seen[2].Key, 222);
}

TEST_F(KeyForm, AKeySetToZeroGoesNoFurther)
{
    Send(QEvent::KeyPress, Qt::Key_A);
    EXPECT_EQ(Child->text(), "");
}

TEST_F(KeyForm, AKeyLeftAloneReachesTheControlOnceAndTheHandlerOnce)
{
    Consume = false;
    // Built by hand because Send gives its events no text, and a line edit inserts the event's
    // text.
    QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(Child, &e);
    EXPECT_EQ(Child->text(), "a");
    // Guards against counting the key twice, once on its way to the child and once after.
    ASSERT_EQ(Seen.size(), 1u);
}

TEST_F(KeyForm, AutoRepeatGivesKeyDownsWithoutKeyUps)
{
    Send(QEvent::KeyPress, Qt::Key_X);
    // X11 repeats as release and press pairs, both marked as repeats.
    Send(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, true);
    Send(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, true);
    Send(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, true);
    Send(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, true);
    Send(QEvent::KeyRelease, Qt::Key_X);
    // Six events go in and the two releases marked as repeats are dropped, which leaves down,
    // down, down, up.
    ASSERT_EQ(Seen.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Seen[i].Down) << i;
    EXPECT_FALSE(Seen[3].Down);
}

TEST_F(KeyForm, AltCombinationsAndShiftedSymbolsTakeTheSameRoad)
{
    Send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    Send(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    Send(QEvent::KeyPress, Qt::Key_Colon, Qt::ShiftModifier);
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0].Key, 18);
    EXPECT_EQ(Seen[1].Key, 115);
    EXPECT_TRUE(Seen[1].Shift & ssAlt);
    EXPECT_EQ(Seen[2].Key, 186);
    EXPECT_TRUE(Seen[2].Shift & ssShift);
}

TEST_F(KeyForm, WithoutKeyPreviewTheFocusedControlHasTheKey)
{
    Form->KeyPreview = false;
    Consume = false;
    // Qt gives focus only within the active window, so the form is activated before the child asks
    // for focus.
    QApplication::setActiveWindow(Form->Widget());
    Child->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Child);
    Send(QEvent::KeyPress, Qt::Key_B);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(KeyForm, ASynthesisedKeyComesBackThroughTheEventLoop)
{
    keybd_event(90, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
    keybd_event(90, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    // The key must not be handled inside keybd_event; both events wait until the posted events
    // run.
    EXPECT_TRUE(Seen.empty()) << "handled inside the call";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[0].Down);
    EXPECT_EQ(Seen[0].Key, 90);
    EXPECT_FALSE(Seen[1].Down);
    EXPECT_EQ(Seen[1].Key, 90);
}

TEST_F(KeyForm, KeysReachTheFormWhileADropDownListIsOpen)
{
    auto* combo = new TsuiComboBox(Form);
    combo->SetParent(Form);
    combo->Items->Assign(std::vector<std::string>{"a", "b"});
    combo->SetItemIndex(0);
    auto* qcombo = static_cast<QComboBox*>(combo->Widget());
    qcombo->showPopup();
    QWidget* list = qcombo->view();
    ASSERT_TRUE(list->isVisible());
    // The open list is a top-level window of its own, so its keys do not climb to the form through
    // parent widgets and have to be caught another way.
    ASSERT_NE(list->window(), Form->Widget());
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(list, &e);
    }
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_TRUE(Seen[0].Down);
    EXPECT_EQ(Seen[0].Key, 40);
    EXPECT_FALSE(Seen[1].Down);
    EXPECT_EQ(combo->ItemIndex(), 0) << "consumed before the list";
    qcombo->hidePopup();
}

TEST_F(KeyForm, TheWindowManagersCloseRequestIsRefused)
{
    int closes = 0;
    Form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
    // A close request from outside arrives as Qt's close event. It must be refused without running
    // OnClose; Form->Close() is the way that does run it.
    EXPECT_FALSE(Form->Widget()->close());
    EXPECT_TRUE(Form->Widget()->isVisible());
    EXPECT_EQ(closes, 0);
}

TEST_F(KeyForm, CloseRunsOnCloseAndFollowsItsAction)
{
    Form->OnClose = [](TObject*, TCloseAction& Action) { Action = caNone; };
    Form->Close();
    EXPECT_TRUE(Form->Widget()->isVisible());
    // This handler leaves the action as it finds it, caHide, so the form hides; caNone above kept
    // it open.
    Form->OnClose = [](TObject*, TCloseAction& Action) { EXPECT_EQ(Action, caHide); };
    Form->Close();
    EXPECT_FALSE(Form->Widget()->isVisible());
}
} // namespace

namespace {
TEST(KeyHandlers, AnExceptionStaysInsideTheEventLoopAlsoInANestedOne)
{
    TForm form(nullptr);
    form.KeyPreview = true;
    form.OnKeyDown = [](TObject*, std::uint16_t&, TShiftState) {
        throw Exception("Unable to write to /x/config.ini");
    };
    std::vector<std::string> shown;
    Application->OnException = [&](TObject*, const std::exception& E) {
        shown.push_back(E.what());
    };
    bool rest = false;
    // The queued key is handled inside this handler's own run of the event loop, where OnKeyDown
    // throws. The exception must be caught around that inner key event: if it came out of
    // sendPostedEvents, rest would stay false.
    TNotifyEvent outer = [&](TObject*) {
        keybd_event(90, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
        // A handler that runs the event loop itself, as a modal box does.
        QCoreApplication::sendPostedEvents();
        rest = true;
    };
    EXPECT_NO_THROW(CallEvent(outer, nullptr));
    // The handler refers to the local list shown, so it is removed from the global Application
    // before that list goes away.
    Application->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>({"Unable to write to /x/config.ini"}));
    EXPECT_TRUE(rest);
}
} // namespace
