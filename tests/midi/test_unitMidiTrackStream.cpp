/*
 * Feeds hand-written track chunks to the track stream and checks the records it builds: their
 * times, data blocks, note partners, name and the memory committed for them. A load turns chunk
 * bytes into 15-byte records, adds a missing End of Track and links notes by record index;
 * searching, inserting and renaming then work on those records. Memory grows in steps of 1024
 * bytes up to the capacity given to the constructor as a number of events. A load that fails
 * leaves the track empty.
 */
#include "midi/unitMidiTrackStream.h"

#include <gtest/gtest.h>

#include "MidiFixtures.h"
#include "win/Clipboard.h"

namespace {
// A memory stream filled with the given bytes and ready to be read from the start.
struct TStreamOf : TMemoryStream
{
    explicit TStreamOf(const Bytes& bytes)
    {
        WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
        // Writing leaves the position behind the last byte, so without this a load would find
        // nothing to read.
        SetPosition(0);
    }
};

// The stream lives only for this call, so what a test reads from the track afterwards must come
// from the track's own memory. Exceptions of the load go on to the caller.
void Load(TMidiTrackStream& track, const Bytes& chunk)
{
    TStreamOf stream(chunk);
    track.LoadFromStream(stream);
}

// Returns the message of a failed load and an empty string for a successful one. The track is
// dropped either way, so this suits tests that care about the error alone.
std::string LoadError(const Bytes& chunk, std::int32_t maxEvents = 100000)
{
    TMidiTrackStream track(maxEvents);
    try {
        Load(track, chunk);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// Time:status:data1:data2 of every record, for comparing whole tracks.
std::string Dump(const TMidiTrackStream& track)
{
    std::string out;
    for (int i = 0; i < track.EventCount; ++i) {
        const TMidiEventRecord* r = track.GetEvent(i);
        char buf[64];
        // From 0xF0 on, EventData refers to a data block, so the bytes are fetched and printed
        // behind the stored length. For a meta event the block starts with the type byte: an End
        // of Track at time 0 reads "0:FF/1,2F".
        if (r->EventData.Status >= 0xF0) {
            auto block = track.GetDataBlock(r->EventData);
            std::snprintf(buf, sizeof buf, "%d:%02X/%u", r->Time, r->EventData.Status,
                          unsigned(r->DataLength));
            out += buf;
            for (std::uint8_t b : block) {
                std::snprintf(buf, sizeof buf, ",%02X", b);
                out += buf;
            }
            out += " ";
        } else {
            std::snprintf(buf, sizeof buf, "%d:%02X:%02X:%02X ", r->Time, r->EventData.Status,
                          r->EventData.Data1, r->EventData.Data2);
            out += buf;
        }
    }
    return out;
}

// Builds a channel event with the first data byte in the low byte of Data and the second above it:
// (0xB0, 7, 100) gives Data = 0x6407.
TEventData Channel(std::uint8_t status, std::uint8_t d1, std::uint8_t d2)
{
    TEventData e{};
    e.Status = status;
    e.Data = std::uint32_t{d1} | std::uint32_t{d2} << 8;
    return e;
}
} // namespace

TEST(MidiTrackRecord, KeepsItsFifteenByteLayout)
{
    // DataLength takes 2 bytes at 4, EventData 5 at 6 and Partner 4 at 11, which gives 15 without
    // padding. Positions and sizes checked further down are multiples of this number.
    EXPECT_EQ(sizeof(TMidiEventRecord), 15u);
    EXPECT_EQ(offsetof(TMidiEventRecord, DataLength), 4u);
    EXPECT_EQ(offsetof(TMidiEventRecord, EventData), 6u);
    EXPECT_EQ(offsetof(TMidiEventRecord, Partner), 11u);
}

struct TLoadCase
{
    const char* name;
    Bytes chunk;
    const char* error; // "" when the chunk loads
    const char* dump;  // the records after a load
};

// Names the case in failure output; it must stay in the namespace of TLoadCase for GoogleTest to
// find it.
void PrintTo(const TLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackLoad : public testing::TestWithParam<TLoadCase>
{
};

TEST_P(TrackLoad, GivesRecordsOrError)
{
    const TLoadCase& c = GetParam();
    TMidiTrackStream track(100000);
    std::string error;
    try {
        Load(track, c.chunk);
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    // The records are compared only after a successful load; the failing cases carry an empty dump
    // that says nothing about the track.
    if (!*c.error) {
        EXPECT_EQ(Dump(track), c.dump);
    }
}

// Delta times hold seven bits a byte, high part first: 0x87 0x40 is 7 * 128 + 64 = 960. The dumps
// show summed times, so an event with delta 0 repeats the time before it. An added End of Track
// takes the time of the last event; a chunk that has one anywhere, even in front of other events,
// gets no second one. The lambda at the end makes the case names part of the test names, so they
// must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TrackLoad,
    testing::Values(
        TLoadCase{"HeaderIdInsteadOfTrackId", Cat({Text("MThd"), Be32(0)}), SInvalidTrackStartId,
                  ""},
        TLoadCase{"LowerCaseTrackId", Cat({Text("mtrk"), Be32(0)}), SInvalidTrackStartId, ""},
        TLoadCase{"FewerThanFourIdBytes", Text("MTr"), SInvalidTrackStartId, ""},
        TLoadCase{"EndsInsideLength", Cat({Text("MTrk"), {0, 0}}), "Stream read error", ""},
        TLoadCase{"EndsBeforeDeclaredLength", Cat({Text("MTrk"), Be32(10), {0x00, 0x90, 0x3C}}),
                  "Stream read error", ""},
        TLoadCase{"LengthNearFourGigabytes", Cat({Text("MTrk"), Be32(0xFFFFFFFF), {0x00}}),
                  "Stream read error", ""},
        TLoadCase{"DataByteBeforeAnyStatus", Track({0x00, 0x3C, 0x40}), SErrorInRunningStatus, ""},
        TLoadCase{"RunningStatusAcrossMeta",
                  Track({0x00, 0x90, 0x3C, 0x40, // note on
                         0x00, 0xFF, 0x01, 0x00, // empty text meta
                         0x00, 0x3C, 0x00,       // running status 0x90: velocity 0
                         0x00, 0xFF, 0x2F, 0x00}),
                  "", "0:90:3C:40 0:FF/1,01 0:90:3C:00 0:FF/1,2F "},
        TLoadCase{"OpenSysexThenChannelEvent",
                  Track({0x00, 0xF0, 0x03, 0x43, 0x10, 0x4C, // packet without closing F7
                         0x00, 0x90, 0x3C, 0x40}),
                  SErrorInSysex, ""},
        TLoadCase{"ContinuationPacketClosesSysex",
                  Track({0x00, 0xF0, 0x03, 0x43, 0x10, 0x4C, // open
                         0x00, 0xF7, 0x02, 0x00, 0xF7,       // continuation ending in F7
                         0x00, 0x90, 0x3C, 0x40}),
                  "", "0:F0/3,43,10,4C 0:F7/2,00,F7 0:90:3C:40 0:FF/1,2F "},
        TLoadCase{"EmptySysexPacketLeavesItOpen",
                  Track({0x00, 0xF0, 0x00,         // packet of no bytes
                         0x00, 0x90, 0x3C, 0x40}), // not a continuation
                  SErrorInSysex, ""},
        TLoadCase{"MissingEndOfTrackAdded",
                  Track({0x00, 0x90, 0x3C, 0x40,         //
                         0x87, 0x40, 0x80, 0x3C, 0x00}), // delta 960
                  "", "0:90:3C:40 960:80:3C:00 960:FF/1,2F "},
        TLoadCase{"EmptyChunk", Track({}), "", "0:FF/1,2F "},
        TLoadCase{"EventsBehindEndOfTrackKept",
                  Track({0x00, 0xFF, 0x2F, 0x00, //
                         0x10, 0xC0, 0x05}),
                  "", "0:FF/1,2F 16:C0:05:00 "},
        TLoadCase{"SystemStatusWithoutData", Track({0x00, 0xF8, 0x05, 0xF6}), "",
                  "0:F8/0 5:F6/0 5:FF/1,2F "},
        // Cut off by the chunk's end: nothing beyond the chunk is read.
        TLoadCase{"NoteCutAfterKey", Track({0x00, 0x90, 0x3C}), SEventPastChunkEnd, ""},
        TLoadCase{"DeltaWithoutEvent", Track({0x00, 0xFF, 0x2F, 0x00, 0x81}), SEventPastChunkEnd,
                  ""},
        TLoadCase{"SysexLongerThanChunk", Track({0x00, 0xF0, 0x05, 0x43, 0xF7}), SEventPastChunkEnd,
                  ""},
        TLoadCase{"MetaLongerThanChunk", Track({0x00, 0xFF, 0x03, 0x7F, 'a'}), SEventPastChunkEnd,
                  ""},
        TLoadCase{"MetaWithoutType", Track({0x00, 0xFF}), SEventPastChunkEnd, ""},
        TLoadCase{"TimeBeyond31Bits",
                  Track({0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, // delta 0xFFFFFFFF
                         0x00, 0xF8}),
                  SEventTimeOutOfRange, ""},
        TLoadCase{"RunningStatusAcrossLongDeltasAndChunkEnd",
                  Track({0x00, 0x90, 0x3C, 0x40, // note on
                         0x81, 0x00, 0x3C, 0x00, // delta 128, running status
                         0x00, 0xC0, 0x05,       // program change, one data byte
                         0x00, 0x06}),           // running program change in the last bytes
                  "", "0:90:3C:40 128:90:3C:00 128:C0:05:00 128:C0:06:00 128:FF/1,2F "},
        // Data bytes of 128 or more behind a new status byte are kept as they stand.
        TLoadCase{"HighDataBytesKept", Track({0x00, 0x90, 0xBC, 0xC0}), "",
                  "0:90:BC:C0 0:FF/1,2F "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackLoad, ReadsNextChunkFromBehindTheFirst)
{
    TStreamOf stream(Cat({Track({}), Track({0x00, 0xFF, 0x2F, 0x00})}));
    TMidiTrackStream first(100000), second(100000);
    first.LoadFromStream(stream);
    // The empty chunk is just its id and length, 4 + 4 = 8 bytes. The load must stop exactly
    // there, or the second one would not find its track id.
    EXPECT_EQ(stream.Position(), 8);
    second.LoadFromStream(stream);
    EXPECT_EQ(second.EventCount, 1);
    EXPECT_FALSE(second.Modified);
    EXPECT_TRUE(first.Modified); // the added End of Track counts as an insertion
}

TEST(TrackLoad, SetsPositionAndCommitsRecords)
{
    TMidiTrackStream track(100000);
    Load(track, Track({0x00, 0x90, 0x3C, 0x40, 0x00, 0x3C, 0x00}));
    EXPECT_EQ(track.EventCount, 3);
    // Two notes and the added End of Track make 3 * 15 = 45 bytes of records, while the committed
    // size is a whole step of 1024.
    EXPECT_EQ(track.Position(), 45);
    EXPECT_EQ(track.Size(), 1024);
}

TEST(TrackLoad, TooManyEventsExceedCapacity)
{
    Bytes body;
    for (int i = 0; i < 11; ++i)
        body.insert(body.end(), {0x00, 0xF8});
    EXPECT_EQ(LoadError(Track(body), 10), SSizeExceedsCapacity);
    // Two bytes an event, so ten events remain, which fill the capacity by themselves.
    body.resize(20);
    EXPECT_EQ(LoadError(Track(body), 10), SSizeExceedsCapacity); // ten plus the End of Track
    // With its own End of Track and one event fewer, the chunk has 9 + 1 = 10 records and just
    // fits.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    body.erase(body.begin(), body.begin() + 2);
    EXPECT_EQ(LoadError(Track(body), 10), "");
}

namespace {
// A program change, then `count` more behind running status: two bytes an event, denser than
// record memory is first committed for.
Bytes DensePrograms(int count, bool endOfTrack)
{
    // Loads as count + 2 records with or without the End of Track in the bytes, since a missing
    // one is added: a count of 2 gives 4 records.
    Bytes body = {0x00, 0xC0, 0x05};
    for (int i = 0; i < count; ++i)
        body.insert(body.end(), {0x00, 0x05});
    if (endOfTrack)
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    return body;
}
} // namespace

struct TSizeCase
{
    const char* name;
    Bytes body;
    std::int32_t maxEvents;
    std::int32_t events;
    std::int64_t size; // as if the counted records were committed at once
};

void PrintTo(const TSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackLoadSize : public testing::TestWithParam<TSizeCase>
{
};

TEST_P(TrackLoadSize, IsTheSizeOfOneCommitOfTheCount)
{
    const TSizeCase& c = GetParam();
    TMidiTrackStream track(c.maxEvents);
    Load(track, Track(c.body));
    EXPECT_EQ(track.EventCount, c.events);
    EXPECT_EQ(track.Size(), c.size);
    EXPECT_EQ(track.Position(), std::int64_t{c.events} * 15);
    // The last program change and the End of Track are looked at, so records lost or misplaced
    // while memory grew would show here.
    EXPECT_EQ(track.GetEvent(c.events - 2)->EventData.Data1, 5);
    EXPECT_EQ(track.GetEvent(c.events - 1)->EventData.Status, 0xFF);
}

// Four records need 60 bytes and get the smallest step, 1024. For 20002 records, 20002 * 15 =
// 300030 bytes are committed at once. Without an End of Track only 20001 are counted, 300015
// bytes, and adding the missing one grows that by a full step to 301039. With a capacity of 20002
// records the same step would pass the limit, so the size stops at 300030.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TrackLoadSize,
    testing::Values(TSizeCase{"FewRecordsCommitOneStep", DensePrograms(2, true), 100000, 4, 1024},
                    TSizeCase{"DenseRecordsBeyondTheFirstGuess", DensePrograms(20000, true), 100000,
                              20002, 20002 * 15},
                    // The added End of Track grows the counted size by one step.
                    TSizeCase{"DenseWithoutEndOfTrack", DensePrograms(20000, false), 100000, 20002,
                              20001 * 15 + 1024},
                    TSizeCase{"FillsTheCapacity", DensePrograms(20000, true), 20002, 20002,
                              20002 * 15},
                    TSizeCase{"EndOfTrackStopsAtCapacity", DensePrograms(20000, false), 20002,
                              20002, 20002 * 15}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackLoad, PairsNotesAcrossCommitSteps)
{
    Bytes body = {0x00, 0x90, 0x3C, 0x40};
    // Velocity 0 acts as a note-off, so behind the first note-on the events alternate off, on,
    // off. Records 0 and 1 become partners, then 2 and 3, and so on; record 30000 is a note-on
    // with no event left to end it.
    for (int i = 0; i < 30000; ++i)
        body.insert(body.end(), {0x00, 0x3C, std::uint8_t(i % 2 ? 0x40 : 0x00)});
    TMidiTrackStream track(100000);
    Load(track, Track(body));
    ASSERT_EQ(track.EventCount, 30002);
    for (int i = 0; i + 1 < 30001; i += 2) {
        // The unary plus makes a temporary int, so the macro's reference parameter is not bound to
        // an unaligned field of the 15-byte record.
        ASSERT_EQ(+track.GetEvent(i)->Partner, i + 1) << i;
        ASSERT_EQ(+track.GetEvent(i + 1)->Partner, i) << i;
    }
    EXPECT_EQ(+track.GetEvent(30000)->Partner, -1);
}

// A chunk body that must fail to load, the capacity it is loaded into and the error expected to be
// reported.
struct TFailCase
{
    const char* name;
    Bytes body;
    std::int32_t maxEvents;
    const char* error;
};

void PrintTo(const TFailCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrackLoadFailure : public testing::TestWithParam<TFailCase>
{
};

TEST_P(TrackLoadFailure, ReportsTheFirstErrorAndLeavesTheTrackEmpty)
{
    const TFailCase& c = GetParam();
    TMidiTrackStream track(c.maxEvents);
    std::string error;
    try {
        Load(track, Track(c.body));
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    // Nothing read before the error may remain. The first case starts with a name meta, so the
    // name and its index must be cleared as well as the records.
    EXPECT_EQ(track.EventCount, 0);
    EXPECT_EQ(track.Size(), 0);
    EXPECT_EQ(track.NameEvent, -1);
    EXPECT_EQ(track.GetTrackName(), "");
}

// 20000 repeated programs load as 20002 records, one more than the capacity of 20001. In the last
// two cases the capacity of 100 or 10 is passed long before the faulty event, yet the fault is
// what gets reported. The delta in the last case is 0xFFFFFFFF, too large for a time.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TrackLoadFailure,
    testing::Values(TFailCase{"ErrorBehindManyRecords",
                              Cat({{0x00, 0xFF, 0x03, 0x01, 'A'},
                                   DensePrograms(20000, false),
                                   {0x00, 0xF0, 0x01, 0x43, // sysex left open
                                    0x00, 0x05}}),          // a channel event inside it
                              100000, SErrorInSysex},
                    TFailCase{"MoreEventsThanCapacity", DensePrograms(20000, true), 20001,
                              SSizeExceedsCapacity},
                    // The whole chunk is read before a lack of room counts: an error behind the
                    // capacity comes first.
                    TFailCase{"ErrorBehindTheCapacity",
                              Cat({DensePrograms(20000, false), {0x00, 0xF8, 0x00, 0xFF}}), 100,
                              SEventPastChunkEnd},
                    TFailCase{
                        "TimeOverflowBehindTheCapacity",
                        Cat({DensePrograms(200, false), {0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05}}), 10,
                        SEventTimeOutOfRange}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackLoad, SixteenBitLengthsSaturateAndBlocksKeepEveryByte)
{
    Bytes data(70000, 0x11);
    data.back() = 0xF7;
    // The length bytes 0x84 0xA2 0x70 stand for 4 * 16384 + 34 * 128 + 112 = 70000. The record's
    // DataLength has 16 bits and stops at 65535, so code that needs the true size has to take it
    // from the data block.
    const Bytes body = Cat({{0x00, 0xF0, 0x84, 0xA2, 0x70}, data}); // length 70000
    TMidiTrackStream track(100000);
    Load(track, Track(body));
    const TMidiEventRecord* r = track.GetEvent(0);
    EXPECT_EQ(+r->DataLength, 65535);
    EXPECT_EQ(track.GetDataBlock(r->EventData).size(), 70000u);
}

// The program and channel expected after loading the body.
struct TFirstCase
{
    const char* name;
    Bytes body;
    int program, channel;
};

class TrackFirsts : public testing::TestWithParam<TFirstCase>
{
};

TEST_P(TrackFirsts, RecordFirstProgramAndChannel)
{
    TMidiTrackStream track(100000);
    Load(track, Track(GetParam().body));
    EXPECT_EQ(track.FirstProgram, GetParam().program);
    EXPECT_EQ(track.FirstChannel, GetParam().channel);
    // None of the bodies contains a bank select, so the bank stays 0.
    EXPECT_EQ(track.FirstBank, 0);
}

// The two values are found independently. In the first case the channel comes from the note-on
// 0x92, which gives 2, while the program 0x15 comes from the program change on channel index 3;
// the later program 0x30 changes nothing. Without channel messages both stay 0.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TrackFirsts,
    testing::Values(TFirstCase{"NoteThenProgramOnOtherChannel",
                               {0x00, 0x92, 0x3C, 0x40, 0x00, 0xC3, 0x15, 0x00, 0xC2, 0x30},
                               0x15,
                               2},
                    TFirstCase{"NoChannelMessages", {0x00, 0xFF, 0x01, 0x01, 'x'}, 0, 0},
                    TFirstCase{"ProgramFirst", {0x00, 0xC5, 0x07, 0x00, 0x91, 0x3C, 0x40}, 7, 5}),
    [](const auto& info) { return std::string(info.param.name); });

struct TNameCase
{
    const char* name;
    Bytes body;
    const char* trackName;
};

class TrackNames : public testing::TestWithParam<TNameCase>
{
};

TEST_P(TrackNames, FollowNameAndTextMetas)
{
    TMidiTrackStream track(100000);
    Load(track, Track(GetParam().body));
    EXPECT_EQ(track.GetTrackName(), GetParam().trackName);
}

// A name meta (type 3) beats a text meta (type 1) whichever comes first, and text serves as the
// name only when there is no name meta. Among several name metas the last one counts, and a zero
// byte ends the name.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TrackNames,
    testing::Values(
        TNameCase{
            "TextThenName",
            Cat({{0x00, 0xFF, 0x01, 0x05}, Text("Piano"), {0x00, 0xFF, 0x03, 0x04}, Text("Lead")}),
            "Lead"},
        TNameCase{
            "NameThenText",
            Cat({{0x00, 0xFF, 0x03, 0x04}, Text("Lead"), {0x00, 0xFF, 0x01, 0x05}, Text("Piano")}),
            "Lead"},
        TNameCase{"TextAlone", Cat({{0x00, 0xFF, 0x01, 0x05}, Text("Piano")}), "Piano"},
        TNameCase{"LastNameWins",
                  Cat({{0x00, 0xFF, 0x03, 0x01}, Text("A"), {0x00, 0xFF, 0x03, 0x01}, Text("B")}),
                  "B"},
        TNameCase{"CutAtZeroByte", Cat({{0x00, 0xFF, 0x03, 0x03}, Text("ab"), {0x00}}), "ab"},
        TNameCase{"None", {0x00, 0x90, 0x3C, 0x40}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackFind, EmptyTrackGivesMinusOne)
{
    TMidiTrackStream track(100);
    EXPECT_EQ(track.FindEvent(0, 1), -1);
    EXPECT_EQ(track.GetEvent(0), nullptr);
}

TEST(TrackFind, FindsFirstAndLastOfEqualTimes)
{
    TMidiTrackStream track(100);
    // 10, 20, 20, 20, 30 (the last without End of Track, read as it stands)
    Load(track, Track({0x0A, 0xF8, 0x0A, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x0A, 0xFF, 0x2F, 0x00}));
    // Mode 0 gives the first and mode 1 the last record of equal times: 20 gives 1 or 3. In mode 1
    // a time without a record gives the next later one, so 25 gives 4 and 5 gives 0, and a time
    // behind the last record gives -1.
    struct
    {
        int time, mode, index;
    } cases[] = {{20, 0, 1}, {20, 1, 3}, {25, 1, 4}, {31, 1, -1}, {5, 1, 0},
                 {10, 0, 0}, {30, 1, 4}, {10, 1, 0}, {30, 0, 4}};
    for (auto c : cases)
        EXPECT_EQ(track.FindEvent(c.time, std::uint8_t(c.mode)), c.index)
            << "time " << c.time << " mode " << c.mode;
}

// The time to insert at, the index the new record must get and the time of End of Track
// afterwards.
struct TInsertCase
{
    int time;
    int index;
    int endTime;
};

class TrackInsert : public testing::TestWithParam<TInsertCase>
{
};

TEST_P(TrackInsert, PutsRecordBehindEqualTimesAndInFrontOfEndOfTrack)
{
    TMidiTrackStream track(100);
    Load(track, Track({0x0A, 0xF8, 0x0A, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x0A, 0xFF, 0x2F, 0x00}));
    // Cleared by hand, so that only the insertion can set it again.
    track.Modified = false;
    const TMidiEventRecord* r = track.InsertEvent(GetParam().time, Channel(0xB0, 7, 100), 0);
    EXPECT_EQ(r, track.GetEvent(GetParam().index));
    EXPECT_EQ(+r->Time, GetParam().time);
    EXPECT_EQ(track.EventCount, 6);
    EXPECT_EQ(+track.GetEvent(5)->Time, GetParam().endTime);
    EXPECT_EQ(track.GetEvent(5)->EventData.Status, 0xFF);
    EXPECT_TRUE(track.Modified);
}

// The loaded times are 10, 20, 20, 20 and 30, the last being End of Track. Time 20 goes behind its
// equals to index 4, but time 30 stays in front of End of Track although the times are equal. Time
// 40 also lands at 4 and moves End of Track from 30 to 40, so that the track still ends with it.
INSTANTIATE_TEST_SUITE_P(Times, TrackInsert,
                         testing::Values(TInsertCase{25, 4, 30}, TInsertCase{20, 4, 30},
                                         TInsertCase{30, 4, 30}, TInsertCase{40, 4, 40},
                                         TInsertCase{15, 1, 30}));

TEST(TrackInsert, BehindEveryRecordWithoutEndOfTrackFails)
{
    TMidiTrackStream track(100);
    // An empty track accepts any first record. A later one has to find a record to go in front of,
    // and without an End of Track there is none behind time 10.
    track.InsertEvent(10, Channel(0xC0, 1, 0), 0);
    EXPECT_EQ(track.EventCount, 1);
    try {
        track.InsertEvent(20, Channel(0xC0, 2, 0), 0);
        FAIL();
    } catch (const EMidiTrackStream& e) {
        EXPECT_EQ(e.Message(), SSystemErrorInsertingEvent);
    }
}

TEST(TrackInsert, FullTrackExceedsCapacity)
{
    TMidiTrackStream track(2);
    // End of Track has to go in first, because the next event is inserted in front of it.
    track.InsertMetaEvent(0, MetaEndOfTrack, nullptr, 0);
    track.InsertEvent(0, Channel(0xC0, 1, 0), 0);
    // Two records of 15 bytes: a capacity below one step of 1024 limits the commit.
    EXPECT_EQ(track.Size(), 30);
    try {
        track.InsertEvent(0, Channel(0xC0, 2, 0), 0);
        FAIL();
    } catch (const EVirtualMemory& e) {
        EXPECT_EQ(e.Message(), SSizeExceedsCapacity);
    }
    EXPECT_EQ(track.EventCount, 2);
}

TEST(TrackInsert, InsertingInFrontRepairsPartners)
{
    TMidiTrackStream track(100);
    // on 60 at 10, off 60 at 20, End of Track at 30
    Load(track, Track({0x0A, 0x90, 0x3C, 0x40, 0x0A, 0x80, 0x3C, 0x00, 0x0A, 0xFF, 0x2F, 0x00}));
    // Partners are record indexes, so moving the pair from 0 and 1 to 1 and 2 means rewriting both
    // links. Left alone, they would point at the wrong records.
    track.InsertEvent(5, Channel(0x90, 0x3D, 0x40), 0);
    EXPECT_EQ(+track.GetEvent(1)->Partner, 2);
    EXPECT_EQ(+track.GetEvent(2)->Partner, 1);
}

TEST(TrackInsert, InFrontOfTheLastRecordPairsNothing)
{
    TMidiTrackStream track(100);
    // on 60 at 10, End of Track at 30
    Load(track, Track({0x0A, 0x90, 0x3C, 0x40, 0x14, 0xFF, 0x2F, 0x00}));
    // The note-off lands at index 1, between the note-on and End of Track. Although it matches the
    // note-on, both records keep -1 as partner.
    track.InsertEvent(20, Channel(0x80, 0x3C, 0x00), 0);
    ASSERT_EQ(track.EventCount, 3);
    EXPECT_EQ(+track.GetEvent(0)->Partner, -1);
    EXPECT_EQ(+track.GetEvent(1)->Partner, -1);
}

TEST(TrackNew, HoldsPortNameAndEndOfTrack)
{
    TMidiTrackStream track(100000);
    track.NewTrack();
    // The three metas hold only their type byte, so the name exists as a record but is empty.
    // Setting a name later fills that record instead of adding another.
    EXPECT_EQ(Dump(track), "0:FF/1,21 0:FF/1,03 0:FF/1,2F ");
    EXPECT_EQ(track.NameEvent, 1);
    EXPECT_EQ(track.GetTrackName(), "");
    track.SetTrackName("Take 1");
    EXPECT_EQ(track.EventCount, 3);
    EXPECT_EQ(track.GetTrackName(), "Take 1");
    // The type byte plus the six characters of "Take 1".
    EXPECT_EQ(+track.GetEvent(1)->DataLength, 7);
}

TEST(TrackName, SettingWithoutNameInsertsAtTimeZero)
{
    TMidiTrackStream track(100);
    Load(track, Track({0x10, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
    track.Modified = false;
    track.SetTrackName("Bass");
    // The new name meta goes in at time 0, in front of the note at 16, so it becomes record 0 and
    // the others move up by one.
    EXPECT_EQ(track.NameEvent, 0);
    EXPECT_EQ(track.GetTrackName(), "Bass");
    EXPECT_TRUE(track.Modified);
    EXPECT_EQ(Dump(track), "0:FF/5,03,42,61,73,73 16:90:3C:40 16:FF/1,2F ");
}

TEST(TrackName, TextMetaBecomesNameMeta)
{
    TMidiTrackStream track(100);
    Load(track, Track(Cat({{0x05, 0xFF, 0x01, 0x05}, Text("Piano")})));
    track.SetTrackName("X");
    // The text meta served as the name, so it is rewritten in place: the type changes from 1 to 3
    // and the data to "X", while time 5 and the number of records stay.
    EXPECT_EQ(Dump(track), "5:FF/2,03,58 5:FF/1,2F ");
}

TEST(TrackPairing, LastInFirstOutUpToFive)
{
    // Six note-ons on one key take records 0 to 5 and six note-offs take 6 to 11. At most five
    // open notes are remembered for a key, so note-on 5 is not, and the first note-off ends
    // note-on 4.
    Bytes body;
    for (int i = 0; i < 6; ++i)
        body.insert(body.end(), {0x00, 0x90, 0x3C, 0x40});
    for (int i = 0; i < 6; ++i)
        body.insert(body.end(), {0x00, 0x80, 0x3C, 0x00});
    TMidiTrackStream track(100);
    Load(track, Track(body));
    // note-offs 6..10 pair with note-ons 4..0; the sixth of each stays unpaired (-1)
    for (int off = 6; off <= 10; ++off) {
        const int on = 10 - off;
        EXPECT_EQ(+track.GetEvent(off)->Partner, on);
        EXPECT_EQ(+track.GetEvent(on)->Partner, off);
    }
    EXPECT_EQ(+track.GetEvent(5)->Partner, -1);
    EXPECT_EQ(+track.GetEvent(11)->Partner, -1);
}

TEST(TrackPairing, IgnoresChannelAndHighNoteNumbers)
{
    TMidiTrackStream track(100);
    // Notes are matched by key alone, so the note-on on channel index 1 is ended by the note-off
    // on channel index 0. Keys above 127 are left without partners.
    Load(track, Track({0x00, 0x91, 0x3C, 0x40,    // on 60, channel 1
                       0x00, 0x90, 0xBC, 0x40,    // on "188": outside the tables
                       0x00, 0x80, 0xBC, 0x00,    // off "188"
                       0x00, 0x80, 0x3C, 0x00})); // off 60, channel 0
    EXPECT_EQ(+track.GetEvent(0)->Partner, 3);
    EXPECT_EQ(+track.GetEvent(3)->Partner, 0);
    EXPECT_EQ(+track.GetEvent(1)->Partner, -1);
    EXPECT_EQ(+track.GetEvent(2)->Partner, -1);
}

TEST(TrackMeta, InsertCopiesDataBehindType)
{
    TMidiTrackStream track(100);
    const std::uint8_t tempo[] = {0x07, 0xA1, 0x20};
    track.InsertMetaEvent(0, MetaTempo, tempo, 3);
    // The stored length is 4, the type byte in front plus the three data bytes.
    EXPECT_EQ(Dump(track), "0:FF/4,51,07,A1,20 ");
    // A null pointer is accepted with length 0, as other tests use it, but a negative length
    // raises.
    EXPECT_THROW(track.InsertMetaEvent(0, MetaText, nullptr, -1), EMidiTrackStream);
}

TEST(TrackData, ForeignReferencesGiveNoBlock)
{
    TMidiTrackStream track(100);
    TEventData e{};
    e.Status = 0xFF;
    e.Data = 0x7FFFFFF0;
    // The reference lies outside the track's data, so the result is an empty block rather than an
    // error.
    EXPECT_TRUE(track.GetDataBlock(e).empty());
    // For a channel event Data holds the data bytes themselves and must not be followed as a
    // reference.
    EXPECT_TRUE(track.GetDataBlock(Channel(0x90, 1, 2)).empty());
}

TEST(TrackClipboard, FormatRegisteredAtStart)
{
    // Windows gives registered clipboard formats ids from 0xC000 up. Registering the same name
    // again returns the same id, which is how the next check confirms the name.
    EXPECT_GE(MidiTrackClipboardFormat, 0xC000);
    EXPECT_EQ(MidiTrackClipboardFormat, RegisterClipboardFormatA("CADENZORMIDITRACKDATA"));
}
