#pragma once
// Routes the tracks of a song to output ports: while active, one output per track of MidiData,
// in track order, each with its own port and the index of the next event of its track to send.
//
// No lock of its own: the outputs are built and freed only while the player is stopped or under
// the player's lock, and the broadcasts run under that lock or on the thread of the tick.

#include <cstdint>
#include <functional>

#include "midi/cmpMidiData.h"
#include "midi/cmpMidiOutput.h"
#include "midi/unitMidiTrackStream.h"
#include "rtl/Classes.h"

// Raised by the iterator for every event it hands to an output's port: port is the index of the
// output in Outputs, not a port id.
using TOnEvent = std::function<void(TObject* Sender, int port, const TEventData& data)>;

class TTrackOutput : public TComponent
{
public:
    explicit TTrackOutput(TComponent* AOwner);
    // Frees Port first: it releases its notes, resets the controllers, detaches and pauses.
    ~TTrackOutput() override;

    // Makes Port (owned by this output), stores ATrack, rewinds, gives the port its id and
    // activates it.
    void Init(TMidiTrackStream* ATrack, std::int32_t PortId);
    // The track's first bank, program and channel to the port's SetPatch.
    void SendPatch();

    TMidiTrackStream* Track = nullptr;
    TMidiOutputPort* Port = nullptr;
    // Index of the next event record of Track to send.
    std::int32_t Position = 0;
    bool Muted = false;
};

class TTrackOutputs : public TComponent
{
public:
    explicit TTrackOutputs(TComponent* AOwner);
    // Frees the outputs first to last, as deactivation does.
    ~TTrackOutputs() override;

    // The value is stored before the outputs are built, so a failure part way leaves Active
    // True with the outputs made so far. Without a song, activation builds no outputs.
    void SetActive(bool Value);
    // Another song: the outputs are freed and, while active, built again for the new song. When
    // the song is freed, the reference is cleared in the same way.
    void SetMidiData(TMidiData* Value);

    int Count() const { return ComponentCount(); }
    // Null for an index outside 0 to Count - 1.
    TTrackOutput* Outputs(int Index) const;

    // Each port's ReleaseNotes, output 0 first.
    void AllNotesOff();
    // Each port's ResetControllers, output 0 first.
    void ResetControllers();
    // Every output's Position to 0.
    void RewindAll();
    // Each output's SendPatch, output 0 first.
    void SendPatches();

    void Notification(TComponent* AComponent, TOperation Operation) override;

    bool Active = false;
    TMidiData* MidiData = nullptr;
    // Port id of every output built afterwards; existing outputs keep theirs.
    std::int32_t DefaultOutputPort = 0;
    TOnEvent OnEvent;

private:
    void CreateOutputs();
    void FreeOutputs();
};

// Describes TTrackOutputs' published properties (DefaultOutputPort, MidiData, Active, OnEvent,
// none with a default) and TTrackOutput (none), and registers both for stored descriptions.
void RegisterTrackOutputsClasses();
