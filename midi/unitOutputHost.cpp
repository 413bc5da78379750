#include "midi/unitOutputHost.h"

#include <thread>

namespace {

std::atomic<TOutputHost*> RegisteredHost{nullptr};
std::atomic<int> Leases{0};

std::atomic<std::atomic<HMIDIOUT>*> EngineHandle{nullptr};
std::atomic<std::atomic<bool>*> EngineIsOpen{nullptr};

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

void SetEngineMidiOut(std::atomic<HMIDIOUT>* Handle, std::atomic<bool>* IsOpen) noexcept
{
    EngineIsOpen.store(nullptr, std::memory_order_release);
    EngineHandle.store(Handle, std::memory_order_release);
    EngineIsOpen.store(Handle ? IsOpen : nullptr, std::memory_order_release);
}

MMRESULT EngineMidiShortMsg(DWORD Message) noexcept
{
    std::atomic<bool>* isOpen = EngineIsOpen.load(std::memory_order_acquire);
    std::atomic<HMIDIOUT>* handle = EngineHandle.load(std::memory_order_acquire);
    if (isOpen == nullptr || handle == nullptr || !isOpen->load())
        return MMSYSERR_INVALHANDLE;
    return midiOutShortMsg(handle->load(), Message);
}

MMRESULT EngineMidiReset() noexcept
{
    std::atomic<bool>* isOpen = EngineIsOpen.load(std::memory_order_acquire);
    std::atomic<HMIDIOUT>* handle = EngineHandle.load(std::memory_order_acquire);
    if (isOpen == nullptr || handle == nullptr || !isOpen->load())
        return MMSYSERR_INVALHANDLE;
    return midiOutReset(handle->load());
}

MMRESULT EngineMidiUnprepareHeader(LPMIDIHDR Header, UINT Size) noexcept
{
    std::atomic<bool>* isOpen = EngineIsOpen.load(std::memory_order_acquire);
    std::atomic<HMIDIOUT>* handle = EngineHandle.load(std::memory_order_acquire);
    if (isOpen == nullptr || handle == nullptr || !isOpen->load())
        return MMSYSERR_INVALHANDLE;
    return midiOutUnprepareHeader(handle->load(), Header, Size);
}
