#pragma once
// RIFF file access: open, read, write, seek, and descend into chunks.

#include <cstdint>

#include "win/WinTypes.h"
#include "winmm/mmsystem.h"

using FOURCC = DWORD;

struct HMMIO__;
using HMMIO = HMMIO__*;

struct MMIOINFO;
using LPMMIOINFO = MMIOINFO*;

struct MMCKINFO
{
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;
    DWORD dwDataOffset;
    DWORD dwFlags;
};
using LPMMCKINFO = MMCKINFO*;

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_WRITE = 0x00000001;
constexpr DWORD MMIO_READWRITE = 0x00000002;
constexpr DWORD MMIO_COMPAT = 0x00000000;
constexpr DWORD MMIO_EXCLUSIVE = 0x00000010;
constexpr DWORD MMIO_DENYWRITE = 0x00000020;
constexpr DWORD MMIO_DENYREAD = 0x00000030;
constexpr DWORD MMIO_DENYNONE = 0x00000040;
constexpr DWORD MMIO_CREATE = 0x00001000;

constexpr UINT MMIO_TOUPPER = 0x0010;

constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr MMRESULT MMIOERR_CANNOTREAD = 256 + 5;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 256 + 9;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<FOURCC>(static_cast<std::uint8_t>(a)) |
           static_cast<FOURCC>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<FOURCC>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<FOURCC>(static_cast<std::uint8_t>(d)) << 24;
}
constexpr FOURCC FOURCC_RIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = MakeFourCC('L', 'I', 'S', 'T');

// Sharing flags are accepted and not enforced; the info block is not supported (pass null).
// Returns 0 on failure, also for a folder.
HMMIO mmioOpenA(const char* fileName, LPMMIOINFO info, DWORD flags);
MMRESULT mmioClose(HMMIO handle, UINT flags);
// Bytes moved, fewer at the end of the file, -1 on error.
LONG mmioRead(HMMIO handle, char* buffer, LONG count);
LONG mmioWrite(HMMIO handle, const char* buffer, LONG count);
// origin SEEK_SET, SEEK_CUR or SEEK_END; the new offset from the start, -1 on error.
LONG mmioSeek(HMMIO handle, LONG offset, int origin);
// Without a search flag: the chunk at the current position. MMIO_FINDCHUNK: the chunk whose id
// is chunk->ckid. MMIO_FINDRIFF / MMIO_FINDLIST: a "RIFF" / "LIST" chunk of the form or list
// type chunk->fccType, any type when that is 0. With a parent the search ends at the end of
// the parent's data. On success the file stands at the chunk's data, behind its type for
// "RIFF" and "LIST"; otherwise MMIOERR_CHUNKNOTFOUND and the file position is undefined.
MMRESULT mmioDescend(HMMIO handle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags);
// The first four characters, padded with blanks; MMIO_TOUPPER makes them capitals.
FOURCC mmioStringToFOURCCA(const char* text, UINT flags);
