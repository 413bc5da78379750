// The main window's volume slider, sound switches and note hints, driven offscreen with the
// trace backend standing behind the MIDI mapper.
#include "app/main.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/midisound.h"
#include "midi/unitOutputHost.h"
#include "support/TempDir.h"
#include "ui/Forms.h"

namespace {

// The derived fixtures are suites of their own, so SetUpTestSuite fills this and the two paths
// below once per suite. The folder has to outlive the forms of that suite, which use the settings
// and trace files in it.
std::optional<TTempDir> Temp;
std::string TempDir;
std::string TracePath;
// Offset in the trace file up to which TakeSent has read, so that its next call returns only newer
// messages.
std::streamoff TraceRead = 0;

// Packs a short message as the trace writes it: status in the low byte, then data1, then data2.
// Msg(0xB9, 7, 100) is 0x6407B9.
uint32_t Msg(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | data1 << 8 | data2 << 16;
}

// The short messages sent since the last call. Closing the output completes the trace file;
// the output is opened again for what follows.
std::vector<uint32_t> TakeSent()
{
    CloseMidiOut();
    std::ifstream trace(TracePath);
    trace.seekg(TraceRead);
    std::vector<uint32_t> sent;
    std::string line;
    while (std::getline(trace, line)) {
        std::istringstream fields(line);
        std::string time, kind, word;
        // A trace line is a time, a kind and a hexadecimal word. Lines of another kind or with
        // fewer than three fields are passed over.
        if (fields >> time >> kind >> word && kind == "short")
            sent.push_back(static_cast<uint32_t>(std::stoul(word, nullptr, 16)));
    }
    // Reading to the end leaves the stream in a failed state. Without clearing it the seek would
    // fail and tellg would give -1 instead of the end of the file.
    trace.clear();
    trace.seekg(0, std::ios::end);
    TraceRead = trace.tellg();
    OpenMidiOut(MidiMapperDeviceNumber);
    return sent;
}

// Controller 120 (All Sound Off) for each zero-based channel, in the order given; channel 9 gives
// status 0xB9. The order counts, because the tests compare whole vectors.
std::vector<uint32_t> AllSoundOff(std::initializer_list<int> channels)
{
    std::vector<uint32_t> sent;
    for (int c : channels)
        sent.push_back(Msg(uint8_t(0xB0 + c), 120, 0));
    return sent;
}

constexpr TColor LitColour = 0x0000FF;
constexpr TColor UnlitColour = 0xFFFFFF;

// Each test gets a new form, while the settings file, the trace and the global HintCountdown are
// shared between tests. SetUp therefore zeroes the counters and drains the trace before the test
// body runs.
class MainSound : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TempDir = Temp.emplace("drumkit-sound").Path;
        std::filesystem::create_directories(TempDir + "/data");
        // [map] leads from a key code to a drum note, [mapreverse] from a note to the key whose
        // label a hint lights. Notes 40 and 41 hold values too large for a byte: 65626 is 65536 +
        // 90, and 300 fits 16 bits but lies beyond the 256 key codes.
        std::ofstream(TempDir + "/data/config.ini") << "[inf]\nkits=0\n"
                                                       "[map]\n90=36\n"
                                                       "[mapreverse]\n"
                                                       "36=90\n"    // Z, label lbass
                                                       "38=67\n"    // C, label lsnare
                                                       "40=65626\n" // 0x1005A: key 90
                                                       "41=300\n"   // no key code
                                                       "44=65\n";   // A: a key without label
        TracePath = TempDir + "/trace.txt";
        // The backend, the trace path and the program's place are all settled before Initialize
        // runs and before SetUp creates the first form.
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        setenv("DRUMKIT_MIDI_TRACE", TracePath.c_str(), 1);
        ProgramFileName = TempDir + "/pelloquin";
        Application->Initialize();
    }

    static void TearDownTestSuite() { Temp.reset(); }

    void SetUp() override
    {
        // The counters are global and outlive a form, so a hint from the previous test would
        // otherwise still be counting here.
        HintCountdown.fill(0);
        Application->CreateForm(frmmain);
        Form = frmmain;
        // The meter's decay is not under test; its 100-ms timer would lower what a hint shows.
        Form->levelTimer->SetEnabled(false);
        // Takes what creating the form sent. The volume test looks at it, and a later TakeSent no
        // longer returns it.
        Startup = TakeSent();
    }

    // The output is closed while the form still exists. The test deletes the form itself, and
    // clearing frmmain keeps the global from pointing at freed memory.
    void TearDown() override
    {
        CloseMidiOut();
        delete Form;
        frmmain = nullptr;
    }

    // Hints reach the window through its event loop, as they do during playback.
    void RunEvents()
    {
        // Several passes, so that events posted while an earlier pass runs are handled too.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    void Hint(uint8_t status, uint8_t data1, uint8_t data2)
    {
        Form->ShowNoteHint(status, data1, data2);
        RunEvents();
    }

    // Calls the countdown's handler directly, so a test counts exact ticks without waiting. A new
    // form has delayTimer off, so no real ticks mix in.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i)
            Form->delayTimerTimer(nullptr);
    }

    // Reads the switches through a lease, as the playing side does, and not from the check boxes.
    // The lease ends on return; the switches are returned as a copy.
    TOutputSwitches EngineSees()
    {
        TOutputHostLease lease;
        EXPECT_NE(lease.Host(), nullptr);
        return lease.Switches();
    }

    Tfrmmain* Form = nullptr;
    std::vector<uint32_t> Startup;
};

TEST_F(MainSound, StartsWithTheKnobAtTheTopAndSendsNoVolume)
{
    EXPECT_EQ(Form->tvol->Position(), 0);
    EXPECT_EQ(Form->lvol->Caption(), "127");
    // The mask keeps status and controller number and drops the value, so a channel volume of any
    // size on 0xB9 would be caught.
    for (uint32_t m : Startup)
        EXPECT_NE(m & 0xFFFF, 0x07B9u) << std::hex << m;
    const TOutputSwitches s = EngineSees();
    EXPECT_FALSE(s.Solo);
    EXPECT_FALSE(s.Mute);
    EXPECT_TRUE(s.Hint);
    EXPECT_EQ(s.Solo, Form->csolo->Checked());
    EXPECT_EQ(s.Mute, Form->Cmute->Checked());
    EXPECT_EQ(s.Hint, Form->chint->Checked());
    EXPECT_FALSE(Form->delayTimer->Enabled());
}

// The slider is upside down: volume is 127 minus position, so position 0 is full volume and
// position 27 gives 100. An empty Sent goes with the label left untouched.
struct TSliderCase
{
    int From;
    int To;
    std::vector<uint32_t> Sent;
    const char* Label;
};

// googletest finds this through the parameter's namespace and uses it to print the case in its
// messages.
void PrintTo(const TSliderCase& c, std::ostream* os)
{
    *os << c.From << " to " << c.To;
}

class MainSoundSlider : public MainSound, public ::testing::WithParamInterface<TSliderCase>
{
};

TEST_P(MainSoundSlider, SendsTheChannelVolumeAndShowsItOnlyWhenThePositionChanges)
{
    const TSliderCase& c = GetParam();
    Form->tvol->SetPosition(c.From);
    TakeSent();
    // A text the slider never writes, which tells a label left alone from one written again with
    // the same number.
    Form->lvol->SetCaption("untouched");
    Form->tvol->SetPosition(c.To);
    EXPECT_EQ(TakeSent(), c.Sent);
    EXPECT_EQ(Form->lvol->Caption(), c.Label);
}

// Position 200 lies past the end and acts like 127, giving volume 0. The last two cases set the
// position already held, so nothing is sent.
INSTANTIATE_TEST_SUITE_P(Positions, MainSoundSlider,
                         ::testing::Values(TSliderCase{0, 127, {Msg(0xB9, 7, 0)}, "0"},
                                           TSliderCase{0, 27, {Msg(0xB9, 7, 100)}, "100"},
                                           TSliderCase{5, 0, {Msg(0xB9, 7, 127)}, "127"},
                                           TSliderCase{0, 200, {Msg(0xB9, 7, 0)}, "0"},
                                           TSliderCase{0, 0, {}, "untouched"},
                                           TSliderCase{27, 27, {}, "untouched"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // names such as From0To127.
                             return "From" + std::to_string(info.param.From) + "To" +
                                    std::to_string(info.param.To);
                         });

// At position 27 both the strike and the release carry velocity 100. At position 127 the strike is
// still sent, with velocity 0, after the slider's own volume message.
TEST_F(MainSound, StrikesTakeTheSlidersVelocity)
{
    Form->tvol->SetPosition(27);
    TakeSent();
    uint16_t key = 90;
    Form->FormKeyDown(nullptr, key, {});
    key = 90;
    Form->FormKeyUp(nullptr, key, {});
    Form->tvol->SetPosition(127);
    key = 90;
    Form->FormKeyDown(nullptr, key, {});
    EXPECT_EQ(TakeSent(), (std::vector<uint32_t>{Msg(0x99, 36, 100), Msg(0x89, 36, 100),
                                                 Msg(0xB9, 7, 0), Msg(0x99, 36, 0)}));
}

enum TSwitch
{
    Mute,
    Solo
};

// The boxes before the click, the box clicked, the exact messages in order, and the boxes
// afterwards. No case starts with both boxes on, since switching one on clears the other.
struct TSwitchCase
{
    const char* Name;
    bool MuteBefore;
    bool SoloBefore;
    TSwitch Clicked;
    std::vector<uint32_t> Sent;
    bool MuteAfter;
    bool SoloAfter;
};

void PrintTo(const TSwitchCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MainSoundSwitches : public MainSound, public ::testing::WithParamInterface<TSwitchCase>
{
};

TEST_P(MainSoundSwitches, ClickSendsItsSilenceAndNeverLeavesMuteAndSoloBothOn)
{
    const TSwitchCase& c = GetParam();
    Form->Cmute->SetChecked(c.MuteBefore);
    Form->csolo->SetChecked(c.SoloBefore);
    // Drops the silences sent while the starting state was set up, leaving only those of the
    // click.
    TakeSent();
    TsuiCheckBox* box = c.Clicked == Mute ? Form->Cmute : Form->csolo;
    box->SetChecked(!box->Checked());
    EXPECT_EQ(TakeSent(), c.Sent);
    EXPECT_EQ(Form->Cmute->Checked(), c.MuteAfter);
    EXPECT_EQ(Form->csolo->Checked(), c.SoloAfter);
    // The engine's copy has to agree with the boxes, also for the box that was cleared without
    // being clicked.
    const TOutputSwitches s = EngineSees();
    EXPECT_EQ(s.Mute, c.MuteAfter);
    EXPECT_EQ(s.Solo, c.SoloAfter);
    EXPECT_TRUE(s.Hint);
}

std::vector<uint32_t> Concat(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint32_t> AllChannelsOff()
{
    return AllSoundOff({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
}

// A change of Mute silences channel 9 alone, a change of Solo all sixteen channels. When one click
// changes both, both silences go out, Mute's first whichever box was clicked: 1 + 16 messages.
INSTANTIATE_TEST_SUITE_P(
    Table, MainSoundSwitches,
    ::testing::Values(
        TSwitchCase{"ChecksMute", false, false, Mute, AllSoundOff({9}), true, false},
        TSwitchCase{"UnchecksMute", true, false, Mute, AllSoundOff({9}), false, false},
        TSwitchCase{"ChecksSolo", false, false, Solo, AllChannelsOff(), false, true},
        TSwitchCase{"UnchecksSolo", false, true, Solo, AllChannelsOff(), false, false},
        TSwitchCase{"ChecksMuteWhileSoloIsOn", false, true, Mute,
                    Concat(AllSoundOff({9}), AllChannelsOff()), true, false},
        TSwitchCase{"ChecksSoloWhileMuteIsOn", true, false, Solo,
                    Concat(AllSoundOff({9}), AllChannelsOff()), false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A new form has the hint box checked but the countdown off, so the box is switched off and on
// again to see the timer start. The switch itself sends no MIDI message.
TEST_F(MainSound, HintSwitchRunsTheCountdownAndTellsTheEngine)
{
    Form->chint->SetChecked(false);
    EXPECT_FALSE(Form->delayTimer->Enabled());
    EXPECT_FALSE(EngineSees().Hint);
    Form->chint->SetChecked(true);
    EXPECT_TRUE(Form->delayTimer->Enabled());
    EXPECT_TRUE(EngineSees().Hint);
    Form->delayTimer->SetEnabled(false);
    EXPECT_TRUE(TakeSent().empty());
}

struct TNoteCase
{
    const char* Name;
    uint8_t Status, Data1, Data2;
    bool Mute;
    bool LightsBass;
    int Level; // -1: untouched
};

void PrintTo(const TNoteCase& c, std::ostream* os)
{
    *os << c.Name;
}

class MainSoundNotes : public MainSound, public ::testing::WithParamInterface<TNoteCase>
{
};

TEST_P(MainSoundNotes, NoteOnLightsTheMappedLabelAndShowsTheVelocity)
{
    const TNoteCase& c = GetParam();
    Form->Cmute->SetChecked(c.Mute);
    // No case expects a level of 7, so finding 7 afterwards shows that the meter was not touched.
    Form->level->SetProgress(7);
    const auto before = HintCountdown;
    Hint(c.Status, c.Data1, c.Data2);
    EXPECT_EQ(Form->lbass->Font->Color(), c.LightsBass ? LitColour : UnlitColour);
    EXPECT_EQ(HintCountdown[90], c.LightsBass ? 16 : 0);
    EXPECT_EQ(Form->level->Progress(), c.Level < 0 ? 7 : c.Level);
    // Catches a hint that counts for the wrong key. Note 41 maps to 300, which cut to a byte would
    // be key 44.
    for (int k = 1; k < 256; ++k) {
        if (k != 90) {
            EXPECT_EQ(HintCountdown[k], before[k]) << "key " << k;
        }
    }
    EXPECT_EQ(Form->tvol->Position(), 0);
}

// Label and meter are independent: a note without a usable key still shows its velocity, and a
// muted one lights its label but leaves the meter. The meter stops at 100, so velocity 127 shows
// 100. A note-on with velocity 0 counts as a note-off and does neither.
INSTANTIATE_TEST_SUITE_P(
    Events, MainSoundNotes,
    ::testing::Values(TNoteCase{"NoteOn", 0x90, 36, 64, false, true, 64},
                      TNoteCase{"ValueAbove16Bits", 0x90, 40, 64, false, true, 64},
                      TNoteCase{"KeyCodeAbove255", 0x90, 41, 64, false, false, 64},
                      TNoteCase{"NoEntry", 0x90, 50, 64, false, false, 64},
                      TNoteCase{"FullMeter", 0x90, 36, 127, false, true, 100},
                      TNoteCase{"MutedLeavesMeter", 0x90, 36, 100, true, true, -1},
                      TNoteCase{"VelocityZero", 0x90, 36, 0, false, false, -1},
                      TNoteCase{"NoteOff", 0x80, 36, 64, false, false, -1},
                      TNoteCase{"Aftertouch", 0xA0, 36, 64, false, false, -1},
                      TNoteCase{"OtherController", 0xB0, 36, 64, false, false, -1}),
    [](const auto& info) { return std::string(info.param.Name); });

// Note 44 maps to key 65, which has no label; its counter is set to 16 and the meter moves
// regardless.
TEST_F(MainSound, KeyWithoutLabelCountsDownAllTheSame)
{
    Hint(0x90, 44, 90);
    EXPECT_EQ(HintCountdown[65], 16);
    EXPECT_EQ(Form->level->Progress(), 90);
}

TEST_F(MainSound, HintedLabelGoesDarkOnTheSixthTickAfterTheLastHint)
{
    Hint(0x90, 36, 100);
    Tick(5);
    EXPECT_EQ(Form->lbass->Font->Color(), LitColour);
    Tick(1);
    EXPECT_EQ(Form->lbass->Font->Color(), UnlitColour);
    EXPECT_EQ(HintCountdown[90], 0);

    Hint(0x90, 36, 100);
    Tick(3);
    // A second hint sets the counter back to 16 and does not add to it. Had it not restarted, the
    // label would go dark on the third tick from here.
    Hint(0x90, 36, 100);
    EXPECT_EQ(HintCountdown[90], 16);
    Tick(5);
    EXPECT_EQ(Form->lbass->Font->Color(), LitColour);
    Tick(1);
    EXPECT_EQ(Form->lbass->Font->Color(), UnlitColour);
}

// Volume 100 moves the slider to 27, and that move sends the message on 0xB9 although the hint
// came on 0xB0. The repeated hint leaves the position as it is and controller 10 is ignored, so
// one volume message precedes the strike.
TEST_F(MainSound, FilesChannelVolumeMovesTheSliderAndIsSentOnceMore)
{
    Hint(0xB0, 7, 100);
    EXPECT_EQ(Form->tvol->Position(), 27);
    EXPECT_EQ(Form->lvol->Caption(), "100");
    Hint(0xB0, 7, 100);
    Hint(0xB0, 10, 20);
    uint16_t key = 90;
    Form->FormKeyDown(nullptr, key, {});
    EXPECT_EQ(TakeSent(), (std::vector<uint32_t>{Msg(0xB9, 7, 100), Msg(0x99, 36, 100)}));
}

TEST_F(MainSound, MutedFileStillMovesTheSlider)
{
    Form->Cmute->SetChecked(true);
    // Takes away the silence that checking Mute sent, so that only the slider's message is
    // compared.
    TakeSent();
    Hint(0xB0, 7, 0);
    EXPECT_EQ(Form->tvol->Position(), 127);
    EXPECT_EQ(TakeSent(), (std::vector<uint32_t>{Msg(0xB9, 7, 0)}));
}

TEST_F(MainSound, HintIsCarriedOutLaterOnTheGuiThreadNotDuringTheCall)
{
    Form->ShowNoteHint(0xB0, 7, 100);
    Form->ShowNoteHint(0x90, 36, 100);
    // ShowNoteHint has returned but the event loop has not run, so neither the slider nor the
    // counter may have changed yet.
    EXPECT_EQ(Form->tvol->Position(), 0);
    EXPECT_EQ(HintCountdown[90], 0);
    RunEvents();
    EXPECT_EQ(Form->tvol->Position(), 27);
    EXPECT_EQ(HintCountdown[90], 16);
}

TEST_F(MainSound, ManyHintsFromAnotherThreadAreCarriedOutInCallOrder)
{
    constexpr int calls = 5000;
    std::vector<uint32_t> expected;
    int position = 0;
    std::thread timer([&] {
        TOutputHostLease lease;
        for (int i = 0; i < calls; ++i) {
            // Every value differs from the one before, so that every call moves the slider.
            const uint8_t volume = uint8_t(
                (i * 37 + 1) % 128 == 127 - position ? (i * 37 + 2) % 128 : (i * 37 + 1) % 128);
            // Follows where the slider will stand, so 127 - position is the volume of the previous
            // call, or 127 before the first. The volumes begin 1, 38, 75, the positions 126, 89,
            // 52.
            position = 127 - volume;
            expected.push_back(Msg(0xB9, 7, volume));
            lease.ShowNoteHint(0xB0, 7, volume);
        }
    });
    // After the join this thread may read expected and position without a lock, and all 5000 hints
    // have been handed over before the first one is carried out.
    timer.join();
    // Stops once the slider reaches the last position; the limit of 100 turns makes a lost hint
    // fail the test instead of hanging it.
    for (int i = 0; i < 100 && Form->tvol->Position() != position; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(TakeSent(), expected);
}

// The sender hands over a batch, then lets the GUI thread take two more turns of its event loop,
// so that hand-overs and the GUI thread's carrying out overlap throughout.
TEST_F(MainSound, HintsArrivingWhileTheGuiThreadCarriesThemOutAreAllCarriedOutInCallOrder)
{
    constexpr int batches = 50, perBatch = 100;
    // Both lists are filled before the sender starts, so the two threads share only the atomics
    // and the lease's hand-over.
    std::vector<uint8_t> volumes;
    std::vector<uint32_t> expected;
    for (int i = 0; i < batches * perBatch; ++i) {
        volumes.push_back(uint8_t((i * 37 + 1) % 128)); // never the value before it
        expected.push_back(Msg(0xB9, 7, volumes.back()));
    }
    std::atomic<int> turns{0};
    std::atomic<bool> done{false};
    std::thread timer([&] {
        TOutputHostLease lease;
        for (int b = 0; b < batches; ++b) {
            // Read before the batch is handed over, so turns that end during the hand-over count
            // towards the two.
            const int seen = turns.load();
            for (int i = 0; i < perBatch; ++i)
                lease.ShowNoteHint(0xB0, 7, volumes[size_t(b * perBatch + i)]);
            while (turns.load() < seen + 2)
                std::this_thread::yield();
        }
        done = true;
    });
    // This loop has to keep turning until done is set, because the sender waits for turns to rise
    // after every batch.
    while (!done) {
        QCoreApplication::processEvents();
        ++turns;
    }
    timer.join();
    // Carries out what may still be queued after the last counted turn, before the final position
    // and the 5000 messages are compared.
    RunEvents();
    EXPECT_EQ(Form->tvol->Position(), 127 - volumes.back());
    EXPECT_EQ(TakeSent(), expected);
}

} // namespace
