/*
 * Keeps one output per track of a song and passes broadcasts on to their ports. The outputs are
 * owned components, so the component list itself serves as the array: CreateOutputs fills it,
 * FreeOutputs empties it and Outputs reads it. SetActive switches between the two, and SetMidiData
 * goes through it, off and on again, to change songs.
 */
#include "midi/cmpTrackOutputs.h"

// ---- TTrackOutput ----

TTrackOutput::TTrackOutput(TComponent* AOwner) : TComponent(AOwner) {}

TTrackOutput::~TTrackOutput()
{
    // Port is null until Init has run, and deleting null does nothing.
    delete Port;
    Port = nullptr;
}

void TTrackOutput::Init(TMidiTrackStream* ATrack, std::int32_t PortId)
{
    Port = new TMidiOutputPort(this);
    Track = ATrack;
    Position = 0;
    // The id is given while the port is still inactive, so activation already finds it.
    Port->SetPortId(PortId);
    Port->SetActive(true);
}

void TTrackOutput::SendPatch()
{
    if (Port && Track)
        Port->SetPatch(Track->FirstBank, Track->FirstProgram, Track->FirstChannel);
}

// ---- TTrackOutputs ----

TTrackOutputs::TTrackOutputs(TComponent* AOwner) : TComponent(AOwner) {}

TTrackOutputs::~TTrackOutputs()
{
    FreeOutputs();
}

void TTrackOutputs::SetActive(bool Value)
{
    if (Value == Active)
        return;
    Active = Value;
    if (Value)
        CreateOutputs();
    else
        FreeOutputs();
}

void TTrackOutputs::SetMidiData(TMidiData* Value)
{
    if (Value == MidiData)
        return;
    const bool wasActive = Active;
    // The outputs point at tracks of the old song, so they must be gone before MidiData changes.
    // An active change from 3 tracks to 5 frees three outputs and builds five.
    SetActive(false);
    if (MidiData)
        MidiData->RemoveFreeNotification(this);
    MidiData = Value;
    if (MidiData)
        MidiData->FreeNotification(this);
    SetActive(wasActive);
}

TTrackOutput* TTrackOutputs::Outputs(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        return nullptr;
    // The cast holds only while nothing but TTrackOutput objects is owned by this component.
    return static_cast<TTrackOutput*>(Components(Index));
}

void TTrackOutputs::AllNotesOff()
{
    // Port is used unchecked, which relies on CreateOutputs calling Init right after it makes an
    // output.
    for (int i = 0; i < ComponentCount(); ++i)
        Outputs(i)->Port->ReleaseNotes();
}

void TTrackOutputs::ResetControllers()
{
    for (int i = 0; i < ComponentCount(); ++i)
        Outputs(i)->Port->ResetControllers();
}

void TTrackOutputs::RewindAll()
{
    for (int i = 0; i < ComponentCount(); ++i)
        Outputs(i)->Position = 0;
}

void TTrackOutputs::SendPatches()
{
    for (int i = 0; i < ComponentCount(); ++i)
        Outputs(i)->SendPatch();
}

void TTrackOutputs::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The song's tracks are gone with it: the outputs go too, and an active component stays
    // active without a song.
    if (Operation == opRemove && AComponent == MidiData)
        SetMidiData(nullptr);
}

void TTrackOutputs::CreateOutputs()
{
    if (!MidiData)
        return;
    const int n = MidiData->TrackCount();
    for (int i = 0; i < n; ++i) {
        auto* output = new TTrackOutput(this);
        output->Init(MidiData->Tracks(i), DefaultOutputPort);
    }
}

void TTrackOutputs::FreeOutputs()
{
    // A deleted component leaves its owner's list, so index 0 is the next one each time and the
    // loop ends.
    while (ComponentCount() > 0)
        delete Components(0);
}

void RegisterTrackOutputsClasses()
{
    DescribeClass<TTrackOutput, TComponent>("TTrackOutput");
    // Active and MidiData may be set in either order: activation without a song builds nothing,
    // and SetMidiData then builds the outputs. DefaultOutputPort is read only during building, so
    // it must be stored before them.
    DescribeClass<TTrackOutputs, TComponent>("TTrackOutputs")
        .Property(
            "DefaultOutputPort",
            [](TTrackOutputs& o, const TValue& v) { o.DefaultOutputPort = v.AsInteger(); },
            [](TTrackOutputs& o) { return TValue::FromInteger(o.DefaultOutputPort); })
        .Reference<TMidiData>(
            "MidiData", [](TTrackOutputs& o, TMidiData* d) { o.SetMidiData(d); },
            [](TTrackOutputs& o) { return o.MidiData; })
        .Property(
            "Active", [](TTrackOutputs& o, const TValue& v) { o.SetActive(v.AsBoolean()); },
            [](TTrackOutputs& o) { return TValue::FromBoolean(o.Active); })
        .Event("OnEvent", &TTrackOutputs::OnEvent);
    RegisterClasses<TTrackOutput, TTrackOutputs>();
}
