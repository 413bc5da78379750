#pragma once
// Hand-over of MIDI messages from any number of senders to one consumer, lock-free and
// bounded: a sender never waits and allocates nothing; when the ring is full the message is
// dropped and counted.

#include "winmm/mmsystem.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

enum class TMidiItemKind : std::uint8_t
{
    Short,
    Reset,
    Open,
    Close,
};

struct TMidiItem
{
    std::uint64_t TimeUs = 0;
    DWORD Message = 0;
    TMidiItemKind Kind = TMidiItemKind::Short;
};

// Microseconds on the monotonic clock.
std::uint64_t MonotonicMicroseconds();

// Bounded multi-producer ring after D. Vyukov: each cell carries a sequence number that tells
// producers and the consumer whose turn the cell is.
class TMidiQueue
{
public:
    // Room for a seek that sends every controller of a long song at once.
    static constexpr std::size_t Capacity = 65536;

    TMidiQueue();

    bool Push(const TMidiItem& item);
    // For the opening and closing threads only: waits up to about 200 ms for room, so that the
    // consumer sees a close even while senders fill the ring.
    bool PushWaiting(const TMidiItem& item);
    // Single consumer.
    bool Pop(TMidiItem& item);
    std::uint64_t TakeDropped() { return FDropped.exchange(0, std::memory_order_relaxed); }

    // Wakes a consumer asleep on the empty ring; every push does.
    void Notify();
    // For a consumer that sleeps in a poll of its own rather than in WaitForItems: Notify calls
    // wake (on the sending thread; it must not wait) instead. Set before the first push.
    void SetWake(void (*wake)(void*), void* context)
    {
        FWake = wake;
        FWakeContext = context;
    }
    // Such a consumer is about to sleep: true when it may, and the next Notify calls the wake;
    // false when an item is there already.
    bool AnnounceSleep();
    // Sleeps until an item comes or a stop is asked for; returns at once when either is there.
    void WaitForItems();
    void RequestStop();
    bool StopRequested() const { return FStop.load(std::memory_order_acquire); }
    void ClearStop() { FStop.store(false, std::memory_order_release); }

private:
    bool TryPush(const TMidiItem& item);

    struct TCell
    {
        std::atomic<std::size_t> Sequence;
        TMidiItem Item;
    };
    std::array<TCell, Capacity> FCells;
    alignas(64) std::atomic<std::size_t> FEnqueue{0};
    alignas(64) std::atomic<std::size_t> FDequeue{0};
    std::atomic<std::uint64_t> FDropped{0};
    std::atomic<bool> FConsumerAsleep{false};
    std::atomic<bool> FStop{false};
    std::atomic<std::uint32_t> FWakeCount{0};
    void (*FWake)(void*) = nullptr;
    void* FWakeContext = nullptr;
};
