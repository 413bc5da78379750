#pragma once
// Announce, then check: how a thread that must never wait uses something that another thread
// may withdraw and then free.
//
// A reader announces itself in the count before it checks that the thing is still there, and
// the withdrawing thread takes the thing away before it waits for the announced readers, both
// sequentially consistent. So either the withdrawal sees the announcement and waits for that
// reader, or the reader sees the withdrawal and leaves the thing alone.

#include <atomic>
#include <cstdint>
#include <thread>

class TLeaseCount
{
public:
    // The reader's side, before its check.
    void Announce() noexcept { FReaders.fetch_add(1, std::memory_order_seq_cst); }
    void Leave() noexcept { FReaders.fetch_sub(1, std::memory_order_release); }

    // The withdrawing side, after it has taken the thing away: returns once no announced reader
    // is left. Readers hold a lease for the handling of one event, so this spins briefly.
    void WaitForReaders() const noexcept
    {
        while (FReaders.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }

private:
    std::atomic<std::uint32_t> FReaders{0};
};

// One reader's announcement for the length of a scope.
class TLease
{
public:
    explicit TLease(TLeaseCount& count) noexcept : FCount(count) { FCount.Announce(); }
    ~TLease() { FCount.Leave(); }
    TLease(const TLease&) = delete;
    TLease& operator=(const TLease&) = delete;

private:
    TLeaseCount& FCount;
};
