#pragma once
// A song: the header values of a standard MIDI file and one track stream per track chunk,
// read from a plain file or from the RIFF form of one.

#include <cstdint>
#include <memory>
#include <string>

#include "midi/unitMidiTrackStream.h"
#include "rtl/Classes.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

DECLARE_EXCEPTION(EMidiData, Exception);

inline constexpr const char* SInvalidMidiFileId = "Invalid MIDI file ID";
inline constexpr const char* SInvalidMidiHeaderSize = "Invalid MIDI header size";
inline constexpr const char* SUntitled = "<Untitled>";

// Room of every track of a song.
constexpr std::int32_t MidiDataMaxTrackEvents = 100000;

class TMidiData : public TComponent
{
public:
    explicit TMidiData(TComponent* AOwner);
    ~TMidiData() override;

    // True loads FileName (or makes new data when it is empty); False empties the song.
    void SetActive(bool Value);
    int GetPPQN() const;
    // The low 16 bits of Value; Modified when it changes the value.
    void SetPPQN(int Value);
    int TrackCount() const { return TrackList.Count(); }
    // Null when Index is TrackCount or more; a negative Index raises EListError.
    TMidiTrackStream* Tracks(int Index) const;
    // FileName without its folder, or "<Untitled>".
    std::string GetTitle() const;

    void Clear();
    void NewData();
    void LoadFromFile();
    void ReadHeader(TStream& Stream);
    void ReadTracks(TStream& Stream);
    void ClearModified();

    TList<TMidiTrackStream*> TrackList;
    std::string FileName;
    std::unique_ptr<std::uint8_t[]> ExtraHeader;
    std::int32_t ExtraHeaderSize = 0;
    bool Modified = false;
    bool Active = false;
    // The header words in the byte order of the file.
    std::uint16_t Format;
    std::uint16_t NumTracks = 0;
    std::uint16_t Division;
    bool IsRiff = false;
};

// Describes TMidiData's published properties (PPQN, FileName, Active, in that order) and
// registers the class for form descriptions.
void RegisterMidiDataClass();
