#pragma once
// What stands behind the MIDI mapper: one backend per kind, chosen by DRUMKIT_MIDI_BACKEND
// (fluidsynth, the default; alsa; trace; none) and kept for the whole run.

#include "winmm/mmsystem.h"

class TMidiOutBackend
{
public:
    virtual ~TMidiOutBackend() = default;
    // The first handle opens. False when the device cannot start, after one line on stderr
    // that says what failed and what to set.
    virtual bool Start() = 0;
    // The last handle closed; sounding notes end.
    virtual void Stop() = 0;
    // From any thread between Start and Stop; never allocates nor waits.
    virtual void ShortMsg(DWORD message) = 0;
    // Every sounding note on every channel off.
    virtual void Reset() = 0;
};
