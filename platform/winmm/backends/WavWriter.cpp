/*
 * Writes 16-bit stereo samples behind a 44-byte header that is rewritten in place as the data
 * grows, and paces the rendering by absolute deadlines. Open must succeed before Write or
 * UpdateHeader, which use the file unchecked.
 */
#include "winmm/backends/WavWriter.h"

namespace {

// Lowest byte first: 48000 is 0xBB80, written in four bytes as 80 BB 00 00.
void PutLE(std::FILE* file, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>(value >> (8 * i) & 0xFF), file);
}

void WriteHeader(std::FILE* file, std::uint32_t sampleRate, std::uint32_t dataBytes)
{
    std::fseek(file, 0, SEEK_SET);
    std::fputs("RIFF", file);
    // What follows this field besides the samples: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's head.
    PutLE(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    PutLE(file, 16, 4);             // format chunk size
    PutLE(file, 1, 2);              // PCM
    PutLE(file, 2, 2);              // channels
    PutLE(file, sampleRate, 4);     // frames per second
    PutLE(file, sampleRate * 4, 4); // bytes per second
    PutLE(file, 4, 2);              // bytes per frame
    PutLE(file, 16, 2);             // bits per sample
    std::fputs("data", file);
    PutLE(file, dataBytes, 4);
    std::fseek(file, 0, SEEK_END);
    std::fflush(file);
}

} // namespace

TWavWriter::~TWavWriter()
{
    if (FFile != nullptr)
        std::fclose(FFile);
}

bool TWavWriter::Open(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    if (FFile != nullptr)
        std::fclose(FFile);
    FFile = file;
    FPath = path;
    FDataBytes = 0;
    WriteHeader(FFile, static_cast<std::uint32_t>(FSampleRate), 0);
    return true;
}

void TWavWriter::Write(const std::int16_t* frames, int frameCount)
{
    // Counts only the whole frames that fwrite accepted, at 4 bytes each.
    FDataBytes += std::fwrite(frames, 4, static_cast<std::size_t>(frameCount), FFile) * 4;
}

void TWavWriter::UpdateHeader()
{
    WriteHeader(FFile, static_cast<std::uint32_t>(FSampleRate),
                static_cast<std::uint32_t>(FDataBytes));
}

// 128 frames at 48000 make 2666666 ns, rounded down.
TRenderClock::TRenderClock(int periodFrames, int sampleRate)
    : FPeriodNs(static_cast<long>(periodFrames * 1000000000LL / sampleRate))
{
    clock_gettime(CLOCK_MONOTONIC, &FNext);
}

void TRenderClock::WaitForNextPeriod()
{
    FNext.tv_nsec += FPeriodNs;
    while (FNext.tv_nsec >= 1000000000L) {
        FNext.tv_nsec -= 1000000000L;
        ++FNext.tv_sec;
    }
    // A deadline already past returns at once, so late periods catch up.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &FNext, nullptr);
}
