/*
 * Moves bytes between caller buffers and either a heap block or a POSIX file descriptor behind one
 * stream interface. The base class builds position, size and whole-buffer transfers on the virtual
 * Read, Write and Seek. Memory streams keep their own position, which Seek sets unchecked and Read
 * and Write test before use, while file streams leave it to the descriptor. Read and Write report
 * trouble as a short count; ReadBuffer and WriteBuffer turn that into an exception.
 */
#include "rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

std::int32_t TStream::Seek(std::int32_t offset, std::uint16_t origin)
{
    // An unknown origin counts as the beginning. A class that overrides neither Seek would recurse
    // here without end.
    TSeekOrigin o = origin == soFromCurrent ? TSeekOrigin::soCurrent
                    : origin == soFromEnd   ? TSeekOrigin::soEnd
                                            : TSeekOrigin::soBeginning;
    return static_cast<std::int32_t>(Seek(std::int64_t{offset}, o));
}

std::int64_t TStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    // Tested before the cast, which would turn 2147483648 into -2147483648.
    if (offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max())
        throw ERangeError(SRangeError);
    // The plain cast works because the enumerators, in order, have the values 0, 1 and 2 of the
    // 32-bit origins.
    return Seek(static_cast<std::int32_t>(offset), static_cast<std::uint16_t>(origin));
}

std::int64_t TStream::Size()
{
    // Measuring moves the position, so it is saved first and put back afterwards.
    const std::int64_t position = Seek(std::int64_t{0}, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(std::int64_t{0}, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* buffer, std::int32_t count)
{
    // A short read throws after the bytes that did arrive have been consumed; the position is not
    // restored.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError(SWriteError);
}

// Records the block without freeing the former one, so the deriving class must release or
// reallocate that itself. The position stays as it was.
void TCustomMemoryStream::SetPointer(void* memory, std::int64_t size)
{
    FMemory = memory;
    FSize = size;
}

std::int32_t TCustomMemoryStream::Read(void* buffer, std::int32_t count)
{
    if (FPosition < 0 || count <= 0 || FPosition >= FSize)
        return 0;
    // With 10 bytes, position 7 and count 5 this gives 3. The test above keeps the difference
    // positive.
    const std::int64_t n = std::min<std::int64_t>(count, FSize - FPosition);
    std::memcpy(buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<std::int32_t>(n);
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning:
        FPosition = offset;
        break;
    case TSeekOrigin::soCurrent:
        FPosition += offset;
        break;
    case TSeekOrigin::soEnd:
        // Negative offsets reach back from the end: size 100 and offset -10 give 90.
        FPosition = FSize + offset;
        break;
    }
    return FPosition;
}

TMemoryStream::~TMemoryStream()
{
    // The base class never frees the block, so its owner does it here; free accepts null.
    std::free(Memory());
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    // Shrinking keeps the block and its capacity, so growing again within it needs no allocation.
    if (newSize > FCapacity) {
        // Grows in 8 KB steps so that a stream written piece by piece reallocates rarely.
        const std::int64_t capacity = (newSize + 0x1FFF) & ~std::int64_t{0x1FFF};
        // Held in a local first: if realloc fails, the old block is still valid and still owned by
        // the stream. A size of 8193 asks for 16384 bytes.
        void* memory = std::realloc(Memory(), static_cast<size_t>(capacity));
        if (memory == nullptr)
            throw std::bad_alloc();
        FCapacity = capacity;
        SetPointer(memory, newSize);
    } else
        SetPointer(Memory(), newSize);
    if (FPosition > newSize)
        FPosition = newSize;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count)
{
    if (FPosition < 0 || count <= 0)
        return 0;
    const std::int64_t end = FPosition + count;
    if (end > Size()) {
        const std::int64_t position = FPosition;
        SetSize(end);
        FPosition = position;
    }
    // Memory() is fetched after SetSize because growing may have moved the block.
    std::memcpy(static_cast<char*>(Memory()) + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

void TMemoryStream::Clear()
{
    // Capacity must drop to zero with the pointer, or the next write would take the missing block
    // for usable room.
    std::free(Memory());
    SetPointer(nullptr, 0);
    FCapacity = 0;
    FPosition = 0;
}

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : FFileName(fileName)
{
    // Compared whole before any masking, since the low bits of fmCreate match no access mode and
    // would end up as read-only.
    if (mode == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError(Format(SFCreateErrorEx, {fileName, std::strerror(errno)}));
        return;
    }
    const int access = (mode & 3) == fmOpenWrite       ? O_WRONLY
                       : (mode & 3) == fmOpenReadWrite ? O_RDWR
                                                       : O_RDONLY;
    FHandle = ::open(fileName.c_str(), access | O_CLOEXEC);
    if (FHandle >= 0) {
        // POSIX lets a directory be opened for reading, so it is turned away here. errno is set
        // after close, which may change it, and the handle of -1 leads to the throw below.
        struct stat st;
        if (fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            errno = EISDIR;
        }
    }
    if (FHandle < 0)
        throw EFOpenError(Format(SFOpenErrorEx, {fileName, std::strerror(errno)}));
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count)
{
    // The system may deliver less than asked, so the loop continues until the count is met. An
    // interrupted call is retried; end of file or an error stops it and returns what has arrived
    // so far.
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::read(FHandle, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count)
{
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done,
                                  static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // An error such as a full disk shows up as a short count, not as an exception.
        if (n <= 0)
            break;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == TSeekOrigin::soCurrent ? SEEK_CUR
                       : origin == TSeekOrigin::soEnd   ? SEEK_END
                                                        : SEEK_SET;
    return ::lseek(FHandle, offset, whence);
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (::ftruncate(FHandle, newSize) != 0)
        throw EStreamError(std::strerror(errno));
    // ftruncate leaves the file offset alone, so a position past the new end is pulled back;
    // otherwise the next write would leave a gap of zeros.
    if (Position() > newSize)
        SetPosition(newSize);
}
