/*
 * Hands out address space with mmap and remembers each block's page-rounded length under its base
 * address in one mutex-guarded table. A commit or decommit inside a block is widened to whole
 * pages and checked against that table before the protection of the pages changes. Release finds
 * the block by its exact base, because munmap needs a length and the caller passes none.
 */
#include "win/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {
std::mutex reservationsLock;
std::map<std::uintptr_t, std::size_t>& Reservations()
{
    static std::map<std::uintptr_t, std::size_t> table;
    return table;
}

std::uintptr_t PageSize()
{
    static const std::uintptr_t size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

int Protection(DWORD protect)
{
    switch (protect) {
    case PAGE_READONLY:
        return PROT_READ;
    case PAGE_READWRITE:
        return PROT_READ | PROT_WRITE;
    default:
        return PROT_NONE;
    }
}

// The pages that hold a byte of [address, address + size), if they lie in one reservation.
bool PageRange(void* address, std::size_t size, std::uintptr_t& first, std::uintptr_t& end)
{
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    if (size == 0 || start + size < start)
        return false;
    // With 4096-byte pages, a start 100 bytes into a block and a size of 5000 give the block's
    // base as first and base + 8192 as end, so two pages. The mask works because a page size is a
    // power of two.
    first = start & ~(PageSize() - 1);
    end = (start + size + PageSize() - 1) & ~(PageSize() - 1);
    std::lock_guard lock(reservationsLock);
    // upper_bound finds the first block that begins behind start, so the one before it is the only
    // block that can hold the range.
    auto it = Reservations().upper_bound(start);
    if (it == Reservations().begin())
        return false;
    --it;
    return first >= it->first && end <= it->first + it->second;
}

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif
} // namespace

void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect)
{
    if (size == 0)
        return nullptr;
    if (address == nullptr && (allocationType & MEM_RESERVE)) {
        const bool commit = allocationType & MEM_COMMIT;
        void* block = mmap(nullptr, size, commit ? Protection(protect) : PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
        std::lock_guard lock(reservationsLock);
        Reservations()[reinterpret_cast<std::uintptr_t>(block)] =
            (size + PageSize() - 1) & ~(PageSize() - 1);
        return block;
    }
    if (address == nullptr || !(allocationType & MEM_COMMIT))
        return nullptr;
    std::uintptr_t first, end;
    if (!PageRange(address, size, first, end))
        return nullptr;
    const int prot = Protection(protect);
    if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0)
        return nullptr;
    // Faulting the pages in one call costs far less than one fault per page on first touch;
    // kernels without it fault lazily, which gives the same contents.
    if (prot & PROT_WRITE)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    // The caller gets its own address back, not the start of the page.
    return address;
}

BOOL VirtualFree(void* address, std::size_t size, DWORD freeType)
{
    if (freeType == MEM_RELEASE) {
        if (size != 0)
            return 0;
        std::size_t length;
        {
            std::lock_guard lock(reservationsLock);
            auto it = Reservations().find(reinterpret_cast<std::uintptr_t>(address));
            if (it == Reservations().end())
                return 0;
            // The entry goes before the mapping does: once unmapped, the address may be given to
            // another thread's new block, whose entry a later erase would remove.
            length = it->second;
            Reservations().erase(it);
        }
        return munmap(address, length) == 0;
    }
    if (freeType != MEM_DECOMMIT)
        return 0;
    std::uintptr_t first, end;
    if (!PageRange(address, size, first, end))
        return 0;
    auto* pages = reinterpret_cast<void*>(first);
    // Dropping a private anonymous mapping's pages makes them read as zero when committed again.
    return madvise(pages, end - first, MADV_DONTNEED) == 0 &&
           mprotect(pages, end - first, PROT_NONE) == 0;
}
