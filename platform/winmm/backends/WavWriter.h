#pragma once
// Rendering into a WAV file instead of a sound device: the file, and the clock that paces the
// rendering so that times in the file are the times at which messages came.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// 16-bit stereo PCM, appended period by period; the header's sizes are brought up to date on
// request (at each close of the device), so that the file is a valid WAV file between opens.
class TWavWriter
{
public:
    explicit TWavWriter(int sampleRate) : FSampleRate(sampleRate) {}
    ~TWavWriter();
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    // Starts the file at path afresh, with an empty data chunk. On failure, false with errno
    // telling why, and the file open before stays open.
    bool Open(const std::string& path);
    bool IsOpen() const { return FFile != nullptr; }
    const std::string& Path() const { return FPath; }

    // Interleaved left and right samples.
    void Write(const std::int16_t* frames, int frameCount);
    void UpdateHeader();

private:
    int FSampleRate;
    std::FILE* FFile = nullptr;
    std::string FPath;
    std::uint64_t FDataBytes = 0;
};

// Periods of a fixed length on the monotonic clock, from its construction on. Each wait sleeps
// to an absolute deadline, so that the pace does not drift with the time that rendering takes.
class TRenderClock
{
public:
    TRenderClock(int periodFrames, int sampleRate);
    void WaitForNextPeriod();

private:
    long FPeriodNs;
    timespec FNext;
};
