#pragma once
// Byte order and one-byte value types shared by the MIDI units.

#include <cstdint>

using TChannel = std::uint8_t;         // 0..15
using TPatchNo = std::uint8_t;         // 0..127
using TBankNo = std::uint8_t;          // 0..127
using TControllerValue = std::uint8_t; // 0..127

constexpr std::uint32_t ByteSwap32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}
