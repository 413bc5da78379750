#pragma once

#include "winmm/backends/TMidiOutBackend.h"

#include <memory>

// The embedded FluidSynth synthesizer with a General MIDI sound bank, loaded once per run and
// kept across close and reopen. Audio goes to a sound server or ALSA, or into a WAV file.
// Senders hand messages over through a lock-free ring that the audio thread drains at the
// start of every period, so no sender waits for the synthesizer.
std::unique_ptr<TMidiOutBackend> CreateFluidSynthBackend();
