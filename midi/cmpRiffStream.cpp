/*
 * Puts the stream interface on top of the Windows multimedia file calls. The constructor opens the
 * handle that reads, writes, seeks and descents share, so a descent decides where the next read
 * starts. Every chunk entered goes on ChunkStack, and the next search uses the last one as its
 * parent. The destructor closes the handle.
 */
#include "midi/cmpRiffStream.h"

#include <cstdio>

std::string FourCCToString(std::uint32_t code)
{
    std::string text(4, '\0');
    // 0x46464952 gives 0x52, 0x49, 0x46, 0x46, which is "RIFF".
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return text;
}

// Chunk starts zeroed, so an empty name leaves both codes 0.
TRiffChunkInfo::TRiffChunkInfo(const std::string& name) : Name(name), Chunk{}
{
    if (!name.empty() && name.size() != 4)
        throw Exception(SRiffChunkIdLength);
    if (name.empty())
        return;
    if (name == "LIST" || name == "RIFF")
        Chunk.fccType = mmioStringToFOURCCA(name.c_str(), 0);
    else
        Chunk.ckid = mmioStringToFOURCCA(name.c_str(), 0);
}

DWORD RiffOpenFlags(std::uint16_t mode)
{
    // Compared as a whole value, before the single bits of mode are looked at.
    if (mode == fmCreate)
        return MMIO_CREATE;
    const DWORD access = (mode & 0x1) ? MMIO_WRITE : (mode & 0x2) ? MMIO_READWRITE : MMIO_READ;
    // 0x30 contains the bits of both 0x10 and 0x20, so it is tested before them. A read mode with
    // 0x20 gives MMIO_READ with MMIO_DENYWRITE.
    DWORD sharing = MMIO_COMPAT;
    if (mode & 0x40)
        sharing = MMIO_DENYNONE;
    else if ((mode & 0x30) == 0x30)
        sharing = MMIO_DENYREAD;
    else if (mode & 0x10)
        sharing = MMIO_EXCLUSIVE;
    else if (mode & 0x20)
        sharing = MMIO_DENYWRITE;
    return access | sharing;
}

TRiffStream::TRiffStream(const std::string& fileName, std::uint16_t mode)
{
    const DWORD flags = RiffOpenFlags(mode);
    Handle = mmioOpenA(fileName.c_str(), nullptr, flags);
    // Throwing from the constructor skips the destructor, so mmioClose never sees the null handle.
    if (Handle == nullptr) {
        if (flags & MMIO_CREATE)
            throw EFCreateError(Format(SUnableToCreate, {fileName}));
        throw EFOpenError(Format(SUnableToOpen, {fileName}));
    }
}

TRiffStream::~TRiffStream()
{
    ChunkStack.clear();
    mmioClose(Handle, 0);
}

std::int32_t TRiffStream::Read(void* buffer, std::int32_t count)
{
    const LONG n = mmioRead(Handle, static_cast<char*>(buffer), count);
    // An error reads as 0 bytes, the same as the end of the file; callers can tell only that they
    // got less than they asked for.
    return n == -1 ? 0 : n;
}

std::int32_t TRiffStream::Write(const void* buffer, std::int32_t count)
{
    const LONG n = mmioWrite(Handle, static_cast<const char*>(buffer), count);
    return n == -1 ? 0 : n;
}

std::int32_t TRiffStream::Seek(std::int32_t offset, std::uint16_t origin)
{
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    // Unlike Read and Write, this passes the result on unchanged, so a failed seek shows as -1.
    return mmioSeek(Handle, offset, whence);
}

void TRiffStream::Descend(const std::string& name, std::uint32_t flags)
{
    // Joins the stack only after the descent succeeds, so a failed one leaves the stack as it was.
    auto entry = std::make_unique<TRiffChunkInfo>(name);
    const MMCKINFO* parent = ChunkStack.empty() ? nullptr : &ChunkStack.back()->Chunk;
    if (mmioDescend(Handle, &entry->Chunk, parent, flags) != MMSYSERR_NOERROR)
        throw Exception(SUnableToDescend + name);
    entry->Name = FourCCToString(entry->Chunk.fccType);
    ChunkStack.push_back(std::move(entry));
}
