#pragma once
// Replaces the program's operator new and delete so that allocations can be counted: in all
// threads, and in the calling thread alone. Include it in exactly one file of a program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace CountingNew {
inline std::atomic<long> Total{0};
inline thread_local long OnThisThread = 0;
} // namespace CountingNew

// Not inlined, so that the compiler does not pair the malloc inside with a delete it cannot see.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    CountingNew::Total.fetch_add(1, std::memory_order_relaxed);
    ++CountingNew::OnThisThread;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
