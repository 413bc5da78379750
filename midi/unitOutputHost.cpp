/*
 * Keeps the registered host and the program's MIDI output in atomics shared with the sending
 * threads. A lease counts itself in before it reads the host, and replacing a host waits on that
 * count. The engine calls fetch the handle afresh each time and return MMSYSERR_INVALHANDLE
 * without one.
 */
#include "midi/unitOutputHost.h"

#include "rtl/Lease.h"

namespace {

std::atomic<TOutputHost*> RegisteredHost{nullptr};
TLeaseCount Leases;

// Only the addresses of the caller's atomics are kept, so opening or closing the output needs no
// new registration.
std::atomic<std::atomic<HMIDIOUT>*> EngineHandle{nullptr};
std::atomic<std::atomic<bool>*> EngineIsOpen{nullptr};

} // namespace

// Announce, then check: either the withdrawal sees the lease and waits for it, or the lease sees
// the withdrawal and takes no host.
TOutputHostLease::TOutputHostLease() noexcept
{
    Leases.Announce();
    FHost = RegisteredHost.load(std::memory_order_seq_cst);
}

TOutputHostLease::~TOutputHostLease()
{
    // Needed even when FHost is null, since the constructor announces before it reads the host.
    Leases.Leave();
}

void SetOutputHost(TOutputHost* Host)
{
    TOutputHost* previous = RegisteredHost.exchange(Host, std::memory_order_seq_cst);
    if (previous == nullptr || previous == Host)
        return;
    Leases.WaitForReaders();
}

void SetEngineMidiOut(std::atomic<HMIDIOUT>* Handle, std::atomic<bool>* IsOpen) noexcept
{
    EngineIsOpen.store(nullptr, std::memory_order_release);
    EngineHandle.store(Handle, std::memory_order_release);
    // Stored last, so that a reader acquiring this flag pointer also sees the handle pointer
    // stored before it.
    EngineIsOpen.store(Handle ? IsOpen : nullptr, std::memory_order_release);
}

namespace {
// The program's output while it is open; none otherwise.
HMIDIOUT EngineOut() noexcept
{
    std::atomic<bool>* isOpen = EngineIsOpen.load(std::memory_order_acquire);
    std::atomic<HMIDIOUT>* handle = EngineHandle.load(std::memory_order_acquire);
    if (isOpen == nullptr || handle == nullptr || !isOpen->load())
        return nullptr;
    return handle->load();
}
} // namespace

MMRESULT EngineMidiShortMsg(DWORD Message) noexcept
{
    const HMIDIOUT out = EngineOut();
    return out ? midiOutShortMsg(out, Message) : MMSYSERR_INVALHANDLE;
}

MMRESULT EngineMidiReset() noexcept
{
    const HMIDIOUT out = EngineOut();
    return out ? midiOutReset(out) : MMSYSERR_INVALHANDLE;
}

MMRESULT EngineMidiUnprepareHeader(LPMIDIHDR Header, UINT Size) noexcept
{
    const HMIDIOUT out = EngineOut();
    return out ? midiOutUnprepareHeader(out, Header, Size) : MMSYSERR_INVALHANDLE;
}
