/*
 * Turns keyboard and mouse input on the shaped drum window into notes on the MIDI drum channel. A
 * press on a pad posts a simulated key event, so mouse and keyboard strikes meet in FormKeyDown
 * and FormKeyUp, which look up the note in the "map" section of the settings, send it and light
 * the key's label. KeyIsDown and HintCountdown, both indexed by key code, carry state between
 * these handlers, the hint timer and the release on lost focus. FormCreate has to run before the
 * key, kit and help handlers, since it creates the settings object they read.
 */
#include "app/main.h"

#include <memory>

#include "app/midisound.h"
#include "rtl/SysUtils.h"

Tfrmmain* frmmain = nullptr;
// Does not own its object, which belongs to IniFileOwner; null until FormCreate, and the handlers
// use it without a test.
TIniFile* IniFile = nullptr;
std::string AppPath;
std::string ProgramFileName;
// 1 while a key is held. FormKeyDown tests it so that the keyboard's auto-repeat does not strike
// the note again.
std::array<uint8_t, 256> KeyIsDown{};
// 0 when idle, 10 when the label is due to go dark at the next timer tick; a value above 10 is 10
// plus the ticks still to wait.
std::array<uint8_t, 256> HintCountdown{};

namespace {
// Owns the settings object so that it lives until the program ends.
std::unique_ptr<TIniFile> IniFileOwner;

// Has to match the table below: a surplus row fails to compile, but a missing one would silently
// become {0, 0, 0}.
constexpr int KitCount = 36;

struct TKitBank
{
    uint8_t Msb;
    uint8_t Lsb;
    uint8_t Program;
};

// Bank select and program of each entry of the kit list, in list order.
constexpr TKitBank Kits[KitCount] = {
    {127, 0, 0},  {127, 0, 1},  {127, 0, 8},  {127, 0, 16}, {127, 0, 24}, {127, 0, 25},
    {127, 0, 32}, {127, 0, 40}, {127, 0, 48}, {126, 0, 0},  {126, 0, 1},  {0, 0, 1},
    {0, 0, 2},    {0, 0, 8},    {0, 0, 9},    {0, 0, 10},   {0, 0, 11},   {0, 0, 16},
    {0, 0, 24},   {0, 0, 25},   {0, 0, 26},   {0, 0, 27},   {0, 0, 28},   {0, 0, 29},
    {0, 0, 30},   {0, 0, 32},   {0, 0, 40},   {0, 0, 48},   {0, 0, 49},   {0, 0, 50},
    {0, 0, 52},   {0, 0, 53},   {0, 0, 56},   {0, 0, 57},   {0, 0, 58},   {0, 0, 127},
};

// The key a mouse press on a pad or key label stands for, by the control's Tag; 0 for none.
uint16_t PadKey(int tag)
{
    // The codes must be ones that KeyLabel and the "map" section know: tag 3 gives 222, which
    // lights lhi.
    static constexpr uint16_t keys[] = {0, 90, 67, 222, 86, 66, 78, 77, 71, 72, 74};
    return tag >= 1 && tag <= 10 ? keys[tag] : 0;
}

constexpr BYTE PadScanCode = 0x45;
const char* const DefaultHelpAddress = "data/help.html";

uint8_t LowByte(int value)
{
    // Settings values are cut to eight bits, so 300 becomes 44, and 256 becomes 0, which the key
    // handlers take as "no note".
    return static_cast<uint8_t>(value & 0xFF);
}

bool IsKeyCode(uint16_t key)
{
    return key >= 1 && key <= 255;
}

void DescribeMainForm()
{
    static bool described = false;
    if (described)
        return;
    described = true;
    RegisterUiClasses();
    RegisterEngineClasses();
    // The strings are the names by which the stored form description finds members and handlers,
    // so renaming one means changing the description too.
    DescribeClass<Tfrmmain, TForm>("Tfrmmain")
        .Field("Image1", &Tfrmmain::Image1)
        .Field("Label2", &Tfrmmain::Label2)
        .Field("lmidifile", &Tfrmmain::lmidifile)
        .Field("openmidifile", &Tfrmmain::openmidifile)
        .Field("playmidifile", &Tfrmmain::playmidifile)
        .Field("stopmidifile", &Tfrmmain::stopmidifile)
        .Field("lhint", &Tfrmmain::lhint)
        .Field("level", &Tfrmmain::level)
        .Field("pbass", &Tfrmmain::pbass)
        .Field("psnare", &Tfrmmain::psnare)
        .Field("phi", &Tfrmmain::phi)
        .Field("ptom1", &Tfrmmain::ptom1)
        .Field("ptom2", &Tfrmmain::ptom2)
        .Field("ptom3", &Tfrmmain::ptom3)
        .Field("ptom4", &Tfrmmain::ptom4)
        .Field("pc1", &Tfrmmain::pc1)
        .Field("pc2", &Tfrmmain::pc2)
        .Field("pride", &Tfrmmain::pride)
        .Field("pfoot", &Tfrmmain::pfoot)
        .Field("lbass", &Tfrmmain::lbass)
        .Field("lsnare", &Tfrmmain::lsnare)
        .Field("lhi", &Tfrmmain::lhi)
        .Field("ltom1", &Tfrmmain::ltom1)
        .Field("ltom2", &Tfrmmain::ltom2)
        .Field("ltom3", &Tfrmmain::ltom3)
        .Field("ltom4", &Tfrmmain::ltom4)
        .Field("lc1", &Tfrmmain::lc1)
        .Field("lc2", &Tfrmmain::lc2)
        .Field("lride", &Tfrmmain::lride)
        .Field("lfoot", &Tfrmmain::lfoot)
        .Field("BtnPower", &Tfrmmain::BtnPower)
        .Field("Label1", &Tfrmmain::Label1)
        .Field("lvol", &Tfrmmain::lvol)
        .Field("btnhelp", &Tfrmmain::btnhelp)
        .Field("tvol", &Tfrmmain::tvol)
        .Field("Cmute", &Tfrmmain::Cmute)
        .Field("TimeDisplay", &Tfrmmain::TimeDisplay)
        .Field("chint", &Tfrmmain::chint)
        .Field("csolo", &Tfrmmain::csolo)
        .Field("Ckitlist", &Tfrmmain::Ckitlist)
        .Field("levelTimer", &Tfrmmain::levelTimer)
        .Field("MidiData", &Tfrmmain::MidiData)
        .Field("MidiPlayer", &Tfrmmain::MidiPlayer)
        .Field("TrackOutputs", &Tfrmmain::TrackOutputs)
        .Field("Odmidi", &Tfrmmain::Odmidi)
        .Field("delayTimer", &Tfrmmain::delayTimer)
        .Method("FormCreate", &Tfrmmain::FormCreate)
        .Method("FormClose", &Tfrmmain::FormClose)
        .Method("FormKeyDown", &Tfrmmain::FormKeyDown)
        .Method("FormKeyUp", &Tfrmmain::FormKeyUp)
        .Method("Image1MouseMove", &Tfrmmain::Image1MouseMove)
        .Method("phiMouseDown", &Tfrmmain::phiMouseDown)
        .Method("phiMouseUp", &Tfrmmain::phiMouseUp)
        .Method("lhiMouseEnter", &Tfrmmain::lhiMouseEnter)
        .Method("delayTimerTimer", &Tfrmmain::delayTimerTimer)
        .Method("CkitlistClick", &Tfrmmain::CkitlistClick)
        .Method("BtnPowerClick", &Tfrmmain::BtnPowerClick)
        .Method("btnhelpClick", &Tfrmmain::btnhelpClick)
        .Method("Button1Click", &Tfrmmain::Button1Click)
        .Method("openmidifileClick", &Tfrmmain::openmidifileClick)
        .Method("playmidifileClick", &Tfrmmain::playmidifileClick)
        .Method("stopmidifileClick", &Tfrmmain::stopmidifileClick)
        .Method("levelTimerTimer", &Tfrmmain::levelTimerTimer)
        .Method("tvolChange", &Tfrmmain::tvolChange)
        .Method("CmuteClick", &Tfrmmain::CmuteClick)
        .Method("csoloClick", &Tfrmmain::csoloClick)
        .Method("chintClick", &Tfrmmain::chintClick);
}
} // namespace

Tfrmmain::Tfrmmain(TComponent* AOwner) : TForm(AOwner)
{
    // The classes and members must be described before InitializeForm reads main.dfm, which refers
    // to them by name.
    DescribeMainForm();
    OnSystemMove = [this](TObject*) { SystemMoveStarted(); };
    OnDeactivate = [this](TObject*) { ReleaseHeldKeys(); };
    InitializeForm("main.dfm");
}

TLabel* Tfrmmain::KeyLabel(uint16_t Key) const
{
    // Several keys can share one label. Each code listed lies within the 60 to 222 that
    // delayTimerTimer scans; a label given to a key outside that range would not be darkened by
    // the timer.
    switch (Key) {
    case 66:
        return ltom2;
    case 67:
    case 68:
    case 88:
        return lsnare;
    case 71:
        return lc1;
    case 72:
        return lc2;
    case 74:
    case 75:
        return lride;
    case 76:
        return lfoot;
    case 77:
        return ltom4;
    case 78:
        return ltom3;
    case 86:
        return ltom1;
    case 90:
        return lbass;
    case 186:
    case 222:
        return lhi;
    default:
        return nullptr;
    }
}

void Tfrmmain::FormCreate(TObject* Sender)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(Image1->Picture);
    // The top left pixel sets the colour that counts as outside, so the picture's corner must not
    // belong to the drum. Every pixel of exactly this colour is cut out, wherever it lies.
    const TColor outside = bitmap->Canvas->Pixels(0, 0);
    // After a successful SetWindowRgn the system owns the region, so it is not deleted here.
    // Without a region the window keeps its rectangular shape.
    if (HRGN region = CreateRegionFromBitmap(bitmap.get(), outside, Handle()))
        SetWindowRgn(Handle(), region, true);
    bitmap.reset();

    ClearKeyStates();
    AppPath = ExtractFilePath(ProgramFileName.empty() ? Application->ExeName() : ProgramFileName);
    IniFileOwner = std::make_unique<TIniFile>(AppPath + "data/config.ini");
    IniFile = IniFileOwner.get();
    // The output is opened before CkitlistClick below, because a send on a closed output is
    // refused and the stored kit would never reach the device.
    OpenMidiOut(MidiMapperDeviceNumber);
    Odmidi->InitialDir = IniFile->ReadString("inf", "odmidi", "/");
    Ckitlist->SetItemIndex(IniFile->ReadInteger("inf", "kits", 0));
    CkitlistClick(nullptr);
}

// Builds the outline column by column: each unbroken vertical run of inside pixels becomes a
// closed rectangle one pixel wide in the window DC's path, and the path is then converted to a
// region. The caller owns the result.
HRGN Tfrmmain::CreateRegionFromBitmap(TBitmap* Bitmap, TColor TransparentColor, HWND Wnd)
{
    HDC windowDC = GetWindowDC(Wnd);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    SelectObject(memoryDC, Bitmap->Handle());
    BeginPath(windowDC);
    const int width = Bitmap->Width();
    const int height = Bitmap->Height();
    for (int x = 0; x < width; ++x) {
        bool open = false;
        int y0 = 0;
        for (int y = 0; y < height; ++y) {
            const bool inside = GetPixel(memoryDC, x, y) != static_cast<COLORREF>(TransparentColor);
            int bottom = -1;
            if (inside && !open) {
                open = true;
                y0 = y;
            }
            // The bottom edge is exclusive. In a picture 5 pixels high, a run over rows 1 to 3
            // ends at row 4 with bottom 4; a run that reaches the last row has no outside pixel
            // after it and is closed with bottom 5.
            if (open && !inside)
                bottom = y;
            else if (open && y == height - 1)
                bottom = height;
            if (bottom >= 0) {
                MoveToEx(windowDC, x, y0, nullptr);
                LineTo(windowDC, x, bottom);
                LineTo(windowDC, x + 1, bottom);
                LineTo(windowDC, x + 1, y0);
                CloseFigure(windowDC);
                open = false;
            }
        }
    }
    EndPath(windowDC);
    HRGN region = PathToRegion(windowDC);
    ReleaseDC(Wnd, windowDC);
    DeleteDC(memoryDC);
    return region;
}

void Tfrmmain::CkitlistClick(TObject* Sender)
{
    const int n = Ckitlist->ItemIndex();
    // Bank select comes first because a device applies it only with the next program change. Entry
    // 2 sends bank 127/0, then program 8. With no valid selection nothing is sent, though the
    // index is still stored.
    if (n >= 0 && n < KitCount) {
        MidiBankSelect(DrumChannel, Kits[n].Msb, Kits[n].Lsb);
        MidiProgramChange(DrumChannel, Kits[n].Program);
    }
    IniFile->WriteInteger("inf", "kits", Ckitlist->ItemIndex());
}

void Tfrmmain::FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift)
{
    // The range test comes first, as it also guards the array index. Codes outside 1 to 255 have
    // no held state, so each of their events strikes.
    if (!IsKeyCode(Key) || KeyIsDown[Key] == 0) {
        const uint8_t note = LowByte(IniFile->ReadInteger("map", IntToStr(Key), 0));
        if (note != 0) {
            // The slider runs backwards: position 27 gives velocity 100. At position 127 the
            // velocity is 0, which MIDI receivers treat as a note-off.
            const int volume = 127 - tvol->Position();
            MidiNoteOn(DrumChannel, note, LowByte(volume));
            level->SetProgress(volume);
        }
    }
    if (IsKeyCode(Key))
        KeyIsDown[Key] = 1;
    LightKeyLabel(Key, true);
    // Zeroing the caller's code marks the key as handled, so a caller that needs the code
    // afterwards must pass a copy.
    Key = 0;
}

void Tfrmmain::FormKeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift)
{
    const uint8_t note = LowByte(IniFile->ReadInteger("map", IntToStr(Key), 0));
    if (note != 0)
        MidiNoteOff(DrumChannel, note, LowByte(127 - tvol->Position()));
    if (IsKeyCode(Key))
        KeyIsDown[Key] = 0;
    // A normal release leaves nothing for SystemMoveStarted to release a second time.
    if (Key == FMouseKey)
        FMouseKey = 0;
    LightKeyLabel(Key, false);
    Key = 0;
}

void Tfrmmain::LightKeyLabel(uint16_t Key, bool Lit)
{
    // Lighting restarts the countdown at 10. DrainNoteHints then adds HintHoldTicks, so a played
    // note starts at 16 and goes dark on the sixth tick.
    if (Lit && IsKeyCode(Key))
        HintCountdown[Key] = 10;
    if (TLabel* label = KeyLabel(Key))
        SetKeyLabelLit(label, Lit);
}

void Tfrmmain::SetKeyLabelLit(TLabel* Label, bool Lit)
{
    Label->Font->SetColor(Lit ? clRed : clWhite);
}

void Tfrmmain::ClearKeyStates()
{
    KeyIsDown.fill(0);
}

void Tfrmmain::ClearHintCountdowns()
{
    HintCountdown.fill(0);
}

void Tfrmmain::delayTimerTimer(TObject* Sender)
{
    for (uint16_t k = 60; k <= 222; ++k) {
        if (HintCountdown[k] > 10)
            --HintCountdown[k];
        if (HintCountdown[k] == 10) {
            // A key still held keeps its label lit after the countdown ends; FormKeyUp darkens it
            // later.
            if (KeyIsDown[k] == 0)
                LightKeyLabel(k, false);
            HintCountdown[k] = 0;
        }
    }
}

void Tfrmmain::phiMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (const uint16_t key = PadKey(static_cast<TComponent*>(Sender)->Tag)) {
        keybd_event(static_cast<BYTE>(key), PadScanCode, KEYEVENTF_EXTENDEDKEY, 0);
        // Remembered so that SystemMoveStarted can release the key if a window drag swallows the
        // mouse-up.
        FMouseKey = key;
    }
}

void Tfrmmain::phiMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (const uint16_t key = PadKey(static_cast<TComponent*>(Sender)->Tag))
        keybd_event(static_cast<BYTE>(key), PadScanCode, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP,
                    0);
}

void Tfrmmain::lhiMouseEnter(TObject* Sender)
{
    if (auto* control = dynamic_cast<TControl*>(Sender))
        lhint->SetCaption(control->Hint);
}

void Tfrmmain::Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y)
{
    // The capture has to be given up first, or the picture would keep the mouse and the system
    // could not run the move as a title bar drag.
    ReleaseCapture();
    SendMessage(Handle(), WM_SYSCOMMAND, SC_MOVE + HTCAPTION, 0);
}

// The window manager takes the mouse for the move, so the release of a pad pressed at the start
// of the drag never reaches the pad: release its key here, or it would stay held.
void Tfrmmain::SystemMoveStarted()
{
    if (FMouseKey != 0) {
        keybd_event(static_cast<BYTE>(FMouseKey), PadScanCode,
                    KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
        FMouseKey = 0;
    }
}

// The release of a key held while another window takes the focus goes to that window: release
// every key still held the way the window's own release does, so that no note is left on, no
// label stays lit and the key's next press strikes again.
void Tfrmmain::ReleaseHeldKeys()
{
    FMouseKey = 0; // released here; a drag that starts later has nothing left to release
    for (uint16_t k = 1; k <= 255; ++k)
        if (KeyIsDown[k] != 0) {
            // FormKeyUp sets its argument to 0, so it gets a copy and the loop counter stays
            // intact.
            uint16_t key = k;
            FormKeyUp(this, key, 0);
        }
}

void Tfrmmain::btnhelpClick(TObject* Sender)
{
    const std::string address = IniFile->ReadString("inf", "help", DefaultHelpAddress);
    ShellExecuteA(Handle(), "open", address.c_str(), nullptr, nullptr, SW_SHOW);
}

// Playback stops first, so that the notes it leaves sounding are released before the output
// goes: once it is closed, the player's note-offs would be dropped.
void Tfrmmain::BtnPowerClick(TObject* Sender)
{
    StopPlayback();
    CloseMidiOut();
    Close();
}

void Tfrmmain::FormClose(TObject* Sender, TCloseAction& Action)
{
    // The timer stops first, so that no further tick updates the meter and time during shutdown.
    // After BtnPowerClick the output is already closed and CloseMidiOut just returns.
    levelTimer->SetEnabled(false);
    StopPlayback();
    CloseMidiOut();
}

void Tfrmmain::Button1Click(TObject* Sender)
{
    Close();
}
