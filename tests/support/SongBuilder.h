#pragma once
// Songs built in memory for the engine's tests and benchmarks: tracks of channel and meta
// events at given ticks, and a dense many-track song with tempo changes.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "midi/cmpMidiData.h"
#include "midi/unitMidiTrackStream.h"
#include "support/EventData.h"

class TSongBuilder
{
public:
    explicit TSongBuilder(TMidiData& Data, int Ppqn = 96) : FData(Data) { FData.SetPPQN(Ppqn); }

    // A new track holding only its End of Track at tick 0, which later events push along.
    TMidiTrackStream* AddTrack(std::int32_t MaxEvents = MidiDataMaxTrackEvents)
    {
        auto* track = new TMidiTrackStream(MaxEvents);
        FData.TrackList.Add(track);
        track->InsertMetaEvent(0, MetaEndOfTrack, nullptr, 0);
        return track;
    }

    static void Short(TMidiTrackStream* Track, std::int32_t Tick, std::uint8_t Status,
                      std::uint8_t Data1, std::uint8_t Data2 = 0)
    {
        Track->InsertEvent(Tick, Ev(Status, Data1, Data2), 0);
    }
    static void Meta(TMidiTrackStream* Track, std::int32_t Tick, std::uint8_t Type,
                     std::initializer_list<std::uint8_t> Bytes)
    {
        const std::vector<std::uint8_t> data(Bytes);
        Track->InsertMetaEvent(Tick, Type, data.data(), static_cast<std::int32_t>(data.size()));
    }
    static void Tempo(TMidiTrackStream* Track, std::int32_t Tick, std::uint32_t Microseconds)
    {
        Meta(Track, Tick, MetaTempo,
             {std::uint8_t(Microseconds >> 16), std::uint8_t(Microseconds >> 8),
              std::uint8_t(Microseconds)});
    }
    static void TimeSignature(TMidiTrackStream* Track, std::int32_t Tick, std::uint8_t Numerator,
                              std::uint8_t DenomPower)
    {
        Meta(Track, Tick, MetaTimeSignature, {Numerator, DenomPower, 24, 8});
    }
    static void Sysex(TMidiTrackStream* Track, std::int32_t Tick)
    {
        static const std::uint8_t bytes[] = {0x7E, 0x7F, 0x09, 0x01, 0xF7};
        TEventData e{};
        e.Status = 0xF0;
        e.Data = Track->NewDataBlock(bytes, sizeof bytes);
        Track->InsertEvent(Tick, e, sizeof bytes);
    }

private:
    TMidiData& FData;
};

// A dense song of about Minutes at 120 quarters a minute, PPQN 480: a conductor track with a
// tempo change every 8 bars (alternating 500000 and 468750 us per quarter), a drum track in
// sixteenths (bass, snare and hi-hat), and OtherTracks tracks of eighth notes on channels 0 to 8
// with a controller every bar. Every note-on has its note-off.
inline void BuildDenseSong(TMidiData& Data, int Minutes, int OtherTracks = 8)
{
    constexpr int Ppqn = 480;
    TSongBuilder song(Data, Ppqn);
    const std::int32_t bars = Minutes * 30;
    const std::int32_t barTicks = 4 * Ppqn;
    TMidiTrackStream* conductor = song.AddTrack();
    TSongBuilder::TimeSignature(conductor, 0, 4, 2);
    for (std::int32_t bar = 0; bar < bars; bar += 8)
        TSongBuilder::Tempo(conductor, bar * barTicks, (bar / 8) % 2 ? 468750 : 500000);
    TMidiTrackStream* drums = song.AddTrack();
    const std::int32_t sixteenth = Ppqn / 4;
    for (std::int32_t t = 0; t < bars * barTicks; t += sixteenth) {
        const int step = (t / sixteenth) % 16;
        const std::uint8_t note = step % 8 == 0 ? 36 : step % 8 == 4 ? 38 : 42;
        TSongBuilder::Short(drums, t, 0x99, note, 100);
        TSongBuilder::Short(drums, t + sixteenth / 2, 0x89, note, 0);
    }
    for (int k = 0; k < OtherTracks; ++k) {
        TMidiTrackStream* track = song.AddTrack();
        const std::uint8_t channel = static_cast<std::uint8_t>(k % 9);
        TSongBuilder::Short(track, 0, 0xC0 | channel, static_cast<std::uint8_t>(k * 8));
        const std::int32_t eighth = Ppqn / 2;
        for (std::int32_t t = 0; t < bars * barTicks; t += eighth) {
            if (t % barTicks == 0)
                TSongBuilder::Short(track, t, 0xB0 | channel, 7,
                                    static_cast<std::uint8_t>(80 + (t / barTicks) % 20));
            const std::uint8_t note = static_cast<std::uint8_t>(48 + k + (t / eighth) % 12);
            TSongBuilder::Short(track, t, 0x90 | channel, note, 80);
            TSongBuilder::Short(track, t + eighth - 10, 0x80 | channel, note, 0);
        }
    }
}
