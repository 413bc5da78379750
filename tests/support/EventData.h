#pragma once
// Building the engine's events in tests and benchmarks.

#include <cstdint>

#include "midi/unitMidiTrackStream.h"

// A channel or system message of that status and those data bytes, the rest zero.
inline TEventData Ev(int Status, int Data1, int Data2)
{
    TEventData e{};
    e.Status = static_cast<std::uint8_t>(Status);
    e.Data1 = static_cast<std::uint8_t>(Data1);
    e.Data2 = static_cast<std::uint8_t>(Data2);
    return e;
}
