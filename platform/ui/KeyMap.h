#pragma once
// Windows virtual-key codes of the keys that Qt reports.

#include <cstdint>

// The virtual-key code of a Qt key (Qt::Key) as the US layout places it, whatever modifiers
// are held: a shifted symbol gives its key's code (':' gives VK_OEM_1 like ';', '!' gives
// '1'). Keypad keys give the numeric-pad codes. When the Qt key is unknown, the X keycode
// (evdev keycode + 8; 0 for none) gives the key by its place. 0 when neither is known.
std::uint16_t VirtualKeyFromQt(int QtKey, bool Keypad, std::uint32_t NativeScanCode = 0);
