#pragma once
// Standard MIDI files written byte by byte, for the application's tests, benchmarks and the
// whole-program test: format 1, one tempo, tracks of short messages at given ticks.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class TSmfSong
{
public:
    struct TEvent
    {
        std::uint32_t Tick = 0;
        std::vector<std::uint8_t> Bytes;
    };
    using TTrack = std::vector<TEvent>;

    explicit TSmfSong(std::uint16_t Division = 96, std::uint32_t MicrosPerQuarter = 500000)
        : FDivision(Division), FTempo(MicrosPerQuarter)
    {
    }

    // A new empty track; its index for the calls below.
    int AddTrack()
    {
        FTracks.emplace_back();
        return static_cast<int>(FTracks.size()) - 1;
    }

    void Short(int Track, std::uint32_t Tick, std::uint8_t Status, std::uint8_t Data1,
               std::uint8_t Data2 = 0)
    {
        TEvent e{Tick, {Status, Data1}};
        if ((Status & 0xF0) != 0xC0 && (Status & 0xF0) != 0xD0)
            e.Bytes.push_back(Data2);
        FTracks.at(static_cast<size_t>(Track)).push_back(e);
    }

    // A note-on at Tick and its note-off (note-on, velocity 0) Length ticks later.
    void Note(int Track, std::uint32_t Tick, int Channel, int Key, int Velocity,
              std::uint32_t Length)
    {
        const auto on = static_cast<std::uint8_t>(0x90 | Channel);
        Short(Track, Tick, on, static_cast<std::uint8_t>(Key), static_cast<std::uint8_t>(Velocity));
        Short(Track, Tick + Length, on, static_cast<std::uint8_t>(Key), 0);
    }

    // The file: a header, a first track with the tempo, then the tracks in order, each event
    // sorted by tick (stable) and every track closed with its End of Track.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> out;
        Put(out, "MThd");
        Put32(out, 6);
        const auto count = static_cast<std::uint16_t>(FTracks.size() + 1);
        for (std::uint16_t v : {std::uint16_t(1), count, FDivision}) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        }
        TTrack tempo{{0,
                      {0xFF, 0x51, 0x03, std::uint8_t(FTempo >> 16), std::uint8_t(FTempo >> 8),
                       std::uint8_t(FTempo)}}};
        PutTrack(out, tempo);
        for (const TTrack& t : FTracks)
            PutTrack(out, t);
        return out;
    }

    // Writes the file and returns its path.
    std::string Write(const std::string& Path) const
    {
        const std::vector<std::uint8_t> bytes = Bytes();
        std::ofstream file(Path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file)
            throw std::runtime_error("cannot write " + Path);
        return Path;
    }

private:
    static void Put(std::vector<std::uint8_t>& out, const char* text)
    {
        out.insert(out.end(), text, text + 4);
    }
    static void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    static void PutDelta(std::vector<std::uint8_t>& out, std::uint32_t v)
    {
        std::uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n-- > 0)
            out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
    static void PutTrack(std::vector<std::uint8_t>& out, TTrack track)
    {
        std::stable_sort(track.begin(), track.end(),
                         [](const TEvent& a, const TEvent& b) { return a.Tick < b.Tick; });
        std::vector<std::uint8_t> body;
        std::uint32_t last = 0;
        for (const TEvent& e : track) {
            PutDelta(body, e.Tick - last);
            last = e.Tick;
            body.insert(body.end(), e.Bytes.begin(), e.Bytes.end());
        }
        PutDelta(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        Put(out, "MTrk");
        Put32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }

    std::uint16_t FDivision;
    std::uint32_t FTempo;
    std::vector<TTrack> FTracks;
};
