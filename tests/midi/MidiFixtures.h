#pragma once
// Byte fixtures for the MIDI file tests: chunks built from their bodies, files on disk.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/TempDir.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Be32(std::uint32_t v)
{
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

inline Bytes Le32(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// An "MTrk" chunk around the body, its length the body's.
inline Bytes Track(const Bytes& body)
{
    return Cat({Text("MTrk"), Be32(std::uint32_t(body.size())), body});
}

// An "MThd" chunk of length 6: format, track count, division.
inline Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return Cat({Text("MThd"),
                Be32(6),
                {std::uint8_t(format >> 8), std::uint8_t(format), std::uint8_t(tracks >> 8),
                 std::uint8_t(tracks), std::uint8_t(division >> 8), std::uint8_t(division)}});
}

inline Bytes Riff(const std::string& form, const Bytes& chunks)
{
    return Cat({Text("RIFF"), Le32(std::uint32_t(chunks.size() + 4)), Text(form), chunks});
}

inline Bytes RiffChunk(const std::string& id, const Bytes& data)
{
    Bytes out = Cat({Text(id), Le32(std::uint32_t(data.size())), data});
    if (data.size() % 2)
        out.push_back(0);
    return out;
}

// The bytes as the file `name` in `dir`; returns its path.
inline std::string WriteFile(const TTempDir& dir, const std::string& name, const Bytes& bytes)
{
    const std::string file = dir.File(name);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}
