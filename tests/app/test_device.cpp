// The hidden device window: made from its description, sized to its image, never shown.
#include "app/device.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/midisound.h"
#include "support/MidiTrace.h"

namespace {

// Makes frmdevice anew for each test while the environment points MIDI output at a trace in a
// temporary file, then compares the form's properties or the trace with fixed values. Teardown
// deletes the form, clears the global pointer and closes the output, so the next test starts from
// a new form.
class DeviceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        setenv("DRUMKIT_MIDI_TRACE", Trace.Path().c_str(), 1);
        Application->Initialize();
        Application->CreateForm(frmdevice);
    }

    void TearDown() override
    {
        delete frmdevice;
        frmdevice = nullptr;
        CloseMidiOut();
    }

    TTempFile Trace;
};

TEST_F(DeviceWindow, TakesTheSizeOfItsImageAndStaysHidden)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(frmdevice->Width(), 800);
    EXPECT_EQ(frmdevice->Height(), 563);
    EXPECT_EQ(frmdevice->Caption(), "frmdevice");
    EXPECT_FALSE(frmdevice->Visible());
    EXPECT_FALSE(frmdevice->Timer->Enabled());
    EXPECT_EQ(frmdevice->Timer->Interval(), 4000u);
}

TEST_F(DeviceWindow, RelayHookSendsNothing)
{
    OpenMidiOut(MidiMapperDeviceNumber);
    frmdevice->SendMidiMessageViaNet(0x642499);
    CloseMidiOut();
    // Opening and closing leave one entry each, so a message from the hook would stand between
    // them.
    EXPECT_EQ(MidiTraceEvents(Trace.Path()), (std::vector<std::string>{"open", "close"}));
}

} // namespace
