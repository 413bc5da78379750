#pragma once

#include "winmm/backends/TMidiOutBackend.h"

#include <memory>

// The embedded FluidSynth synthesizer with a General MIDI sound bank, loaded once per run and
// kept across close and reopen. Audio goes to a sound server or ALSA, or into a WAV file.
// Senders hand messages over through a lock-free ring that the audio thread drains at the
// start of every period, so no sender waits for the synthesizer. The first open checks the
// bank's header, the settings and the audio output, and returns while the bank loads on a
// thread of its own; messages sent meanwhile wait in the ring and play once it is in.
std::unique_ptr<TMidiOutBackend> CreateFluidSynthBackend();
