#include "midi/unitOutputHost.h"

#include <thread>

namespace {

std::atomic<TOutputHost*> RegisteredHost{nullptr};
std::atomic<int> Leases{0};

} // namespace

// Sequentially consistent on both sides: either the lease's count is seen by the withdrawal,
// which then waits for it, or the lease sees the withdrawal and takes no host.
TOutputHostLease::TOutputHostLease() noexcept
{
    Leases.fetch_add(1, std::memory_order_seq_cst);
    FHost = RegisteredHost.load(std::memory_order_seq_cst);
}

TOutputHostLease::~TOutputHostLease()
{
    Leases.fetch_sub(1, std::memory_order_release);
}

void SetOutputHost(TOutputHost* Host)
{
    TOutputHost* previous = RegisteredHost.exchange(Host, std::memory_order_seq_cst);
    if (previous == nullptr || previous == Host)
        return;
    while (Leases.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
}
