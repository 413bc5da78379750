#pragma once

#include "winmm/backends/TMidiOutBackend.h"

#include <memory>

// Appends one line per event to the file DRUMKIT_MIDI_TRACE, "<microseconds> <event>", the
// time taken on the monotonic clock at the call; events are "open", "close", "reset",
// "short XXXXXXXX" (the message word in hexadecimal) and "dropped N" (ring overflow). A writer
// thread writes the file, so the sender never waits for it.
std::unique_ptr<TMidiOutBackend> CreateTraceBackend();
