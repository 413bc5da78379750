#include "midi/cmpMidiInput.h"

#include <memory>

namespace {

// Runs on the input layer's thread while the layer holds the handle's state, so it may call no
// midiIn* function. Received input is not recorded; handed-back buffers wait for the next
// recycling pass on the recorder's thread.
void InputCallback(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

bool ValidSlot(int Slot)
{
    return Slot >= 0 && Slot < MidiInputSlotCount;
}

} // namespace

TMidiInput::TMidiInput(TComponent* AOwner) : TComponent(AOwner) {}

TMidiInput::~TMidiInput()
{
    for (int slot = 0; slot < MidiInputSlotCount; ++slot)
        CloseDevice(slot);
    // With every slot closed, one pass frees every buffer: those handed back and those a device
    // kept (one that failed to reset), which the closed handle has let go of.
    RecycleSysexBuffers();
    // Nothing can reach a buffer still listed once every handle is closed.
    for (MIDIHDR* header : SysexBuffers)
        FreeBuffer(header);
    SysexBuffers.Clear();
    SetRecording(false, nullptr);
    for (TMidiTrackStream* take : TakeList)
        delete take;
    TakeList.Clear();
}

void TMidiInput::OpenDevice(int Slot, UINT DeviceId)
{
    if (!ValidSlot(Slot))
        throw EMidiInput(Format(SInputSlotOutOfRange, {Slot}));
    if (DeviceOpen[Slot])
        throw EMidiInput(Format(SInputSlotInUse, {Slot}));
    HMIDIIN handle = nullptr;
    const MMRESULT result = midiInOpen(
        &handle, DeviceId, reinterpret_cast<DWORD_PTR>(&InputCallback), 0, CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR)
        throw EMidiInput(Format(SInputOpenFailed,
                                {static_cast<std::int64_t>(DeviceId), static_cast<int>(result)}));
    // The buffers of the slot's earlier device go now, while the slot still counts as closing,
    // rather than being lent to the new device.
    RecycleSysexBuffers();
    DeviceHandles[Slot] = handle;
    DeviceClosing[Slot] = false;
    DeviceOpen[Slot] = true;
    for (int i = 0; i < SysexBufferCount; ++i) {
        auto data = std::make_unique<char[]>(SysexBufferSize);
        auto header = std::make_unique<MIDIHDR>();
        header->lpData = data.get();
        header->dwBufferLength = SysexBufferSize;
        header->dwUser = static_cast<DWORD_PTR>(Slot);
        SysexBuffers.Add(header.get());
        data.release();
        MIDIHDR* lent = header.release();
        midiInPrepareHeader(handle, lent, sizeof(MIDIHDR));
        midiInAddBuffer(handle, lent, sizeof(MIDIHDR));
    }
    midiInStart(handle);
}

void TMidiInput::CloseDevice(int Slot)
{
    if (!ValidSlot(Slot) || !DeviceOpen[Slot])
        return;
    DeviceClosing[Slot] = true;
    midiInReset(DeviceHandles[Slot]);
    midiInClose(DeviceHandles[Slot]);
    DeviceOpen[Slot] = false;
}

void TMidiInput::SetRecording(bool Value, TMidiData* Song)
{
    if (Value == Recording)
        return;
    if (!Value) {
        delete RecordPosition;
        RecordPosition = nullptr;
        Recording = false;
        if (CurrentTake != nullptr)
            TakeList.Add(CurrentTake);
        CurrentTake = nullptr;
        return;
    }
    // Held here until every step that can fail has passed, so that a failed start leaves
    // nothing behind.
    auto position = std::make_unique<TMidiPosition>(nullptr);
    position->SetMidiData(Song);
    auto take = std::make_unique<TMidiTrackStream>(TakeMaxEvents);
    take->NewTrack();
    take->SetTrackName(NextTakeName());
    take->PortId = GetEchoPort();
    RecordPosition = position.release();
    CurrentTake = take.release();
    // Restarting sets each device's time stamps back to 0 with the take.
    for (int slot = 0; slot < MidiInputSlotCount; ++slot)
        if (DeviceOpen[slot]) {
            midiInStop(DeviceHandles[slot]);
            midiInStart(DeviceHandles[slot]);
        }
    WorkValue = 0;
    Recording = true;
}

std::string TMidiInput::NextTakeName() const
{
    static constexpr std::string_view prefix = "Take ";
    std::int64_t n = 0;
    for (const TMidiTrackStream* take : TakeList) {
        const std::string name = take->GetTrackName();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int number = StrToInt(std::string_view(name).substr(prefix.size()));
        if (number > n)
            n = number;
    }
    // In 64 bits, so that a take numbered 2147483647 is followed by 2147483648 rather than by a
    // negative number.
    return std::string(prefix) + IntToStr(n + 1);
}

bool TMidiInput::BufferBack(const MIDIHDR& Header, DWORD Flags) const
{
    if ((Flags & MHDR_DONE) != 0)
        return true;
    const auto slot = static_cast<std::size_t>(Header.dwUser);
    return DeviceClosing[slot] && !DeviceOpen[slot] && (Flags & MHDR_INQUEUE) == 0;
}

void TMidiInput::RecycleSysexBuffers()
{
    int i = 0;
    while (i < SysexBuffers.Count()) {
        MIDIHDR* header = SysexBuffers[i];
        if (!BufferBack(*header, MidiHeaderFlags(*header))) {
            ++i;
            continue;
        }
        const auto slot = static_cast<std::size_t>(header->dwUser);
        midiInUnprepareHeader(DeviceHandles[slot], header, sizeof(MIDIHDR));
        if (DeviceClosing[slot]) {
            SysexBuffers.Delete(i);
            FreeBuffer(header);
            continue;
        }
        header->dwBytesRecorded = 0;
        header->dwOffset = 0;
        midiInPrepareHeader(DeviceHandles[slot], header, sizeof(MIDIHDR));
        midiInAddBuffer(DeviceHandles[slot], header, sizeof(MIDIHDR));
        ++i;
    }
}

void TMidiInput::FreeBuffer(MIDIHDR* Header)
{
    delete[] Header->lpData;
    delete Header;
}

std::int32_t TMidiInput::GetEchoPort() const
{
    return EchoOutputPort != nullptr ? EchoOutputPort->PortId : NoEchoPort;
}

void TMidiInput::SetEchoPort(std::int32_t Value)
{
    if (EchoOutputPort != nullptr) {
        if (Value == EchoOutputPort->PortId)
            return;
        TMidiOutputPort* old = EchoOutputPort;
        EchoOutputPort = nullptr;
        delete old;
    }
    if (Value == NoEchoPort)
        return;
    EchoOutputPort = new TMidiOutputPort(this);
    EchoOutputPort->SetPortId(Value);
    EchoOutputPort->SetActive(true);
}

void TMidiInput::SetChannelOverride(std::int32_t Value)
{
    if (Value == ChannelOverride)
        return;
    ChannelOverride = Value;
    if (EchoOutputPort != nullptr)
        EchoOutputPort->ReleaseNotes();
}

void RegisterMidiInputClass()
{
    // Describing again would list every property twice.
    static bool described = false;
    if (described)
        return;
    described = true;
    DescribeClass<TMidiInput, TComponent>("TMidiInput")
        .Property(
            "EchoPort", [](TMidiInput& o, const TValue& v) { o.SetEchoPort(v.AsInteger()); },
            [](TMidiInput& o) { return TValue::FromInteger(o.GetEchoPort()); })
        .Event("OnStepData", &TMidiInput::OnStepData)
        .Event("OnSysexData", &TMidiInput::OnSysexData)
        .Event("OnSystemMessage", &TMidiInput::OnSystemMessage)
        .Property(
            "StepMode", [](TMidiInput& o, const TValue& v) { o.StepMode = v.AsBoolean(); },
            [](TMidiInput& o) { return TValue::FromBoolean(o.StepMode); })
        .Property(
            "ChannelOverride",
            [](TMidiInput& o, const TValue& v) { o.SetChannelOverride(v.AsInteger()); },
            [](TMidiInput& o) { return TValue::FromInteger(o.ChannelOverride); });
    RegisterClass<TMidiInput>();
}
