/*
 * Checks VirtualKeyFromQt against two tables of expected Windows virtual-key codes. The first
 * suite passes a Qt key and a keypad flag, so the answer rests on what Qt calls the key. The
 * second passes Key_unknown with an X keycode, so the answer rests on the key's place alone. In
 * both, 0 means that the key has no code.
 */
#include <gtest/gtest.h>

#include <Qt>

#include "ui/KeyMap.h"

namespace {
struct TKeyCase
{
    int QtKey;
    // Tells apart keys to which Qt gives the same name: Key_0 is 48 on the main row but 96 on the
    // pad.
    bool Keypad;
    std::uint16_t Vk;
};

// Adds nothing to the base; it ties the table below to the check by name.
class VirtualKeyTable : public ::testing::TestWithParam<TKeyCase>
{
};

TEST_P(VirtualKeyTable, GivesTheWindowsCode)
{
    const TKeyCase& c = GetParam();
    EXPECT_EQ(VirtualKeyFromQt(c.QtKey, c.Keypad), c.Vk) << "Qt key 0x" << std::hex << c.QtKey;
}

// Qt reports the symbol typed, not the key pressed, so several names fold into one code:
// Key_Semicolon and Key_Colon both give 186. Key_Asterisk shows why the flag matters: without it
// the key is a shifted 8, code 56, and with it the pad's own key, code 106. Enter and Home from
// the pad give the ordinary codes 13 and 36.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTable,
    ::testing::Values(
        // Letters and digits are their ASCII capitals.
        TKeyCase{Qt::Key_A, false, 65}, TKeyCase{Qt::Key_Z, false, 90},
        TKeyCase{Qt::Key_0, false, 48}, TKeyCase{Qt::Key_9, false, 57},
        // Shifted digits stay on their key.
        TKeyCase{Qt::Key_Exclam, false, 49}, TKeyCase{Qt::Key_At, false, 50},
        TKeyCase{Qt::Key_ParenRight, false, 48}, TKeyCase{Qt::Key_Asterisk, false, 56},
        TKeyCase{Qt::Key_F1, false, 112}, TKeyCase{Qt::Key_F4, false, 115},
        TKeyCase{Qt::Key_F12, false, 123},
        // US-layout punctuation, plain and shifted.
        TKeyCase{Qt::Key_Semicolon, false, 186}, TKeyCase{Qt::Key_Colon, false, 186},
        TKeyCase{Qt::Key_Equal, false, 187}, TKeyCase{Qt::Key_Plus, false, 187},
        TKeyCase{Qt::Key_Comma, false, 188}, TKeyCase{Qt::Key_Less, false, 188},
        TKeyCase{Qt::Key_Minus, false, 189}, TKeyCase{Qt::Key_Underscore, false, 189},
        TKeyCase{Qt::Key_Period, false, 190}, TKeyCase{Qt::Key_Greater, false, 190},
        TKeyCase{Qt::Key_Slash, false, 191}, TKeyCase{Qt::Key_Question, false, 191},
        TKeyCase{Qt::Key_QuoteLeft, false, 192}, TKeyCase{Qt::Key_AsciiTilde, false, 192},
        TKeyCase{Qt::Key_BracketLeft, false, 219}, TKeyCase{Qt::Key_BraceLeft, false, 219},
        TKeyCase{Qt::Key_Backslash, false, 220}, TKeyCase{Qt::Key_Bar, false, 220},
        TKeyCase{Qt::Key_BracketRight, false, 221}, TKeyCase{Qt::Key_BraceRight, false, 221},
        TKeyCase{Qt::Key_Apostrophe, false, 222}, TKeyCase{Qt::Key_QuoteDbl, false, 222},
        // Modifiers, editing and movement keys.
        TKeyCase{Qt::Key_Shift, false, 16}, TKeyCase{Qt::Key_Control, false, 17},
        TKeyCase{Qt::Key_Alt, false, 18}, TKeyCase{Qt::Key_Space, false, 32},
        TKeyCase{Qt::Key_Return, false, 13}, TKeyCase{Qt::Key_Enter, true, 13},
        TKeyCase{Qt::Key_Escape, false, 27}, TKeyCase{Qt::Key_Tab, false, 9},
        TKeyCase{Qt::Key_Backspace, false, 8}, TKeyCase{Qt::Key_Left, false, 37},
        TKeyCase{Qt::Key_Up, false, 38}, TKeyCase{Qt::Key_Right, false, 39},
        TKeyCase{Qt::Key_Down, false, 40}, TKeyCase{Qt::Key_Home, true, 36},
        TKeyCase{Qt::Key_Delete, false, 46},
        // The numeric pad.
        TKeyCase{Qt::Key_0, true, 96}, TKeyCase{Qt::Key_7, true, 103},
        TKeyCase{Qt::Key_Asterisk, true, 106}, TKeyCase{Qt::Key_Plus, true, 107},
        TKeyCase{Qt::Key_Minus, true, 109}, TKeyCase{Qt::Key_Period, true, 110},
        TKeyCase{Qt::Key_Slash, true, 111},
        // Unknown keys without a place give nothing.
        TKeyCase{Qt::Key_unknown, false, 0}, TKeyCase{0, false, 0}));

struct TScanCase
{
    std::uint32_t XKeycode;
    // Letters and digits can be written as characters, because their codes equal the ASCII
    // capitals and digits.
    std::uint16_t Vk;
};

class ScanCodeFallback : public ::testing::TestWithParam<TScanCase>
{
};

// A key that Qt does not name (a letter of another script) is taken by its place on the
// keyboard, as the US layout labels it.
TEST_P(ScanCodeFallback, NamesTheKeyByItsPlace)
{
    EXPECT_EQ(VirtualKeyFromQt(Qt::Key_unknown, false, GetParam().XKeycode), GetParam().Vk);
}

// No single offset fits the rows: from F1 to F12 the keycode grows by 29 (67 to 96) but the code
// by 11 (112 to 123), and '0' at 19 lies after '1' at 10. Keycode 7 is below 8, the lowest that X
// uses, and 250 stands for a keycode without an entry; both give 0.
INSTANTIATE_TEST_SUITE_P(Keycodes, ScanCodeFallback,
                         ::testing::Values(TScanCase{52, 'Z'}, TScanCase{38, 'A'},
                                           TScanCase{24, 'Q'}, TScanCase{10, '1'},
                                           TScanCase{19, '0'}, TScanCase{47, 186},
                                           TScanCase{48, 222}, TScanCase{67, 112},
                                           TScanCase{96, 123}, TScanCase{65, 32}, TScanCase{7, 0},
                                           TScanCase{250, 0}));
} // namespace
