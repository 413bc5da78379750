#pragma once
// Reserved and committed address space on mmap: a reservation is address space without
// access or backing; committing grants access (fresh pages read as zero), decommitting gives
// the pages back to the system. A block never moves between reservation and release.

#include <cstddef>
#include <cstdint>

#include "win/WinTypes.h"

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// MEM_RESERVE (with or without MEM_COMMIT) and no address: a new block. MEM_COMMIT with an
// address inside a reservation: commits every page that holds a byte of the range. Returns
// null on failure.
void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect);
// MEM_DECOMMIT: every page that holds a byte of the range. MEM_RELEASE: size 0 and the
// block's base address; the whole reservation. Returns 0 on failure.
BOOL VirtualFree(void* address, std::size_t size, DWORD freeType);
