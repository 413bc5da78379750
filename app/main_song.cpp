// The main window's song controls: open, play and stop a MIDI file, and the 100-ms timer that
// lowers the level meter and shows the playing time.
#include "app/main.h"

#include <mutex>

#include "app/midisound.h"
#include "midi/cmpInstrument.h"
#include "midi/cmpMidiInput.h"
#include "midi/cmpMidiOutput.h"
#include "rtl/SysUtils.h"

void RegisterEngineClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterMidiDataClass();
        RegisterInstrumentClasses();
        RegisterMidiOutputClass();
        RegisterTrackOutputsClasses();
        RegisterMidiPlayerClass();
        RegisterMidiInputClass();
        RegisterTimeDisplayClass();
    });
}

Tfrmmain::~Tfrmmain()
{
    StopPlayback();
}

void Tfrmmain::StopPlayback()
{
    if (MidiPlayer)
        MidiPlayer->Stop();
}

void Tfrmmain::openmidifileClick(TObject* Sender)
{
    if (!Odmidi->Execute())
        return;
    OpenSong(Odmidi->FileName);
}

void Tfrmmain::OpenSong(const std::string& fileName)
{
    {
        // A playing song's ticks work on the outputs and the song until the player stops: keep
        // them out while both are released.
        const std::lock_guard<std::recursive_mutex> lock(MidiPlayer->TickLock());
        TrackOutputs->SetActive(false);
        MidiPlayer->Refresh();
        MidiData->SetActive(false);
    }
    MidiData->FileName = fileName;
    // Shown before the file is read, so that a file that fails to load still has its name shown.
    lmidifile->SetCaption(MidiData->GetTitle());
    MidiData->SetActive(true);
    TrackOutputs->SetActive(true);
    // The player keeps its position in ticks: the start after Stop or a first open, else the tick
    // the previous song had reached.
    MidiPlayer->Refresh();
    MidiPlayer->StopAtEnd = true;
    const std::string folder = ExtractFilePath(fileName);
    Odmidi->InitialDir = folder;
    IniFile->WriteString("inf", "odmidi", folder);
    playmidifile->SetEnabled(true);
    stopmidifile->SetEnabled(false);
}

void Tfrmmain::playmidifileClick(TObject* Sender)
{
    CloseMidiOut();
    OpenMidiOut(MidiMapperDeviceNumber);
    ClearHintCountdowns();
    MidiPlayer->SetPlay(true);
    delayTimer->SetEnabled(true);
    playmidifile->SetEnabled(false);
    stopmidifile->SetEnabled(true);
}

void Tfrmmain::stopmidifileClick(TObject* Sender)
{
    MidiPlayer->SetPlay(false);
    delayTimer->SetEnabled(false);
    TimeDisplay->SetTime(0);
    playmidifile->SetEnabled(true);
    stopmidifile->SetEnabled(false);
    MidiPlayer->SetPosition(0);
}

void Tfrmmain::levelTimerTimer(TObject* Sender)
{
    level->SetProgress(level->Progress() - 13);
    TimeDisplay->SetTime(MidiPlayer->GetTime());
}
