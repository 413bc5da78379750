/*
 * Wraps a POSIX file descriptor in a heap-allocated handle, moves bytes through it and finds RIFF
 * chunks. The chunk search works on the descriptor's own offset, so reads, writes, seeks and
 * descents on one handle move each other's position. A caller can descend into an outer chunk,
 * pass the filled-in info as parent to a second descent, and then read the data from where the
 * file stands. mmioClose both closes the descriptor and frees the handle.
 */
#include "winmm/MMIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

struct HMMIO__
{
    int fd;
};

namespace {
// read may deliver less than asked, so this loops until count bytes are in. The end of the file
// before that counts as failure, and buffer may then be partly filled.
bool ReadExactly(int fd, void* buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

DWORD LittleEndian32(const unsigned char* b)
{
    return DWORD{b[0]} | DWORD{b[1]} << 8 | DWORD{b[2]} << 16 | DWORD{b[3]} << 24;
}
} // namespace

HMMIO mmioOpenA(const char* fileName, LPMMIOINFO info, DWORD flags)
{
    if (fileName == nullptr || info != nullptr)
        return nullptr;
    int mode = O_RDONLY;
    // MMIO_CREATE empties an existing file and opens for writing even without MMIO_WRITE;
    // MMIO_READWRITE takes precedence over MMIO_WRITE.
    if (flags & MMIO_CREATE)
        mode = ((flags & MMIO_READWRITE) ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    else if (flags & MMIO_READWRITE)
        mode = O_RDWR;
    else if (flags & MMIO_WRITE)
        mode = O_WRONLY;
    const int fd = ::open(fileName, mode | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    // A folder opens for reading here but is no file to read chunks from.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return new HMMIO__{fd};
}

MMRESULT mmioClose(HMMIO handle, UINT)
{
    if (handle == nullptr)
        return MMSYSERR_INVALHANDLE;
    ::close(handle->fd);
    delete handle;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO handle, char* buffer, LONG count)
{
    if (handle == nullptr || count < 0)
        return -1;
    LONG done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle->fd, buffer + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<LONG>(n);
    }
    return done;
}

LONG mmioWrite(HMMIO handle, const char* buffer, LONG count)
{
    if (handle == nullptr || count < 0)
        return -1;
    LONG done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle->fd, buffer + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<LONG>(n);
    }
    return done;
}

LONG mmioSeek(HMMIO handle, LONG offset, int origin)
{
    if (handle == nullptr)
        return -1;
    const off_t position = ::lseek(handle->fd, offset, origin);
    // A LONG holds no offset beyond 0x7FFFFFFF, so a larger one is reported as an error.
    if (position < 0 || position > 0x7FFFFFFF)
        return -1;
    return static_cast<LONG>(position);
}

// Walks from chunk header to chunk header, beginning at the current position, which must therefore
// be the start of a chunk. Chunks that do not match are stepped over whole, so one nested inside a
// skipped LIST is not found. chunk carries the wanted id or type in and is overwritten only on
// success.
MMRESULT mmioDescend(HMMIO handle, LPMMCKINFO chunk, const MMCKINFO* parent, UINT flags)
{
    if (handle == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    const FOURCC wantedId = chunk->ckid;
    const FOURCC wantedType = chunk->fccType;
    const bool findChunk = flags & MMIO_FINDCHUNK;
    const bool findRiff = flags & MMIO_FINDRIFF;
    const bool findList = flags & MMIO_FINDLIST;
    // For a RIFF chunk at offset 0 with cksize 36, dwDataOffset is 8 and the limit 44; the four
    // bytes of the type count as data. 64-bit arithmetic keeps the sum from wrapping.
    const std::int64_t limit =
        parent ? std::int64_t{parent->dwDataOffset} + parent->cksize : INT64_MAX;
    std::int64_t position = ::lseek(handle->fd, 0, SEEK_CUR);
    if (position < 0)
        return MMIOERR_CANNOTREAD;
    for (;;) {
        if (position + 8 > limit)
            return MMIOERR_CHUNKNOTFOUND;
        unsigned char header[12];
        if (::lseek(handle->fd, position, SEEK_SET) != position ||
            !ReadExactly(handle->fd, header, 8))
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = LittleEndian32(header);
        // The size leaves out the header and the pad byte: a chunk at 12 with size 5 is followed
        // by one at 12 + 8 + 5 + 1 = 26.
        const DWORD size = LittleEndian32(header + 4);
        const bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
        FOURCC type = 0;
        if (hasType) {
            if (position + 12 > limit || !ReadExactly(handle->fd, header + 8, 4))
                return MMIOERR_CHUNKNOTFOUND;
            type = LittleEndian32(header + 8);
        }
        bool found = true;
        if (findChunk)
            found = id == wantedId;
        else if (findRiff || findList)
            found = id == (findRiff ? FOURCC_RIFF : FOURCC_LIST) &&
                    (wantedType == 0 || type == wantedType);
        if (found) {
            // dwDataOffset has 32 bits, so a chunk whose data starts beyond that cannot be
            // described.
            if (position + 8 > 0xFFFFFFFF)
                return MMIOERR_CHUNKNOTFOUND;
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            chunk->dwDataOffset = static_cast<DWORD>(position + 8);
            chunk->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        if (!findChunk && !findRiff && !findList)
            return MMIOERR_CHUNKNOTFOUND;
        // Chunks are padded to an even length.
        position += 8 + std::int64_t{size} + (size & 1);
    }
}

FOURCC mmioStringToFOURCCA(const char* text, UINT flags)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && text != nullptr && text[i] != '\0'; ++i)
        c[i] = (flags & MMIO_TOUPPER)
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])))
                   : text[i];
    return MakeFourCC(c[0], c[1], c[2], c[3]);
}
