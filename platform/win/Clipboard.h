#pragma once
// Clipboard format registration: a process-wide table of format names.

#include <cstdint>

#include "win/WinTypes.h"

// The id of the named format, from 0xC000 up; the same name in any letter case gives the same
// id. 0 for a null or empty name, or when the ids are used up.
UINT RegisterClipboardFormatA(const char* formatName);
