/*
 * Drives the ui controls through their own methods and through simulated Qt input, recording the
 * events they raise. One form is built from a text description, to check that names are bound to
 * members and that handlers wait until loading is done. The rest pins when an event fires:
 * selecting a combo box item from code is silent, while track bars and check boxes report real
 * changes from code too. The last tests follow an exception from a handler to the application
 * object.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>
#include <string>
#include <vector>

#include "ui/AudioControls.h"
#include "ui/Buttons.h"
#include "ui/Forms.h"
#include "ui/SkinControls.h"
#include "ui/StdCtrls.h"

namespace {
class TTestForm : public TForm
{
public:
    explicit TTestForm(TComponent* AOwner, const std::string& Text) : TForm(AOwner)
    {
        // The static runs the description once, on the first construction. It has to come before
        // the text is loaded, because the text refers to these fields and methods by name.
        static const bool described = [] {
            DescribeClass<TTestForm, TForm>("TTestForm")
                .Field("Slider", &TTestForm::Slider)
                .Field("Check", &TTestForm::Check)
                .Field("Combo", &TTestForm::Combo)
                .Field("Caption1", &TTestForm::Caption1)
                .Method("FormCreate", &TTestForm::FormCreate)
                .Method("Changed", &TTestForm::Changed);
            return true;
        }();
        (void)described;
        // Called from the body, after the member initialisers have run; loading any earlier would
        // let them reset the control pointers to null. OnCreate runs within this call.
        InitializeFormFromText(Text);
    }

    TsuiTrackBar* Slider = nullptr;
    TsuiCheckBox* Check = nullptr;
    TsuiComboBox* Combo = nullptr;
    TLabel* Caption1 = nullptr;
    std::vector<std::string> Calls;

    void FormCreate(TObject*)
    {
        // Reads through the control pointers, so it works only once the controls exist, and it
        // records the values they hold at that moment.
        Calls.push_back("create " + std::to_string(Slider->Position()) + " " +
                        std::to_string(Combo->ItemIndex()) + " " +
                        (Check->Checked() ? "checked" : "unchecked"));
    }
    // The cast is unchecked: this handler may only be attached to events whose sender is a
    // TComponent.
    void Changed(TObject* Sender) { Calls.push_back(static_cast<TComponent*>(Sender)->Name()); }
};

// The handlers are named before the values that would trigger them: OnChange stands above Position
// = 5, and OnClick above Checked = True. A loader that connected them at once would log "Slider"
// and "Check" before the form is created. The blanks after 'a' must survive loading.
const char* const Description = R"(object TestForm: TTestForm
  ClientWidth = 300
  ClientHeight = 200
  Font.Height = -12
  Font.Name = 'DejaVu Sans'
  OnCreate = FormCreate
  object Slider: TsuiTrackBar
    OnChange = Changed
    Orientation = trVertical
    Min = 0
    Max = 127
    Position = 5
  end
  object Check: TsuiCheckBox
    OnClick = Changed
    Caption = 'x'
    Checked = True
  end
  object Combo: TsuiComboBox
    Style = csDropDownList
    OnClick = Changed
    Items.Strings = (
      'a  '
      'b'
      'c')
    ItemIndex = 1
  end
  object Caption1: TLabel
    Left = 4
    Caption = 'Kit:'
    Font.Color = clWhite
  end
end
)";

TEST(FormDescription, SetsEverythingBeforeAnyHandlerRuns)
{
    TTestForm form(nullptr, Description);
    ASSERT_NE(form.Slider, nullptr);
    ASSERT_NE(form.Caption1, nullptr);
    // A single entry shows that neither Changed call happened during loading, and that the values
    // were in place when OnCreate ran.
    EXPECT_EQ(form.Calls, std::vector<std::string>({"create 5 1 checked"}));
    EXPECT_EQ(form.Width(), 300);
    EXPECT_EQ(form.Combo->Items->Strings(0), "a  ");
    // A label that changes one value of its font keeps the rest of its form's font.
    EXPECT_EQ(form.Caption1->Font->Color(), clWhite);
    EXPECT_EQ(form.Caption1->Font->Name(), "DejaVu Sans");
    EXPECT_EQ(form.Caption1->Font->Height(), -12);
    // Setting just the colour is enough to detach the label from its parent's font.
    EXPECT_FALSE(form.Caption1->ParentFont());
}

TEST(FormDescription, ReportsAMissingResourceByName)
{
    class TBare : public TForm
    {
    public:
        // The exception leaves the constructor, so no form object comes into being.
        TBare() : TForm(nullptr) { InitializeForm("no-such-form.dfm"); }
    };
    try {
        TBare form;
        FAIL() << "loaded";
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource no-such-form.dfm not found");
    }
}

struct TIndexCase
{
    int Set;
    int Expected;
};

class ComboItemIndex : public ::testing::TestWithParam<TIndexCase>
{
};

TEST_P(ComboItemIndex, SelectsOnlyItemsThatExist)
{
    TsuiComboBox combo(nullptr);
    combo.Items->Assign(std::vector<std::string>{"a", "b", "c"});
    int clicks = 0;
    combo.OnClick = [&](TObject*) { ++clicks; };
    // With three items the valid indexes are 0 to 2. Anything else clears the selection to -1 and
    // is not clamped: 3 does not become 2.
    combo.SetItemIndex(GetParam().Set);
    EXPECT_EQ(combo.ItemIndex(), GetParam().Expected);
    EXPECT_EQ(clicks, 0) << "code selecting is no click";
}

INSTANTIATE_TEST_SUITE_P(Indexes, ComboItemIndex,
                         ::testing::Values(TIndexCase{0, 0}, TIndexCase{2, 2}, TIndexCase{3, -1},
                                           TIndexCase{40, -1}, TIndexCase{-1, -1},
                                           TIndexCase{-7, -1}));

TEST(ComboBox, SettingTheSameIndexChangesNothingAndAUserPickClicks)
{
    TsuiComboBox combo(nullptr);
    combo.Items->Assign(std::vector<std::string>{"a", "b"});
    combo.SetItemIndex(1);
    int changes = 0;
    // Listens to Qt's own signal, since OnClick stays silent for selections from code and would
    // not reveal a needless change.
    QObject::connect(static_cast<QComboBox*>(combo.Widget()), &QComboBox::currentIndexChanged,
                     [&] { ++changes; });
    combo.SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    std::vector<int> clicked;
    combo.OnClick = [&](TObject* Sender) {
        clicked.push_back(static_cast<TsuiComboBox*>(Sender)->ItemIndex());
    };
    // Qt sends this signal when the user picks an item. Emitting it by hand leaves the current
    // index at 1, so the handler sees 1 although the signal carries 0.
    emit static_cast<QComboBox*>(combo.Widget())->activated(0);
    EXPECT_EQ(clicked, std::vector<int>({1})) << "the index as it stands when the click runs";
}

// The list drops at the control's own width and left edge; longer items are cut off at its
// edge rather than widening it over the window.
TEST(ComboBox, DropsItsListAtItsOwnWidthWhateverItsItems)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* combo = new TsuiComboBox(&form);
    combo->SetParent(&form);
    combo->SetBounds(40, 30, 161, 20);
    // The padded item has 83 characters and the last one 120, far wider than the 161 pixels of the
    // control.
    combo->Items->Assign(std::vector<std::string>{"short", "(GS)STANDARD2" + std::string(70, ' '),
                                                  std::string(120, 'W')});
    combo->SetItemIndex(0);
    form.Show();
    auto* qcombo = static_cast<QComboBox*>(combo->Widget());
    qcombo->showPopup();
    // The view sits inside a popup, so its window is the list as shown on screen; it must not be
    // the form itself.
    QWidget* list = qcombo->view()->window();
    ASSERT_TRUE(list->isVisible());
    ASSERT_NE(list, form.Widget());
    EXPECT_EQ(list->width(), 161);
    // A popup is placed in screen coordinates, so the left edge of the combo box has to be mapped
    // to them before comparing.
    EXPECT_EQ(list->x(), qcombo->mapToGlobal(QPoint(0, 0)).x());
    qcombo->hidePopup();
}

TEST(TrackBar, ReportsEveryChangeOfPositionAlsoFromCode)
{
    TsuiTrackBar bar(nullptr);
    bar.SetMax(127);
    std::vector<int> reported;
    bar.OnChange = [&](TObject*) { reported.push_back(bar.Position()); };
    bar.SetPosition(27);
    bar.SetPosition(27);
    bar.SetPosition(500);
    bar.SetPosition(-3);
    // The second 27 changes nothing and is not reported; 500 is limited to the maximum 127 and -3
    // to 0, and those limited values are what the handler reads.
    EXPECT_EQ(reported, std::vector<int>({27, 127, 0}));
}

TEST(TrackBar, APressOnTheBarStepsByThePageTowardsThePointer)
{
    // Declared before the bar so that it outlives it: locals are destroyed in reverse order, and
    // the child goes before its parent.
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 200);
    TsuiTrackBar bar(nullptr);
    bar.SetParent(&form);
    bar.SetOrientation(trVertical);
    bar.SetBounds(0, 0, 18, 137);
    bar.SetMax(127);
    bar.PageSize = 2;
    form.Show();
    std::vector<int> reported;
    bar.OnChange = [&](TObject*) { reported.push_back(bar.Position()); };
    // The bar stands at 0 and the press is near the lower end, at 130 of 137 pixels. Positions
    // grow downwards, so one page of 2 leads to 2, not to the value under the pointer; the release
    // adds no second step.
    QTest::mousePress(bar.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(9, 130));
    QTest::mouseRelease(bar.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(9, 130));
    EXPECT_EQ(reported, std::vector<int>({2}));
}

TEST(CheckBox, ClicksOnEveryChangeOfCheckedAlsoFromCode)
{
    TForm form(nullptr);
    TsuiCheckBox box(nullptr);
    box.SetParent(&form);
    box.SetBounds(0, 0, 45, 19);
    form.Show();
    std::vector<bool> states;
    box.OnClick = [&](TObject*) { states.push_back(box.Checked()); };
    box.SetChecked(true);
    box.SetChecked(true);
    QTest::mouseClick(box.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 9));
    box.SetChecked(true);
    // The first call checks the box, the second changes nothing, the mouse click unchecks it, and
    // the last call checks it again: three events for four actions.
    EXPECT_EQ(states, std::vector<bool>({true, false, true}));
}

struct TProgressCase
{
    int Set;
    int Shown;
};

class GaugeProgress : public ::testing::TestWithParam<TProgressCase>
{
};

TEST_P(GaugeProgress, IsClampedToItsRange)
{
    TMMLEDGauge gauge(nullptr);
    gauge.SetProgress(GetParam().Set);
    // The gauge runs from 0 to 100 unless told otherwise, so 127 shows as 100 and -13 as 0.
    EXPECT_EQ(gauge.Progress(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Values, GaugeProgress,
                         ::testing::Values(TProgressCase{0, 0}, TProgressCase{57, 57},
                                           TProgressCase{100, 100}, TProgressCase{127, 100},
                                           TProgressCase{-13, 0}));

TEST(LEDGauge, LightsSpotsInProportion)
{
    TMMLEDGauge gauge(nullptr);
    gauge.SetKind(gkVertical);
    gauge.SetBounds(0, 0, 13, 57);
    gauge.SetSpotWidth(3);
    gauge.SetBevelOuter(bvLowered);
    gauge.SetBevelWidth(1);
    // The counts below hold only for 13 spots, so a different layout ends the test here.
    ASSERT_EQ(gauge.SpotCount(), 13);
    gauge.SetProgress(100);
    EXPECT_EQ(gauge.LitSpots(), 13);
    // 9 percent of 13 spots is 1.17, which lights one.
    gauge.SetProgress(9);
    EXPECT_EQ(gauge.LitSpots(), 1);
    gauge.SetProgress(0);
    EXPECT_EQ(gauge.LitSpots(), 0);
}

TEST(SpeedButton, ClicksOnlyWhenEnabled)
{
    TForm form(nullptr);
    TSpeedButton button(nullptr);
    button.SetParent(&form);
    button.SetBounds(0, 0, 17, 17);
    form.Show();
    int clicks = 0;
    button.OnClick = [&](TObject*) { ++clicks; };
    QTest::mouseClick(button.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    // The same press at the same point no longer counts, which leaves the total at one.
    button.SetEnabled(false);
    QTest::mouseClick(button.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(clicks, 1);
}

TEST(Label, SizesItselfToItsTextUnlessFixed)
{
    TLabel label(nullptr);
    label.SetCaption("MIDI");
    // Text width depends on the font in use, so the test compares two widths instead of expecting
    // a number.
    const int width = label.Width();
    label.SetCaption("MIDI MIDI");
    EXPECT_GT(label.Width(), width);
    // Has to precede the caption below, which would otherwise resize the label away from 105.
    label.SetAutoSize(false);
    label.SetBounds(0, 0, 105, 12);
    label.SetCaption("a very long file name that does not fit.mid");
    EXPECT_EQ(label.Width(), 105);
}

TEST(Controls, HintsShowOnlyWhereAsked)
{
    TForm form(nullptr);
    TLabel pad(nullptr), button(nullptr);
    pad.SetParent(&form);
    button.SetParent(&form);
    button.SetShowHint(true);
    EXPECT_FALSE(pad.ShowHint());
    EXPECT_TRUE(button.ShowHint());
    // The pad has no setting of its own and takes the form's; the button's was set directly.
    form.SetShowHint(true);
    EXPECT_TRUE(pad.ShowHint()) << "follows its parent";
}

TEST(Controls, AnExceptionFromAHandlerGoesToTheApplication)
{
    std::vector<std::string> shown;
    Application->OnException = [&](TObject*, const std::exception& E) {
        shown.push_back(E.what());
    };
    TsuiCheckBox box(nullptr);
    box.OnClick = [](TObject*) { throw Exception("Unable to write to /x/config.ini"); };
    box.SetChecked(true);
    // The handler refers to a local vector, while the application object outlives this test, so it
    // must be detached before returning.
    Application->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>({"Unable to write to /x/config.ini"}));
    // The exception does not escape SetChecked, and the change that raised the event is not
    // undone.
    EXPECT_TRUE(box.Checked());
}

TEST(Controls, AnEventRaisedInsideAHandlerPassesItsExceptionToThatHandler)
{
    std::vector<std::string> shown;
    Application->OnException = [&](TObject*, const std::exception& E) {
        shown.push_back(E.what());
    };
    TsuiCheckBox mute(nullptr), solo(nullptr);
    mute.OnClick = [](TObject*) { throw Exception("Unable to write to /x/config.ini"); };
    bool rest = false;
    solo.OnClick = [&](TObject*) {
        // Raises the mute handler inside this one. Its exception comes back out of SetChecked,
        // since an outer handler is running, and skips the line below; the outermost call then
        // hands it to the application, once.
        mute.SetChecked(true);
        rest = true;
    };
    // A click of the user reaches the handler from the event loop.
    CallEvent(solo.OnClick, &solo);
    Application->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>({"Unable to write to /x/config.ini"})) << "once";
    EXPECT_FALSE(rest) << "the rest of the outer handler is skipped";
    // The depth must fall back to zero even when a handler throws, or later events would count as
    // nested and pass their exceptions on to a caller that is no handler.
    EXPECT_EQ(EventHandlerDepth(), 0);
}
} // namespace
