/*
 * Turns the key data of a Qt key event into a Windows virtual-key code. The Qt key decides first;
 * keys it does not list, such as letters of a non-Latin layout, are looked up by their position on
 * the keyboard through the scan code. Nothing is stored between calls, and 0 means that neither
 * way gave a code.
 */
#include "ui/KeyMap.h"

#include <Qt>

namespace {
// Positions are read as a US keyboard. Virtual-key codes of letters and digits equal their ASCII
// characters, so the rows can be plain strings: code 38 gives e = 30, the first of Row3, 'A'
// (0x41).
std::uint16_t FromScanCode(std::uint32_t code)
{
    // X keycodes (evdev + 8) of the main block in the order of their rows.
    static constexpr char Row1[] = "1234567890";
    static constexpr char Row2[] = "QWERTYUIOP";
    static constexpr char Row3[] = "ASDFGHJKL";
    static constexpr char Row4[] = "ZXCVBNM";
    // Without this test the unsigned subtraction below would wrap round to a huge number.
    if (code < 8)
        return 0;
    const std::uint32_t e = code - 8;
    if (e >= 2 && e <= 11)
        return static_cast<std::uint16_t>(Row1[e - 2]);
    if (e >= 16 && e <= 25)
        return static_cast<std::uint16_t>(Row2[e - 16]);
    if (e >= 30 && e <= 38)
        return static_cast<std::uint16_t>(Row3[e - 30]);
    if (e >= 44 && e <= 50)
        return static_cast<std::uint16_t>(Row4[e - 44]);
    // F1 to F10 are consecutive here, 0x70 to 0x79; F11 and F12 lie apart at 87 and 88 and have
    // their own cases below.
    if (e >= 59 && e <= 68)
        return static_cast<std::uint16_t>(0x70 + (e - 59));
    switch (e) {
    case 1:
        return 0x1B;
    case 12:
        return 0xBD;
    case 13:
        return 0xBB;
    case 14:
        return 0x08;
    case 15:
        return 0x09;
    case 26:
        return 0xDB;
    case 27:
        return 0xDD;
    case 28:
        return 0x0D;
    case 29:
        return 0x11;
    case 39:
        return 0xBA;
    case 40:
        return 0xDE;
    case 41:
        return 0xC0;
    case 42:
        return 0x10;
    case 43:
        return 0xDC;
    case 51:
        return 0xBC;
    case 52:
        return 0xBE;
    case 53:
        return 0xBF;
    case 54:
        return 0x10;
    case 56:
        return 0x12;
    case 57:
        return 0x20;
    case 58:
        return 0x14;
    case 87:
        return 0x7A;
    case 88:
        return 0x7B;
    default:
        return 0;
    }
}
} // namespace

// Keypad separates keys that share a Qt value but have two Windows codes. NativeScanCode matters
// only when the Qt key is not listed.
std::uint16_t VirtualKeyFromQt(int QtKey, bool Keypad, std::uint32_t NativeScanCode)
{
    // Qt's letter values are the ASCII capitals, as are the Windows codes, so they pass unchanged.
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<std::uint16_t>(QtKey);
    // The digit 5 stays 0x35 on the main block and becomes 0x65 on the keypad.
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return static_cast<std::uint16_t>(Keypad ? 0x60 + (QtKey - Qt::Key_0) : QtKey);
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    // Qt reports the shifted character, Windows the key itself, so each symbol goes back to the
    // key that carries it on a US keyboard: Shift+1 arrives as Key_Exclam and returns '1'.
    case Qt::Key_Exclam:
        return '1';
    case Qt::Key_At:
        return '2';
    case Qt::Key_NumberSign:
        return '3';
    case Qt::Key_Dollar:
        return '4';
    case Qt::Key_Percent:
        return '5';
    case Qt::Key_AsciiCircum:
        return '6';
    case Qt::Key_Ampersand:
        return '7';
    case Qt::Key_Asterisk:
        // The keypad has a multiply key of its own; on the main block the asterisk is Shift+8.
        return Keypad ? 0x6A : '8';
    case Qt::Key_ParenLeft:
        return '9';
    case Qt::Key_ParenRight:
        return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Plus:
        return Keypad ? 0x6B : 0xBB;
    case Qt::Key_Equal:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Minus:
        return Keypad ? 0x6D : 0xBD;
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Period:
        return Keypad ? 0x6E : 0xBE;
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Slash:
        return Keypad ? 0x6F : 0xBF;
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    // One code serves the left and right key; the side is not kept.
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return 0x12;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return 0x5B;
    case Qt::Key_Super_R:
        return 0x5C;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab, while Windows sees the Tab key with Shift held.
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Clear:
        return 0x0C;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Print:
        return 0x2C;
    default:
        // Under a Cyrillic layout, for example, the letter key values lie outside A to Z, but the
        // key's position still yields the Latin letter that shortcuts expect.
        return FromScanCode(NativeScanCode);
    }
}
