#pragma once
// The class library's streams: the abstract stream with its whole-buffer reads and writes,
// memory streams and file streams.

#include <cstdint>
#include <string>

#include "rtl/SysUtils.h"

DECLARE_EXCEPTION(EStreamError, Exception);
DECLARE_EXCEPTION(EReadError, EStreamError);
DECLARE_EXCEPTION(EWriteError, EStreamError);
DECLARE_EXCEPTION(EFileStreamError, EStreamError);
DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
DECLARE_EXCEPTION(ERangeError, Exception);

inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFOpenErrorEx = "Cannot open file \"%s\". %s";
inline constexpr const char* SFCreateErrorEx = "Cannot create file \"%s\". %s";
inline constexpr const char* SRangeError = "Range check error";

// Origins of the 32-bit seek.
constexpr std::uint16_t soFromBeginning = 0;
constexpr std::uint16_t soFromCurrent = 1;
constexpr std::uint16_t soFromEnd = 2;

enum class TSeekOrigin
{
    soBeginning,
    soCurrent,
    soEnd
};

// File modes: one access mode or'ed with one sharing mode, or fmCreate.
constexpr std::uint16_t fmCreate = 0xFFFF;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareCompat = 0x0000;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;

// A stream overrides Read, Write and one of the two Seeks; each Seek's default calls the other.
class TStream
{
public:
    virtual ~TStream() = default;

    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Seek(std::int32_t offset, std::uint16_t origin);
    // Passes to the 32-bit seek; an offset outside its range raises ERangeError.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);

    std::int64_t Position() { return Seek(std::int64_t{0}, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Found by seeking to the end and back.
    virtual std::int64_t Size();
    // Does nothing here; streams with a settable size override it.
    virtual void SetSize(std::int64_t newSize);

    // The whole count or EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::int32_t count);
    void WriteBuffer(const void* buffer, std::int32_t count);
};

// A stream over one memory block; the block is set by the class that derives from it.
class TCustomMemoryStream : public TStream
{
public:
    using TStream::Seek;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // Without bounds: a position beyond the size reads nothing.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return FSize; }

    void* Memory() const { return FMemory; }

protected:
    void SetPointer(void* memory, std::int64_t size);
    std::int64_t FPosition = 0;

private:
    void* FMemory = nullptr;
    std::int64_t FSize = 0;
};

// A memory stream on the heap that grows as it is written.
class TMemoryStream : public TCustomMemoryStream
{
public:
    ~TMemoryStream() override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    void SetSize(std::int64_t newSize) override;
    void Clear();

private:
    std::int64_t FCapacity = 0;
};

// A file opened with one of the file modes; sharing modes are not enforced.
class TFileStream : public TStream
{
public:
    // EFOpenError or EFCreateError with the file name and the system's reason.
    TFileStream(const std::string& fileName, std::uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    using TStream::Seek;
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;

    const std::string& FileName() const { return FFileName; }

private:
    int FHandle = -1;
    std::string FFileName;
};
