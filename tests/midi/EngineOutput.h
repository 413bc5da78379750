#pragma once
// The engine's surroundings for tests without a window: the trace backend opened as the
// program's one MIDI output and handed to the engine, and a stand-in for the window's switches
// and note-hint sink.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "midi/unitOutputHost.h"
#include "support/MidiTrace.h"
#include "winmm/mmsystem.h"

// The trace line of one short message: "short 00642499" for 0x99 0x24 0x64.
inline std::string ShortLine(int Status, int Data1, int Data2)
{
    char text[32];
    std::snprintf(text, sizeof text, "short %08X",
                  static_cast<unsigned>(Status | Data1 << 8 | Data2 << 16));
    return text;
}

// Opens the trace backend and hands it to the engine for the object's life; withdraws it after.
class TTracedEngineOutput
{
public:
    TTracedEngineOutput()
    {
        setenv("DRUMKIT_MIDI_BACKEND", "trace", 1);
        setenv("DRUMKIT_MIDI_TRACE", FTrace.Path().c_str(), 1);
        Open();
        SetEngineMidiOut(&FHandle, &FIsOpen);
    }
    ~TTracedEngineOutput()
    {
        SetEngineMidiOut(nullptr, nullptr);
        Close();
        unsetenv("DRUMKIT_MIDI_BACKEND");
        unsetenv("DRUMKIT_MIDI_TRACE");
    }
    TTracedEngineOutput(const TTracedEngineOutput&) = delete;
    TTracedEngineOutput& operator=(const TTracedEngineOutput&) = delete;

    void Open()
    {
        HMIDIOUT handle = nullptr;
        const MMRESULT result = midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
        FHandle.store(handle);
        FIsOpen.store(result == MMSYSERR_NOERROR);
    }
    // Sends racing the close are refused by the platform, as in the program.
    void Close()
    {
        if (FIsOpen.exchange(false))
            midiOutClose(FHandle.load());
    }
    bool IsOpen() const { return FIsOpen.load(); }

    // Short messages and resets that went out since the last call, in order. Closes the output
    // so that the trace is complete, and opens it again when it was open.
    std::vector<std::string> Sent()
    {
        const bool wasOpen = IsOpen();
        Close();
        std::vector<std::string> all = MidiTraceEvents(FTrace.Path());
        std::vector<std::string> fresh;
        for (size_t i = FTaken; i < all.size(); ++i)
            if (all[i] != "open" && all[i] != "close")
                fresh.push_back(all[i]);
        FTaken = all.size();
        if (wasOpen)
            Open();
        return fresh;
    }
    // The whole trace of the object's life so far, open and close lines included.
    std::vector<std::string> Trace()
    {
        const bool wasOpen = IsOpen();
        Close();
        std::vector<std::string> all = MidiTraceEvents(FTrace.Path());
        FTaken = all.size();
        if (wasOpen)
            Open();
        return all;
    }

private:
    TTempFile FTrace;
    std::size_t FTaken = 0;
    std::atomic<HMIDIOUT> FHandle{nullptr};
    std::atomic<bool> FIsOpen{false};
};

// The window's part of the output ports: its three switches and a record of the note hints.
// Registered for the object's life.
class TFakeOutputWindow final : public TOutputHost
{
public:
    TFakeOutputWindow() { SetOutputHost(this); }
    ~TFakeOutputWindow() { SetOutputHost(nullptr); }

    void Set(bool Solo, bool Mute, bool Hint) { SetSwitches({Solo, Mute, Hint}); }

    void ShowNoteHint(uint8_t Status, uint8_t Data1, uint8_t Data2) override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FHints.push_back({Status, Data1, Data2});
    }
    std::vector<std::array<int, 3>> TakeHints()
    {
        std::lock_guard<std::mutex> lock(FLock);
        std::vector<std::array<int, 3>> hints;
        hints.swap(FHints);
        return hints;
    }

private:
    std::mutex FLock;
    std::vector<std::array<int, 3>> FHints;
};
