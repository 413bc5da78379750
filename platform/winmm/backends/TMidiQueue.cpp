/*
 * Passes items through a fixed ring of cells and lets the consumer sleep while it is empty. For
 * position p, a cell's sequence is p when free, p + 1 when filled, and p + Capacity once read,
 * which makes it free for the next lap. Both kinds of push go through TryPush and then Notify,
 * which wakes a sleeper by the callback or by FWakeCount.
 */
#include "winmm/backends/TMidiQueue.h"

#include <chrono>
#include <ctime>
#include <thread>

std::uint64_t MonotonicMicroseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

TMidiQueue::TMidiQueue()
{
    for (std::size_t i = 0; i < Capacity; ++i)
        FCells[i].Sequence.store(i, std::memory_order_relaxed);
}

bool TMidiQueue::Push(const TMidiItem& item)
{
    if (TryPush(item)) {
        Notify();
        return true;
    }
    FDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool TMidiQueue::TryPush(const TMidiItem& item)
{
    std::size_t pos = FEnqueue.load(std::memory_order_relaxed);
    for (;;) {
        TCell& cell = FCells[pos % Capacity];
        const std::size_t seq = cell.Sequence.load(std::memory_order_acquire);
        // Zero means free for this position, negative that last lap's item is unread and the ring
        // is full, positive that another sender took the position. Position 65536 falls on cell 0:
        // sequence 1 there gives -65535, full; after the Pop it is 65536, giving 0.
        const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            // Success makes the cell this sender's alone. Failure puts the current position into
            // pos for the next round.
            if (FEnqueue.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.Item = item;
                // Sequentially consistent for Notify below: see there.
                cell.Sequence.store(pos + 1, std::memory_order_seq_cst);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            pos = FEnqueue.load(std::memory_order_relaxed);
        }
    }
}

bool TMidiQueue::PushWaiting(const TMidiItem& item)
{
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (TryPush(item)) {
            Notify();
            return true;
        }
        // Done after a failed try as well, since room appears only while the consumer is awake.
        Notify();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    FDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool TMidiQueue::Pop(TMidiItem& item)
{
    const std::size_t pos = FDequeue.load(std::memory_order_relaxed);
    TCell& cell = FCells[pos % Capacity];
    const std::size_t seq = cell.Sequence.load(std::memory_order_acquire);
    // Also true while a sender has claimed the cell but not finished filling it; later items then
    // wait behind it, which keeps the order.
    if (seq != pos + 1)
        return false;
    item = cell.Item;
    // Only after the copy, since from here on a sender may overwrite the cell.
    cell.Sequence.store(pos + Capacity, std::memory_order_release);
    FDequeue.store(pos + 1, std::memory_order_relaxed);
    return true;
}

// The consumer announces its sleep before its last look at the ring, and a producer looks at
// the announcement after its push (both sequentially consistent), so one of them always sees
// the other: no wake-up is lost, and a producer pays for a system call only when the consumer
// really sleeps.
void TMidiQueue::Notify()
{
    // The plain load spares most pushes the exchange; the exchange lets just one of several
    // senders do the waking.
    if (FConsumerAsleep.load(std::memory_order_seq_cst) &&
        FConsumerAsleep.exchange(false, std::memory_order_seq_cst)) {
        if (FWake != nullptr) {
            FWake(FWakeContext);
            return;
        }
        FWakeCount.fetch_add(1, std::memory_order_seq_cst);
        FWakeCount.notify_one();
    }
}

bool TMidiQueue::AnnounceSleep()
{
    FConsumerAsleep.store(true, std::memory_order_seq_cst);
    const std::size_t pos = FDequeue.load(std::memory_order_relaxed);
    if (FCells[pos % Capacity].Sequence.load(std::memory_order_seq_cst) == pos + 1) {
        FConsumerAsleep.store(false, std::memory_order_seq_cst);
        return false;
    }
    return true;
}

void TMidiQueue::RequestStop()
{
    // Wakes a sleeper in WaitForItems only; the callback of SetWake is not called.
    FStop.store(true, std::memory_order_seq_cst);
    FWakeCount.fetch_add(1, std::memory_order_seq_cst);
    FWakeCount.notify_one();
}

void TMidiQueue::WaitForItems()
{
    // Read before the checks: a stop or wake-up that comes after them changes the count, and the
    // wait returns at once.
    const std::uint32_t seen = FWakeCount.load(std::memory_order_seq_cst);
    if (FStop.load(std::memory_order_seq_cst) || !AnnounceSleep())
        return;
    FWakeCount.wait(seen, std::memory_order_seq_cst);
    FConsumerAsleep.store(false, std::memory_order_seq_cst);
}
