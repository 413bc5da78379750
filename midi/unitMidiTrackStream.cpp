#include "midi/unitMidiTrackStream.h"

#include <algorithm>
#include <array>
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
// A block is its 4-byte length followed by the payload, and a reference is the offset of that
// length. A first block with 3 payload bytes fills offsets 0 to 6, so the next reference is 7.
constexpr std::size_t BlockHeader = sizeof(std::uint32_t);
// Record memory committed at a time while a track loads.
constexpr std::int64_t CommitStep = 64 * 1024;

// Open note-ons per note number, most recent last; at most five per note. Per note one row:
// the count of open note-ons, then their records. Whether a note event opens or closes is
// worked out without branches, since in dense music that is not predictable.
class TNotePairer
{
public:
    // The note-on that this event closes, or -1; the tables follow the event.
    std::int32_t Visit(std::int32_t index, std::uint32_t status, std::uint32_t note,
                       std::uint32_t velocity)
    {
        // The mask drops the channel and the bit that tells 0x8n from 0x9n, so both kinds pass and
        // everything else leaves the tables alone.
        return (status & 0xE0) == 0x80 ? VisitNote(index, status, note, velocity) : -1;
    }

    // Visit for a status 0x8n or 0x9n.
    std::int32_t VisitNote(std::int32_t index, std::uint32_t status, std::uint32_t note,
                           std::uint32_t velocity)
    {
        // A note-on with velocity 0 counts as a note-off.
        const std::uint32_t isOn = (status >= 0x90) & (velocity != 0);
        // The mask keeps the row in range for a data byte above 127. Such a byte neither pushes
        // nor pops, so it only touches a free slot of the row it lands on.
        std::int32_t* row = FRows[note & 0x7F];
        const auto open = static_cast<std::uint32_t>(row[0]);
        // A sixth note-on while five are open is not remembered and stays without a partner; the
        // next note-off closes the fifth.
        const std::uint32_t push = (note < 128) & isOn & (open < 5);
        const std::uint32_t pop = (note < 128) & !isOn & (open > 0);
        // The slots above the open ones are free (the last two are spare), so storing there
        // whatever the event is costs nothing; with none open, `on` reads the count, unused.
        const std::int32_t on = row[open];
        // With note-ons at records 10 and 12 the row reads 2, 10, 12. A note-off at record 15
        // picks up 12, writes 15 into the free slot behind it, lowers the count to 1 and returns
        // 12; the next note-off returns 10.
        row[open + 1] = index;
        row[0] = static_cast<std::int32_t>(open + push - pop);
        return pop ? on : -1;
    }

private:
    std::int32_t FRows[128][8] = {};
};

// PutRecord builds the packed fields by shifting, and Data1 has to be the low byte of Data; both
// hold only with the low byte first in memory.
static_assert(std::endian::native == std::endian::little);

// Every record is written here, whole, in two overlapping 8-byte stores: bytes 0-7, then 7-14.
inline void PutRecord(TMidiEventRecord* r, std::int64_t time, std::uint16_t dataLength,
                      std::uint8_t status, std::uint32_t data, std::int32_t partner)
{
    const std::uint64_t head = static_cast<std::uint32_t>(time) | std::uint64_t{dataLength} << 32 |
                               std::uint64_t{status} << 48 | std::uint64_t{data & 0xFF} << 56;
    // Byte 7, the low data byte, is in both words with the same value. Starting the second store
    // at byte 8 instead would spill into the first byte of the next record.
    const std::uint64_t tail = data | std::uint64_t{static_cast<std::uint32_t>(partner)} << 32;
    std::memcpy(r, &head, 8);
    std::memcpy(reinterpret_cast<std::uint8_t*>(r) + 7, &tail, 8);
}

// 1 where a channel message has a second data byte, by the high 4 bits of its status.
constexpr auto HasData2 = [] {
    std::array<std::uint8_t, 16> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = MidiDataLength[i] > 1;
    return table;
}();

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
        // Seven bits per byte, highest first: 0x81 0x48 gives 1 * 128 + 72 = 200.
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

// Where a parse stands between two events. A parse keeps it in a local, so that the loop
// holds it in registers, and hands it back to its TParse when it stops.
struct TMidiTrackStream::TCursor
{
    TMidiEventRecord* Records;
    const std::uint8_t* P;
    const std::uint8_t* End;
    std::int64_t Time;
    std::int64_t Index;
    std::uint32_t Running;
    bool SysexOpen;
    bool FirstsPending;
};

// Where a parse of a chunk stands; a parse that runs out of record memory resumes from here.
struct TMidiTrackStream::TParse
{
    TCursor At{};
    bool EndOfTrack = false;
    bool ChannelSeen = false;
    // Kept across rounds, so that a note-off finds its note-on even when record memory was
    // committed between them.
    TNotePairer Pairer;
};

// The product is formed in 64 bits, then clamped to whole records within a 32-bit size: at most
// 143165576 records, or 2147483640 bytes. A negative maxEvents gives a capacity of 0. Nothing is
// committed yet.
TMidiTrackStream::TMidiTrackStream(std::int32_t maxEvents)
    : TVirtualMemoryStream(static_cast<std::int32_t>(std::clamp<std::int64_t>(
                               std::int64_t{maxEvents} * MidiEventRecordSize, 0,
                               std::numeric_limits<std::int32_t>::max() / MidiEventRecordSize *
                                   MidiEventRecordSize)),
                           0)
{
}

template <bool Store>
__attribute__((always_inline)) inline void
TMidiTrackStream::ChannelEvent(TParse& st, TCursor& at, std::uint32_t status, std::uint32_t data1,
                               std::uint32_t data2)
{
    if constexpr (Store) {
        const auto i = static_cast<std::int32_t>(at.Index);
        std::int32_t on = NoRecord;
        if ((status & 0xE0) == 0x80) [[likely]]
            on = st.Pairer.VisitNote(i, status, data1, data2);
        // The note-on that this event closes learns its partner; without one, a dummy does.
        std::int32_t noPartner;
        void* partnerOfOn = on >= 0 ? reinterpret_cast<std::uint8_t*>(&at.Records[on]) +
                                          offsetof(TMidiEventRecord, Partner)
                                    : static_cast<void*>(&noPartner);
        std::memcpy(partnerOfOn, &i, sizeof i);
        PutRecord(&at.Records[at.Index], at.Time, 0, static_cast<std::uint8_t>(status),
                  data1 | data2 << 8, on);
        if (at.FirstsPending) [[unlikely]] {
            if ((status & 0xF0) == 0xC0) {
                at.FirstsPending = false;
                FirstProgram = static_cast<std::uint8_t>(data1);
            }
            if (!st.ChannelSeen) {
                st.ChannelSeen = true;
                FirstChannel = static_cast<std::uint8_t>(status & 0x0F);
            }
        }
    }
    ++at.Index;
}

// The common case, a channel event behind a delta of one or two bytes, read without per-byte
// checks while the five bytes that it takes at most are there. Stops before anything else
// (a longer delta, a system event, a data byte without running status, the chunk's last
// bytes), which the checked road reads.
template <bool Store>
__attribute__((always_inline)) inline void TMidiTrackStream::FastChannelRun(TParse& st, TCursor& at,
                                                                            std::int64_t limit)
{
    const std::uint8_t* p = at.P;
    while (at.End - p >= 5 && (!Store || at.Index < limit)) {
        std::uint32_t delta = p[0];
        const std::uint8_t* q = p + 1;
        if (delta & 0x80) {
            if (p[1] & 0x80)
                break;
            delta = (delta & 0x7F) << 7 | p[1];
            ++q;
        }
        const std::uint32_t b = *q;
        std::uint32_t status;
        std::uint32_t data1;
        if (b & 0x80) {
            if (b >= 0xF0)
                break;
            status = at.Running = b;
            data1 = q[1];
            q += 2;
        } else {
            if (at.Running == 0)
                break;
            status = at.Running;
            data1 = b;
            ++q;
        }
        std::uint32_t data2 = 0;
        if (HasData2[status >> 4])
            data2 = *q++;
        at.Time += delta;
        ChannelEvent<Store>(st, at, status, data1, data2);
        p = q;
    }
    at.P = p;
    // No delta here exceeds 14 bits, so one test after the run finds an overflow before
    // anything else could fail.
    if (at.Time > std::numeric_limits<std::int32_t>::max())
        Fail(SEventTimeOutOfRange);
}

// Any one event, every byte read through the bounded reads.
template <bool Store> inline void TMidiTrackStream::CheckedEvent(TParse& st, TCursor& at)
{
    const std::uint8_t*& p = at.P;
    const std::uint8_t* const end = at.End;
    at.Time += NextVlq(p, end);
    if (at.Time > std::numeric_limits<std::int32_t>::max())
        Fail(SEventTimeOutOfRange);
    const std::uint8_t b = NextByte(p, end);
    if (at.SysexOpen && b != 0xF7)
        Fail(SErrorInSysex);
    std::uint8_t status;
    if (b >= 0x80)
        status = b;
    else if (at.Running != 0)
        status = static_cast<std::uint8_t>(at.Running);
    else
        Fail(SErrorInRunningStatus);

    if (status < 0xF0) {
        std::uint8_t data1 = b;
        if (b >= 0x80) {
            data1 = NextByte(p, end);
            at.Running = status;
        }
        const std::uint8_t data2 = HasData2[status >> 4] ? NextByte(p, end) : 0;
        ChannelEvent<Store>(st, at, status, data1, data2);
        return;
    }

    // A system event: its bytes go to a data block of the track. Other system messages
    // carry no data here and leave an empty record.
    std::uint16_t dataLength = 0;
    std::uint32_t data = 0;
    if (status == 0xF0 || status == 0xF7) {
        const std::uint32_t n = NextVlq(p, end);
        if (n > static_cast<std::size_t>(end - p))
            Fail(SEventPastChunkEnd);
        if constexpr (Store) {
            dataLength = Saturated16(n);
            data = NewDataBlock(p, n);
        }
        at.SysexOpen = n == 0 || p[n - 1] != 0xF7;
        p += n;
    } else if (status == 0xFF) {
        const std::uint8_t type = NextByte(p, end);
        const std::uint32_t n = NextVlq(p, end);
        if (n > static_cast<std::size_t>(end - p))
            Fail(SEventPastChunkEnd);
        if constexpr (Store) {
            dataLength = Saturated16(std::uint64_t{n} + 1);
            data = ReserveDataBlock(std::size_t{n} + 1);
            std::uint8_t* block = FDataBlocks.data() + data + BlockHeader;
            block[0] = type;
            if (n != 0)
                std::memcpy(block + 1, p, n);
            if (type == MetaTrackName || (type == MetaText && NameEvent == NoRecord))
                NameEvent = static_cast<std::int32_t>(at.Index);
            if (type == MetaEndOfTrack)
                st.EndOfTrack = true;
        }
        p += n;
    }
    if constexpr (Store)
        PutRecord(&at.Records[at.Index], at.Time, dataLength, status, data, NoRecord);
    ++at.Index;
}

// Store: fills records up to `limit` and stops there; otherwise only checks the rest of the
// chunk for the errors that come before a lack of capacity.
template <bool Store> void TMidiTrackStream::Parse(TParse& st, std::int64_t limit)
{
    TCursor at = st.At;
    at.Records = Records();
    for (;;) {
        if constexpr (Store)
            if (at.Index >= limit)
                break;
        if (!at.SysexOpen) {
            FastChannelRun<Store>(st, at, limit);
            if constexpr (Store)
                if (at.Index >= limit)
                    break;
        }
        if (at.P >= at.End)
            break;
        CheckedEvent<Store>(st, at);
    }
    st.At = at;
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

    // One pass: the records are filled as the parse goes, in memory committed ahead of it in
    // steps, none beyond what the bytes left could hold (an event takes two at least).
    // Afterwards the size is what committing the count at once would give.
    auto st = std::make_unique<TParse>();
    st->At.P = chunk.get();
    st->At.End = chunk.get() + length;
    st->At.FirstsPending = true;
    try {
        while (st->At.P < st->At.End) {
            if (Size() - st->At.Index * MidiEventRecordSize < MidiEventRecordSize) {
                if ((st->At.Index + 1) * MidiEventRecordSize > Capacity) {
                    Parse<false>(*st, 0);
                    throw EVirtualMemory(SSizeExceedsCapacity);
                }
                const std::int64_t room = ((st->At.End - st->At.P) / 2 + 1) * MidiEventRecordSize;
                SetSize(std::min(Size() + std::min(room, CommitStep), std::int64_t{Capacity}));
            }
            Parse<true>(*st, Size() / MidiEventRecordSize);
        }
        const std::int64_t count = st->At.Index;
        if (count > 0)
            SetSize(std::min<std::int64_t>(
                std::max<std::int64_t>(count * MidiEventRecordSize, Granularity), Capacity));
        EventCount = static_cast<std::int32_t>(count);
    } catch (...) {
        // A failed load leaves the track empty, as it found it.
        NameEvent = NoRecord;
        FirstProgram = FirstChannel = 0;
        FDataBlocks.clear();
        SetSize(0);
        throw;
    }
    chunk.reset();

    if (!st->EndOfTrack) {
        // Appended behind every record, also behind one of the same time.
        const std::int64_t needed = (std::int64_t{EventCount} + 1) * MidiEventRecordSize;
        if (Size() < needed)
            SetSize(needed);
        const std::uint32_t block = NewDataBlock(&MetaEndOfTrack, 1);
        PutRecord(&Records()[EventCount], st->At.Time, 1, 0xFF, block, NoRecord);
        ++EventCount;
        Modified = true;
    }
    SetPosition(std::int64_t{EventCount} * MidiEventRecordSize);
}

TMidiEventRecord* TMidiTrackStream::GetEvent(std::int32_t index) const
{
    if (index < 0 || index >= EventCount)
        return nullptr;
    // The address stays valid while the track grows, but after an insertion in front of it, it
    // shows a different record.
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
    // The search can end one record short of the first later one. For time 5 in 0, 10, 20 it stops
    // at record 0, and the loop moves on to record 1.
    std::int32_t i = mid;
    while (i < EventCount && records[i].Time < time)
        ++i;
    // Also the result for an empty track.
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
    PutRecord(&r, time, dataLength, eventData.Status, eventData.Data, NoRecord);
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
    // Reserved first, so running out of block space raises its error before any record has moved.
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
    // Each insertion at time 0 goes in front of the last record, so the end-of-track has to come
    // first. The result is port, name, end-of-track, with NameEvent at 1.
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
    // The type byte is not part of the name, and the text also ends at the first zero byte. As
    // DataLength saturates, at most 65534 bytes come back.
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
        PutRecord(r, r->Time, dataLength, 0xFF, ref, r->Partner);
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
    for (std::int32_t i = 0; i < EventCount; ++i) {
        const TEventData& e = records[i].EventData;
        // For events with a data block these two bytes are part of a reference, which Visit
        // ignores because of the status.
        const std::int32_t on = pairer.Visit(i, e.Status, e.Data1, e.Data2);
        if (on >= 0) {
            records[on].Partner = i;
            records[i].Partner = on;
        }
    }
}

std::uint32_t TMidiTrackStream::ReserveDataBlock(std::size_t length)
{
    const std::size_t ref = FDataBlocks.size();
    if (length > std::numeric_limits<std::uint32_t>::max() - BlockHeader ||
        ref + BlockHeader + length > std::numeric_limits<std::uint32_t>::max())
        Fail("Track data exceeds 4 GB");
    const auto n = static_cast<std::uint32_t>(length);
    // May move the vector: pointers and spans into it end here, while references stay valid
    // because they are offsets.
    FDataBlocks.resize(ref + BlockHeader + length);
    std::memcpy(FDataBlocks.data() + ref, &n, BlockHeader);
    return static_cast<std::uint32_t>(ref);
}

std::uint32_t TMidiTrackStream::NewDataBlock(const void* bytes, std::size_t length)
{
    // The bytes must not lie in this track's own block store, since the reservation can move it
    // before they are copied.
    const std::uint32_t ref = ReserveDataBlock(length);
    if (length != 0)
        std::memcpy(FDataBlocks.data() + ref + BlockHeader, bytes, length);
    return ref;
}

std::span<const std::uint8_t> TMidiTrackStream::GetDataBlock(const TEventData& eventData) const
{
    // In other events Data holds the message bytes themselves, not a reference.
    const std::uint8_t s = eventData.Status;
    if (s != 0xF0 && s != 0xF7 && s != 0xFF)
        return {};
    const std::size_t ref = eventData.Data;
    if (ref + BlockHeader > FDataBlocks.size())
        return {};
    std::uint32_t n;
    std::memcpy(&n, FDataBlocks.data() + ref, BlockHeader);
    // The test above guarantees that the header fits, so this subtraction cannot wrap.
    if (n > FDataBlocks.size() - ref - BlockHeader)
        return {};
    return {FDataBlocks.data() + ref + BlockHeader, n};
}
