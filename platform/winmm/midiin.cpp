// MIDI input handles over the installed devices.
//
// The layer, not the device, keeps each handle's lent buffers, so that a closed handle's
// buffers are out of every device's reach: a device only ever hands bytes to its sink, and the
// sink fills the buffers under the handle's lock and refuses everything once the handle closes.

#include "winmm/mmsystem.h"

#include "winmm/backends/TMidiInDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The header is a plain struct shared with the application, which may look at dwFlags while a
// device thread changes it; the atomic view makes that access well defined without changing the
// struct's layout.
std::atomic_ref<DWORD> Flags(MIDIHDR& header)
{
    return std::atomic_ref<DWORD>(header.dwFlags);
}

// The device calls ShortData and LongData, the midiIn functions call the rest, and Lock serializes
// them. The application's callback runs with Lock held, and std::mutex is not recursive, so a
// callback must not call a function that locks the same handle, such as midiInAddBuffer or
// midiInStop.
class TInHandle final : public TMidiInSink
{
public:
    TInHandle(TMidiInDevice& device, LPMIDIINCALLBACK callback, DWORD_PTR instance)
        : Device(device), FCallback(callback), FInstance(instance)
    {
    }

    void ShortData(DWORD message) override
    {
        std::lock_guard guard(Lock);
        if (Closed || !Started)
            return;
        Notify(MIM_DATA, message, Stamp());
    }

    // Spreads one message over as many lent buffers as it needs. With 4-byte buffers a 10-byte
    // message fills two, leaves 2 bytes in a third and gives three MIM_LONGDATA calls with the
    // same stamp. Bytes left over when the queue runs empty are dropped.
    void LongData(std::span<const std::uint8_t> bytes) override
    {
        std::lock_guard guard(Lock);
        if (Closed || !Started)
            return;
        const DWORD stamp = Stamp();
        while (!bytes.empty() && !Queue.empty()) {
            MIDIHDR& header = *Queue.front();
            const std::size_t room = header.dwBufferLength - header.dwBytesRecorded;
            // The smaller of the two, so each pass either uses up the message or fills the buffer,
            // and the front buffer is handed back either way. The next message therefore starts in
            // an empty buffer.
            const std::size_t count = std::min(room, bytes.size());
            std::memcpy(header.lpData + header.dwBytesRecorded, bytes.data(), count);
            header.dwBytesRecorded += static_cast<DWORD>(count);
            bytes = bytes.subspan(count);
            // A message ends in the buffer it fills last.
            if (bytes.empty() || header.dwBytesRecorded == header.dwBufferLength)
                HandBack(stamp);
        }
    }

    void Start()
    {
        std::lock_guard guard(Lock);
        Started = true;
        StartTime = timeGetTime();
    }

    void Stop()
    {
        std::lock_guard guard(Lock);
        Started = false;
    }

    // Buffers waiting here hold no data, so they go back marked done with zero bytes recorded.
    // Input stays refused until the next Start.
    void HandBackAll()
    {
        std::lock_guard guard(Lock);
        Started = false;
        const DWORD stamp = Stamp();
        while (!Queue.empty())
            HandBack(stamp);
    }

    // Every buffer still lent leaves the handle without being marked done.
    void Withdraw()
    {
        std::lock_guard guard(Lock);
        Closed = true;
        Started = false;
        // Once the flag is cleared the application may free the header, so it is not touched
        // again; clearing the queue drops just the pointers.
        for (MIDIHDR* header : Queue)
            Flags(*header).fetch_and(~MHDR_INQUEUE, std::memory_order_release);
        Queue.clear();
    }

    // A header that is already lent is refused, so it cannot stand in the queue twice. Clearing
    // the done flag and the byte count lets a returned buffer be lent again without a new prepare.
    MMRESULT AddBuffer(MIDIHDR& header)
    {
        std::lock_guard guard(Lock);
        const DWORD flags = Flags(header).load(std::memory_order_relaxed);
        if ((flags & MHDR_PREPARED) == 0)
            return MIDIERR_UNPREPARED;
        if ((flags & MHDR_INQUEUE) != 0)
            return MIDIERR_STILLPLAYING;
        header.dwBytesRecorded = 0;
        Flags(header).store((flags & ~MHDR_DONE) | MHDR_INQUEUE, std::memory_order_relaxed);
        Queue.push_back(&header);
        return MMSYSERR_NOERROR;
    }

    // Callers hold Lock, which keeps callbacks of one handle from overlapping.
    void Notify(UINT msg, DWORD_PTR param1, DWORD_PTR param2)
    {
        if (FCallback != nullptr)
            FCallback(Handle, msg, FInstance, param1, param2);
    }

    TMidiInDevice& Device;
    HMIDIIN Handle = nullptr;
    std::mutex Lock; // the queue, the state flags and every lent buffer

private:
    // Unsigned subtraction stays right when the millisecond clock wraps: a start at 0xFFFFFFF0 and
    // a reading of 0x10 give 0x20, or 32 ms.
    DWORD Stamp() const { return timeGetTime() - StartTime; }

    // Needs Lock and a non-empty queue. The flags change before the callback runs, so the callback
    // already finds the buffer done and no longer queued.
    void HandBack(DWORD stamp)
    {
        MIDIHDR* header = Queue.front();
        Queue.pop_front();
        const DWORD flags = Flags(*header).load(std::memory_order_relaxed);
        // Release: whoever sees the done flag also sees the bytes recorded.
        Flags(*header).store((flags & ~MHDR_INQUEUE) | MHDR_DONE, std::memory_order_release);
        Notify(MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), stamp);
    }

    const LPMIDIINCALLBACK FCallback;
    const DWORD_PTR FInstance;
    bool Closed = false;
    bool Started = false;
    DWORD StartTime = timeGetTime();
    std::deque<MIDIHDR*> Queue;
};

// The code here does not hold this Lock together with a handle's Lock, so the two need no order
// between them.
struct TMidiInState
{
    std::mutex Lock; // the device list and the handle table
    std::vector<TMidiInDevice*> Devices;
    // Shared ownership keeps a handle object alive for a call that has already found it while
    // midiInClose erases the entry.
    std::map<std::uintptr_t, std::shared_ptr<TInHandle>> Handles;
    // Starts at 1 so that no handle is null, and only counts up, so the value of a closed handle
    // finds nothing instead of a later open.
    std::uintptr_t NextHandle = 1;
};

// Never destroyed, like the output's state: a handle may still be closed during exit.
TMidiInState& State()
{
    static TMidiInState* state = new TMidiInState;
    return *state;
}

std::shared_ptr<TInHandle> Find(HMIDIIN handle)
{
    TMidiInState& state = State();
    std::lock_guard guard(state.Lock);
    const auto found = state.Handles.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == state.Handles.end() ? nullptr : found->second;
}

bool BadHeader(LPMIDIHDR header, UINT size)
{
    return header == nullptr || size < sizeof(MIDIHDR);
}

} // namespace

// The acquire load pairs with the release store in HandBack: a caller that sees MHDR_DONE may read
// dwBytesRecorded and the data.
DWORD MidiHeaderFlags(const MIDIHDR& header)
{
    return Flags(const_cast<MIDIHDR&>(header)).load(std::memory_order_acquire);
}

// Keeps bare pointers, and an open handle keeps a reference to its device, so a device has to
// outlive both the list and its handle. A device's position in the list is its id.
void SetMidiInDevices(std::span<TMidiInDevice* const> devices)
{
    TMidiInState& state = State();
    std::lock_guard guard(state.Lock);
    state.Devices.assign(devices.begin(), devices.end());
}

UINT midiInGetNumDevs()
{
    TMidiInState& state = State();
    std::lock_guard guard(state.Lock);
    return static_cast<UINT>(state.Devices.size());
}

MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                    DWORD flags)
{
    if (handle == nullptr)
        return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    if (flags != CALLBACK_NULL && flags != CALLBACK_FUNCTION)
        return MMSYSERR_INVALFLAG;
    TMidiInState& state = State();
    std::unique_lock guard(state.Lock);
    if (deviceId >= state.Devices.size())
        return MMSYSERR_BADDEVICEID;
    TMidiInDevice& device = *state.Devices[deviceId];
    // One handle per device. The state lock is held from this check until the new entry is in the
    // table, so two opens cannot both pass.
    for (const auto& [value, open] : state.Handles)
        if (&open->Device == &device)
            return MMSYSERR_ALLOCATED;
    const auto cb =
        flags == CALLBACK_FUNCTION ? reinterpret_cast<LPMIDIINCALLBACK>(callback) : nullptr;
    auto opened = std::make_shared<TInHandle>(device, cb, instance);
    const MMRESULT result = device.Open(*opened);
    if (result != MMSYSERR_NOERROR)
        return result;
    const std::uintptr_t value = state.NextHandle++;
    // Input that arrives earlier is refused because the handle is not started, so no callback sees
    // the null Handle.
    opened->Handle = reinterpret_cast<HMIDIIN>(value);
    state.Handles.emplace(value, opened);
    guard.unlock();
    {
        // The state lock is already released, so the callback may call midiInGetNumDevs. The
        // caller's variable is still null at this point; the callback gets the handle as its
        // argument.
        std::lock_guard lock(opened->Lock);
        opened->Notify(MIM_OPEN, 0, 0);
    }
    *handle = opened->Handle;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN handle)
{
    const std::shared_ptr<TInHandle> in = Find(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    const MMRESULT result = in->Device.Start();
    // Input is let through only after the device reports success; a failed start leaves the handle
    // as it was.
    if (result == MMSYSERR_NOERROR)
        in->Start();
    return result;
}

MMRESULT midiInStop(HMIDIIN handle)
{
    const std::shared_ptr<TInHandle> in = Find(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    // Shuts the sink first, so input the device delivers while stopping is dropped. Lent buffers
    // stay queued for a later start or reset.
    in->Stop();
    return in->Device.Stop();
}

MMRESULT midiInReset(HMIDIIN handle)
{
    const std::shared_ptr<TInHandle> in = Find(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    // The device is called without the handle's lock, so that it may wait for its own thread
    // while that thread is handing input to the sink.
    const MMRESULT result = in->Device.Reset();
    if (result == MMSYSERR_NOERROR)
        in->HandBackAll();
    return result;
}

// Erasing the entry first makes a second close fail with MMSYSERR_INVALHANDLE. Buffers still lent
// do not block the close; they are withdrawn without a MIM_LONGDATA.
MMRESULT midiInClose(HMIDIIN handle)
{
    std::shared_ptr<TInHandle> in;
    {
        TMidiInState& state = State();
        std::lock_guard guard(state.Lock);
        const auto found = state.Handles.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == state.Handles.end())
            return MMSYSERR_INVALHANDLE;
        in = found->second;
        state.Handles.erase(found);
    }
    in->Withdraw();
    // Called without either lock, as in midiInReset, and after Withdraw, so input that still
    // arrives meets a closed sink.
    in->Device.Close();
    std::lock_guard lock(in->Lock);
    in->Notify(MIM_CLOSE, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    if (!Find(handle))
        return MMSYSERR_INVALHANDLE;
    if (BadHeader(header, size) || header->lpData == nullptr)
        return MMSYSERR_INVALPARAM;
    Flags(*header).fetch_or(MHDR_PREPARED, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    const std::shared_ptr<TInHandle> in = Find(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    if (BadHeader(header, size))
        return MMSYSERR_INVALPARAM;
    // Keeps the check and the clearing of the flag in one step against AddBuffer and HandBack on
    // this handle.
    std::lock_guard guard(in->Lock);
    if ((Flags(*header).load(std::memory_order_relaxed) & MHDR_INQUEUE) != 0)
        return MIDIERR_STILLPLAYING;
    Flags(*header).fetch_and(~MHDR_PREPARED, std::memory_order_relaxed);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size)
{
    const std::shared_ptr<TInHandle> in = Find(handle);
    if (!in)
        return MMSYSERR_INVALHANDLE;
    // A buffer of length zero could take no byte of a message, so it is turned away here.
    if (BadHeader(header, size) || header->lpData == nullptr || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    return in->AddBuffer(*header);
}
