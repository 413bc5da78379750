// MIDI output handles over the backends.
//
// A handle names a slot and the generation of the open that made it. A sender announces itself
// in the slot before it checks the generation, and a close withdraws the generation before it
// waits for the announced senders, so a send either completes before the device stops or finds
// its handle closed; it never waits, and a stale handle never reaches a device opened later.

#include "winmm/mmsystem.h"

#include "winmm/backends/TMidiOutBackend.h"
#include "winmm/backends/alsaseq.h"
#include "winmm/backends/fluidsynth.h"
#include "winmm/backends/none.h"
#include "winmm/backends/trace.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

// A variable set to an empty string counts as unset and gives the fallback.
std::string MidiSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// An unset or empty variable gives fallback without a range check. Bad text is reported and leaves
// value untouched.
bool MidiIntSetting(const char* name, int fallback, int low, int high, int& value)
{
    const std::string text = MidiSetting(name);
    if (text.empty()) {
        value = fallback;
        return true;
    }
    char* end = nullptr;
    // strtol signals overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The end pointer must have reached the terminator: "48x" stops at the x and is refused.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        ReportMidiOut("%s=%s is not a whole number from %d to %d; set it to one or unset it", name,
                      text.c_str(), low, high);
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

void ReportMidiOut(const char* format, ...)
{
    // Longer text is cut to 1023 characters and the terminator.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "drumkit: MIDI output: %s\n", line);
}

namespace {

constexpr std::size_t SlotCount = 64;

// Senders counts the calls now inside WithBackend. Backend keeps its old pointer after a close, so
// it counts only once Generation has matched the handle.
struct TOutSlot
{
    std::atomic<std::uint64_t> Generation{0}; // 0 while closed
    std::atomic<std::uint32_t> Senders{0};
    std::atomic<TMidiOutBackend*> Backend{nullptr};
};

// The values index Backends and OpenCount, and KindCount must stay last because it sizes them.
enum TBackendKind
{
    FluidSynthKind,
    AlsaKind,
    TraceKind,
    NoneKind,
    KindCount
};

// OpenLock guards all members but the atomics in Slots, which senders read without it.
struct TMidiOutState
{
    std::mutex OpenLock; // opens and closes
    std::array<TOutSlot, SlotCount> Slots;
    // Starts at 1 because 0 marks a closed slot.
    std::uint64_t NextGeneration = 1;
    std::array<std::unique_ptr<TMidiOutBackend>, KindCount> Backends;
    // Open handles per backend: Start runs when the count is 0, Stop when it returns to 0.
    std::array<int, KindCount> OpenCount{};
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
    // Must come before the generation check. Close clears the generation and then reads Senders,
    // all in one sequentially consistent order, so either this call sees the handle closed or
    // close sees this sender and waits.
    slot->Senders.fetch_add(1, std::memory_order_seq_cst);
    MMRESULT result = MMSYSERR_INVALHANDLE;
    if (slot->Generation.load(std::memory_order_seq_cst) == generation) {
        call(*slot->Backend.load(std::memory_order_acquire));
        result = MMSYSERR_NOERROR;
    }
    // Release pairs with the load in midiOutClose, so the work done in call is complete before
    // Stop runs.
    slot->Senders.fetch_sub(1, std::memory_order_release);
    return result;
}

// Names match exactly, case included; kind is set only when this returns true.
bool KindFromSettings(TBackendKind& kind)
{
    const std::string name = MidiSetting("DRUMKIT_MIDI_BACKEND", "fluidsynth");
    if (name == "fluidsynth")
        kind = FluidSynthKind;
    else if (name == "alsa")
        kind = AlsaKind;
    else if (name == "trace")
        kind = TraceKind;
    else if (name == "none")
        kind = NoneKind;
    else {
        ReportMidiOut("DRUMKIT_MIDI_BACKEND=%s is unknown; set it to fluidsynth, alsa, trace or "
                      "none",
                      name.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<TMidiOutBackend> CreateBackend(TBackendKind kind)
{
    switch (kind) {
    case FluidSynthKind:
        return CreateFluidSynthBackend();
    case AlsaKind:
        return CreateAlsaSeqBackend();
    case TraceKind:
        return CreateTraceBackend();
    default:
        return CreateNoneBackend();
    }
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
    // A slot whose close still waits for senders already shows generation 0, but that close holds
    // OpenLock, so the slot cannot be taken early.
    while (slot < SlotCount && state.Slots[slot].Generation.load() != 0)
        ++slot;
    if (slot == SlotCount)
        return MMSYSERR_ALLOCATED;
    TBackendKind kind;
    if (!KindFromSettings(kind))
        return MMSYSERR_NODRIVER;
    // Created at the first open of its kind and kept after the last close; handles of one kind
    // share it.
    std::unique_ptr<TMidiOutBackend>& backend = state.Backends[kind];
    if (!backend)
        backend = CreateBackend(kind);
    // A failed Start leaves the count and the slot as they were, so a later open tries again.
    if (state.OpenCount[kind] == 0 && !backend->Start())
        return MMSYSERR_NODRIVER;
    ++state.OpenCount[kind];
    const std::uint64_t generation = state.NextGeneration++;
    // The backend goes in before the generation, since a sender that finds its generation reads
    // the pointer at once.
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
    // Only one of several closes of a handle succeeds, and a stale handle cannot close a later
    // open of the same slot.
    if (!slot->Generation.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        return MMSYSERR_INVALHANDLE;
    // Sends in flight are a handful of instructions each.
    while (slot->Senders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    TMidiOutBackend* backend = slot->Backend.load(std::memory_order_relaxed);
    // Finds the kind by its pointer. With two handles open, the first close takes the count from 2
    // to 1 and the backend runs on; the second reaches 0 and stops it.
    for (int kind = 0; kind < KindCount; ++kind)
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
