// The main window's song controls driven offscreen, opening through the real dialog or as the
// click does once the dialog has given its file, with the trace backend standing behind the MIDI
// mapper and the player on the real multimedia timer: open, play and stop, the button states, the
// failure paths, and the level and time timer.
#include "app/main.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MainWindowTest.h"
#include "app/midisound.h"
#include "support/MidiTrace.h"
#include "support/OpenDialogDriver.h"
#include "support/SmfWriter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// 96 ticks a quarter at 96,000 us a quarter: a tick is a millisecond.
constexpr std::uint16_t Division = 96;
constexpr std::uint32_t Tempo = 96000;

// Drum notes every StepMs from tick 0 for Count steps, each of key FirstKey + step, so that a
// note tells the tick it stands at; a piano track beside them when Piano.
TSmfSong Steps(int Count, int StepMs = 50, int FirstKey = 30, bool Piano = false)
{
    TSmfSong song(Division, Tempo);
    const int drums = song.AddTrack();
    for (int i = 0; i < Count; ++i)
        song.Note(drums, static_cast<std::uint32_t>(i * StepMs), 9, FirstKey + i, 100, 20);
    if (Piano) {
        const int piano = song.AddTrack();
        song.Short(piano, 0, 0xC0, 0);
        song.Note(piano, 0, 0, 60, 90, static_cast<std::uint32_t>(Count * StepMs));
    }
    return song;
}

// The note-ons (velocity above 0) among the events, as (status, key).
std::vector<std::pair<int, int>> NoteOns(const std::vector<std::string>& events)
{
    std::vector<std::pair<int, int>> ons;
    for (const std::string& e : events) {
        if (e.rfind("short ", 0) != 0)
            continue;
        const unsigned long word = std::strtoul(e.c_str() + 6, nullptr, 16);
        if ((word & 0xF0) == 0x90 && (word >> 16 & 0x7F) != 0)
            ons.emplace_back(static_cast<int>(word & 0xFF), static_cast<int>(word >> 8 & 0x7F));
    }
    return ons;
}

class MainSong : public TMainWindowTest
{
protected:
    MainSong() : TMainWindowTest("drumkit-song") {}

    void SetUp() override
    {
        TMainWindowTest::SetUp();
        fs::create_directories(Songs);
        std::ofstream(Dir + "/data/config.ini") << "[inf]\nkits=0\nodmidi=" << Dir << "/\n";
        Application->CreateForm(frmmain);
        Form = frmmain;
        // The tests step the level and time timer themselves.
        Form->levelTimer->SetEnabled(false);
    }

    std::string Setting(const char* key)
    {
        return TIniFile(Dir + "/data/config.ini").ReadString("inf", key, "(none)");
    }

    std::string Song(const std::string& name, const TSmfSong& song)
    {
        return song.Write(Songs + name);
    }

    static void Click(TSpeedButton* button) { CallEvent(button->OnClick, button); }

    // Clicks Open and chooses Path in the real dialog, or cancels it when Path is empty.
    void OpenThroughDialog(const std::string& Path)
    {
        const bool acted = DriveOpenDialog([this] { Click(Form->openmidifile); },
                                           [&](QFileDialog& d, std::set<std::string>) {
                                               if (Path.empty())
                                                   d.reject();
                                               else
                                                   ChooseInDialog(d, Path);
                                           });
        ASSERT_TRUE(acted) << "no open dialog came up";
    }

    // What the click does once the dialog has given Path, a failure going to the
    // application's handler as from the click.
    void Open(const std::string& Path)
    {
        CallEvent(std::function<void()>([&] { Form->OpenSong(Path); }));
    }

    // Runs the event loop until Done or 5 s have passed; whether Done came.
    static bool WaitUntil(const std::function<bool()>& Done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!Done()) {
            if (clock.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // The states of the button table: Play enabled, Stop enabled.
    std::pair<bool, bool> Buttons() const
    {
        return {Form->playmidifile->Enabled(), Form->stopmidifile->Enabled()};
    }

    const std::string Songs = Dir + "/music/";
};

constexpr std::pair<bool, bool> NoSong{false, false};
constexpr std::pair<bool, bool> Stopped{true, false};
constexpr std::pair<bool, bool> Playing{false, true};

TEST_F(MainSong, StartsWithNoSongAndTheTimeAtZero)
{
    EXPECT_EQ(Buttons(), NoSong);
    EXPECT_TRUE(Form->openmidifile->Enabled());
    EXPECT_EQ(Form->lmidifile->Caption(), "");
    EXPECT_EQ(Form->TimeDisplay->TimeText(), " 0:00:00.00");
    EXPECT_EQ(Form->TimeDisplay->Width(), 73);
    EXPECT_EQ(Form->TimeDisplay->Height(), 17);
    EXPECT_EQ(Form->TimeDisplay->Color(), TColor(4305995));
    EXPECT_EQ(Form->MidiData->GetPPQN(), 180);
    EXPECT_FALSE(Form->MidiData->Active);
    EXPECT_FALSE(Form->TrackOutputs->Active);
    EXPECT_EQ(Form->TrackOutputs->MidiData, Form->MidiData);
    EXPECT_EQ(Form->MidiPlayer->GetTrackOutputs(), Form->TrackOutputs);
    EXPECT_EQ(Form->MidiPlayer->TimerPeriod, 1);
    EXPECT_EQ(Form->MidiPlayer->TimerResolution, 4);
    EXPECT_FALSE(Form->MidiPlayer->BoostPriority);
    Form->levelTimerTimer(Form);
    EXPECT_EQ(Form->TimeDisplay->Time(), 0); // no song: the player's time is 0
}

TEST_F(MainSong, OpeningShowsTheNameStoresTheFolderWithItsSlashAndEnablesPlay)
{
    if (OpenDialogUnderThreadSanitizer)
        GTEST_SKIP() << "drives the open dialog";
    const std::string path = Song("SONG.MID", Steps(4, 50, 30, true));
    OpenThroughDialog(path);
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    EXPECT_EQ(Form->lmidifile->Caption(), "SONG.MID");
    EXPECT_EQ(Form->Odmidi->InitialDir, Songs);
    EXPECT_EQ(Setting("odmidi"), Songs);
    EXPECT_EQ(Buttons(), Stopped);
    EXPECT_TRUE(Form->MidiData->Active);
    EXPECT_EQ(Form->TrackOutputs->Count(), 3); // the tempo track, drums and piano
    EXPECT_TRUE(Form->MidiPlayer->StopAtEnd);
    EXPECT_EQ(Form->MidiPlayer->GetPosition(), 0);
    EXPECT_TRUE(NoteOns(TakeEvents()).empty());
}

TEST_F(MainSong, CancelChangesNothingAlsoWhileASongPlays)
{
    if (OpenDialogUnderThreadSanitizer)
        GTEST_SKIP() << "drives the open dialog";
    OpenThroughDialog("");
    EXPECT_EQ(Buttons(), NoSong);
    EXPECT_EQ(Form->lmidifile->Caption(), "");
    EXPECT_EQ(Setting("odmidi"), Dir + "/");

    Open(Song("long.mid", Steps(40)));
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 100; }));
    OpenThroughDialog("");
    EXPECT_TRUE(Form->MidiPlayer->GetPlay());
    EXPECT_EQ(Buttons(), Playing);
    EXPECT_EQ(Form->lmidifile->Caption(), "long.mid");
    Click(Form->stopmidifile);
}

struct TFailCase
{
    const char* Name;
    std::string Bytes;
    const char* Message;
};

class MainSongFail : public MainSong, public ::testing::WithParamInterface<TFailCase>
{
};

// A failed open leaves the buttons and the folder as they were, shows the new name and
// reports the loader's message; the old song is gone.
TEST_P(MainSongFail, ShowsTheMessageAndTheNewNameAndLeavesButtonsAndFolder)
{
    Open(Song("good.mid", Steps(4)));
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 30; }));
    fs::create_directories(Dir + "/other");
    const std::string path = Dir + "/other/" + GetParam().Name;
    std::ofstream(path, std::ios::binary) << GetParam().Bytes;
    Open(path);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(GetParam().Message), std::string::npos) << Errors[0];
    EXPECT_EQ(Form->lmidifile->Caption(), GetParam().Name);
    EXPECT_EQ(Buttons(), Playing); // as they were
    EXPECT_EQ(Form->Odmidi->InitialDir, Songs);
    EXPECT_EQ(Setting("odmidi"), Songs);
    EXPECT_FALSE(Form->MidiPlayer->GetPlay());
    EXPECT_FALSE(Form->MidiData->Active);
    EXPECT_FALSE(Form->TrackOutputs->Active);
    EXPECT_EQ(NotesLeftSounding(TakeEvents()), "");

    // Play with no song bound starts nothing; the buttons switch all the same.
    Click(Form->stopmidifile);
    Click(Form->playmidifile);
    EXPECT_FALSE(Form->MidiPlayer->GetPlay());
    EXPECT_EQ(Buttons(), Playing);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MainSongFail,
    ::testing::Values(TFailCase{"notes.mid", "these are not notes", "Invalid MIDI file ID"},
                      TFailCase{"Header.MID", std::string("MThd\0\0\0\x05\0\0\0\x01\0", 13),
                                "Invalid MIDI header size"},
                      TFailCase{"track.mid",
                                std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrx\0\0\0\0", 22),
                                "Invalid track start ID"}),
    [](const ::testing::TestParamInfo<TFailCase>& info) {
        std::string name = info.param.Name;
        name.erase(
            std::remove_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }),
            name.end());
        return name;
    });

TEST_F(MainSong, UnwritableSettingsFileLoadsTheSongButLeavesPlayDisabled)
{
    const std::string path = Song("song.mid", Steps(4));
    fs::remove_all(Dir + "/data");
    Open(path);
    EXPECT_EQ(Errors, std::vector<std::string>{"Unable to write to " + Dir + "/data/config.ini"});
    EXPECT_EQ(Buttons(), NoSong);
    EXPECT_TRUE(Form->MidiData->Active);
    EXPECT_TRUE(Form->TrackOutputs->Active);
    EXPECT_EQ(Form->Odmidi->InitialDir, Songs); // set before the write
}

TEST_F(MainSong, PlayStopPlayPlaysFromTheStartAndStopZeroesTheTimeAtOnce)
{
    Open(Song("song.mid", Steps(20)));
    TakeEvents();
    Click(Form->playmidifile);
    EXPECT_EQ(Buttons(), Playing);
    EXPECT_TRUE(Form->delayTimer->Enabled());
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 260; }));
    Form->levelTimerTimer(Form);
    EXPECT_GE(Form->TimeDisplay->Time(), 260);
    Click(Form->stopmidifile);
    EXPECT_EQ(Form->TimeDisplay->Time(), 0);
    EXPECT_EQ(Form->TimeDisplay->TimeText(), " 0:00:00.00");
    EXPECT_EQ(Buttons(), Stopped);
    EXPECT_FALSE(Form->delayTimer->Enabled());
    EXPECT_EQ(Form->MidiPlayer->GetPosition(), 0);
    const std::vector<std::string> first = TakeEvents();
    EXPECT_EQ(first.front(), "close"); // Play reopens the output
    EXPECT_EQ(first[1], "open");
    const auto firstOns = NoteOns(first);
    ASSERT_GE(firstOns.size(), 5u);
    EXPECT_EQ(firstOns.front(), std::make_pair(0x99, 30));
    EXPECT_EQ(NotesLeftSounding(first), "");

    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 60; }));
    Click(Form->stopmidifile);
    const auto again = NoteOns(TakeEvents());
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), std::make_pair(0x99, 30));
}

// Open without Stop keeps the old song's tick: the new song stands there, and Play goes on
// from there. What the old song left sounding is silenced by the open.
TEST_F(MainSong, OpenWhilePlayingStopsTheSongAndTheNewOneStandsAtItsTick)
{
    Open(Song("first.mid", Steps(60, 50, 20, true)));
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 520; }));
    const std::int32_t before = Form->MidiPlayer->GetPosition();
    Open(Song("second.mid", Steps(60, 50, 40)));
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(Buttons(), Stopped);
    EXPECT_FALSE(Form->MidiPlayer->GetPlay());
    const std::int32_t kept = Form->MidiPlayer->GetPosition();
    EXPECT_GE(kept, before);
    EXPECT_LT(kept, before + 200);
    Form->levelTimerTimer(Form);
    EXPECT_EQ(Form->TimeDisplay->Time(), kept); // a tick is a millisecond in both songs
    EXPECT_EQ(NotesLeftSounding(TakeEvents()), "");

    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > kept + 120; }));
    Click(Form->stopmidifile);
    const auto ons = NoteOns(TakeEvents());
    ASSERT_FALSE(ons.empty());
    // The first drum note of the second song at or after the kept tick.
    EXPECT_EQ(ons.front(), std::make_pair(0x99, 40 + (kept + 49) / 50));
}

TEST_F(MainSong, EndedSongKeepsItsButtonsAndAShorterSongOpenedThenEndsAtOnce)
{
    Open(Song("long.mid", Steps(8)));
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return !Form->MidiPlayer->GetPlay(); }));
    EXPECT_EQ(Buttons(), Playing); // the window is not told
    EXPECT_TRUE(Form->delayTimer->Enabled());
    Form->levelTimerTimer(Form);
    EXPECT_GE(Form->TimeDisplay->Time(), 370); // about the song's length
    EXPECT_LT(Form->TimeDisplay->Time(), 600);
    const std::int32_t end = Form->MidiPlayer->GetPosition();

    Open(Song("short.mid", Steps(3, 50, 60)));
    EXPECT_EQ(Buttons(), Stopped);
    EXPECT_GE(Form->MidiPlayer->GetPosition(), end); // beyond the new song's end
    TakeEvents();
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return !Form->MidiPlayer->GetPlay(); }));
    EXPECT_EQ(Buttons(), Playing);
    EXPECT_TRUE(NoteOns(TakeEvents()).empty());

    Click(Form->stopmidifile);
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return !Form->MidiPlayer->GetPlay(); }));
    Click(Form->stopmidifile);
    const auto ons = NoteOns(TakeEvents());
    EXPECT_EQ(ons, (std::vector<std::pair<int, int>>{{0x99, 60}, {0x99, 61}, {0x99, 62}}));
}

TEST_F(MainSong, PowerButtonWhilePlayingSilencesTheSongBeforeTheOutputCloses)
{
    Open(Song("song.mid", Steps(40, 50, 30, true)));
    Click(Form->playmidifile);
    ASSERT_TRUE(WaitUntil([&] { return Form->MidiPlayer->GetPosition() > 120; }));
    Click(Form->BtnPower);
    EXPECT_FALSE(Form->MidiPlayer->GetPlay());
    const std::vector<std::string> events = TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "close");
    EXPECT_EQ(NotesLeftSounding(events), "");
    // Closing the main window asked the application's event loop to end, and the dialogs of
    // later tests would end with it: one short run of the loop takes that request.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Stop stops the countdown, so a label that a hint lit stays lit; Play clears the counters
// without turning the label white.
TEST_F(MainSong, HintedLabelStaysLitAfterStopAndPlayClearsItsCounterOnly)
{
    constexpr TColor Lit = 0x0000FF;
    Open(Song("song.mid", Steps(40)));
    Click(Form->playmidifile);
    Click(Form->stopmidifile);
    Form->LightKeyLabel(222, true);
    HintCountdown[222] = HintHoldTicks;
    EXPECT_FALSE(Form->delayTimer->Enabled());
    Click(Form->playmidifile);
    EXPECT_EQ(HintCountdown[222], 0);
    EXPECT_EQ(Form->lhi->Font->Color(), Lit);
    Click(Form->stopmidifile);
}

TEST_F(MainSong, MeterFallsByThirteenAndIsDarkAfterTheEighthTick)
{
    Form->level->SetProgress(100);
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        Form->levelTimerTimer(Form);
        seen.push_back(Form->level->Progress());
    }
    EXPECT_EQ(seen, (std::vector<int>{87, 74, 61, 48, 35, 22, 9, 0, 0}));
}

} // namespace
