#pragma once

#include "winmm/backends/TMidiOutBackend.h"

#include <memory>

// An ALSA sequencer client and output port, both named "Pelloquin", that other programs and
// synthesizers subscribe to; connected at start to DRUMKIT_ALSA_DEST ("client:port" or a
// client name) when that is set. A worker thread hands the messages to the sequencer.
std::unique_ptr<TMidiOutBackend> CreateAlsaSeqBackend();
