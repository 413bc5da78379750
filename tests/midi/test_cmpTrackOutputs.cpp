// Track outputs: one output and port per track of the song while active, rebuilt for another
// song, the four broadcasts in track order, and the component in a stored form.

#include "midi/cmpTrackOutputs.h"

#include "EngineOutput.h"
#include "MidiFixtures.h"
#include "support/EventData.h"
#include "support/MidiTrace.h"
#include "support/TestForm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const TTempDir dir("drumkit-midi");

struct TTrackSpec
{
    int Channel;
    int Program; // -1: no program change
};

// A song whose track i starts with a program change (or a note) on its channel.
void LoadSong(TMidiData& Data, const std::string& Name, const std::vector<TTrackSpec>& Tracks)
{
    Bytes chunks = Header(1, static_cast<std::uint16_t>(Tracks.size()), 96);
    for (const TTrackSpec& t : Tracks) {
        const auto channel = static_cast<std::uint8_t>(t.Channel);
        Bytes body = t.Program >= 0
                         ? Bytes{0x00, std::uint8_t(0xC0 | channel), std::uint8_t(t.Program)}
                         : Bytes{0x00, std::uint8_t(0x90 | channel), 60, 0};
        chunks = Cat({chunks, Track(Cat({body, {0x00, 0xFF, 0x2F, 0x00}}))});
    }
    Data.FileName = WriteFile(dir, Name, chunks);
    Data.SetActive(true);
    ASSERT_EQ(Data.TrackCount(), static_cast<int>(Tracks.size()));
}

std::vector<TTrackSpec> Channels(int Count)
{
    std::vector<TTrackSpec> tracks;
    for (int i = 0; i < Count; ++i)
        tracks.push_back({i % 16, -1});
    return tracks;
}

class TrackOutputs : public testing::Test
{
protected:
    void TearDown() override
    {
        Outputs.reset();
        EXPECT_EQ(PhysicalPorts, nullptr);
    }

    // Activates and takes the pause out of every port's destruction.
    void Activate()
    {
        Outputs->SetActive(true);
        NoPauses();
    }
    void NoPauses()
    {
        for (int i = 0; i < Outputs->Count(); ++i)
            Outputs->Outputs(i)->Port->SysexLatency = 0;
    }

    TTracedEngineOutput Out;
    TFakeOutputWindow Window;
    TMidiData Song{nullptr};
    std::unique_ptr<TTrackOutputs> Outputs = std::make_unique<TTrackOutputs>(nullptr);
};

TEST_F(TrackOutputs, WithoutASongOrWithoutTracksNothingIsBuiltAndBroadcastsDoNothing)
{
    EXPECT_FALSE(Outputs->Active);
    EXPECT_EQ(Outputs->DefaultOutputPort, 0);
    Outputs->SetActive(true); // no song
    EXPECT_TRUE(Outputs->Active);
    EXPECT_EQ(Outputs->Count(), 0);

    Song.SetActive(true); // a new, empty song
    Outputs->SetMidiData(&Song);
    EXPECT_TRUE(Outputs->Active);
    EXPECT_EQ(Outputs->Count(), 0);
    EXPECT_EQ(Outputs->Outputs(0), nullptr);
    Outputs->AllNotesOff();
    Outputs->ResetControllers();
    Outputs->RewindAll();
    Outputs->SendPatches();
    EXPECT_EQ(Out.Sent(), Lines{});
    EXPECT_EQ(PhysicalPorts, nullptr);
}

TEST_F(TrackOutputs, SixteenTracksGetSixteenPortsOnOnePhysicalPortVisitedInTrackOrder)
{
    LoadSong(Song, "sixteen.mid", Channels(16));
    Outputs->SetMidiData(&Song);
    EXPECT_EQ(Outputs->Count(), 0); // inactive: the reference only
    Activate();
    ASSERT_EQ(Outputs->Count(), 16);
    ASSERT_NE(PhysicalPorts, nullptr);
    EXPECT_EQ(PhysicalPorts->Count(), 1);
    for (int i = 0; i < 16; ++i) {
        TTrackOutput* output = Outputs->Outputs(i);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Owner(), Outputs.get());
        EXPECT_EQ(output->Track, Song.Tracks(i));
        EXPECT_EQ(output->Position, 0);
        EXPECT_FALSE(output->Muted);
        ASSERT_NE(output->Port, nullptr);
        EXPECT_EQ(output->Port->Owner(), output);
        EXPECT_EQ(output->Port->PortId, 0);
        EXPECT_EQ(output->Port->Physical, PhysicalPorts->Items(0));
    }
    EXPECT_EQ(Outputs->Outputs(-1), nullptr);
    EXPECT_EQ(Outputs->Outputs(16), nullptr);

    // Track i sounds a note on channel index 15 - i, so that the order of the note-offs is the
    // order of the tracks and not that of the channels.
    for (int i = 0; i < 16; ++i)
        Outputs->Outputs(i)->Port->OutputMidiEvent(Ev(0x90 | (15 - i), 60, 100));
    Out.Sent();
    Outputs->AllNotesOff();
    Lines expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(ShortLine(0x80 | (15 - i), 60, 0));
    EXPECT_EQ(Out.Sent(), expected);

    // Freeing goes first to last too; the output is reset once, when the last port leaves.
    for (int i = 0; i < 16; ++i)
        Outputs->Outputs(i)->Port->OutputMidiEvent(Ev(0x90 | (15 - i), 61, 100));
    Out.Sent();
    Outputs.reset();
    expected.clear();
    for (int i = 0; i < 16; ++i)
        expected.push_back(ShortLine(0x80 | (15 - i), 61, 0));
    expected.push_back("reset");
    EXPECT_EQ(Out.Sent(), expected);
}

TEST_F(TrackOutputs, ActiveAndMidiDataChangeOnlyWhenTheValueDoes)
{
    LoadSong(Song, "three.mid", Channels(3));
    Outputs->SetMidiData(&Song);
    Activate();
    TTrackOutput* first = Outputs->Outputs(0);
    Outputs->SetActive(true);
    Outputs->SetMidiData(&Song);
    EXPECT_EQ(Outputs->Outputs(0), first); // nothing was rebuilt
    EXPECT_EQ(Outputs->Count(), 3);

    // Another song while active: the outputs are built again, for its tracks, with the port id
    // that is current now; the change of the id alone moved no existing port.
    Outputs->DefaultOutputPort = 4;
    EXPECT_EQ(Outputs->Outputs(0)->Port->PortId, 0);
    TMidiData other(nullptr);
    LoadSong(other, "five.mid", Channels(5));
    Outputs->SetMidiData(&other);
    NoPauses();
    ASSERT_EQ(Outputs->Count(), 5);
    EXPECT_EQ(Outputs->Outputs(4)->Track, other.Tracks(4));
    EXPECT_EQ(Outputs->Outputs(0)->Port->PortId, 4);

    // While inactive, a new song is only stored.
    Outputs->SetActive(false);
    EXPECT_EQ(Outputs->Count(), 0);
    Outputs->SetMidiData(&Song);
    EXPECT_EQ(Outputs->MidiData, &Song);
    EXPECT_EQ(Outputs->Count(), 0);
    EXPECT_FALSE(Outputs->Active);
    Outputs->SetMidiData(nullptr);
}

TEST_F(TrackOutputs, ASongThatIsFreedTakesTheOutputsWithItAndLeavesTheComponentActive)
{
    auto song = std::make_unique<TMidiData>(nullptr);
    LoadSong(*song, "freed.mid", Channels(2));
    Outputs->SetMidiData(song.get());
    Activate();
    Outputs->Outputs(1)->Port->OutputMidiEvent(Ev(0x91, 60, 100));
    Out.Sent();
    song.reset();
    EXPECT_EQ(Outputs->MidiData, nullptr);
    EXPECT_EQ(Outputs->Count(), 0);
    EXPECT_TRUE(Outputs->Active);
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0x81, 60, 0), "reset"}));
}

TEST_F(TrackOutputs, RewindPatchesAndControllerResetsReachEveryOutput)
{
    // Tracks 0 and 2 both want program 5 on channel index 0: it is sent once. Track 1 has no
    // program change (program 0, already current); track 3 wants program 7 on channel index 3.
    LoadSong(Song, "patches.mid", {{0, 5}, {1, -1}, {0, 5}, {3, 7}});
    Outputs->SetMidiData(&Song);
    Activate();
    Window.Set(true, true, true); // patches and resets ignore the switches
    Outputs->SendPatches();
    EXPECT_EQ(Out.Sent(), (Lines{ShortLine(0xC0, 5, 0), ShortLine(0xC3, 7, 0)}));
    Outputs->SendPatches();
    EXPECT_EQ(Out.Sent(), Lines{});

    Outputs->Outputs(3)->Port->OutputMidiEvent(Ev(0xB9, 7, 100));
    Out.Sent();
    Window.TakeHints();
    Outputs->ResetControllers();
    EXPECT_EQ(Out.Sent(), Lines{ShortLine(0xB9, 7, 90)});
    EXPECT_TRUE(Window.TakeHints().empty());

    for (int i = 0; i < Outputs->Count(); ++i)
        Outputs->Outputs(i)->Position = 3 + i;
    Outputs->RewindAll();
    for (int i = 0; i < Outputs->Count(); ++i)
        EXPECT_EQ(Outputs->Outputs(i)->Position, 0);
}

// A stand-in for the main window: a form that holds the song and the track outputs.
class TOutputsForm : public TTestForm
{
public:
    using TTestForm::TTestForm;
    void TrackEvent(TObject* Sender, int port, const TEventData& data)
    {
        Events.push_back({port, data.Status});
    }
    TMidiData* MidiData1 = nullptr;
    TTrackOutputs* TrackOutputs = nullptr;
    std::vector<std::pair<int, int>> Events;
};

TEST(TrackOutputsForm, AFormDescriptionHoldsTheComponentAndItsProperties)
{
    RegisterMidiDataClass();
    RegisterMidiOutputClass();
    RegisterTrackOutputsClasses();
    DescribeClass<TOutputsForm, TComponent>("TOutputsForm")
        .Field("MidiData1", &TOutputsForm::MidiData1)
        .Field("TrackOutputs", &TOutputsForm::TrackOutputs)
        .Method("TrackEvent", &TOutputsForm::TrackEvent);

    TOutputsForm form(nullptr);
    ReadComponentRes("object OutputsForm: TOutputsForm\n"
                     "  object MidiData1: TMidiData\n"
                     "  end\n"
                     "  object TrackOutputs: TTrackOutputs\n"
                     "    DefaultOutputPort = 2\n"
                     "    MidiData = MidiData1\n"
                     "    Active = False\n"
                     "    OnEvent = TrackEvent\n"
                     "  end\n"
                     "end\n",
                     &form);
    ASSERT_NE(form.TrackOutputs, nullptr);
    EXPECT_EQ(form.TrackOutputs->DefaultOutputPort, 2);
    EXPECT_EQ(form.TrackOutputs->MidiData, form.MidiData1);
    EXPECT_FALSE(form.TrackOutputs->Active);
    ASSERT_TRUE(form.TrackOutputs->OnEvent);
    form.TrackOutputs->OnEvent(nullptr, 3, Ev(0x99, 36, 100));
    EXPECT_EQ(form.Events, (std::vector<std::pair<int, int>>{{3, 0x99}}));

    // Written back: the three values, in published order (events are not written).
    const std::string text = WriteComponentRes(&form);
    EXPECT_NE(text.find("  object TrackOutputs: TTrackOutputs\n"
                        "    DefaultOutputPort = 2\n"
                        "    MidiData = MidiData1\n"
                        "    Active = False\n"
                        "  end\n"),
              std::string::npos)
        << text;
}

} // namespace
