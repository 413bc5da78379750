// The main window driven offscreen, with the trace backend standing behind the MIDI mapper:
// start-up and kit selection, strikes from keys and pads, key-label lighting, the window's
// outline, and shut-down.
#include "app/main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "MainWindowTest.h"
#include "app/midisound.h"
#include "support/MidiTrace.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The two font colours a key label is expected to have: Lit while its key is held or a hint runs,
// Unlit otherwise.
constexpr TColor Lit = 0x0000FF;
constexpr TColor Unlit = 0xFFFFFF;

// Every key of the key-label and pad key tables strikes the note of its own number, so that
// a note tells which key struck it.
const char* const KeysStrikeThemselves = "[map]\n"
                                         "66=66\n67=67\n68=68\n71=71\n72=72\n74=74\n75=75\n"
                                         "76=76\n77=77\n78=78\n86=86\n88=88\n90=90\n"
                                         "186=186\n222=222\n";

// Builds the trace line expected for one short message. The status goes in the lowest byte, then
// the two data bytes, so Word(0x99, 36, 127) gives "short 007F2499". Nothing is masked to seven
// bits, which lets a case expect a data byte above 127.
std::string Word(uint8_t status, uint8_t data1, uint8_t data2)
{
    char text[32];
    std::snprintf(text, sizeof text, "short %08X", status | data1 << 8 | data2 << 16);
    return text;
}

// Drives the real window through its handlers and reads the outcome from the trace, the settings
// file and the window's controls. A test writes its settings first, then calls Create, and usually
// calls TakeSent once to drop the start-up messages before the step it checks.
class MainWindow : public TMainWindowTest
{
protected:
    MainWindow() : TMainWindowTest("drumkit-main") {}

    // Replaces the whole settings file, so entries the program wrote earlier are lost. The
    // temporary stream closes at the end of the statement, so the text is on disk before the next
    // read. The data folder must exist; SetUp makes it.
    void Settings(const std::string& text) { std::ofstream(Dir + "/data/config.ini") << text; }

    // Reads the file afresh on each call, so it sees what the program has stored, not what it
    // holds in memory. A missing entry gives "(none)", which no expected value equals.
    std::string Setting(const char* section, const char* key)
    {
        return TIniFile(Dir + "/data/config.ini").ReadString(section, key, "(none)");
    }

    // Start-up runs in here, including the kit selection, so settings and environment must be in
    // place before the call. Form is kept for the tests and for TearDown, which deletes it.
    void Create()
    {
        Application->CreateForm(frmmain);
        Form = frmmain;
    }

    // The short messages only.
    std::vector<std::string> TakeSent()
    {
        // Filters out the "open" and "close" lines, since TakeEvents itself closes the output to
        // complete the trace. Like TakeEvents it consumes what it returns: a second call gives
        // only messages sent in between.
        std::vector<std::string> sent;
        for (const std::string& e : TakeEvents())
            if (e.rfind("short ", 0) == 0)
                sent.push_back(e);
        return sent;
    }

    // Calls the handler directly, without the event queue. The handler takes the key by reference
    // and sets it to 0 to consume it, so a copy is passed and checked. That check holds for keys
    // without a map entry too.
    void Press(uint16_t key)
    {
        uint16_t k = key;
        Form->FormKeyDown(Form, k, 0);
        EXPECT_EQ(k, 0) << "key " << key << " went further";
    }

    void Release(uint16_t key)
    {
        uint16_t k = key;
        Form->FormKeyUp(Form, k, 0);
        EXPECT_EQ(k, 0) << "key " << key << " went further";
    }

    // Runs several passes because handling one event can post another: a mouse press on a pad
    // posts a key, which has to come back to the form before its message is sent.
    static void RunEvents()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // The key labels of the window, for tests that must show that no other label lit up. It reads
    // Form, so Create has to come first.
    std::vector<TLabel*> KeyLabels() const
    {
        return {Form->lbass, Form->lsnare, Form->lhi, Form->ltom1, Form->ltom2, Form->ltom3,
                Form->ltom4, Form->lc1,    Form->lc2, Form->lride, Form->lfoot};
    }
};

// ---- Start-up and kit selection ----

struct TKitCase
{
    const char* Inf; // the section inf of the settings file
    // The exact messages start-up sends, in order; empty when the stored index selects no kit.
    std::vector<std::string> Sent;
    int ItemIndex;
    // The text found under kits afterwards. It is the index as decimal, so "0x23" comes back as
    // "35".
    const char* Written;
};

void PrintTo(const TKitCase& c, std::ostream* os)
{
    *os << "inf \"" << c.Inf << "\"";
}

class MainWindowKit : public MainWindow, public ::testing::WithParamInterface<TKitCase>
{
};

// The stored text is parsed, applied and written back in one start-up, so the file ends up
// normalised even when the user touches nothing.
TEST_P(MainWindowKit, StartUpSelectsTheStoredKitAndWritesItsIndexBack)
{
    const TKitCase& c = GetParam();
    Settings(std::string("[inf]\n") + c.Inf);
    Create();
    EXPECT_EQ(TakeSent(), c.Sent);
    EXPECT_EQ(Form->Ckitlist->ItemIndex(), c.ItemIndex);
    EXPECT_EQ(Setting("inf", "kits"), c.Written);
    EXPECT_TRUE(Errors.empty());
}

// Kit 0 as MIDI on channel 10 (status low nibble 9): bank select high byte 127 through controller
// 0, bank select low byte 0 through controller 32, then program change 0. The bank has to precede
// the program, because a program change picks from the bank selected last. A program change has
// one data byte, so the third byte stays 0.
const std::vector<std::string> Kit0 = {Word(0xB9, 0, 127), Word(0xB9, 32, 0), Word(0xC9, 0, 0)};

// The list has 36 kits, so 35 (0x23) is the last valid index. 36, 40 and -1 select nothing, send
// nothing and store "-1", while a missing entry or text that is no number falls back to kit 0.
INSTANTIATE_TEST_SUITE_P(
    Kits, MainWindowKit,
    ::testing::Values(
        TKitCase{"", Kit0, 0, "0"}, TKitCase{"kits=0\n", Kit0, 0, "0"},
        TKitCase{"kits=3\n", {Word(0xB9, 0, 127), Word(0xB9, 32, 0), Word(0xC9, 16, 0)}, 3, "3"},
        TKitCase{"kits=10\n", {Word(0xB9, 0, 126), Word(0xB9, 32, 0), Word(0xC9, 1, 0)}, 10, "10"},
        TKitCase{
            "kits=0x23\n", {Word(0xB9, 0, 0), Word(0xB9, 32, 0), Word(0xC9, 127, 0)}, 35, "35"},
        TKitCase{"kits=36\n", {}, -1, "-1"}, TKitCase{"kits=40\n", {}, -1, "-1"},
        TKitCase{"kits=-1\n", {}, -1, "-1"}, TKitCase{"kits=drums\n", Kit0, 0, "0"}),
    [](const ::testing::TestParamInfo<TKitCase>& info) {
        // The case index is in the name because several cases select the same kit and test names
        // must be unique. "Nothing" stands for -1, since a minus sign is not allowed in a name:
        // the 0x23 case is Case4Selects35.
        return "Case" + std::to_string(info.index) + "Selects" +
               (info.param.ItemIndex < 0 ? std::string("Nothing")
                                         : std::to_string(info.param.ItemIndex));
    });

TEST_F(MainWindow, StartUpOpensTheOutputAndSendsNothingButTheKit)
{
    Create();
    const std::vector<std::string> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "open");
    // The last event is left out of the comparison because it is the "close" that TakeEvents
    // causes itself. Between it and the leading "open" only the three kit messages may stand.
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end() - 1), Kit0);
}

// The hint switch is checked in the description, and checking it switches the countdown on:
// loading the description must not count as checking it.
TEST_F(MainWindow, StartUpLeavesTheLabelCountdownOff)
{
    Create();
    EXPECT_TRUE(Form->chint->Checked());
    EXPECT_FALSE(Form->delayTimer->Enabled());
}

// The folder is read at start-up only as far as this test goes, so a second window is needed to
// see the changed entry.
TEST_F(MainWindow, StartUpReadsTheOpenDialogFolder)
{
    Create();
    EXPECT_EQ(Form->Odmidi->InitialDir, "/");
    delete Form;
    // Cleared so that TearDown has no dangling pointer to delete if the second Create does not get
    // as far as setting Form again. The output is closed as well, so the second window starts from
    // the same state as the first.
    Form = nullptr;
    CloseMidiOut();
    Settings("[inf]\nodmidi=/music/songs/\n");
    Create();
    EXPECT_EQ(Form->Odmidi->InitialDir, "/music/songs/");
}

TEST_F(MainWindow, ChoosingAKitSendsItAndStoresItsIndex)
{
    Create();
    TakeSent();
    Form->Ckitlist->SetItemIndex(13);
    // The click handler is run by hand after the index is set. Exactly three messages are
    // expected, so setting the index must not send the kit on its own as well.
    CallEvent(Form->Ckitlist->OnClick, Form->Ckitlist);
    EXPECT_EQ(TakeSent(),
              (std::vector<std::string>{Word(0xB9, 0, 0), Word(0xB9, 32, 0), Word(0xC9, 8, 0)}));
    EXPECT_EQ(Setting("inf", "kits"), "13");
}

// The blanks are part of the item text and must survive loading; trimming them would fail here.
// The count of 36 also fixes the range of valid kit indices, 0 to 35.
TEST_F(MainWindow, KitListHoldsTheItemsWithTheirTrailingBlanks)
{
    Create();
    const TStringList& items = *Form->Ckitlist->Items;
    ASSERT_EQ(items.Count(), 36);
    EXPECT_EQ(items[0], "标准1 StandKit");
    EXPECT_EQ(items[1], "(XG)标准2 Stnd2Kit" + std::string(67, ' '));
    EXPECT_EQ(items[29], "(GS)KICK & SNARE" + std::string(31, ' '));
    EXPECT_EQ(items[35], "(GS)CM-64/32L  ");
}

// No folder data beside the program: the write of the kit index fails after the kit was sent.
TEST_F(MainWindow, UnwritableSettingsFileIsReportedAndStartUpGoesOn)
{
    fs::remove_all(Dir + "/data");
    Create();
    ASSERT_NE(Form, nullptr);
    // The error reaches Errors through the handler that SetUp installs on Application. The message
    // ends without a full stop here; the default message box adds one.
    EXPECT_EQ(Errors, std::vector<std::string>{"Unable to write to " + Dir + "/data/config.ini"});
    EXPECT_EQ(TakeSent(), Kit0);
    // The timer running shows that start-up carried on past the failed write instead of stopping
    // at it.
    EXPECT_TRUE(Form->levelTimer->Enabled());

    // Choosing a kit fails in the same way: one more error, yet all three messages go out, because
    // sending comes before storing.
    Form->Ckitlist->SetItemIndex(3);
    CallEvent(Form->Ckitlist->OnClick, Form->Ckitlist);
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_EQ(TakeSent().size(), 3u);
}

TEST_F(MainWindow, MissingSettingsFileGivesTheDefaultsAndTheFirstWriteCreatesIt)
{
    // SetUp makes the folder but no file, which is what sets this case apart from the unwritable
    // one.
    ASSERT_FALSE(fs::exists(Dir + "/data/config.ini"));
    Create();
    EXPECT_EQ(TakeSent(), Kit0);
    EXPECT_EQ(Form->Odmidi->InitialDir, "/");
    EXPECT_EQ(Setting("inf", "kits"), "0");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindow, DefaultHandlerShowsTheWriteErrorInABoxTitledWithTheProgram)
{
    fs::remove_all(Dir + "/data");
    // Removes the handler that SetUp installed, so that the application's default one runs.
    Application->OnException = nullptr;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal and blocks inside Create in its own event loop. The timer keeps firing in
    // that loop, so it can find the box, copy its texts and accept it. Without it Create would
    // never return. It must be started before Create.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    poll.start(10);
    Create();
    EXPECT_EQ(title.toStdString(), "Pelloquin");
    EXPECT_EQ(text.toStdString(), "Unable to write to " + Dir + "/data/config.ini.");
    EXPECT_EQ(icon, QMessageBox::Critical); // an error box
    ASSERT_NE(Form, nullptr);
}

// ---- Strikes ----

struct TStrikeCase
{
    const char* Map; // the entry of key 90 (Z) in section map, or null for none
    // The volume slider counts downwards: velocity is 127 minus its position, so 0 gives 127, 27
    // gives 100 and 127 gives 0.
    int Slider;
    std::vector<std::string> PressSends;
    std::vector<std::string> ReleaseSends;
};

void PrintTo(const TStrikeCase& c, std::ostream* os)
{
    *os << "map 90=" << (c.Map ? c.Map : "(none)") << ", slider " << c.Slider;
}

class MainWindowStrike : public MainWindow, public ::testing::WithParamInterface<TStrikeCase>
{
};

// The slider is moved after Create and before TakeSent, so the start-up messages are dropped and
// each later call holds just the press or just the release.
TEST_P(MainWindowStrike, KeyPressAndReleaseSendNoteOnAndOff)
{
    const TStrikeCase& c = GetParam();
    Settings(std::string("[map]\n") + (c.Map ? std::string("90=") + c.Map + "\n" : ""));
    Create();
    Form->tvol->SetPosition(c.Slider);
    TakeSent();
    Press(90);
    EXPECT_EQ(TakeSent(), c.PressSends);
    Release(90);
    EXPECT_EQ(TakeSent(), c.ReleaseSends);
}

// Only the low byte of the map entry is the note: 300 is 256 + 44 and strikes 44, while 256 leaves
// 0 and strikes nothing. 200 goes out as it is, though a MIDI data byte ends at 127. Text that is
// no number and a missing entry both count as 0. Velocity 0 still sends its note-on.
INSTANTIATE_TEST_SUITE_P(
    Strikes, MainWindowStrike,
    ::testing::Values(
        TStrikeCase{"36", 0, {Word(0x99, 36, 127)}, {Word(0x89, 36, 127)}},
        TStrikeCase{"36", 127, {Word(0x99, 36, 0)}, {Word(0x89, 36, 0)}}, // velocity 0
        TStrikeCase{"36", 27, {Word(0x99, 36, 100)}, {Word(0x89, 36, 100)}},
        TStrikeCase{"256", 0, {}, {}}, // low byte 0
        TStrikeCase{"300", 0, {Word(0x99, 44, 127)}, {Word(0x89, 44, 127)}},
        TStrikeCase{"200", 0, {Word(0x99, 200, 127)}, {Word(0x89, 200, 127)}}, // not clamped
        TStrikeCase{"0x24", 0, {Word(0x99, 36, 127)}, {Word(0x89, 36, 127)}},
        TStrikeCase{"snare", 0, {}, {}}, TStrikeCase{nullptr, 0, {}, {}}),
    [](const ::testing::TestParamInfo<TStrikeCase>& info) {
        // Other characters become underscores, as test names allow only letters, digits and
        // underscores here. The slider position tells the three cases of note 36 apart, for
        // example Map36Slider27.
        std::string name = "Map";
        for (const char* c = info.param.Map ? info.param.Map : "None"; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "Slider" + std::to_string(info.param.Slider);
    });

// Holding a key makes the system repeat its key-down. The repeats are consumed, as Press checks,
// but a key already marked down does not strike again.
TEST_F(MainWindow, AutoRepeatStrikesOnce)
{
    Settings("[map]\n90=36\n");
    Create();
    TakeSent();
    Press(90);
    Press(90);
    Press(90);
    Release(90);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{Word(0x99, 36, 127), Word(0x89, 36, 127)}));
}

// The press went out with 127, and the slider then moved to 27, so the note-off carries 127 - 27 =
// 100: the velocity is computed anew, not remembered from the strike.
TEST_F(MainWindow, ReleaseCarriesTheVelocityOfItsMoment)
{
    Settings("[map]\n90=36\n");
    Create();
    Press(90);
    Form->tvol->SetPosition(27);
    TakeSent();
    Release(90);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Word(0x89, 36, 100)});
}

// A release does not depend on a recorded press, so a key whose press went elsewhere still
// silences its note.
TEST_F(MainWindow, ReleaseAlwaysSendsItsNoteOff)
{
    Settings("[map]\n90=36\n");
    Create();
    TakeSent();
    Release(90);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Word(0x89, 36, 127)});
}

TEST_F(MainWindow, EditedMapTakesEffectAtTheNextKey)
{
    Settings("[map]\n90=36\n");
    Create();
    TakeSent();
    // Written while the window is open. The next strike already uses note 35, so the map is looked
    // up per key and must not be cached at start-up.
    Settings("[map]\n90=35\n");
    Press(90);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Word(0x99, 35, 127)});
}

TEST_F(MainWindow, StrikeShowsItsVelocityOnTheMeter)
{
    Settings("[map]\n90=36\n65=40\n");
    Create();
    Press(90);
    EXPECT_EQ(Form->level->Progress(), 100); // 127, clamped
    Release(90);
    EXPECT_EQ(Form->level->Progress(), 100); // a release leaves it
    // 127 - 87 = 40, which lies inside the meter's range and so shows unclamped.
    Form->tvol->SetPosition(87);
    Press(65);
    EXPECT_EQ(Form->level->Progress(), 40);
    // Zeroed first, so that an unmapped key that wrongly moved the meter would show as 40 and not
    // hide behind the earlier value.
    Form->level->SetProgress(0);
    Press(88); // no map entry
    EXPECT_EQ(Form->level->Progress(), 0);
}

TEST_F(MainWindow, KeysWithAltAreConsumedLikeAnyOther)
{
    Settings("[map]\n90=36\n");
    Create();
    TakeSent();
    uint16_t key = 90;
    // Called directly because Press passes an empty shift state. Alt must neither stop the strike
    // nor let the key go on.
    Form->FormKeyDown(Form, key, ssAlt);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Word(0x99, 36, 127)});
}

// ---- Key labels ----

TEST_F(MainWindow, StruckKeyLightsItsLabelUntilReleased)
{
    Settings("[map]\n90=36\n65=40\n");
    Create();
    Press(90);
    EXPECT_EQ(Form->lbass->Font->Color(), Lit);
    Release(90);
    EXPECT_EQ(Form->lbass->Font->Color(), Unlit);

    Press(65); // struck, but A has no label
    for (TLabel* label : KeyLabels())
        EXPECT_EQ(label->Font->Color(), Unlit) << label->Name();
    Release(65);

    TakeSent();
    Press(88); // X has a label but no map entry: lit, nothing sent
    // Lighting follows the key and sounding follows the map; neither waits for the other.
    EXPECT_EQ(Form->lsnare->Font->Color(), Lit);
    EXPECT_TRUE(TakeSent().empty());
}

TEST_F(MainWindow, EachKeyLightsItsOwnLabel)
{
    Create();
    // Labels are given as pointers to members, so a row names a control and Form supplies it.
    // Several keys may share a label, as 67, 68 and 88 do, and no map is written, since lighting
    // needs none.
    const struct
    {
        uint16_t Key;
        TLabel* Tfrmmain::*Label;
    } table[] = {
        {66, &Tfrmmain::ltom2}, {67, &Tfrmmain::lsnare}, {68, &Tfrmmain::lsnare},
        {71, &Tfrmmain::lc1},   {72, &Tfrmmain::lc2},    {74, &Tfrmmain::lride},
        {75, &Tfrmmain::lride}, {76, &Tfrmmain::lfoot},  {77, &Tfrmmain::ltom4},
        {78, &Tfrmmain::ltom3}, {86, &Tfrmmain::ltom1},  {88, &Tfrmmain::lsnare},
        {90, &Tfrmmain::lbass}, {186, &Tfrmmain::lhi},   {222, &Tfrmmain::lhi},
    };
    for (const auto& row : table) {
        Press(row.Key);
        // Checks the whole set each time, so a key that lit a second label would fail. The release
        // at the end of the round makes the next one start dark.
        for (TLabel* label : KeyLabels())
            EXPECT_EQ(label->Font->Color(), label == Form->*row.Label ? Lit : Unlit)
                << "key " << row.Key << ", label " << label->Name();
        Release(row.Key);
    }
}

TEST_F(MainWindow, ReleasingOneOfTwoKeysOfALabelUnlightsIt)
{
    Create();
    Press(88);
    Press(67);
    Release(88);
    // The label keeps no count of its keys: the first release darkens it although C (67) is still
    // down, as KeyIsDown shows.
    EXPECT_EQ(Form->lsnare->Font->Color(), Unlit);
    EXPECT_EQ(KeyIsDown[67], 1);
}

TEST_F(MainWindow, PressArmsTheCountdownAndTheNextTickClearsItLeavingAHeldLabelLit)
{
    Create();
    Press(90);
    // A plain press arms the counter with 10, and a single tick takes it to 0, not 9. The hold
    // time of a hint is added on top of that value. The label stays lit because the key is down,
    // whatever the counter says.
    EXPECT_EQ(HintCountdown[90], 10);
    Form->delayTimerTimer(Form->delayTimer);
    EXPECT_EQ(HintCountdown[90], 0);
    EXPECT_EQ(Form->lbass->Font->Color(), Lit);
}

TEST_F(MainWindow, HintedLabelGoesDarkOnTheSixthTickUnlessItsKeyIsHeld)
{
    Create();
    // The same countdown is expected in both rounds, so lighting a label again while its key is
    // held must not lengthen the wait. Ticks are made by calling the timer's handler, which keeps
    // their number exact.
    for (bool held : {false, true}) {
        if (held)
            Press(222);
        Form->LightKeyLabel(222, true);
        // Added after lighting, because LightKeyLabel arms the counter itself and would overwrite
        // a value set earlier.
        HintCountdown[222] += HintHoldTicks;
        for (int tick = 1; tick <= 5; ++tick) {
            Form->delayTimerTimer(Form->delayTimer);
            EXPECT_EQ(Form->lhi->Font->Color(), Lit) << "tick " << tick;
        }
        Form->delayTimerTimer(Form->delayTimer);
        EXPECT_EQ(HintCountdown[222], 0);
        EXPECT_EQ(Form->lhi->Font->Color(), held ? Lit : Unlit) << (held ? "held" : "released");
        if (held)
            Release(222);
    }
}

TEST_F(MainWindow, CountdownLeavesKeyCodesOutsideSixtyTo222Alone)
{
    Create();
    // 59 and 223 are the neighbours just outside the range that a tick walks through; 60 is its
    // first code and drops by one, from 16 to 15.
    HintCountdown[59] = 16;
    HintCountdown[223] = 16;
    HintCountdown[60] = 16;
    Form->delayTimerTimer(Form->delayTimer);
    EXPECT_EQ(HintCountdown[59], 16);
    EXPECT_EQ(HintCountdown[223], 16);
    EXPECT_EQ(HintCountdown[60], 15);
}

TEST_F(MainWindow, KeyCodesOutsideTheTablesArmNoCounter)
{
    Create();
    // A copy of all 256 counters, so a write to a wrong entry is caught too. Codes from 256 up
    // have no counter and must be rejected before they are used as an index.
    const std::array<uint8_t, 256> before = HintCountdown;
    Form->LightKeyLabel(0, true);
    Form->LightKeyLabel(300, true);
    Form->LightKeyLabel(346, true); // 346 = 256 + 90: not Z
    EXPECT_EQ(HintCountdown, before);
    EXPECT_EQ(Form->lbass->Font->Color(), Unlit);
}

// ---- Pads ----

struct TPadCase
{
    const char* Name;
    // A pointer to member, because the cases are set up before any window exists. It serves drum
    // pictures and key labels alike, as both are TLabel.
    TLabel* Tfrmmain::*Control;
    int Key; // 0: strikes nothing
};

void PrintTo(const TPadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MainWindowPad : public MainWindow, public ::testing::WithParamInterface<TPadCase>
{
};

// The pad's press goes through the event queue as a key and comes back to the key handlers.
TEST_P(MainWindowPad, MousePressAndReleaseStrikeThePadsKey)
{
    const TPadCase& c = GetParam();
    Settings(KeysStrikeThemselves);
    Create();
    Form->Show();
    RunEvents();
    TakeSent();
    QWidget* widget = (Form->*c.Control)->Widget();
    // Uses the right button, and the drag test the left one, so a strike is not tied to one
    // button.
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    // The key is only posted by the mouse press, so the queue has to run before the trace is read;
    // the same goes for the release below.
    RunEvents();
    const std::vector<std::string> pressed = TakeSent();
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    RunEvents();
    const std::vector<std::string> released = TakeSent();
    // The foot pedal's picture and label react to no mouse press, though key 76 lights that label.
    if (c.Key == 0) {
        EXPECT_TRUE(pressed.empty());
        EXPECT_TRUE(released.empty());
        return;
    }
    // The map strikes each key's own number, so the note is the key code, even 186 or 222, which
    // only works because notes are not clamped.
    const auto note = static_cast<uint8_t>(c.Key);
    EXPECT_EQ(pressed, std::vector<std::string>{Word(0x99, note, 127)});
    EXPECT_EQ(released, std::vector<std::string>{Word(0x89, note, 127)});
    EXPECT_EQ(KeyIsDown[c.Key], 0);
}

// A picture and its label strike the same key. Where several keys share a drum, the pad uses one
// of them: the snare pad strikes 67, never 68 or 88.
INSTANTIATE_TEST_SUITE_P(
    Pads, MainWindowPad,
    ::testing::Values(
        TPadCase{"pbass", &Tfrmmain::pbass, 90}, TPadCase{"lbass", &Tfrmmain::lbass, 90},
        TPadCase{"psnare", &Tfrmmain::psnare, 67}, TPadCase{"lsnare", &Tfrmmain::lsnare, 67},
        TPadCase{"phi", &Tfrmmain::phi, 222}, TPadCase{"lhi", &Tfrmmain::lhi, 222},
        TPadCase{"ptom1", &Tfrmmain::ptom1, 86}, TPadCase{"ltom1", &Tfrmmain::ltom1, 86},
        TPadCase{"ptom2", &Tfrmmain::ptom2, 66}, TPadCase{"ltom2", &Tfrmmain::ltom2, 66},
        TPadCase{"ptom3", &Tfrmmain::ptom3, 78}, TPadCase{"ltom3", &Tfrmmain::ltom3, 78},
        TPadCase{"ptom4", &Tfrmmain::ptom4, 77}, TPadCase{"ltom4", &Tfrmmain::ltom4, 77},
        TPadCase{"pc1", &Tfrmmain::pc1, 71}, TPadCase{"lc1", &Tfrmmain::lc1, 71},
        TPadCase{"pc2", &Tfrmmain::pc2, 72}, TPadCase{"lc2", &Tfrmmain::lc2, 72},
        TPadCase{"pride", &Tfrmmain::pride, 74}, TPadCase{"lride", &Tfrmmain::lride, 74},
        TPadCase{"pfoot", &Tfrmmain::pfoot, 0}, TPadCase{"lfoot", &Tfrmmain::lfoot, 0}),
    [](const ::testing::TestParamInfo<TPadCase>& info) {
        return std::string(info.param.Name) + "Key" + std::to_string(info.param.Key);
    });

// When the window manager takes the mouse for a drag, the pad never sees the button's release.
TEST_F(MainWindow, DragStartedOnAPadReleasesItsKey)
{
    Settings(KeysStrikeThemselves);
    Create();
    Form->Show();
    RunEvents();
    TakeSent();
    QTest::mousePress(Form->psnare->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    RunEvents();
    ASSERT_EQ(KeyIsDown[67], 1);
    // Stands in for the window manager's drag; no mouse release is sent. The key's release has to
    // come from this handler, and it too is seen only after the queue has run.
    Form->OnSystemMove(Form);
    RunEvents();
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{Word(0x99, 67, 127), Word(0x89, 67, 127)}));
    EXPECT_EQ(KeyIsDown[67], 0);
    EXPECT_EQ(Form->lsnare->Font->Color(), Unlit);

    Form->OnSystemMove(Form); // a drag that starts elsewhere releases nothing
    RunEvents();
    EXPECT_TRUE(TakeSent().empty());
}

// The release of a key held while another window takes the focus goes to that window: the
// focus loss releases every held key the way a release in the window does, in key-code order.
TEST_F(MainWindow, FocusLossReleasesTheHeldKeysInKeyCodeOrder)
{
    Settings(KeysStrikeThemselves);
    Create();
    Form->Show();
    RunEvents();
    // Pressed out of numeric order on purpose, so that the expected order 71, 90, 222 can come
    // only from a walk by key code.
    for (uint16_t key : {222, 71, 65, 90}) // A (65) strikes nothing and has no label
        Press(key);
    // Moved while the keys are down, so the note-offs must carry 100, the velocity at the moment
    // of release, just as an ordinary release does.
    Form->tvol->SetPosition(27);
    TakeSent();
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers at once, so the messages are there without running the queue.
    QApplication::sendEvent(Form->Widget(), &deactivate);
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{Word(0x89, 71, 100), Word(0x89, 90, 100),
                                                    Word(0x89, 222, 100)}));
    for (uint16_t key : {222, 71, 65, 90})
        EXPECT_EQ(KeyIsDown[key], 0) << key;
    for (TLabel* label : {Form->lhi, Form->lc1, Form->lbass})
        EXPECT_EQ(label->Font->Color(), Unlit) << label->Name();

    QApplication::sendEvent(Form->Widget(), &deactivate); // nothing held: nothing sent
    EXPECT_TRUE(TakeSent().empty());
    // If the key were still marked down, this press would pass for an auto-repeat and send
    // nothing.
    Press(90); // strikes again
    EXPECT_EQ(TakeSent(), std::vector<std::string>{Word(0x99, 90, 100)});
}

TEST_F(MainWindow, EnteringAPadOrLabelNamesItsDrumInTheHintLine)
{
    Create();
    EXPECT_EQ(Form->lhint->Caption(), "提示信息");
    Form->ptom1->MouseEnter();
    EXPECT_EQ(Form->lhint->Caption(), "高音通鼓");
    // Leaving does not restore the former text; the hint stays until another control with a
    // handler is entered.
    Form->ptom1->MouseLeave();
    EXPECT_EQ(Form->lhint->Caption(), "高音通鼓");
    Form->lhi->MouseEnter(); // the only key label without a mouse-enter handler
    EXPECT_EQ(Form->lhint->Caption(), "高音通鼓");
    Form->lfoot->MouseEnter();
    EXPECT_EQ(Form->lhint->Caption(), "踩镲");
    Form->phi->MouseEnter();
    EXPECT_EQ(Form->lhint->Caption(), "开击立镲/闭击立镲");
}

// ---- The window's outline ----

struct TRegionCase
{
    // Names the case in failure messages and, stripped to letters and digits, in the test's name,
    // so it must differ between cases.
    const char* What;
    // The picture by rows, top first. There must be at least one row, and all must be as long as
    // the first, which gives the width.
    std::vector<std::string> Rows; // '#' a pixel of the drums, '.' the outside colour
    // True when the whole picture has the outside colour: the result is then a null region, not an
    // empty one.
    bool NoRegion;
};

void PrintTo(const TRegionCase& c, std::ostream* os)
{
    *os << c.What;
}

class MainWindowRegion : public MainWindow, public ::testing::WithParamInterface<TRegionCase>
{
};

TEST_P(MainWindowRegion, OutlineCoversExactlyThePixelsThatDifferFromTheOutsideColour)
{
    const TRegionCase& c = GetParam();
    Create();
    TBitmap bitmap;
    const int height = static_cast<int>(c.Rows.size());
    const int width = static_cast<int>(c.Rows[0].size());
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Canvas->SetPixels(x, y, c.Rows[y][x] == '#' ? 0x123456 : clWhite);
    HRGN region = Form->CreateRegionFromBitmap(&bitmap, clWhite, Form->Handle());
    if (c.NoRegion) {
        EXPECT_EQ(region, nullptr);
        return;
    }
    ASSERT_NE(region, nullptr);
    // Goes one pixel beyond the picture on each side, so a run that is a pixel too long at an edge
    // or at the bottom row is caught.
    for (int y = -1; y <= height; ++y)
        for (int x = -1; x <= width; ++x) {
            // The bounds are tested before Rows is indexed, because x and y also take values
            // outside the picture.
            const bool drum = x >= 0 && y >= 0 && x < width && y < height && c.Rows[y][x] == '#';
            EXPECT_EQ(PtInRegion(region, x, y) != 0, drum) << c.What << " at " << x << "," << y;
        }
    // The region belongs to the caller, who has to free it.
    DeleteObject(region);
}

// The shapes aim at the ends of pixel runs: holes, runs cut off by the bottom row, runs that begin
// there, full rows without any outside pixel, and pieces joined only at a corner.
INSTANTIATE_TEST_SUITE_P(
    Outlines, MainWindowRegion,
    ::testing::Values(
        TRegionCase{"a hole of the outside colour inside the drums",
                    {".....", ".###.", ".#.#.", ".###.", "....."},
                    false},
        TRegionCase{
            "runs that reach the bottom row include it", {"....", "#..#", "#.##", "##.#"}, false},
        TRegionCase{"a run that starts on the bottom row", {"...", "...", ".#."}, false},
        TRegionCase{"no outside pixel: the whole picture", {"###", "###"}, false},
        TRegionCase{"diagonal steps that touch only at corners",
                    {"......", ".#....", "..#...", "...##.", "....##"},
                    false},
        TRegionCase{"nothing but outside pixels", {"...", "..."}, true}),
    [](const ::testing::TestParamInfo<TRegionCase>& info) {
        std::string name;
        for (const char* c = info.param.What; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });

TEST_F(MainWindow, WindowIsCutToTheDrumPicture)
{
    Create();
    const QRegion mask = Form->Widget()->mask();
    // Qt gives an empty mask for a window that has none, so this separates an uncut window from
    // one cut at the wrong place.
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));    // the picture's top-left pixel lies outside
    EXPECT_TRUE(mask.contains(QPoint(344, 420))); // the bass drum
    EXPECT_TRUE(mask.contains(QPoint(780, 440))); // the control panel
}

// ---- Shut-down ----

TEST_F(MainWindow, PowerButtonClosesTheOutputOnceAndThenTheWindow)
{
    Create();
    Form->Show();
    RunEvents();
    QTest::mouseClick(Form->BtnPower->Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    RunEvents();
    EXPECT_FALSE(Form->Visible());
    EXPECT_FALSE(Form->levelTimer->Enabled()); // the close handler ran
    // TakeEvents closes the output as well, so a single "close" also means that closing an output
    // that is already closed records nothing.
    const std::vector<std::string> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 1);
}

TEST_F(MainWindow, AltF4AndTheWindowManagersCloseRequestLeaveTheWindowOpen)
{
    // Gives F4 a note, so that the trace shows where the key went.
    Settings("[map]\n115=36\n");
    Create();
    Form->Show();
    RunEvents();
    TakeSent();
    QTest::keyClick(Form->Widget(), Qt::Key_F4, Qt::AltModifier);
    // The same kind of event a window manager's close request arrives as. It is delivered at once,
    // and the window, its timer and the output must all outlast it.
    QCloseEvent request;
    QApplication::sendEvent(Form->Widget(), &request);
    RunEvents();
    EXPECT_TRUE(Form->Visible());
    EXPECT_TRUE(Form->Widget()->isVisible());
    EXPECT_TRUE(Form->levelTimer->Enabled());
    // Read before TakeSent, which closes the output and opens it again.
    EXPECT_TRUE(MidiOutIsOpen);
    // F4 (115) went the strike road and was consumed there.
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{Word(0x99, 36, 127), Word(0x89, 36, 127)}));
}

TEST_F(MainWindow, RealKeyEventsReachTheKeyHandlers)
{
    Settings("[map]\n90=36\n222=42\n");
    Create();
    Form->Show();
    RunEvents();
    TakeSent();
    // Each click is a press and a release, so four messages are expected. The two keys also check
    // the translation from Qt's codes: Z becomes 90 and the apostrophe 222.
    QTest::keyClick(Form->Ckitlist->Widget(), Qt::Key_Z); // focus on a control: the form first
    QTest::keyClick(Form->Widget(), Qt::Key_Apostrophe);
    RunEvents();
    EXPECT_EQ(TakeSent(), (std::vector<std::string>{Word(0x99, 36, 127), Word(0x89, 36, 127),
                                                    Word(0x99, 42, 127), Word(0x89, 42, 127)}));
    EXPECT_EQ(Form->Ckitlist->ItemIndex(), 0); // the key did not reach the kit list
}

// The shipped settings: each labelled key strikes a drum note, and that note lights the key's
// own label again when a song plays it.
TEST(ShippedSettings, MapAndMapReverseAreInverseForEveryLabelledKey)
{
    const TIniFile settings(DRUMKIT_SOURCE_DIR "/data/config.ini");
    for (int key : {66, 67, 68, 71, 72, 74, 75, 76, 77, 78, 86, 88, 90, 186, 222}) {
        // A missing entry reads as 0 and so fails the lower bound. 35 to 81 is the range of
        // General MIDI's percussion notes.
        const int note = settings.ReadInteger("map", std::to_string(key), 0);
        EXPECT_GE(note, 35) << "key " << key;
        EXPECT_LE(note, 81) << "key " << key;
        // mapreverse holds one key per note, so two labelled keys that shared a note would fail
        // here: the note can lead back to only one of them.
        EXPECT_EQ(settings.ReadInteger("mapreverse", std::to_string(note), 0), key)
            << "note " << note;
    }
    const int kit = settings.ReadInteger("inf", "kits", 0);
    EXPECT_GE(kit, 0);
    // 35 is the last index of the kit list; a higher one would start the program with no kit
    // selected.
    EXPECT_LE(kit, 35);
}

} // namespace
