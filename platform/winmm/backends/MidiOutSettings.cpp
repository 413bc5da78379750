/*
 * Reads MIDI output settings from environment variables; a malformed or out-of-range number is
 * reported on standard error and refused, not replaced by the fallback.
 */
#include "winmm/backends/MidiOutSettings.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

} // namespace

std::string MidiSetting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value != nullptr && *value != '\0' ? value : fallback;
}

bool MidiIntSetting(const char* name, int fallback, int low, int high, int& value)
{
    const std::string text = MidiSetting(name);
    if (text.empty()) {
        value = fallback;
        return true;
    }
    char* end = nullptr;
    // strtol leaves errno alone on success, so an older error would refuse a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused, leaving value untouched.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        ReportMidiOut("%s=%s is not a whole number from %d to %d; set it to one or unset it", name,
                      text.c_str(), low, high);
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

void ReportMidiOut(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    // Cuts the message to 1023 bytes.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "drumkit: MIDI output: %s\n", line);
}

void SilenceAlsaLibErrors()
{
    // Takes effect for the whole process.
    snd_lib_error_set_handler(QuietAlsaErrors);
}
