#pragma once
// Profile (INI) files. Every call reads or writes the file itself; nothing is cached.
// Section and key names match ignoring ASCII letter case; blanks around names and values are
// dropped. A write changes only its one line (or appends the key at the end of its section,
// or a new section at the end of the file), keeps every other line as it was, and replaces
// the file atomically (temporary file in the same folder, flushed, renamed over it, with the
// old file's permissions). Writers of the same folder take turns under a flock on the folder,
// so that two processes cannot undo each other's writes; a write also removes the temporary
// files that killed writers of the same file left. Only a regular file of at most
// MaxProfileFileSize bytes (a leading UTF-8 byte-order mark is kept but belongs to no line) is
// read: anything else reads as missing and cannot be written.

#include <cstdint>
#include <string>
#include <string_view>

#include "win/WinTypes.h"

constexpr long MaxProfileFileSize = 1L << 20;

// Copies the value (or Default when the file, section or key is missing) into ReturnedString,
// cut to Size - 1 bytes and terminated; returns the number of bytes copied without the zero.
DWORD GetPrivateProfileStringA(const char* AppName, const char* KeyName, const char* Default,
                               char* ReturnedString, DWORD Size, const char* FileName);
// Sets Key in Section to Value. Returns 0 (errno set) when the file cannot be written (a file or
// folder without any write permission bit is read-only, also to root), when an
// argument is null, when a name or the value holds a line break, when the key holds '=' or
// begins with '[', ';' or '#', or the section holds ']' (each would make the line mean another
// key or section, or nothing), when the file is no regular file, or when it is or would grow
// beyond MaxProfileFileSize.
BOOL WritePrivateProfileStringA(const char* AppName, const char* KeyName, const char* String,
                                const char* FileName);

// The same without a buffer limit: true and Value set when the key exists.
bool ReadProfileString(std::string_view FileName, std::string_view Section, std::string_view Key,
                       std::string& Value);
