// What the whole-program test needs beside the shell:
//   songs FOLDER          writes the songs it opens:
//     drums.mid   20 s of a drum beat (bass 36, snare 38, closed hi-hat 42) over a piano chord on
//     every beat beat.mid    the same beat alone, drums only SONG16.MID  16 tracks, 15 instruments
//     and the drums, 20 s (upper-case name on purpose) notes.mid   text, no MIDI file
//   sounding TRACE [FROM]  prints what the trace leaves sounding from its line FROM (1 first)
//                          on, and exits 1 when anything is; nothing and 0 otherwise
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/MidiTrace.h"
#include "support/SmfWriter.h"

namespace {

// 120 beats a minute, 96 ticks a beat: 192 ticks a second.
void Beat(TSmfSong& song, int track, int seconds)
{
    for (int eighth = 0; eighth < seconds * 4; ++eighth) {
        const auto tick = static_cast<std::uint32_t>(eighth * 48);
        song.Note(track, tick, 9, 42, 90, 24);
        if (eighth % 4 == 0)
            song.Note(track, tick, 9, 36, 120, 24);
        if (eighth % 4 == 2)
            song.Note(track, tick, 9, 38, 110, 24);
    }
}

} // namespace

void WriteSongs(const std::string& folder)
{
    const std::string dir = folder + "/";
    const int seconds = 20;

    TSmfSong drums(96, 500000);
    Beat(drums, drums.AddTrack(), seconds);
    const int piano = drums.AddTrack();
    drums.Short(piano, 0, 0xC0, 0);
    for (int beat = 0; beat < seconds * 2; ++beat)
        for (int key : {60, 64, 67})
            drums.Note(piano, static_cast<std::uint32_t>(beat * 96), 0, key, 80, 80);
    drums.Write(dir + "drums.mid");

    TSmfSong beat(96, 500000);
    Beat(beat, beat.AddTrack(), seconds);
    beat.Write(dir + "beat.mid");

    TSmfSong many(96, 500000);
    for (int channel = 0; channel < 16; ++channel) {
        const int track = many.AddTrack();
        if (channel == 9) {
            Beat(many, track, seconds);
            continue;
        }
        many.Short(track, 0, static_cast<std::uint8_t>(0xC0 | channel),
                   static_cast<std::uint8_t>(channel * 8));
        for (int beat = 0; beat < seconds * 2; ++beat)
            many.Note(track, static_cast<std::uint32_t>(beat * 96), channel, 48 + channel, 70, 80);
    }
    many.Write(dir + "SONG16.MID");

    std::ofstream(dir + "notes.mid") << "these are not notes\n";
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "songs" && argc == 3) {
        WriteSongs(argv[2]);
        return 0;
    }
    if (command == "sounding" && (argc == 3 || argc == 4)) {
        std::vector<std::string> events = MidiTraceEvents(argv[2]);
        const long from = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
        events.erase(events.begin(),
                     events.begin() +
                         std::min<long>(std::max(from - 1, 0L), static_cast<long>(events.size())));
        const std::string left = NotesLeftSounding(events);
        if (left.empty())
            return 0;
        std::printf("%s\n", left.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: %s songs FOLDER | sounding TRACE [FROM]\n", argv[0]);
    return 2;
}
