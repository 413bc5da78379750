/*
 * Connects instruments and patches to component streaming, in both directions.
 * RegisterInstrumentClasses pairs each property name with a setter and a getter, and has to run
 * before a stored description that names these classes is read. Incoming numbers pass a range
 * check, while patch types go through one name table for reading and writing. The bank record
 * bypasses the property list: DefineProperties hands the filer a pair of callbacks that move its
 * bytes, and GetChildren supplies the owned components.
 */
#include "midi/cmpInstrument.h"

#include <iterator>
#include <utility>

namespace {

// Entry i must hold the enumerator of value i, because PatchTypeText uses the type as an index:
// ptBrass is 2 and takes the third entry. The assertion below checks the count, not the order.
constexpr std::pair<const char*, TPatchType> PatchTypeNames[] = {
    {"ptSynthPad", ptSynthPad},
    {"ptAcousticPiano", ptAcousticPiano},
    {"ptBrass", ptBrass},
    {"ptElectricPiano", ptElectricPiano},
    {"ptMusicalEffect", ptMusicalEffect},
    {"ptWoodwind", ptWoodwind},
    {"ptStrings", ptStrings},
    {"ptBass", ptBass},
    {"ptSynthComp", ptSynthComp},
    {"ptSynthLead", ptSynthLead},
    {"ptKeyboard", ptKeyboard},
    {"ptPlucked", ptPlucked},
    {"ptOrgan", ptOrgan},
    {"ptPercussion", ptPercussion},
    {"ptChoir", ptChoir},
    {"ptSoundEffects", ptSoundEffects},
    {"ptDrums", ptDrums},
};
static_assert(std::size(PatchTypeNames) == ptDrums + 1);

// A one-byte number of a subrange type: a stored value outside the range would not survive
// the next write, so it is refused rather than wrapped.
std::uint8_t ByteValue(const TValue& Value, int Max)
{
    const int v = Value.AsInteger();
    // Checked as an int, before narrowing: 256 cast first would become 0 and pass. With Max 15, 15
    // is accepted and 16 raises, leaving the caller's field as it was.
    if (v < 0 || v > Max)
        throw EReadError(SInvalidPropertyValue);
    return static_cast<std::uint8_t>(v);
}

TValue PatchTypeText(TPatchType Type)
{
    // A value outside the enumeration (set by code) is written as its number, which reading
    // refuses; it never stands for another type.
    if (Type <= ptDrums)
        return TValue::FromIdent(PatchTypeNames[Type].first);
    return TValue::FromInteger(Type);
}

} // namespace

TInstrument::TInstrument(TComponent* AOwner) : TComponent(AOwner) {}

void TInstrument::DefineProperties(TFiler* Filer)
{
    TComponent::DefineProperties(Filer);
    Filer->DefineBinaryProperty(
        "BankChangeRec", [this](TStream& s) { ReadBankChangeRec(s); },
        [this](TStream& s) { WriteBankChangeRec(s); }, true);
}

// Root is ignored, so a component is passed on whichever root is being streamed.
void TInstrument::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/)
{
    for (int i = 0; i < ComponentCount(); ++i)
        Proc(Components(i));
}

void TInstrument::ReadBankChangeRec(TStream& Stream)
{
    // Fills the record in place, without checking Kind. Bytes 1, 32 and seven zeros give Kind 1
    // and Controller 32, which shares its byte with BankPrograms[0].
    Stream.ReadBuffer(&BankChangeRec, sizeof BankChangeRec);
}

void TInstrument::WriteBankChangeRec(TStream& Stream)
{
    // The memory layout is the stored format, so reordering or resizing fields changes how
    // existing data reads.
    Stream.WriteBuffer(&BankChangeRec, sizeof BankChangeRec);
}

TPatch::TPatch(TComponent* AOwner) : TComponent(AOwner) {}

void RegisterInstrumentClasses()
{
    DescribeClass<TInstrument, TComponent>("TInstrument")
        .Property(
            "InstrumentName",
            [](TInstrument& o, const TValue& v) { o.InstrumentName = v.AsString(); },
            [](TInstrument& o) { return TValue::FromString(o.InstrumentName); });
    // Channels count from 0, hence the limit of 15; bank, patch and volume take seven-bit values
    // up to 127.
    DescribeClass<TPatch, TComponent>("TPatch")
        .Property(
            "BankNo", [](TPatch& o, const TValue& v) { o.BankNo = ByteValue(v, 127); },
            [](TPatch& o) { return TValue::FromInteger(o.BankNo); })
        .Property(
            "PatchNo", [](TPatch& o, const TValue& v) { o.PatchNo = ByteValue(v, 127); },
            [](TPatch& o) { return TValue::FromInteger(o.PatchNo); })
        .Property(
            "PatchName", [](TPatch& o, const TValue& v) { o.PatchName = v.AsString(); },
            [](TPatch& o) { return TValue::FromString(o.PatchName); })
        .Property(
            "Comment", [](TPatch& o, const TValue& v) { o.Comment = v.AsString(); },
            [](TPatch& o) { return TValue::FromString(o.Comment); })
        .Property(
            "DefaultChannel",
            [](TPatch& o, const TValue& v) { o.DefaultChannel = ByteValue(v, 15); },
            [](TPatch& o) { return TValue::FromInteger(o.DefaultChannel); })
        .Property(
            "MandatoryChannel",
            [](TPatch& o, const TValue& v) { o.MandatoryChannel = ByteValue(v, 15); },
            [](TPatch& o) { return TValue::FromInteger(o.MandatoryChannel); })
        .Property(
            "DefaultVolume",
            [](TPatch& o, const TValue& v) { o.DefaultVolume = ByteValue(v, 127); },
            [](TPatch& o) { return TValue::FromInteger(o.DefaultVolume); })
        .Property(
            "PatchType", [](TPatch& o, const TValue& v) { o.PatchType = v.AsEnum(PatchTypeNames); },
            [](TPatch& o) { return PatchTypeText(o.PatchType); });
    RegisterClass<TInstrument>();
    RegisterClass<TPatch>();
}
