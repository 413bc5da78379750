#pragma once
// Hands small values from any thread to one consuming thread without waiting.
//
// Producers link nodes into a lock-free list (one exchange on the tail, one store); the one
// consumer takes them off in the order of those exchanges. Nodes live in segments that are
// never freed before the queue, and are recycled through a lock-free free list addressed by
// index with a tag against ABA, so once the queue has grown to the largest backlog it has seen,
// pushing allocates nothing. The wake callback runs on the pushing thread, only when the queue
// turns from drained to non-empty, so that a consumer can be told once per batch.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

template <class T> class THandOverQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "values are copied through shared nodes");

public:
    using TWake = void (*)(void* Context);

    explicit THandOverQueue(TWake Wake = nullptr, void* Context = nullptr)
        : FWake(Wake), FContext(Context)
    {
        FSegmentCount.store(1, std::memory_order_relaxed);
        TNode* first = new TNode[SegmentSize(0)];
        FSegments[0].store(first, std::memory_order_relaxed);
        // Node 0 is the first dummy; the rest start on the free list.
        first[0].Next.store(Nil, std::memory_order_relaxed);
        FHead = 0;
        FTail.store(0, std::memory_order_relaxed);
        LinkFree(1, SegmentSize(0) - 1);
    }

    ~THandOverQueue()
    {
        for (auto& segment : FSegments)
            delete[] segment.load(std::memory_order_relaxed);
    }

    THandOverQueue(const THandOverQueue&) = delete;
    THandOverQueue& operator=(const THandOverQueue&) = delete;

    // Any thread. Never waits; allocates only when more values are pending than ever before.
    void Push(const T& Value)
    {
        const uint32_t index = TakeNode();
        TNode& node = At(index);
        node.Value = Value;
        node.Next.store(Nil, std::memory_order_relaxed);
        const uint32_t prev = FTail.exchange(index, std::memory_order_acq_rel);
        At(prev).Next.store(index, std::memory_order_release);
        if (!FWakePending.exchange(true, std::memory_order_acq_rel) && FWake)
            FWake(FContext);
    }

    // The consumer only. Calls Handle for every value pushed so far, in order, and returns how
    // many. A value whose push has not finished yet comes with the next drain: its producer
    // wakes the consumer again. Each value is taken off before Handle runs, so an exception
    // from Handle loses nothing else; the wake is re-armed so that the rest follows.
    template <class F> size_t Drain(F&& Handle)
    {
        FWakePending.exchange(false, std::memory_order_acq_rel);
        size_t count = 0;
        for (;;) {
            const uint32_t next = At(FHead).Next.load(std::memory_order_acquire);
            if (next == Nil)
                return count;
            const T value = At(next).Value;
            GiveNode(FHead);
            FHead = next;
            ++count;
            try {
                Handle(value);
            } catch (...) {
                if (!FWakePending.exchange(true, std::memory_order_acq_rel) && FWake)
                    FWake(FContext);
                throw;
            }
        }
    }

private:
    struct TNode
    {
        std::atomic<uint32_t> Next; // queue link while queued, free-list link while free
        T Value;
    };

    static constexpr uint32_t Nil = 0xFFFFFFFFu;
    // Segments 0 and 1 hold 2^BaseBits nodes, each later one twice as many as the one before;
    // indices stay below 2^31, clear of Nil.
    static constexpr unsigned BaseBits = 10;
    static constexpr unsigned MaxSegments = 32 - BaseBits;

    static constexpr uint32_t SegmentSize(unsigned k)
    {
        return k == 0 ? (1u << BaseBits) : (1u << (BaseBits + k - 1));
    }
    static constexpr uint32_t SegmentBase(unsigned k)
    {
        return k == 0 ? 0 : (1u << (BaseBits + k - 1));
    }

    TNode& At(uint32_t index) const
    {
        const unsigned k = static_cast<unsigned>(std::bit_width(index >> BaseBits));
        return FSegments[k].load(std::memory_order_acquire)[index - SegmentBase(k)];
    }

    static uint64_t Pack(uint32_t tag, uint32_t index)
    {
        return (static_cast<uint64_t>(tag) << 32) | index;
    }

    // Puts the run of nodes first..first+count-1 on the free list with one exchange.
    void LinkFree(uint32_t first, uint32_t count)
    {
        if (count == 0)
            return;
        for (uint32_t i = first; i + 1 < first + count; ++i)
            At(i).Next.store(i + 1, std::memory_order_relaxed);
        PushFree(first, first + count - 1);
    }

    void PushFree(uint32_t first, uint32_t last)
    {
        uint64_t head = FFree.load(std::memory_order_relaxed);
        do {
            At(last).Next.store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        } while (
            !FFree.compare_exchange_weak(head, Pack(static_cast<uint32_t>(head >> 32) + 1, first),
                                         std::memory_order_release, std::memory_order_relaxed));
    }

    void GiveNode(uint32_t index) { PushFree(index, index); }

    uint32_t TakeNode()
    {
        uint64_t head = FFree.load(std::memory_order_acquire);
        while (static_cast<uint32_t>(head) != Nil) {
            const uint32_t index = static_cast<uint32_t>(head);
            // May read a link that another taker has already changed; the tag makes the
            // exchange below fail then.
            const uint32_t next = At(index).Next.load(std::memory_order_relaxed);
            if (FFree.compare_exchange_weak(head, Pack(static_cast<uint32_t>(head >> 32) + 1, next),
                                            std::memory_order_acquire, std::memory_order_acquire))
                return index;
        }
        return Grow();
    }

    // Adds a segment, keeps its first node for the caller and frees the rest. A segment
    // number whose allocation failed stays unused, so that concurrent growers never share one.
    uint32_t Grow()
    {
        const unsigned k = FSegmentCount.fetch_add(1, std::memory_order_relaxed);
        if (k >= MaxSegments)
            throw std::bad_alloc();
        TNode* nodes = new TNode[SegmentSize(k)];
        FSegments[k].store(nodes, std::memory_order_release);
        LinkFree(SegmentBase(k) + 1, SegmentSize(k) - 1);
        return SegmentBase(k);
    }

    const TWake FWake;
    void* const FContext;
    std::atomic<TNode*> FSegments[MaxSegments] = {};
    std::atomic<unsigned> FSegmentCount{0};
    alignas(64) std::atomic<uint64_t> FFree{Pack(0, Nil)};
    alignas(64) std::atomic<uint32_t> FTail{0};
    std::atomic<bool> FWakePending{false};
    alignas(64) uint32_t FHead = 0; // the consumer's dummy node
};
