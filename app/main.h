#pragma once
// The main window: the shaped drum picture, its pads and key labels, strikes, kit selection.

#include <array>
#include <cstdint>
#include <string>

#include "midi/cmpMidiData.h"
#include "midi/cmpMidiPlayer.h"
#include "midi/cmpTimeDisplay.h"
#include "midi/cmpTrackOutputs.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "ui/AudioControls.h"
#include "ui/Buttons.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/SkinControls.h"
#include "ui/StdCtrls.h"
#include "ui/WinUser.h"

constexpr uint8_t DrumChannel = 9;
constexpr uint8_t HintHoldTicks = 6;

class Tfrmmain : public TForm
{
public:
    explicit Tfrmmain(TComponent* AOwner);
    // Stops playback before the form frees its controls and components.
    ~Tfrmmain() override;

    TImage* Image1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* lmidifile = nullptr;
    TSpeedButton* openmidifile = nullptr;
    TSpeedButton* playmidifile = nullptr;
    TSpeedButton* stopmidifile = nullptr;
    TLabel* lhint = nullptr;
    TMMLEDGauge* level = nullptr;
    TLabel* pbass = nullptr;
    TLabel* psnare = nullptr;
    TLabel* phi = nullptr;
    TLabel* ptom1 = nullptr;
    TLabel* ptom2 = nullptr;
    TLabel* ptom3 = nullptr;
    TLabel* ptom4 = nullptr;
    TLabel* pc1 = nullptr;
    TLabel* pc2 = nullptr;
    TLabel* pride = nullptr;
    TLabel* pfoot = nullptr;
    TLabel* lbass = nullptr;
    TLabel* lsnare = nullptr;
    TLabel* lhi = nullptr;
    TLabel* ltom1 = nullptr;
    TLabel* ltom2 = nullptr;
    TLabel* ltom3 = nullptr;
    TLabel* ltom4 = nullptr;
    TLabel* lc1 = nullptr;
    TLabel* lc2 = nullptr;
    TLabel* lride = nullptr;
    TLabel* lfoot = nullptr;
    TSpeedButton* BtnPower = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* lvol = nullptr;
    TSpeedButton* btnhelp = nullptr;
    TsuiTrackBar* tvol = nullptr;
    TsuiCheckBox* Cmute = nullptr;
    TTimeDisplay* TimeDisplay = nullptr;
    TsuiCheckBox* chint = nullptr;
    TsuiCheckBox* csolo = nullptr;
    TsuiComboBox* Ckitlist = nullptr;
    TTimer* levelTimer = nullptr;
    TMidiData* MidiData = nullptr;
    TMidiPlayer* MidiPlayer = nullptr;
    TTrackOutputs* TrackOutputs = nullptr;
    TOpenDialog* Odmidi = nullptr;
    TMMHiTimer* delayTimer = nullptr;

    void FormCreate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void phiMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void phiMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void lhiMouseEnter(TObject* Sender);
    void delayTimerTimer(TObject* Sender);
    void CkitlistClick(TObject* Sender);
    void BtnPowerClick(TObject* Sender);
    void btnhelpClick(TObject* Sender);
    void Button1Click(TObject* Sender);
    void openmidifileClick(TObject* Sender);
    void playmidifileClick(TObject* Sender);
    void stopmidifileClick(TObject* Sender);
    void levelTimerTimer(TObject* Sender);
    // What Open does once the dialog has given a file: the old song released and cleared, the
    // new one read, bound and left stopped, its folder stored; a failure to read it raises.
    void OpenSong(const std::string& fileName);
    // Stops a running player, whatever its state, releasing its notes.
    void StopPlayback();

    // Volume, sound switches and note hints
    void tvolChange(TObject* Sender);
    void CmuteClick(TObject* Sender);
    void csoloClick(TObject* Sender);
    void chintClick(TObject* Sender);
    void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2);
    // Carries out the note hints handed over so far, in call order; on the GUI thread.
    void DrainNoteHints();
    class TSoundHost;
    // Registers the window as the engine's output host while it exists. A member, so that it
    // withdraws before the form frees its controls.
    class TSoundHostHook
    {
    public:
        explicit TSoundHostHook(Tfrmmain* Form);
        ~TSoundHostHook();
        TSoundHostHook(const TSoundHostHook&) = delete;
        TSoundHostHook& operator=(const TSoundHostHook&) = delete;
        TSoundHost* const Host;
    };
    TSoundHostHook SoundHost{this};
    // End of volume, sound switches and note hints

    HRGN CreateRegionFromBitmap(TBitmap* Bitmap, TColor TransparentColor, HWND Wnd);
    void LightKeyLabel(uint16_t Key, bool Lit);
    void SetKeyLabelLit(TLabel* Label, bool Lit);
    void ClearKeyStates();
    void ClearHintCountdowns();

private:
    TLabel* KeyLabel(uint16_t Key) const;
    void SystemMoveStarted();
    void ReleaseHeldKeys();

    // The key that a mouse press on a pad holds down, 0 when none.
    uint16_t FMouseKey = 0;
};

// Describes and registers the engine's classes and the time display for stored descriptions;
// once, however often it is called.
void RegisterEngineClasses();

extern Tfrmmain* frmmain;
extern TIniFile* IniFile;
extern std::string AppPath;
// The program file whose folder holds data/config.ini; empty means the running program's.
// Tests point it into a folder of their own.
extern std::string ProgramFileName;
// Indexed by virtual-key code 1 to 255; entry 0 is never used.
extern std::array<uint8_t, 256> KeyIsDown;
extern std::array<uint8_t, 256> HintCountdown;
