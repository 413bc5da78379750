// MIDI output handles over the backends.
//
// A handle names a slot and the generation of the open that made it. A sender announces itself
// in the slot before it checks the generation, and a close withdraws the generation before it
// waits for the announced senders, so a send either completes before the device stops or finds
// its handle closed; it never waits, and a stale handle never reaches a device opened later.

#include "winmm/mmsystem.h"

#include "rtl/Lease.h"
#include "winmm/backends/MidiOutSettings.h"
#include "winmm/backends/TMidiOutBackend.h"
#include "winmm/backends/alsaseq.h"
#include "winmm/backends/fluidsynth.h"
#include "winmm/backends/none.h"
#include "winmm/backends/trace.h"

#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t SlotCount = 64;

// The backends that DRUMKIT_MIDI_BACKEND names; the first is the default.
struct TBackendEntry
{
    const char* Name;
    std::unique_ptr<TMidiOutBackend> (*Create)();
};

constexpr TBackendEntry BackendTable[] = {
    {"fluidsynth", CreateFluidSynthBackend},
    {"alsa", CreateAlsaSeqBackend},
    {"trace", CreateTraceBackend},
    {"none", CreateNoneBackend},
};
constexpr std::size_t BackendCount = std::size(BackendTable);

struct TOutSlot
{
    std::atomic<std::uint64_t> Generation{0}; // 0 while closed
    TLeaseCount Senders;
    std::atomic<TMidiOutBackend*> Backend{nullptr};
};

struct TMidiOutState
{
    std::mutex OpenLock; // opens and closes
    std::array<TOutSlot, SlotCount> Slots;
    std::uint64_t NextGeneration = 1;
    std::array<std::unique_ptr<TMidiOutBackend>, BackendCount> Backends;
    std::array<int, BackendCount> OpenCount{};
};

// Never destroyed: a backend's threads may still be running at exit.
TMidiOutState& State()
{
    static TMidiOutState* state = new TMidiOutState;
    return *state;
}

// The low byte holds slot + 1 and the bits above it the generation: slot 2 with generation 5 gives
// 0x503.
HMIDIOUT MakeHandle(std::size_t slot, std::uint64_t generation)
{
    return reinterpret_cast<HMIDIOUT>(static_cast<std::uintptr_t>(generation << 8 | (slot + 1)));
}

// Undoes MakeHandle: 0x503 gives slot 2 and generation 5. A slot returned means only that the
// handle is well formed; the caller must still compare the generation to learn whether it is open.
TOutSlot* SlotOf(HMIDIOUT handle, std::uint64_t& generation)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // A low byte of 0 wraps to a huge index, which the test below refuses before it reaches the
    // array.
    const std::size_t slot = (value & 0xFF) - 1;
    generation = value >> 8;
    if ((value & 0xFF) == 0 || slot >= SlotCount || generation == 0)
        return nullptr;
    return &State().Slots[slot];
}

// Runs call on the handle's backend unless the handle is not open; never waits.
template <typename Call> MMRESULT WithBackend(HMIDIOUT handle, Call call)
{
    std::uint64_t generation;
    TOutSlot* slot = SlotOf(handle, generation);
    if (slot == nullptr)
        return MMSYSERR_INVALHANDLE;
    TLease lease(slot->Senders);
    if (slot->Generation.load(std::memory_order_seq_cst) != generation)
        return MMSYSERR_INVALHANDLE;
    call(*slot->Backend.load(std::memory_order_acquire));
    return MMSYSERR_NOERROR;
}

// The index in BackendTable of the backend that the settings name.
bool BackendFromSettings(std::size_t& index)
{
    const std::string name = MidiSetting("DRUMKIT_MIDI_BACKEND", BackendTable[0].Name);
    for (index = 0; index < BackendCount; ++index)
        if (name == BackendTable[index].Name)
            return true;
    std::string names;
    for (std::size_t i = 0; i < BackendCount; ++i) {
        names += i == 0 ? "" : i + 1 == BackendCount ? " or " : ", ";
        names += BackendTable[i].Name;
    }
    ReportMidiOut("DRUMKIT_MIDI_BACKEND=%s is unknown; set it to %s", name.c_str(), names.c_str());
    return false;
}

} // namespace

UINT midiOutGetNumDevs()
{
    return 1;
}

MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (deviceId != MIDI_MAPPER && deviceId >= midiOutGetNumDevs())
        return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    TMidiOutState& state = State();
    std::lock_guard guard(state.OpenLock);
    std::size_t slot = 0;
    while (slot < SlotCount && state.Slots[slot].Generation.load() != 0)
        ++slot;
    if (slot == SlotCount)
        return MMSYSERR_ALLOCATED;
    std::size_t kind;
    if (!BackendFromSettings(kind))
        return MMSYSERR_NODRIVER;
    std::unique_ptr<TMidiOutBackend>& backend = state.Backends[kind];
    if (!backend)
        backend = BackendTable[kind].Create();
    if (state.OpenCount[kind] == 0 && !backend->Start())
        return MMSYSERR_NODRIVER;
    ++state.OpenCount[kind];
    const std::uint64_t generation = state.NextGeneration++;
    state.Slots[slot].Backend.store(backend.get(), std::memory_order_release);
    state.Slots[slot].Generation.store(generation, std::memory_order_seq_cst);
    *handle = MakeHandle(slot, generation);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT handle, DWORD message)
{
    return WithBackend(handle, [message](TMidiOutBackend& backend) { backend.ShortMsg(message); });
}

MMRESULT midiOutReset(HMIDIOUT handle)
{
    return WithBackend(handle, [](TMidiOutBackend& backend) { backend.Reset(); });
}

MMRESULT midiOutClose(HMIDIOUT handle)
{
    std::uint64_t generation;
    TOutSlot* slot = SlotOf(handle, generation);
    if (slot == nullptr)
        return MMSYSERR_INVALHANDLE;
    TMidiOutState& state = State();
    std::lock_guard guard(state.OpenLock);
    std::uint64_t expected = generation;
    if (!slot->Generation.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        return MMSYSERR_INVALHANDLE;
    // Sends in flight are a handful of instructions each.
    slot->Senders.WaitForReaders();
    TMidiOutBackend* backend = slot->Backend.load(std::memory_order_relaxed);
    for (std::size_t kind = 0; kind < BackendCount; ++kind)
        if (state.Backends[kind].get() == backend && --state.OpenCount[kind] == 0)
            backend->Stop();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    if (header == nullptr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    // The empty call only tests that the handle is open; the backend gets nothing.
    const MMRESULT result = WithBackend(handle, [](TMidiOutBackend&) {});
    if (result == MMSYSERR_NOERROR)
        header->dwFlags |= MHDR_PREPARED;
    return result;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size)
{
    if (header == nullptr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    // Tested before the handle, so a queued header gives MIDIERR_STILLPLAYING even when the handle
    // is closed.
    if ((header->dwFlags & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;
    const MMRESULT result = WithBackend(handle, [](TMidiOutBackend&) {});
    if (result == MMSYSERR_NOERROR)
        header->dwFlags &= ~MHDR_PREPARED;
    return result;
}
