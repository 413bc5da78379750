#pragma once
// What the main window's tests share: the program's surroundings (the trace backend, a data
// folder, the program's file name), the window freed after each test, and the trace read a
// piece at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/midisound.h"
#include "support/MidiTrace.h"
#include "support/TempDir.h"

class TMainWindowTest : public ::testing::Test
{
protected:
    explicit TMainWindowTest(const char* TempPrefix) : Temp(TempPrefix), Dir(Temp.Path) {}

    static void SetUpTestSuite()
    {
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        Application->Initialize();
        Application->Title = "Pelloquin";
    }

    void SetUp() override
    {
        std::filesystem::create_directories(Dir + "/data");
        setenv("DRUMKIT_MIDI_TRACE", (Dir + "/trace.txt").c_str(), 1);
        ProgramFileName = Dir + "/pelloquin";
        Application->OnException = [this](TObject*, const std::exception& e) {
            Errors.push_back(e.what());
        };
        HintCountdown.fill(0);
    }

    void TearDown() override
    {
        delete Form;
        frmmain = nullptr;
        CloseMidiOut();
        Application->OnException = nullptr;
        ProgramFileName.clear();
    }

    // Every event since the last call; the output is closed to complete the trace and opened
    // again when it was open.
    std::vector<std::string> TakeEvents()
    {
        const bool wasOpen = MidiOutIsOpen;
        CloseMidiOut();
        std::vector<std::string> all = MidiTraceEvents(Dir + "/trace.txt");
        Read = std::min(Read, all.size());
        std::vector<std::string> fresh(all.begin() + static_cast<long>(Read), all.end());
        Read = all.size();
        if (wasOpen) {
            OpenMidiOut(MidiMapperDeviceNumber);
            ++Read; // its "open"
        }
        return fresh;
    }

    const TTempDir Temp;
    const std::string Dir;
    size_t Read = 0;
    Tfrmmain* Form = nullptr;
    std::vector<std::string> Errors;
};
