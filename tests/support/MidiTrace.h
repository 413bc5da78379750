#pragma once
// Reading what the trace backend of the MIDI output wrote, for tests.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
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
