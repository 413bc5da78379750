#pragma once
// The MIDI output layer's settings and its one-line reports, shared by the handles and every
// backend.

#include <string>

// The layer's settings: an environment variable, or the fallback when it is unset or empty.
std::string MidiSetting(const char* name, const char* fallback = "");
// Parses a whole decimal setting within [low, high]; false (after one line on stderr) otherwise.
bool MidiIntSetting(const char* name, int fallback, int low, int high, int& value);
// One line on stderr: "drumkit: MIDI output: " and the text.
void ReportMidiOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
// alsa-lib writes its own diagnostics to stderr; the layer reports failures itself.
void SilenceAlsaLibErrors();
