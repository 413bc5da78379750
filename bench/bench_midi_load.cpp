// Loading generated standard MIDI files (many tracks, dense events, tempo changes): our loader
// beside a plain read of the file into memory and FluidSynth's MIDI file loader.
// The files are written to $TMPDIR (or /tmp) as drumkit-bench-<size>.mid, where
// bench/compare_loaders.sh also times libsmf and mido on them.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "midi/cmpMidiData.h"

namespace {
// Writes v as a MIDI variable-length number: seven bits to a byte, highest group first, the top
// bit set on every byte but the last. 200 splits into 72 and 1, so the bytes are 0x81 0x48.
void Vlq(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Five groups of seven bits hold 35 bits, enough for any 32-bit value.
    std::uint8_t b[5];
    int n = 0;
    // The test comes after the store, so zero still gives its one byte, 0x00.
    do
        b[n++] = v & 0x7F;
    while ((v >>= 7) != 0);
    while (n > 1)
        out.push_back(b[--n] | 0x80);
    out.push_back(b[0]);
}

void Put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes)
        out.push_back(b);
}

// Chunk lengths in a MIDI file have the high byte first, whatever the order of the machine.
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(v >> s));
}

// Adds events until the body reaches the wanted size, then ends the track. The seed is the
// caller's and runs on from track to track, so the tracks differ from one another, yet every run
// gives the same ones.
std::vector<std::uint8_t> TrackBody(int index, std::size_t bytes, std::uint32_t& seed)
{
    std::vector<std::uint8_t> body;
    // The last event may start just below the limit; the spare room takes its overrun and the
    // end-of-track event without a reallocation.
    body.reserve(bytes + 64);
    // A linear congruential step modulo 2^32. The low bits of such a generator repeat soon, so the
    // lowest eight are dropped.
    auto rnd = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const std::uint8_t channel = std::uint8_t(index % 16);
    const char name[] = "Track";
    // Delta time 0 and the track-name meta event; the length 5 has to match the letters added
    // next.
    Put(body, {0x00, 0xFF, 0x03, 5});
    for (int i = 0; i < 5; ++i)
        body.push_back(std::uint8_t(name[i]));
    Put(body, {0x00, std::uint8_t(0xC0 | channel), std::uint8_t(index % 128)});
    // No status byte is 0, so the first event after this writes its status in full.
    std::uint8_t running = 0;
    while (body.size() < bytes) {
        // One number decides the whole event. For r = 100 the delay is 0, the status note-on, the
        // note 36 + 40 = 76 and the velocity 1 + 6 = 7.
        const std::uint32_t r = rnd();
        // Only multiples of 8 give a delay, so delays are 0 to 192 in steps of 8; those from 128
        // take two bytes.
        Vlq(body, r % 8 == 0 ? r % 200 : 0);
        // In a format 1 file the tempo map belongs in the first track.
        if (index == 0 && r % 16 == 1) {
            // Microseconds per quarter note, 400000 to 699999: from 150 down to about 86 beats a
            // minute.
            const std::uint32_t tempo = 400000 + r % 300000;
            Put(body, {0xFF, 0x51, 0x03, std::uint8_t(tempo >> 16), std::uint8_t(tempo >> 8),
                       std::uint8_t(tempo)});
            running = 0; // other readers end running status at a meta event
            continue;
        }
        std::uint8_t status = std::uint8_t(0x90 | channel);
        if (r % 23 == 0)
            status = std::uint8_t(0xB0 | channel);
        else if (r % 29 == 0)
            status = std::uint8_t(0xE0 | channel);
        // Running status: a repeated status byte is left out, so such an event is as short as
        // three bytes with its delay.
        if (status != running)
            body.push_back(running = status);
        body.push_back(std::uint8_t(36 + r % 60));
        // A note-on with velocity 0 acts as a note-off. The other values are 1 to 126, so the top
        // bit stays clear as a data byte needs.
        body.push_back(std::uint8_t(r % 3 == 0 ? 0 : 1 + (r >> 4) % 126));
    }
    Put(body, {0x00, 0xFF, 0x2F, 0x00});
    return body;
}

std::string Generate(std::size_t bytes, int tracks)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/drumkit-bench-" +
                             std::to_string(bytes / 1000) + "k.mid";
    std::vector<std::uint8_t> file;
    Put(file, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    file.push_back(std::uint8_t(tracks >> 8));
    file.push_back(std::uint8_t(tracks));
    // 0x01E0 is 480 ticks per quarter note.
    Put(file, {0x01, 0xE0});
    std::uint32_t seed = 12345;
    for (int t = 0; t < tracks; ++t) {
        // The 8 bytes taken off are the chunk's own header: 100 kB in 4 tracks gives bodies of
        // about 24992 bytes. The body is built first because its length is written before it.
        const auto body = TrackBody(t, bytes / std::size_t(tracks) - 8, seed);
        Put(file, {'M', 'T', 'r', 'k'});
        Be32(file, std::uint32_t(body.size()));
        for (std::uint8_t b : body)
            file.push_back(b);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

struct TSong
{
    std::string path;
    std::int64_t bytes = 0;
    std::int64_t events = 0;
};

// Makes the file of a size on first request and keeps its figures for the other benchmarks.
// Callers ask before their timed loop, so generating and counting stay out of the times.
const TSong& Song(std::int64_t kilobytes)
{
    static TSong songs[3];
    // Any size but 100 and 1000 shares the last slot, so a further size needs a slot of its own.
    const int i = kilobytes == 100 ? 0 : kilobytes == 1000 ? 1 : 2;
    TSong& s = songs[i];
    if (s.path.empty()) {
        // An event takes at least three bytes, so even 10000 kB in 64 tracks stays near 52000
        // events a track, below MidiDataMaxTrackEvents.
        const int tracks = kilobytes == 100 ? 4 : kilobytes == 1000 ? 16 : 64;
        s.path = Generate(std::size_t(kilobytes) * 1000, tracks);
        TMidiData data(nullptr);
        data.FileName = s.path;
        data.SetActive(true);
        for (int t = 0; t < data.TrackCount(); ++t)
            s.events += data.Tracks(t)->EventCount;
        s.bytes = TFileStream(s.path, fmOpenRead).Size();
    }
    return s;
}

// Call it after the loop, when the iteration count is final; kIsRate divides the event total by
// the time.
void Report(benchmark::State& state, const TSong& song)
{
    state.SetBytesProcessed(state.iterations() * song.bytes);
    state.counters["events/s"] =
        benchmark::Counter(double(state.iterations() * song.events), benchmark::Counter::kIsRate);
}

void BM_OurLoader(benchmark::State& state)
{
    const TSong& song = Song(state.range(0));
    for (auto _ : state) {
        // A fresh object every time, since SetActive(true) on an active song returns at once.
        // Freeing the tracks is timed too.
        TMidiData data(nullptr);
        data.FileName = song.path;
        data.SetActive(true);
        benchmark::DoNotOptimize(data.TrackCount());
    }
    Report(state, song);
}

void BM_PlainRead(benchmark::State& state)
{
    const TSong& song = Song(state.range(0));
    for (auto _ : state) {
        TFileStream file(song.path, fmOpenRead);
        std::vector<char> bytes(std::size_t(file.Size()));
        file.ReadBuffer(bytes.data(), std::int32_t(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    Report(state, song);
}

// FluidSynth parses a queued file when its player first runs, from the synthesizer's sample
// timer; rendering one block runs it.
void BM_FluidSynthLoader(benchmark::State& state)
{
    const TSong& song = Song(state.range(0));
    // A null function silences that log level, so messages do not add to the times.
    for (int level = 0; level < LAST_LOG_LEVEL; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = new_fluid_synth(settings);
    float left[64], right[64];
    for (auto _ : state) {
        // The player is what loads the file, so every iteration needs a new one; the synthesizer
        // is made once, outside the timing.
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add(player, song.path.c_str());
        fluid_player_play(player);
        fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
        if (fluid_player_get_total_ticks(player) <= 0)
            state.SkipWithError("FluidSynth did not load the file");
        fluid_player_stop(player);
        delete_fluid_player(player);
    }
    // The synthesizer uses the settings, so it goes first.
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    Report(state, song);
}
} // namespace

BENCHMARK(BM_OurLoader)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FluidSynthLoader)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
