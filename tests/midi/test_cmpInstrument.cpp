// Instrument and patch components in the text form of component descriptions: the bank-change
// record as nine raw bytes, every one-byte property written, children in ownership order.

#include "midi/cmpInstrument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class Instrument : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterInstrumentClasses(); }

    // Runs the read and turns its exception into the message; an empty result means that the read
    // went through. Into keeps whatever was set before the failure, which the nine-byte test
    // relies on.
    static std::string ReadError(const std::string& Text, TInstrument& Into)
    {
        try {
            ReadComponentRes(Text, &Into);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }
};

// Unnamed components have the class alone after "object". The record's nine bytes show as eighteen
// hex digits, and ptSynthPad is written because it is the type with value 0. The patch is never
// deleted here, since the instrument owns it.
TEST_F(Instrument, ANewInstrumentAndPatchWriteEveryPropertyZerosIncluded)
{
    TInstrument instrument(nullptr);
    new TPatch(&instrument);
    EXPECT_EQ(WriteComponentRes(&instrument), "object TInstrument\n"
                                              "  InstrumentName = ''\n"
                                              "  BankChangeRec = {\n"
                                              "    000000000000000000}\n"
                                              "  object TPatch\n"
                                              "    BankNo = 0\n"
                                              "    PatchNo = 0\n"
                                              "    PatchName = ''\n"
                                              "    Comment = ''\n"
                                              "    DefaultChannel = 0\n"
                                              "    MandatoryChannel = 0\n"
                                              "    DefaultVolume = 0\n"
                                              "    PatchType = ptSynthPad\n"
                                              "  end\n"
                                              "end\n");
}

// Writes an instrument with three patches, reads the text into a new tree and writes that again.
// The second text must equal the first, which also covers the properties not compared one by one,
// such as BankNo and DefaultVolume.
TEST_F(Instrument, ThreePatchesRoundTripWithTheSameBytesAndChildrenInOrder)
{
    TInstrument instrument(nullptr);
    instrument.SetName("Synth");
    instrument.InstrumentName = "Sound Canvas";
    instrument.BankChangeRec.Kind = 2;
    // Kind 2 followed by 0x70 to 0x77 makes nine different bytes, so a swapped or lost byte shows
    // in the expected 027071727374757677.
    for (int i = 0; i < 8; ++i)
        instrument.BankChangeRec.BankPrograms[i] = static_cast<std::uint8_t>(0x70 + i);
    const struct
    {
        const char* Name;
        TPatchType Type;
        std::uint8_t Bank, Program, Channel, Volume;
    } patches[] = {
        {"Piano", ptAcousticPiano, 0, 0, 0, 100},
        {"Drums", ptDrums, 127, 127, 15, 127},
        {"Pad", ptSoundEffects, 8, 89, 9, 64},
    };
    for (const auto& p : patches) {
        auto* patch = new TPatch(&instrument);
        patch->SetName(p.Name);
        patch->PatchName = std::string(p.Name) + " 'one'";
        patch->Comment = "\xC3\xA9t\xC3\xA9"; // beyond ASCII
        patch->PatchType = p.Type;
        patch->BankNo = p.Bank;
        patch->PatchNo = p.Program;
        patch->DefaultChannel = p.Channel;
        // 15 minus the channel never equals the channel itself (0 gives 15, 9 gives 6), so a
        // mix-up of the two channel properties can't go unnoticed.
        patch->MandatoryChannel = static_cast<std::uint8_t>(15 - p.Channel);
        patch->DefaultVolume = p.Volume;
    }
    const std::string text = WriteComponentRes(&instrument);
    EXPECT_NE(text.find("BankChangeRec = {\n    027071727374757677}"), std::string::npos) << text;

    // The pointer owns the root of the read, and the patches go with it; `copy` only borrows it.
    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
    auto* copy = dynamic_cast<TInstrument*>(read.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->InstrumentName, "Sound Canvas");
    // Building the strings with an explicit length of 9 compares the raw bytes, zeros included,
    // where a plain C string would end at the first zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&copy->BankChangeRec), 9),
              std::string(reinterpret_cast<const char*>(&instrument.BankChangeRec), 9));
    // Has to stop the test on a wrong count, because the loop below asks for children 0 to 2.
    ASSERT_EQ(copy->ComponentCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* patch = dynamic_cast<TPatch*>(copy->Components(i));
        ASSERT_NE(patch, nullptr);
        EXPECT_EQ(patch->Name(), patches[i].Name);
        EXPECT_EQ(patch->PatchType, patches[i].Type);
        EXPECT_EQ(patch->PatchNo, patches[i].Program);
        EXPECT_EQ(patch->MandatoryChannel, 15 - patches[i].Channel);
        EXPECT_EQ(patch->Comment, "\xC3\xA9t\xC3\xA9");
    }
    EXPECT_EQ(WriteComponentRes(copy), text);
}

TEST_F(Instrument, ChildrenOfAnyClassAreWrittenInOwnershipOrder)
{
    TInstrument instrument(nullptr);
    EXPECT_EQ(WriteComponentRes(&instrument).find("object TPatch"), std::string::npos);
    new TPatch(&instrument);
    new TInstrument(&instrument);
    new TPatch(&instrument);
    const std::string text = WriteComponentRes(&instrument);
    const size_t first = text.find("  object TPatch");
    const size_t second = text.find("  object TInstrument");
    // Starting one past the first match makes this find the second patch and not the first again.
    const size_t third = text.find("  object TPatch", first + 1);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // Needed beside the order checks: a missing second patch gives npos, the largest value, and
    // "second < third" would still hold.
    EXPECT_NE(third, std::string::npos);
}

// The text nests Piano inside Synth, yet both end up as components of the holder passed to the
// read, in the order in which the text opens them. Ownership after a read into a form therefore
// doesn't mirror the nesting of the text.
TEST_F(Instrument, PatchesReadInsideAFormGoToTheRootOfTheRead)
{
    class THolder : public TComponent
    {
    public:
        using TComponent::TComponent;
    };
    DescribeClass<THolder, TComponent>("THolder");
    THolder holder(nullptr);
    ReadComponentRes("object Holder: THolder\n"
                     "  object Synth: TInstrument\n"
                     "    object Piano: TPatch\n"
                     "    end\n"
                     "  end\n"
                     "end\n",
                     &holder);
    ASSERT_EQ(holder.ComponentCount(), 2);
    EXPECT_EQ(holder.Components(0)->Name(), "Synth");
    EXPECT_EQ(holder.Components(1)->Name(), "Piano");
}

// Extra bytes are ignored, while too few raise a read error after those present have been stored.
// A value of another kind is refused before the record is touched.
TEST_F(Instrument, TheRecordReadsExactlyNineRawBytes)
{
    const struct
    {
        const char* What;
        const char* Value;
        const char* Error;
        const char* Record; // the nine bytes afterwards, in hex
    } cases[] = {
        {"nine bytes", "{010203040506070809}", "", "010203040506070809"},
        {"more: the first nine", "{0102030405060708090A0B}", "", "010203040506070809"},
        {"all zero", "{000000000000000000}", "", "000000000000000000"},
        {"fewer: a read error, what was there stays", "{0A0B}", "Stream read error",
         "0A0BFFFFFFFFFFFFFF"},
        {"empty", "{}", "Stream read error", "FFFFFFFFFFFFFFFFFF"},
        {"a string", "'010203040506070809'", "Invalid property value", "FFFFFFFFFFFFFFFFFF"},
        {"a number", "1", "Invalid property value", "FFFFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TInstrument instrument(nullptr);
        // Filling with 0xFF first shows which bytes the read wrote: "{0A0B}" changes two and
        // leaves seven at FF. It also tells an all-zero value from a record never written.
        for (int i = 0; i < 9; ++i)
            reinterpret_cast<std::uint8_t*>(&instrument.BankChangeRec)[i] = 0xFF;
        EXPECT_EQ(
            ReadError(std::string("object TInstrument\n  BankChangeRec = ") + c.Value + "\nend\n",
                      instrument),
            c.Error);
        std::string hex;
        for (int i = 0; i < 9; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X",
                          reinterpret_cast<const std::uint8_t*>(&instrument.BankChangeRec)[i]);
            hex += two;
        }
        EXPECT_EQ(hex, c.Record);
    }
}

// Pairs the last accepted value with the first refused one: 127 and 128 for the bank, 15 and 16
// for the default channel. Type names match without regard to case, so PTCHOIR passes, but the
// number 3 is refused although a type with that value exists.
TEST_F(Instrument, PatchNumbersOutsideTheirRangeAndUnknownTypesAreRefused)
{
    const struct
    {
        const char* Property;
        const char* Error;
    } cases[] = {
        {"BankNo = 127", ""},
        {"BankNo = 128", "Invalid property value"},
        {"PatchNo = -1", "Invalid property value"},
        {"DefaultChannel = 15", ""},
        {"DefaultChannel = 16", "Invalid property value"},
        {"MandatoryChannel = 16", "Invalid property value"},
        {"DefaultVolume = 200", "Invalid property value"},
        {"PatchType = ptDrums", ""},
        {"PatchType = PTCHOIR", ""},
        {"PatchType = ptGuitar", "Invalid property value"},
        {"PatchType = 3", "Invalid property value"},
        {"PatchName = 3", "Invalid property value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Property);
        // A new instrument for each case keeps patches from an earlier read out of the next one.
        TInstrument instrument(nullptr);
        const std::string text = std::string("object TInstrument\n  object TPatch\n    ") +
                                 c.Property + "\n  end\nend\n";
        EXPECT_EQ(ReadError(text, instrument), c.Error);
    }
}

TEST_F(Instrument, EveryPatchTypeKeepsItsNameAndValue)
{
    // The position in this list is the expected numeric value, ptSynthPad 0 up to ptDrums 16, so
    // the order matters as much as the spelling.
    const char* names[] = {"ptSynthPad",      "ptAcousticPiano", "ptBrass",    "ptElectricPiano",
                           "ptMusicalEffect", "ptWoodwind",      "ptStrings",  "ptBass",
                           "ptSynthComp",     "ptSynthLead",     "ptKeyboard", "ptPlucked",
                           "ptOrgan",         "ptPercussion",    "ptChoir",    "ptSoundEffects",
                           "ptDrums"};
    static_assert(sizeof(TPatchType) == 1);
    for (int value = 0; value < 17; ++value) {
        SCOPED_TRACE(names[value]);
        TPatch patch(nullptr);
        patch.PatchType = static_cast<TPatchType>(value);
        const std::string text = WriteComponentRes(&patch);
        // The newline at the end makes the whole name match: without it, ptSynthPad would also be
        // found in a longer name that starts the same way.
        EXPECT_NE(text.find(std::string("PatchType = ") + names[value] + "\n"), std::string::npos);
        std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
        EXPECT_EQ(static_cast<TPatch*>(read.get())->PatchType, value);
    }
}

} // namespace
