#pragma once
// A stream over a RIFF file that can descend into chunks, one level at a time. Descending
// only moves the file position: reads and seeks are not held inside a chunk.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "winmm/MMIO.h"

inline constexpr const char* SRiffChunkIdLength = "RIFF Chunk ID must be four characters long";
inline constexpr const char* SUnableToOpen = "Unable to open %s";
inline constexpr const char* SUnableToCreate = "Unable to create %s";
inline constexpr const char* SUnableToDescend = "Unable to descend into ";

// The four characters of a code, lowest byte first; zero bytes give NUL characters.
std::string FourCCToString(std::uint32_t code);

class TRiffChunkInfo
{
public:
    // A name of four characters or none; "RIFF" and "LIST" fill fccType, any other ckid.
    explicit TRiffChunkInfo(const std::string& name);

    std::string Name;
    MMCKINFO Chunk;
};

class TRiffStream : public TStream
{
public:
    // mode in the file-mode encoding of TFileStream.
    TRiffStream(const std::string& fileName, std::uint16_t mode);
    ~TRiffStream() override;
    TRiffStream(const TRiffStream&) = delete;
    TRiffStream& operator=(const TRiffStream&) = delete;

    using TStream::Seek;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Origin 0, 1, 2 from the start, the position, the end; any other from the start.
    std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;

    // Into a chunk inside the one entered last; Exception "Unable to descend into " + name.
    void Descend(const std::string& name, std::uint32_t flags);

    HMMIO Handle = nullptr;
    std::vector<std::unique_ptr<TRiffChunkInfo>> ChunkStack;
};

class TRiffFileStream : public TRiffStream
{
public:
    using TRiffStream::TRiffStream;
};

// Mode in the file-mode encoding to mmioOpenA's flags.
DWORD RiffOpenFlags(std::uint16_t mode);
