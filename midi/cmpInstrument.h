#pragma once
// Descriptions of the sound sources behind an output port: an instrument with the way it
// switches banks, and its patches. Both stream as components; the record travels as the raw
// bytes of "BankChangeRec".

#include <cstdint>
#include <string>

#include "midi/unitMidiGlobals.h"
#include "rtl/Classes.h"

enum TPatchType : std::uint8_t
{
    ptSynthPad,
    ptAcousticPiano,
    ptBrass,
    ptElectricPiano,
    ptMusicalEffect,
    ptWoodwind,
    ptStrings,
    ptBass,
    ptSynthComp,
    ptSynthLead,
    ptKeyboard,
    ptPlucked,
    ptOrgan,
    ptPercussion,
    ptChoir,
    ptSoundEffects,
    ptDrums
};

// Values of TBankChangeRec::Kind; any other value takes no bank message.
constexpr std::uint8_t BankChangeByController = 1;
constexpr std::uint8_t BankChangeByProgram = 2;

#pragma pack(push, 1)
// Nine bytes, the same in memory and in the stream. Kind 1 reads only Controller; kind 2 reads
// BankPrograms[0..7], the program change that selects banks 0 to 7.
struct TBankChangeRec
{
    std::uint8_t Kind = 0;
    union {
        std::uint8_t Controller;
        std::uint8_t BankPrograms[8] = {};
    };
};
#pragma pack(pop)

static_assert(sizeof(TBankChangeRec) == 9);

class TInstrument : public TComponent
{
public:
    explicit TInstrument(TComponent* AOwner);

    // Writes the bank-change record as "BankChangeRec", always, zeros included.
    void DefineProperties(TFiler* Filer) override;
    // Every owned component, in the order of ownership, whatever its class.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

    std::string InstrumentName;
    TBankChangeRec BankChangeRec;

private:
    // Exactly nine bytes: fewer raise "Stream read error" (the bytes read so far stay), more
    // leave the rest unread.
    void ReadBankChangeRec(TStream& Stream);
    void WriteBankChangeRec(TStream& Stream);
};

class TPatch : public TComponent
{
public:
    explicit TPatch(TComponent* AOwner);

    TBankNo BankNo = 0;
    TPatchNo PatchNo = 0;
    std::string PatchName;
    std::string Comment;
    TChannel DefaultChannel = 0;
    TChannel MandatoryChannel = 0;
    TControllerValue DefaultVolume = 0;
    TPatchType PatchType = ptSynthPad;
};

// Describes the published properties of TInstrument (InstrumentName) and TPatch (BankNo,
// PatchNo, PatchName, Comment, DefaultChannel, MandatoryChannel, DefaultVolume, PatchType; none
// with a default, so every one is written) and registers TInstrument, then TPatch, for stored
// descriptions. A stored one-byte number outside its type's range, or a patch type that is not
// one of the 17 names, raises EReadError "Invalid property value".
void RegisterInstrumentClasses();
