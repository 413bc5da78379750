/*
 * Loads a song into memory and empties it again, with SetActive as the switch: true leads to
 * LoadFromFile or NewData, false to Clear. LoadFromFile opens a plain or RIFF stream, then
 * ReadHeader stores the track count that ReadTracks goes by, so their order is fixed. Loading
 * starts from an empty song, and a failure leaves it empty and inactive. The header words stay in
 * file byte order and are swapped where a number is needed.
 */
#include "midi/cmpMidiData.h"

#include <cstring>
#include <new>

#include "midi/cmpRiffStream.h"
#include "midi/unitMidiGlobals.h"

namespace {
// A 16-bit word in file byte order to and from a number.
constexpr std::uint16_t Swap16(std::uint16_t value)
{
    // 180 is 0x00B4 and becomes 0xB400; the cast drops the bits that the shift moves above the
    // sixteenth.
    return static_cast<std::uint16_t>(value >> 8 | value << 8);
}

constexpr std::uint16_t DefaultFormat = Swap16(1);
constexpr std::uint16_t DefaultDivision = Swap16(180);
constexpr std::uint16_t ModeReadDenyWrite = fmOpenRead | fmShareDenyWrite;
} // namespace

TMidiData::TMidiData(TComponent* AOwner)
    : TComponent(AOwner), Format(DefaultFormat), Division(DefaultDivision)
{
}

TMidiData::~TMidiData()
{
    Clear();
}

// Active is set by the methods called here, so it stays false when a load throws. A new FileName
// on an active song has no effect until the song is switched off and on.
void TMidiData::SetActive(bool Value)
{
    if (Value == Active)
        return;
    if (!Value)
        Clear();
    else if (!FileName.empty())
        LoadFromFile();
    else
        NewData();
}

int TMidiData::GetPPQN() const
{
    // A division in SMPTE form has its top bit set and comes out as 32768 or more.
    return Swap16(Division);
}

void TMidiData::SetPPQN(int Value)
{
    if (Value == GetPPQN())
        return;
    Division = Swap16(static_cast<std::uint16_t>(Value));
    Modified = true;
}

// The song keeps ownership; the pointer is dead after Clear or a new load.
TMidiTrackStream* TMidiData::Tracks(int Index) const
{
    if (Index >= TrackList.Count())
        return nullptr;
    return TrackList.Items(Index);
}

std::string TMidiData::GetTitle() const
{
    if (FileName.empty())
        return SUntitled;
    return ExtractFileName(FileName);
}

// Leaves FileName as it is, because LoadFromFile calls this first and then opens that name.
void TMidiData::Clear()
{
    ExtraHeader.reset();
    ExtraHeaderSize = 0;
    // The list holds plain pointers, so the tracks are deleted before it is emptied.
    for (TMidiTrackStream* track : TrackList)
        delete track;
    TrackList.Clear();
    Division = DefaultDivision;
    Format = DefaultFormat;
    NumTracks = 0;
    ClearModified();
    Active = false;
}

void TMidiData::NewData()
{
    Clear();
    // Clear keeps the name, so new data has to drop it here.
    FileName.clear();
    Active = true;
}

void TMidiData::ClearModified()
{
    Modified = false;
    for (TMidiTrackStream* track : TrackList)
        track->Modified = false;
}

void TMidiData::LoadFromFile()
{
    // Before the open, so a file that cannot be opened also leaves an empty song.
    Clear();
    const std::string ext = UpperCase(ExtractFileExt(FileName));
    IsRiff = ext == ".RMI" || ext == ".RIFF";
    std::unique_ptr<TStream> stream;
    if (IsRiff) {
        auto riff = std::make_unique<TRiffFileStream>(FileName, ModeReadDenyWrite);
        // Into the RIFF form, then its data chunk, which leaves the stream at the MIDI header,
        // where a plain file starts.
        riff->Descend("RMID", MMIO_FINDRIFF);
        riff->Descend("data", MMIO_FINDCHUNK);
        stream = std::move(riff);
    } else
        stream = std::make_unique<TFileStream>(FileName, ModeReadDenyWrite);

    // Whatever fails, the song is left empty and inactive; the stream closes on the way out.
    try {
        ReadHeader(*stream);
        ReadTracks(*stream);
        Active = true;
        // After loading song.rmi, FileName and GetTitle say song.MID; the file on disk keeps its
        // name.
        if (IsRiff)
            FileName = ChangeFileExt(FileName, ".MID");
    } catch (...) {
        // Also frees the tracks read before the failure.
        Clear();
        throw;
    }
    ClearModified();
}

void TMidiData::ReadHeader(TStream& Stream)
{
    char id[4];
    Stream.ReadBuffer(id, 4);
    if (std::memcmp(id, "MThd", 4) != 0)
        throw EMidiData(SInvalidMidiFileId);
    std::uint32_t word;
    Stream.ReadBuffer(&word, 4);
    // A length of 0x80000000 or more turns negative here, so the next test rejects it too.
    const auto length = static_cast<std::int32_t>(ByteSwap32(word));
    if (length < 6)
        throw EMidiData(SInvalidMidiHeaderSize);
    std::uint8_t fields[6];
    Stream.ReadBuffer(fields, 6);
    std::memcpy(&Format, fields, 2);
    std::memcpy(&NumTracks, fields + 2, 2);
    std::memcpy(&Division, fields + 4, 2);
    ExtraHeader.reset();
    // A header of length 10 has 4 further bytes. They are read and kept, which also brings the
    // stream to the first track.
    ExtraHeaderSize = length - 6;
    if (ExtraHeaderSize == 0)
        return;
    // A length beyond the file's end fails before a block of that size is made.
    if (ExtraHeaderSize > Stream.Size() - Stream.Position())
        throw EReadError(SReadError);
    // The nothrow form gives null on failure, which is turned into the library's own exception.
    ExtraHeader.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(ExtraHeaderSize)]);
    if (!ExtraHeader)
        throw EOutOfMemory(SOutOfMemory);
    Stream.ReadBuffer(ExtraHeader.get(), ExtraHeaderSize);
}

void TMidiData::ReadTracks(TStream& Stream)
{
    const int count = Swap16(NumTracks);
    for (int i = 0; i < count; ++i) {
        // The unique_ptr owns the track until the list has it, so an exception from loading or
        // adding frees it.
        auto track = std::make_unique<TMidiTrackStream>(MidiDataMaxTrackEvents);
        track->LoadFromStream(Stream);
        TrackList.Add(track.get());
        track.release();
    }
}

void RegisterMidiDataClass()
{
    // SetActive looks at FileName at once: a description that sets Active to true before FileName
    // gets new data instead of the file.
    DescribeClass<TMidiData, TComponent>("TMidiData")
        .Property(
            "PPQN", [](TMidiData& o, const TValue& v) { o.SetPPQN(v.AsInteger()); },
            [](TMidiData& o) { return TValue::FromInteger(o.GetPPQN()); })
        .Property(
            "FileName", [](TMidiData& o, const TValue& v) { o.FileName = v.AsString(); },
            [](TMidiData& o) { return TValue::FromString(o.FileName); })
        .Property(
            "Active", [](TMidiData& o, const TValue& v) { o.SetActive(v.AsBoolean()); },
            [](TMidiData& o) { return TValue::FromBoolean(o.Active); });
    RegisterClass<TMidiData>();
}
