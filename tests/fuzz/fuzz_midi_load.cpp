// Loads arbitrary bytes as a song from memory, as a plain MIDI file and as a RIFF MIDI file,
// and reads every record of what loaded.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "midi/cmpMidiData.h"
#include "support/TempDir.h"

namespace {
TTempDir* folder = nullptr; // for the run, removed at exit

// Truncates whatever the previous input left under the same name, so a short input never keeps the
// tail of a longer one. Size 0 leaves an empty file.
void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    // A write may take fewer bytes than asked, so the loop goes on from `done` until the whole
    // input is on disk.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void Inspect(const TMidiData& song)
{
    // Volatile, so the compiler can't drop the reads whose only purpose is to touch the loaded
    // memory.
    volatile unsigned sink = static_cast<unsigned>(song.GetPPQN());
    for (int i = 0; i < song.TrackCount(); ++i) {
        const TMidiTrackStream* track = song.Tracks(i);
        sink = sink + static_cast<unsigned>(track->GetTrackName().size());
        for (int j = 0; j < track->EventCount; ++j) {
            const TMidiEventRecord* r = track->GetEvent(j);
            for (std::uint8_t b : track->GetDataBlock(r->EventData))
                sink = sink + b;
            if (track->FindEvent(r->Time, 1) < j)
                std::abort(); // records out of time order
            // The mask keeps the top three bits, so 0x80 to 0x9F match, note off and note on: 0x95
            // gives 0x80, while 0xA0 stays 0xA0. Only the upper bound of Partner is checked.
            if ((r->EventData.Status & 0xE0) == 0x80 && r->Partner >= track->EventCount)
                std::abort();
        }
    }
}

void LoadFile(const std::string& name)
{
    TMidiData song(nullptr);
    song.FileName = name;
    try {
        song.SetActive(true);
    } catch (const Exception&) {
        // A refused file must leave the song inactive and without tracks; half a song left behind
        // counts as a failure.
        if (song.Active || song.TrackCount() != 0)
            std::abort();
        return;
    }
    Inspect(song);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new TTempDir("drumkit-fuzz");
    std::atexit([] { delete folder; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        TMidiData song(nullptr);
        TMemoryStream stream;
        if (size != 0)
            stream.WriteBuffer(data, static_cast<std::int32_t>(size));
        // Writing leaves the position behind the last byte, so the header is read only after going
        // back to the start.
        stream.SetPosition(0);
        try {
            song.ReadHeader(stream);
            song.ReadTracks(stream);
            Inspect(song);
        } catch (const Exception&) {
        }
    }
    const std::string plain = folder->File("input.mid");
    const std::string riff = folder->File("input.rmi");
    WriteFile(plain, data, size);
    LoadFile(plain);
    WriteFile(riff, data, size);
    LoadFile(riff);
    return 0;
}
