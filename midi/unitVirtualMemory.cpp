/*
 * Reserves address space for the full capacity at once and commits memory inside it as the size
 * grows, so the block stays at one address for the object's whole life. Write grows the stream
 * through SetSize, which also gives memory back when the size shrinks.
 */
#include "midi/unitVirtualMemory.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "win/VirtualMemory.h"

namespace {
std::int64_t PageSize()
{
    static const std::int64_t size = sysconf(_SC_PAGESIZE);
    return size;
}
} // namespace

TVirtualMemoryStream::TVirtualMemoryStream(std::int32_t capacity, std::int32_t initialSize)
    : Capacity(capacity), Granularity(1024)
{
    if (capacity < 0 || initialSize < 0 || initialSize > capacity)
        throw EVirtualMemory(SSizeExceedsCapacity);
    void* block = nullptr;
    if (capacity > 0) {
        block = VirtualAlloc(nullptr, static_cast<size_t>(capacity), MEM_RESERVE, PAGE_READWRITE);
        if (block == nullptr)
            throw EVirtualMemory("Unable to reserve memory");
    }
    if (initialSize > 0 && VirtualAlloc(block, static_cast<size_t>(initialSize), MEM_COMMIT,
                                        PAGE_READWRITE) == nullptr) {
        // The destructor does not run when a constructor throws, so the reservation is released
        // here.
        VirtualFree(block, 0, MEM_RELEASE);
        throw EVirtualMemory("Unable to commit memory");
    }
    SetPointer(block, initialSize);
}

TVirtualMemoryStream::~TVirtualMemoryStream()
{
    if (Memory() != nullptr)
        VirtualFree(Memory(), 0, MEM_RELEASE);
}

void TVirtualMemoryStream::SetSize(std::int64_t newSize)
{
    const std::int64_t oldSize = Size();
    if (newSize == oldSize)
        return;
    if (newSize > Capacity)
        throw EVirtualMemory(SSizeExceedsCapacity);
    if (newSize < 0)
        throw EVirtualMemory("Invalid stream size");
    auto* block = static_cast<char*>(Memory());
    if (newSize > oldSize) {
        // Growth is at least Granularity, so the size can exceed the request: going from 1000 to
        // 1010 gives 2024. Callers have to keep their own count of the bytes in use.
        std::int64_t step = std::max<std::int64_t>(newSize - oldSize, Granularity);
        if (oldSize + step > Capacity)
            step = Capacity - oldSize;
        if (VirtualAlloc(block + oldSize, static_cast<size_t>(step), MEM_COMMIT, PAGE_READWRITE) ==
            nullptr)
            throw EVirtualMemory("Unable to commit memory");
        SetPointer(block, oldSize + step);
        return;
    }
    // Only pages wholly beyond the new size go back; the page holding its last byte stays.
    const std::int64_t keep = (newSize + PageSize() - 1) / PageSize() * PageSize();
    // With 4096-byte pages, shrinking from 20000 to 5000 keeps 8192 bytes and returns the rest;
    // shrinking from 6000 returns nothing and clears bytes 5000 to 5999.
    if (keep < oldSize)
        VirtualFree(block + keep, static_cast<size_t>(oldSize - keep), MEM_DECOMMIT);
    // The kept page's tail is cleared so that a later growth reads zeros there as well.
    std::memset(block + newSize, 0, static_cast<size_t>(std::min(keep, oldSize) - newSize));
    SetPointer(block, newSize);
}

std::int32_t TVirtualMemoryStream::Write(const void* buffer, std::int32_t count)
{
    const std::int64_t position = FPosition;
    // A negative position or count would write outside the block.
    if (position < 0 || count <= 0)
        return 0;
    // Writing inside the current size overwrites in place and leaves the size alone.
    if (position + count > Size())
        SetSize(position + count);
    std::memcpy(static_cast<char*>(Memory()) + position, buffer, static_cast<size_t>(count));
    FPosition = position + count;
    return count;
}
