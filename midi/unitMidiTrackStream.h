#pragma once
// One track of a song in memory: fixed-size event records in time order, kept in a virtual
// memory stream so that a record never moves while the track grows, and the data blocks of
// system-exclusive and meta events, owned by the track.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "midi/unitVirtualMemory.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

DECLARE_EXCEPTION(EMidiTrackStream, Exception);

inline constexpr const char* SInvalidTrackStartId = "Invalid track start ID";
inline constexpr const char* SErrorInRunningStatus = "Error in Running Status";
inline constexpr const char* SErrorInSysex = "Error in Sysex";
inline constexpr const char* SSystemErrorInsertingEvent = "System error inserting event";
inline constexpr const char* SEventPastChunkEnd = "Event runs past the end of the track chunk";
inline constexpr const char* SEventTimeOutOfRange = "Event time out of range";
inline constexpr const char* SInvalidMetaLength = "Invalid meta event length";

#pragma pack(push, 1)
// The status byte and a 4-byte part: the data bytes of a channel message (the rest zero), or
// for 0xF0, 0xF7 and 0xFF the reference of the event's data block in its track.
struct TEventData
{
    std::uint8_t Status;
    union {
        struct
        {
            std::uint8_t Data1;
            std::uint8_t Data2;
        };
        std::uint32_t Data;
    };
};

struct TMidiEventRecord
{
    std::int32_t Time;
    // 0xF0/0xF7: the block's byte count; 0xFF: one more (the type byte). Saturates at 65535;
    // the block itself always holds every byte of the event.
    std::uint16_t DataLength;
    TEventData EventData;
    // Index of the paired note-on or note-off record.
    std::int32_t Partner;
};
#pragma pack(pop)

static_assert(sizeof(TEventData) == 5);
static_assert(sizeof(TMidiEventRecord) == 15);

constexpr std::int32_t MidiEventRecordSize = sizeof(TMidiEventRecord);

// Indexed by the high 4 bits of a status byte; a second data byte follows when above 1.
inline constexpr std::int32_t MidiDataLength[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 1, 1, 2, 0};

constexpr std::uint8_t MetaText = 1;
constexpr std::uint8_t MetaTrackName = 3;
constexpr std::uint8_t MetaPort = 0x21;
constexpr std::uint8_t MetaEndOfTrack = 0x2F;
constexpr std::uint8_t MetaTempo = 0x51;
constexpr std::uint8_t MetaTimeSignature = 0x58;

// The clipboard format registered for track data when the program starts.
extern const std::uint16_t MidiTrackClipboardFormat;

class TMidiTrackStream : public TVirtualMemoryStream
{
public:
    explicit TMidiTrackStream(std::int32_t maxEvents);

    // One "MTrk" chunk from the stream's position into this empty track; the stream is left
    // behind the chunk.
    void LoadFromStream(TStream& stream);

    TMidiEventRecord* GetEvent(std::int32_t index) const;
    // Mode 0: the first record of time t, mode 1: the last; else the first record later than
    // t; -1 when every record is earlier.
    std::int32_t FindEvent(std::int32_t time, std::uint8_t mode) const;
    // Takes over the data block that eventData refers to (see NewDataBlock).
    TMidiEventRecord* InsertEvent(std::int32_t time, const TEventData& eventData,
                                  std::uint16_t dataLength);
    TMidiEventRecord* InsertMetaEvent(std::int32_t time, std::uint8_t metaType, const void* data,
                                      std::int32_t length);
    void NewTrack();
    std::string GetTrackName() const;
    void SetTrackName(std::string_view text);
    void LinkNotes();

    // A data block of the track holding a copy of the bytes; the result goes in
    // TEventData.Data.
    std::uint32_t NewDataBlock(const void* bytes, std::size_t length);
    // The block of a 0xF0, 0xF7 or 0xFF event (for 0xFF the type byte first); empty for any
    // other event or a reference that designates no block.
    std::span<const std::uint8_t> GetDataBlock(const TEventData& eventData) const;

    std::int32_t EventCount = 0;
    // Index of the track-name record, -1 for none.
    std::int32_t NameEvent = -1;
    std::uint8_t FirstProgram = 0;
    std::uint8_t FirstBank = 0;
    std::uint8_t FirstChannel = 0;
    bool Modified = false;
    std::int32_t PortId = 0;

private:
    struct TCursor;
    struct TParse;
    TMidiEventRecord* Records() const { return static_cast<TMidiEventRecord*>(Memory()); }
    // The loader's parse: the unchecked run of plain channel events and the checked road for
    // everything else, each record written as its event is read.
    template <bool Store> void Parse(TParse& state, std::int64_t limit);
    template <bool Store> void FastChannelRun(TParse& state, TCursor& at, std::int64_t limit);
    template <bool Store> void CheckedEvent(TParse& state, TCursor& at);
    template <bool Store>
    void ChannelEvent(TParse& state, TCursor& at, std::uint32_t status, std::uint32_t data1,
                      std::uint32_t data2);
    std::uint32_t ReserveDataBlock(std::size_t length);

    std::vector<std::uint8_t> FDataBlocks;
};
