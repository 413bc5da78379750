// The main window's volume slider, sound switches and note hints.
#include "app/main.h"

#include <string>

#include "app/midisound.h"
#include "midi/unitOutputHost.h"
#include "rtl/HandOverQueue.h"
#include "ui/GuiWake.h"

namespace {

struct TNoteHint
{
    uint8_t Status;
    uint8_t Data1;
    uint8_t Data2;
};

constexpr uint8_t NoteOn = 0x90;
constexpr uint8_t ControlChange = 0xB0;
constexpr uint8_t ChannelVolume = 7;

} // namespace

// The window as the engine's output host: the switch states it reads, and the hand-over of note
// hints to the GUI thread, which never makes the timer thread wait.
class Tfrmmain::TSoundHost final : public TOutputHost
{
public:
    explicit TSoundHost(Tfrmmain* Form)
        : FForm(Form), FWake([Form] { Form->DrainNoteHints(); }),
          Hints(&TGuiWake::WakeCallback, &FWake)
    {
        // As the form description stores the switches; loading it runs no click handler.
        SetSwitches({false, false, true});
    }

    void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2) override
    {
        FForm->ShowNoteHint(Status, Data1, Data2);
    }

private:
    Tfrmmain* const FForm;
    TGuiWake FWake;

public:
    THandOverQueue<TNoteHint> Hints;
};

Tfrmmain::TSoundHostHook::TSoundHostHook(Tfrmmain* Form) : Host(new TSoundHost(Form))
{
    SetOutputHost(Host);
}

Tfrmmain::TSoundHostHook::~TSoundHostHook()
{
    SetOutputHost(nullptr);
    delete Host;
}

void Tfrmmain::tvolChange(TObject* Sender)
{
    const int volume = 127 - tvol->Position();
    MidiChannelVolume(DrumChannel, static_cast<uint8_t>(volume));
    lvol->SetCaption(std::to_string(volume));
}

// The engine reads the switches between the stores below: mute and solo are published so
// that it never finds both on, and a switch that turns on is published before its silence.
void Tfrmmain::CmuteClick(TObject* Sender)
{
    const bool on = Cmute->Checked();
    TOutputSwitches switches = SoundHost.Host->Switches();
    switches.Mute = on;
    if (on)
        switches.Solo = false;
    SoundHost.Host->SetSwitches(switches);
    MidiAllSoundOff(DrumChannel);
    if (on)
        csolo->SetChecked(false);
}

void Tfrmmain::csoloClick(TObject* Sender)
{
    const bool on = csolo->Checked();
    TOutputSwitches switches = SoundHost.Host->Switches();
    switches.Solo = on;
    if (on)
        switches.Mute = false;
    SoundHost.Host->SetSwitches(switches);
    if (on)
        Cmute->SetChecked(false);
    for (uint8_t channel = 0; channel < 16; ++channel)
        MidiAllSoundOff(channel);
}

void Tfrmmain::chintClick(TObject* Sender)
{
    const bool on = chint->Checked();
    TOutputSwitches switches = SoundHost.Host->Switches();
    switches.Hint = on;
    SoundHost.Host->SetSwitches(switches);
    delayTimer->SetEnabled(on);
}

void Tfrmmain::ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2)
{
    SoundHost.Host->Hints.Push({Status, Data1, Data2});
}

void Tfrmmain::DrainNoteHints()
{
    SoundHost.Host->Hints.Drain([this](const TNoteHint& hint) {
        const int value = IniFile->ReadInteger("mapreverse", std::to_string(hint.Data1), 0);
        const uint16_t key = static_cast<uint16_t>(value & 0xFFFF);
        if (hint.Status == NoteOn && hint.Data2 > 0) {
            LightKeyLabel(key, true);
            if (!Cmute->Checked())
                level->SetProgress(hint.Data2);
            if (key >= 1 && key <= 255)
                HintCountdown[key] += HintHoldTicks;
        }
        if (hint.Status == ControlChange && hint.Data1 == ChannelVolume)
            tvol->SetPosition(127 - hint.Data2);
    });
}
