#include "midi/unitMidiTrackStream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#include "midi/unitMidiGlobals.h"
#include "win/Clipboard.h"

const std::uint16_t MidiTrackClipboardFormat =
    static_cast<std::uint16_t>(RegisterClipboardFormatA("CadenzorMidiTrackData"));

namespace {
constexpr std::int32_t NoRecord = -1;
constexpr std::size_t BlockHeader = sizeof(std::uint32_t);

// Open note-ons per note number, most recent last; at most five per note.
class TNotePairer
{
public:
    void Visit(TMidiEventRecord* records, std::int32_t index, std::uint8_t status,
               std::uint8_t note, std::uint8_t velocity)
    {
        const std::uint8_t kind = status & 0xF0;
        if ((kind != 0x90 && kind != 0x80) || note > 127)
            return;
        std::uint8_t& open = FOpen[note];
        if (kind == 0x90 && velocity != 0) {
            if (open < 5)
                FStack[note][open++] = index;
        } else if (open > 0) {
            const std::int32_t on = FStack[note][--open];
            records[on].Partner = index;
            records[index].Partner = on;
        }
    }

    void Visit(TMidiEventRecord* records, std::int32_t index)
    {
        const TEventData& e = records[index].EventData;
        Visit(records, index, e.Status, e.Data1, e.Data2);
    }

private:
    std::uint8_t FOpen[128] = {};
    std::int32_t FStack[128][5];
};

static_assert(std::endian::native == std::endian::little);

// A whole record in two overlapping 8-byte stores: bytes 0-7, then 7-14.
inline void PutRecord(TMidiEventRecord* r, std::int64_t time, std::uint16_t dataLength,
                      std::uint8_t status, std::uint32_t data)
{
    const std::uint64_t head = static_cast<std::uint32_t>(time) | std::uint64_t{dataLength} << 32 |
                               std::uint64_t{status} << 48 | std::uint64_t{data & 0xFF} << 56;
    const std::uint64_t tail = data | std::uint64_t{0xFFFFFFFF} << 32; // no partner
    std::memcpy(r, &head, 8);
    std::memcpy(reinterpret_cast<std::uint8_t*>(r) + 7, &tail, 8);
}

// 1 where a channel message has a second data byte.
constexpr std::uint8_t HasData2[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0};

[[noreturn]] void Fail(const char* message)
{
    throw EMidiTrackStream(message);
}

// Bounded reads from the chunk: none goes past `end`.
inline std::uint8_t NextByte(const std::uint8_t*& p, const std::uint8_t* end)
{
    if (p >= end)
        Fail(SEventPastChunkEnd);
    return *p++;
}

// Any number of bytes; the value keeps its low 32 bits.
inline std::uint32_t NextVlq(const std::uint8_t*& p, const std::uint8_t* end)
{
    std::uint32_t value = 0;
    for (;;) {
        const std::uint8_t b = NextByte(p, end);
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return value;
    }
}

inline std::uint16_t Saturated16(std::uint64_t value)
{
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFF));
}
} // namespace

struct TMidiTrackStream::TCounts
{
    std::int64_t Events = 0;
    std::size_t BlockBytes = 0;
    std::int32_t LastTime = 0;
    bool EndOfTrack = false;
};

TMidiTrackStream::TMidiTrackStream(std::int32_t maxEvents)
    : TVirtualMemoryStream(static_cast<std::int32_t>(std::clamp<std::int64_t>(
                               std::int64_t{maxEvents} * MidiEventRecordSize, 0,
                               std::numeric_limits<std::int32_t>::max() / MidiEventRecordSize *
                                   MidiEventRecordSize)),
                           0)
{
}

template <bool Store>
void TMidiTrackStream::Parse(const std::uint8_t* data, std::size_t length, TCounts& counts)
{
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + length;
    TMidiEventRecord* const records = Records();
    std::unique_ptr<TNotePairer> pairer;
    if constexpr (Store)
        pairer = std::make_unique<TNotePairer>();
    std::int64_t time = 0;
    std::uint8_t running = 0;
    bool sysexOpen = false;
    bool firstsPending = true;
    bool channelSeen = false;
    bool programSeen = false;
    std::int64_t index = 0;

    auto channelEvent = [&](std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        if constexpr (Store) {
            PutRecord(&records[index], time, 0, status,
                      std::uint32_t{data1} | std::uint32_t{data2} << 8);
            pairer->Visit(records, static_cast<std::int32_t>(index), status, data1, data2);
        } else if (firstsPending) {
            if (!programSeen && (status & 0xF0) == 0xC0) {
                programSeen = true;
                FirstProgram = data1;
            }
            if (!channelSeen) {
                channelSeen = true;
                FirstChannel = status & 0x0F;
            }
            firstsPending = !programSeen;
        }
        ++index;
    };

    while (p < end) {
        // The common case, a channel event behind a one-byte delta, read from the four bytes
        // that are known to be there; anything else takes the checked road below.
        if (!sysexOpen)
            while (end - p >= 4) {
                const std::uint8_t delta = p[0];
                const std::uint8_t b = p[1];
                if (delta & 0x80)
                    break;
                std::uint8_t status;
                std::uint8_t data1;
                const std::uint8_t* q;
                if (b & 0x80) {
                    if (b >= 0xF0)
                        break;
                    status = running = b;
                    data1 = p[2];
                    q = p + 3;
                } else {
                    if (running == 0)
                        break;
                    status = running;
                    data1 = b;
                    q = p + 2;
                }
                std::uint8_t data2 = 0;
                if (HasData2[status >> 4])
                    data2 = *q++;
                time += delta;
                if (time > std::numeric_limits<std::int32_t>::max())
                    Fail(SEventTimeOutOfRange);
                channelEvent(status, data1, data2);
                p = q;
            }
        if (p >= end)
            break;

        time += NextVlq(p, end);
        if (time > std::numeric_limits<std::int32_t>::max())
            Fail(SEventTimeOutOfRange);
        const std::uint8_t b = NextByte(p, end);
        if (sysexOpen && b != 0xF7)
            Fail(SErrorInSysex);
        std::uint8_t status;
        if (b >= 0x80)
            status = b;
        else if (running != 0)
            status = running;
        else
            Fail(SErrorInRunningStatus);

        if (status < 0xF0) {
            std::uint8_t data1 = b;
            if (b >= 0x80) {
                data1 = NextByte(p, end);
                running = status;
            }
            const std::uint8_t data2 = MidiDataLength[status >> 4] > 1 ? NextByte(p, end) : 0;
            channelEvent(status, data1, data2);
            continue;
        }

        TMidiEventRecord* r = nullptr;
        if constexpr (Store) {
            r = &records[index];
            r->Time = static_cast<std::int32_t>(time);
            r->DataLength = 0;
            r->EventData.Status = status;
            r->EventData.Data = 0;
            r->Partner = NoRecord;
        }
        if (status == 0xF0 || status == 0xF7) {
            const std::uint32_t n = NextVlq(p, end);
            if (n > static_cast<std::size_t>(end - p))
                Fail(SEventPastChunkEnd);
            if constexpr (Store) {
                r->DataLength = Saturated16(n);
                r->EventData.Data = NewDataBlock(p, n);
            } else
                counts.BlockBytes += BlockHeader + n;
            sysexOpen = n == 0 || p[n - 1] != 0xF7;
            p += n;
        } else if (status == 0xFF) {
            const std::uint8_t type = NextByte(p, end);
            const std::uint32_t n = NextVlq(p, end);
            if (n > static_cast<std::size_t>(end - p))
                Fail(SEventPastChunkEnd);
            if constexpr (Store) {
                r->DataLength = Saturated16(std::uint64_t{n} + 1);
                const std::uint32_t ref = ReserveDataBlock(std::size_t{n} + 1);
                std::uint8_t* block = FDataBlocks.data() + ref + BlockHeader;
                block[0] = type;
                if (n != 0)
                    std::memcpy(block + 1, p, n);
                r->EventData.Data = ref;
                if (type == MetaTrackName || (type == MetaText && NameEvent == NoRecord))
                    NameEvent = static_cast<std::int32_t>(index);
            } else {
                counts.BlockBytes += BlockHeader + 1 + n;
                if (type == MetaEndOfTrack)
                    counts.EndOfTrack = true;
            }
            p += n;
        }
        ++index;
    }
    counts.Events = index;
    counts.LastTime = static_cast<std::int32_t>(time);
}

void TMidiTrackStream::LoadFromStream(TStream& stream)
{
    char id[4];
    if (stream.Read(id, 4) != 4 || std::memcmp(id, "MTrk", 4) != 0)
        Fail(SInvalidTrackStartId);
    std::uint32_t length;
    stream.ReadBuffer(&length, 4);
    length = ByteSwap32(length);

    // A length beyond the stream's end fails before anything is allocated for it.
    const std::int64_t remaining = stream.Size() - stream.Position();
    if (std::int64_t{length} > remaining)
        throw EReadError(SReadError);
    auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(length);
    for (std::uint32_t done = 0; done < length;) {
        const auto piece =
            static_cast<std::int32_t>(std::min<std::uint32_t>(length - done, 1u << 30));
        stream.ReadBuffer(chunk.get() + done, piece);
        done += static_cast<std::uint32_t>(piece);
    }

    TCounts counts;
    Parse<false>(chunk.get(), length, counts);
    SetSize(counts.Events * MidiEventRecordSize);
    EventCount = static_cast<std::int32_t>(counts.Events);
    FDataBlocks.reserve(counts.BlockBytes + (counts.EndOfTrack ? 0 : BlockHeader + 1));
    Parse<true>(chunk.get(), length, counts);
    chunk.reset();

    if (!counts.EndOfTrack) {
        // Appended behind every record, also behind one of the same time.
        const std::int64_t needed = (std::int64_t{EventCount} + 1) * MidiEventRecordSize;
        if (Size() < needed)
            SetSize(needed);
        TMidiEventRecord& r = Records()[EventCount];
        r.Time = counts.LastTime;
        r.DataLength = 1;
        r.EventData.Status = 0xFF;
        r.EventData.Data = NewDataBlock(&MetaEndOfTrack, 1);
        r.Partner = NoRecord;
        ++EventCount;
        Modified = true;
    }
    SetPosition(std::int64_t{EventCount} * MidiEventRecordSize);
}

TMidiEventRecord* TMidiTrackStream::GetEvent(std::int32_t index) const
{
    if (index < 0 || index >= EventCount)
        return nullptr;
    return &Records()[index];
}

std::int32_t TMidiTrackStream::FindEvent(std::int32_t time, std::uint8_t mode) const
{
    const TMidiEventRecord* records = Records();
    std::int32_t lo = 0, hi = EventCount - 1, mid = 0;
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        if (records[mid].Time < time)
            lo = mid + 1;
        else if (records[mid].Time > time)
            hi = mid - 1;
        else
            break;
    }
    std::int32_t i = mid;
    while (i < EventCount && records[i].Time < time)
        ++i;
    if (i >= EventCount)
        return -1;
    if (records[i].Time > time)
        return i;
    if (mode == 0)
        while (i > 0 && records[i - 1].Time == time)
            --i;
    else if (mode == 1)
        while (i < EventCount - 1 && records[i + 1].Time == time)
            ++i;
    return i;
}

TMidiEventRecord* TMidiTrackStream::InsertEvent(std::int32_t time, const TEventData& eventData,
                                                std::uint16_t dataLength)
{
    if (EventCount > 0) {
        TMidiEventRecord& last = Records()[EventCount - 1];
        if (last.EventData.Status == 0xFF && last.Time < time) {
            const auto block = GetDataBlock(last.EventData);
            if (!block.empty() && block[0] == MetaEndOfTrack)
                last.Time = time;
        }
    }
    const std::int64_t needed = (std::int64_t{EventCount} + 1) * MidiEventRecordSize;
    if (Size() < needed)
        SetSize(needed);
    std::int32_t c = 0;
    if (EventCount > 0) {
        c = FindEvent(time, 1);
        if (c == -1)
            Fail(SSystemErrorInsertingEvent);
        if (c != EventCount - 1 && Records()[c].Time == time)
            ++c;
    }
    TMidiEventRecord* records = Records();
    std::memmove(&records[c + 1], &records[c],
                 static_cast<std::size_t>(EventCount - c) * MidiEventRecordSize);
    TMidiEventRecord& r = records[c];
    r.Time = time;
    r.DataLength = dataLength;
    r.EventData = eventData;
    r.Partner = NoRecord;
    ++EventCount;
    if (NameEvent >= c)
        ++NameEvent;
    if (EventCount - 1 - c >= 2)
        LinkNotes();
    Modified = true;
    return &r;
}

TMidiEventRecord* TMidiTrackStream::InsertMetaEvent(std::int32_t time, std::uint8_t metaType,
                                                    const void* data, std::int32_t length)
{
    if (length < 0 || (length > 0 && data == nullptr))
        Fail(SInvalidMetaLength);
    const std::uint32_t ref = ReserveDataBlock(std::size_t(length) + 1);
    std::uint8_t* block = FDataBlocks.data() + ref + BlockHeader;
    block[0] = metaType;
    if (length > 0)
        std::memcpy(block + 1, data, static_cast<std::size_t>(length));
    TEventData ev{};
    ev.Status = 0xFF;
    ev.Data = ref;
    return InsertEvent(time, ev, Saturated16(std::uint64_t(length) + 1));
}

void TMidiTrackStream::NewTrack()
{
    InsertMetaEvent(0, MetaEndOfTrack, nullptr, 0);
    InsertMetaEvent(0, MetaPort, nullptr, 0);
    TMidiEventRecord* name = InsertMetaEvent(0, MetaTrackName, nullptr, 0);
    NameEvent = static_cast<std::int32_t>(name - Records());
}

std::string TMidiTrackStream::GetTrackName() const
{
    const TMidiEventRecord* r = GetEvent(NameEvent);
    if (r == nullptr || r->DataLength == 0)
        return {};
    const auto block = GetDataBlock(r->EventData);
    if (block.empty())
        return {};
    const std::size_t n = std::min<std::size_t>(r->DataLength - 1u, block.size() - 1);
    const auto* text = reinterpret_cast<const char*>(block.data() + 1);
    return std::string(text, strnlen(text, n));
}

void TMidiTrackStream::SetTrackName(std::string_view text)
{
    const std::uint32_t ref = ReserveDataBlock(text.size() + 1);
    std::uint8_t* block = FDataBlocks.data() + ref + BlockHeader;
    block[0] = MetaTrackName;
    std::memcpy(block + 1, text.data(), text.size());
    const std::uint16_t dataLength = Saturated16(std::uint64_t(text.size()) + 1);
    if (TMidiEventRecord* r = GetEvent(NameEvent)) {
        // The old block stays unused in the track's block store until the track is freed.
        r->EventData.Status = 0xFF;
        r->EventData.Data = ref;
        r->DataLength = dataLength;
        Modified = true;
        return;
    }
    TEventData ev{};
    ev.Status = 0xFF;
    ev.Data = ref;
    TMidiEventRecord* r = InsertEvent(0, ev, dataLength);
    NameEvent = static_cast<std::int32_t>(r - Records());
}

void TMidiTrackStream::LinkNotes()
{
    TNotePairer pairer;
    TMidiEventRecord* records = Records();
    for (std::int32_t i = 0; i < EventCount; ++i)
        pairer.Visit(records, i);
}

std::uint32_t TMidiTrackStream::ReserveDataBlock(std::size_t length)
{
    const std::size_t ref = FDataBlocks.size();
    if (length > std::numeric_limits<std::uint32_t>::max() - BlockHeader ||
        ref + BlockHeader + length > std::numeric_limits<std::uint32_t>::max())
        Fail("Track data exceeds 4 GB");
    const auto n = static_cast<std::uint32_t>(length);
    FDataBlocks.resize(ref + BlockHeader + length);
    std::memcpy(FDataBlocks.data() + ref, &n, BlockHeader);
    return static_cast<std::uint32_t>(ref);
}

std::uint32_t TMidiTrackStream::NewDataBlock(const void* bytes, std::size_t length)
{
    const std::uint32_t ref = ReserveDataBlock(length);
    if (length != 0)
        std::memcpy(FDataBlocks.data() + ref + BlockHeader, bytes, length);
    return ref;
}

std::span<const std::uint8_t> TMidiTrackStream::GetDataBlock(const TEventData& eventData) const
{
    const std::uint8_t s = eventData.Status;
    if (s != 0xF0 && s != 0xF7 && s != 0xFF)
        return {};
    const std::size_t ref = eventData.Data;
    if (ref + BlockHeader > FDataBlocks.size())
        return {};
    std::uint32_t n;
    std::memcpy(&n, FDataBlocks.data() + ref, BlockHeader);
    if (n > FDataBlocks.size() - ref - BlockHeader)
        return {};
    return {FDataBlocks.data() + ref + BlockHeader, n};
}
