#pragma once
// Reading what the trace backend of the MIDI output wrote, for tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

struct TTraceLine
{
    std::uint64_t TimeUs = 0;
    std::string Event; // "open", "close", "reset", "short 00642499", ...
};

inline std::vector<TTraceLine> ReadMidiTrace(const std::string& path)
{
    std::vector<TTraceLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        TTraceLine line;
        fields >> line.TimeUs;
        std::getline(fields >> std::ws, line.Event);
        lines.push_back(line);
    }
    return lines;
}

// Only the events, in order.
inline std::vector<std::string> MidiTraceEvents(const std::string& path)
{
    std::vector<std::string> events;
    for (const TTraceLine& line : ReadMidiTrace(path))
        events.push_back(line.Event);
    return events;
}

// What a trace leaves sounding at its end: per channel index and note, the note-ons (0x9n with a
// velocity) minus the note-offs (0x8n, or 0x9n with velocity 0), never below 0; and the channels
// whose sustain pedal (controller 64) was last pressed (64 or more). An all-notes-off or
// all-sound-off (controllers 123, 120) answers every note of its channel, the output's reset
// ("reset") every note and pedal of every channel; a data byte counts by its low 7 bits, as a
// device takes it. A close answers nothing unless CloseSilences: the check is that the engine
// silenced what it sent before the output went. Events that the trace dropped (its ring
// overflowed) make the trace no proof either way, so they count as left.
struct TSoundingNotes
{
    std::map<std::pair<int, int>, int> Notes; // (channel index, note) -> count above 0
    std::vector<int> SustainedChannels;
    std::uint64_t Dropped = 0; // events the trace lost
    bool Empty() const { return Notes.empty() && SustainedChannels.empty() && Dropped == 0; }
};

inline TSoundingNotes SoundingNotes(const std::vector<std::string>& events,
                                    bool CloseSilences = false)
{
    int counts[16][128] = {};
    int sustain[16] = {};
    auto clearChannel = [&](int ch) {
        for (int& c : counts[ch])
            c = 0;
    };
    std::uint64_t dropped = 0;
    for (const std::string& event : events) {
        if (event.rfind("dropped ", 0) == 0) {
            dropped += std::strtoull(event.c_str() + 8, nullptr, 10);
            continue;
        }
        if (event == "reset" || (CloseSilences && event == "close")) {
            for (int ch = 0; ch < 16; ++ch) {
                clearChannel(ch);
                sustain[ch] = 0;
            }
            continue;
        }
        if (event.rfind("short ", 0) != 0)
            continue;
        const unsigned long word = std::strtoul(event.c_str() + 6, nullptr, 16);
        const int status = static_cast<int>(word & 0xFF);
        const int data1 = static_cast<int>(word >> 8 & 0x7F);
        const int data2 = static_cast<int>(word >> 16 & 0x7F);
        const int ch = status & 0x0F;
        switch (status & 0xF0) {
        case 0x90:
            if (data2 != 0) {
                ++counts[ch][data1];
                break;
            }
            [[fallthrough]];
        case 0x80:
            if (counts[ch][data1] > 0)
                --counts[ch][data1];
            break;
        case 0xB0:
            if (data1 == 120 || data1 == 123)
                clearChannel(ch);
            else if (data1 == 64)
                sustain[ch] = data2;
            break;
        default:
            break;
        }
    }
    TSoundingNotes left;
    left.Dropped = dropped;
    for (int ch = 0; ch < 16; ++ch) {
        for (int note = 0; note < 128; ++note)
            if (counts[ch][note] > 0)
                left.Notes[{ch, note}] = counts[ch][note];
        if (sustain[ch] >= 64)
            left.SustainedChannels.push_back(ch);
    }
    return left;
}

// "" when the trace leaves nothing sounding; else what it leaves, for a test's message:
// "channel 9 note 36 x2; channel 0 sustain; 12 events dropped by the trace".
inline std::string NotesLeftSounding(const std::vector<std::string>& events,
                                     bool CloseSilences = false)
{
    const TSoundingNotes left = SoundingNotes(events, CloseSilences);
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    for (const auto& [key, count] : left.Notes)
        add("channel " + std::to_string(key.first) + " note " + std::to_string(key.second) +
            (count > 1 ? " x" + std::to_string(count) : ""));
    for (int ch : left.SustainedChannels)
        add("channel " + std::to_string(ch) + " sustain");
    if (left.Dropped != 0)
        add(std::to_string(left.Dropped) + " events dropped by the trace");
    return text;
}

// A fresh file name in the temporary folder, removed when the object goes.
class TTempFile
{
public:
    explicit TTempFile(const char* suffix = "")
    {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern =
            std::string(dir != nullptr ? dir : "/tmp") + "/drumkitXXXXXX" + suffix;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemps(name.data(), static_cast<int>(std::string(suffix).size()));
        if (fd >= 0)
            close(fd);
        FPath = name.data();
        std::remove(FPath.c_str());
    }
    ~TTempFile() { std::remove(FPath.c_str()); }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};
