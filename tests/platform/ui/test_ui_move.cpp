// The move command (SendMessage with SC_MOVE): the window follows the mouse only while a button
// is held. Offscreen there is no window manager to move it, so the layer moves it itself, as on
// an X display without one; the move's mouse events reach no control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/Forms.h"
#include "ui/StdCtrls.h"
#include "ui/WinUser.h"

namespace {
class WindowMove : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Form = new TForm(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 300, 200);
        Face = new TLabel(Form);
        Face->SetParent(Form);
        Face->SetAutoSize(false);
        Face->SetBounds(0, 0, 300, 200);
        // As the drum window's picture does: every move asks for the move command.
        Face->OnMouseMove = [this](TObject*, TShiftState, int, int) {
            Seen.push_back("move");
            SendMessage(Form->Handle(), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, 0);
        };
        Face->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            Seen.push_back("down");
        };
        Face->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
            Seen.push_back("up");
        };
        Form->OnSystemMove = [this](TObject*) { Seen.push_back("system move"); };
        Form->Show();
        QCoreApplication::processEvents();
    }
    void TearDown() override { delete Form; }

    QPoint Pos() const { return Form->Widget()->pos(); }

    TForm* Form = nullptr;
    TLabel* Face = nullptr;
    std::vector<std::string> Seen;
};

TEST_F(WindowMove, WithNoButtonHeldNothingMoves)
{
    const QPoint before = Pos();
    SendMessage(Form->Handle(), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, 0);
    QTest::mouseMove(Face->Widget(), QPoint(50, 50));
    QTest::mouseMove(Face->Widget(), QPoint(80, 70));
    EXPECT_EQ(Pos(), before);
    EXPECT_EQ(std::count(Seen.begin(), Seen.end(), "system move"), 0);
}

TEST_F(WindowMove, FollowsTheMouseWhileTheButtonIsHeldAndLeavesNoButtonHeld)
{
    QWidget* w = Face->Widget();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(w, QPoint(55, 52)); // starts the move
    ASSERT_EQ(Seen, (std::vector<std::string>{"down", "move", "system move"}));
    const QPoint started = Pos();
    const QPoint cursor = w->mapToGlobal(QPoint(55, 52));
    QTest::mouseMove(w, w->mapFromGlobal(cursor + QPoint(30, 20)));
    EXPECT_EQ(Pos(), started + QPoint(30, 20));
    QTest::mouseMove(w, w->mapFromGlobal(cursor + QPoint(-10, 5)));
    EXPECT_EQ(Pos(), started + QPoint(-10, 5));
    const QPoint released = w->mapFromGlobal(cursor + QPoint(-10, 5));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, released);
    EXPECT_EQ(Seen.size(), 3u) << "the move's events, its release included, reach no control";
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton);

    // Afterwards the mouse moves over the window without dragging it, and a click is a click.
    Seen.clear();
    const QPoint after = Pos();
    QTest::mouseMove(w, QPoint(90, 60));
    QTest::mouseMove(w, QPoint(120, 80));
    EXPECT_EQ(Pos(), after);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(120, 80));
    EXPECT_EQ(Seen, (std::vector<std::string>{"move", "move", "down", "up"}));
}
} // namespace
