/*
 * Drives the reading and writing of component descriptions with fake classes that have properties
 * of many kinds. DescribeFakes must run before the other calls, since it binds the names used in
 * the text to the setters, getters, fields and methods of the fakes. Reading then creates
 * components under a root, hands them their parent, sets properties, references and events, and
 * ends with Loaded, which the fakes record in Log. The tests compare the resulting objects, the
 * exact error messages, and what comes back when written text is read again.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rtl/Classes.h"

namespace {

// Receives one line per Loaded call of a TFake, so it shows both the order of the calls and
// whether Peer was set by then.
std::vector<std::string> Log;

enum TAlign
{
    alNone,
    alClient
};

using TMouseEvent = std::function<void(TObject* Sender, int X)>;

// A stand-in for a control: one property of every kind.
class TFake : public TComponent
{
public:
    using TComponent::TComponent;

    int Left = 0;
    std::string Caption;
    std::string FontName;
    int FontColor = 0;
    TAlign Align = alNone;
    std::vector<std::string> Style;
    std::vector<std::string> Items;
    std::vector<uint8_t> Data;
    double Ratio = 0;
    bool Visible = true;
    int64_t Big = 0;
    // A link to another component, not ownership. It may name a component that appears later in
    // the text, so it can still be null while other properties are being set.
    TFake* Peer = nullptr;
    // The enclosing component, which differs from the owner for nested components. It stays null
    // for a component made in code, and TFakeForm counts such a one as its direct child.
    TComponent* Parent = nullptr;
    // A copy of the csLoading state as the Caption setter met it; the state itself is gone once
    // reading returns, too late for a test to look.
    bool LoadingWhileRead = false;
    TNotifyEvent OnClick;
    TMouseEvent OnMouse;

    void SetParentComponent(TComponent* Value) override { Parent = Value; }
    void Loaded() override
    {
        TComponent::Loaded();
        // Peer's name is part of the line, so a reference still open at this point would show up
        // as a missing "peer" part.
        Log.push_back("loaded " + Name() + (Peer ? " peer " + Peer->Name() : ""));
    }
};

class TFakeLabel : public TFake
{
public:
    using TFake::TFake;
    std::string Hint;
};

// Owns and writes its children, and streams 9 raw bytes beside its published properties.
class TFakeInstrument : public TComponent
{
public:
    using TComponent::TComponent;
    std::string InstrumentName;
    std::array<uint8_t, 9> Record{};

    void DefineProperties(TFiler* Filer) override
    {
        TComponent::DefineProperties(Filer);
        // The read callback asks for exactly 9 bytes: a shorter value makes ReadBuffer raise, and
        // bytes after the ninth are left unread. The write callback runs for an all-zero record
        // too, so the block is in the text even when nothing was set.
        Filer->DefineBinaryProperty(
            "BankChangeRec", [this](TStream& s) { s.ReadBuffer(Record.data(), 9); },
            [this](TStream& s) { s.WriteBuffer(Record.data(), 9); }, true);
    }
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override
    {
        // Index order is ownership order, and it becomes the order of the nested objects in the
        // text, so reading it back gives the children the same indexes.
        for (int i = 0; i < ComponentCount(); ++i)
            Proc(Components(i));
    }
};

class TFakeForm : public TComponent
{
public:
    using TComponent::TComponent;
    TFake* Button = nullptr;
    TFakeLabel* Label = nullptr;
    std::vector<std::string> Calls;

    void ButtonClick(TObject* Sender)
    {
        // The cast is static, so Sender has to be a TComponent; the tests pass the button whose
        // event they fire.
        Calls.push_back("click " + static_cast<TComponent*>(Sender)->Name());
    }
    void MouseAt(TObject* Sender, int X) { Calls.push_back("mouse " + std::to_string(X)); }
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override
    {
        // The form also owns the components nested deeper, so ownership alone would list them all
        // at the top level. One whose parent is another component is left out here.
        for (int i = 0; i < ComponentCount(); ++i)
            if (!ComponentAt(i)->Parent || ComponentAt(i)->Parent == this)
                Proc(Components(i));
    }

private:
    TFake* ComponentAt(int i) { return dynamic_cast<TFake*>(Components(i)); }
};

class TUnregistered : public TComponent
{
public:
    using TComponent::TComponent;
};

void DescribeFakes()
{
    // A property given with only a setter, such as Font.Name or Big, can be read from text but
    // offers the writer no value. Align has a default and is left out of the text while it equals
    // alNone. Reference and Event take their target by name, which the reader looks up in the tree
    // or among the methods of the root.
    DescribeClass<TFake, TComponent>("TFake")
        .Property(
            "Left", [](TFake& o, const TValue& v) { o.Left = v.AsInteger(); },
            [](TFake& o) { return TValue::FromInteger(o.Left); })
        .Property(
            "Caption",
            [](TFake& o, const TValue& v) {
                o.Caption = v.AsString();
                // Caption is the property that samples the state, so a test relying on the flag
                // needs a Caption in its text.
                o.LoadingWhileRead = o.InState(csLoading);
            },
            [](TFake& o) { return TValue::FromString(o.Caption); })
        .Property("Font.Name", [](TFake& o, const TValue& v) { o.FontName = v.AsString(); })
        .Property("Font.Color", [](TFake& o, const TValue& v) { o.FontColor = v.AsInteger(); })
        .Property(
            "Align",
            [](TFake& o, const TValue& v) {
                // The table is the whole set of accepted identifiers: alMiddle is refused, and so
                // is the quoted string 'alClient', as a string is not an identifier.
                o.Align = v.AsEnum<TAlign>({{"alNone", alNone}, {"alClient", alClient}});
            },
            [](TFake& o) { return TValue::FromIdent(o.Align == alClient ? "alClient" : "alNone"); })
        .Default(TValue::FromIdent("alNone"))
        .Property(
            "Style", [](TFake& o, const TValue& v) { o.Style = v.AsSet(); },
            [](TFake& o) { return TValue::FromSet(o.Style); })
        .Property(
            "Items.Strings", [](TFake& o, const TValue& v) { o.Items = v.AsStrings(); },
            [](TFake& o) { return TValue::FromList(o.Items); })
        .Property("Picture.Data", [](TFake& o, const TValue& v) { o.Data = v.AsBytes(); })
        .Property(
            "Ratio", [](TFake& o, const TValue& v) { o.Ratio = v.AsFloat(); },
            [](TFake& o) { return TValue::FromFloat(o.Ratio); })
        .Property(
            "Visible", [](TFake& o, const TValue& v) { o.Visible = v.AsBoolean(); },
            [](TFake& o) { return TValue::FromBoolean(o.Visible); })
        .Property("Big", [](TFake& o, const TValue& v) { o.Big = v.AsInt64(); })
        .Reference<TFake>(
            "Peer", [](TFake& o, TFake* p) { o.Peer = p; }, [](TFake& o) { return o.Peer; })
        .Event("OnClick", &TFake::OnClick)
        .Event("OnMouse", &TFake::OnMouse);
    // Naming TFake as the base lets a label use Caption and Peer without describing them again. It
    // does not work the other way round: Hint on a TFake is an error.
    DescribeClass<TFakeLabel, TFake>("TFakeLabel")
        .Property("Hint", [](TFakeLabel& o, const TValue& v) { o.Hint = v.AsString(); });
    DescribeClass<TFakeInstrument, TComponent>("TFakeInstrument")
        .Property(
            "InstrumentName",
            [](TFakeInstrument& o, const TValue& v) { o.InstrumentName = v.AsString(); },
            [](TFakeInstrument& o) { return TValue::FromString(o.InstrumentName); });
    // A field receives the component of the same name when it is read, provided the class fits the
    // member's type. Methods carry their signature, so MouseAt can be bound to OnMouse but is
    // refused for OnClick.
    DescribeClass<TFakeForm, TComponent>("TFakeForm")
        .Field("Button", &TFakeForm::Button)
        .Field("Label", &TFakeForm::Label)
        .Method("ButtonClick", &TFakeForm::ButtonClick)
        .Method("MouseAt", &TFakeForm::MouseAt);
    // Described but left out of RegisterClasses below, so naming it in a text must fail just as an
    // unknown class does.
    DescribeClass<TUnregistered, TComponent>("TUnregistered");
    RegisterClasses<TFake, TFakeLabel, TFakeInstrument, TFakeForm>();
}

class StreamingTest : public ::testing::Test
{
protected:
    // Runs once for the suite rather than once per test, because the descriptions belong to the
    // classes and not to a test's objects.
    static void SetUpTestSuite() { DescribeFakes(); }
    void SetUp() override { Log.clear(); }
};

TEST_F(StreamingTest, ATextDescriptionBuildsTheComponentTree)
{
    // Quoted parts and codes join into one string: 'it''s'#13#10'ok' is it's, a line break and ok.
    // A plus sign continues a string on the next line, so the list holds a, bc and an empty item.
    // The codes #55357#56832 are a surrogate pair and give one character. Hex digits may be split
    // over lines and mix upper and lower case. 4294967296 is 2 to the power of 32, too large for a
    // 32-bit property.
    const char* text = R"(object frm: TFakeForm
  Tag = 7
  object Button: TFake
    Left = -12
    Caption = 'it''s'#13#10'ok'
    Font.Name = #23435#20307
    Font.Color = $FF
    Align = alClient
    Style = [fsBold, fsItalic]
    Items.Strings = (
      'a'
      'b' +
        'c'
      '')
    Picture.Data = {
      0123ABcd
      ff}
    Ratio = 1.5E2
    Visible = False
    Big = 4294967296
    OnClick = ButtonClick
    OnMouse = MouseAt
    object Label: TFakeLabel
      Caption = 'MIDI'#25991#20214':' + ' x'
      Hint = #55357#56832
      Peer = Button
    end
  end
  object TFake
    Peer = Label
  end
end
)";
    TFakeForm form(nullptr);
    ReadComponentRes(text, &form);

    EXPECT_EQ(form.Name(), "frm");
    EXPECT_EQ(form.Tag, 7);
    // Button, the Label nested in it and the unnamed TFake all count, because nesting changes the
    // parent and not the owner. A component is inserted before those nested in it, so the indexes
    // follow the order of the object lines.
    ASSERT_EQ(form.ComponentCount(), 3);
    TFake* button = form.Button;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(form.Components(0), button);
    EXPECT_EQ(button->Left, -12);
    EXPECT_EQ(button->Caption, "it's\r\nok");
    EXPECT_EQ(button->FontName, "宋体");
    EXPECT_EQ(button->FontColor, 255);
    EXPECT_EQ(button->Align, alClient);
    EXPECT_EQ(button->Style, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_EQ(button->Items, (std::vector<std::string>{"a", "bc", ""}));
    EXPECT_EQ(button->Data, (std::vector<uint8_t>{0x01, 0x23, 0xAB, 0xCD, 0xFF}));
    EXPECT_DOUBLE_EQ(button->Ratio, 150.0);
    EXPECT_FALSE(button->Visible);
    EXPECT_EQ(button->Big, 4294967296LL);
    // The setter ran with csLoading set, while the loop further down finds it cleared; a setter
    // can therefore tell loading from a later change.
    EXPECT_TRUE(button->LoadingWhileRead);
    EXPECT_EQ(button->Parent, &form);

    // Nested children are owned by the root, with their enclosing component as parent.
    TFakeLabel* label = form.Label;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Owner(), &form);
    EXPECT_EQ(label->Parent, button);
    EXPECT_EQ(label->Caption, "MIDI文件: x");
    EXPECT_EQ(label->Hint, "😀");
    EXPECT_EQ(label->Peer, button);

    // Without a name it has no form field to land in and can only be reached by index.
    auto* unnamed = dynamic_cast<TFake*>(form.Components(2));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->Name(), "");
    // A reference to a component described further down is resolved when loading ends.
    EXPECT_EQ(unnamed->Peer, label);

    // Loaded runs after every reference is set, in the order of the description.
    EXPECT_EQ(Log, (std::vector<std::string>{"loaded Button", "loaded Label peer Button",
                                             "loaded  peer Label"}));
    for (int i = 0; i < form.ComponentCount(); ++i)
        EXPECT_FALSE(form.Components(i)->InState(csLoading | csReading));
    EXPECT_FALSE(form.InState(csLoading));

    ASSERT_TRUE(button->OnClick);
    // Calling the event from outside shows that the name in the text was bound to this form
    // object, with Sender and the coordinate passed on unchanged.
    button->OnClick(button);
    ASSERT_TRUE(button->OnMouse);
    button->OnMouse(button, 42);
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"click Button", "mouse 42"}));
}

TEST_F(StreamingTest, InheritedComponentsAreTheExistingOnes)
{
    TFakeForm form(nullptr);
    // Made in code, so form.Button is still null here. Reading has to find this component by name,
    // set Left on it and fill the field, without creating a second one.
    auto* existing = new TFake(&form);
    existing->SetName("Button");
    ReadComponentRes(
        "inherited frm: TFakeForm\n  inherited Button: TFake\n    Left = 3\n  end\nend\n", &form);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(existing->Left, 3);
    EXPECT_EQ(form.Button, existing);
}

// A root class of its own that nobody described reads with the properties of its base.
class TPlainForm : public TFakeForm
{
public:
    using TFakeForm::TFakeForm;
};

TEST_F(StreamingTest, AnUndescribedRootUsesItsNearestDescribedBase)
{
    TPlainForm form(nullptr);
    // ClassName reports the real class even though nobody described it, while ClassInfoOf walks up
    // to the nearest class that was described.
    EXPECT_EQ(form.ClassName(), "TPlainForm");
    EXPECT_EQ(ClassInfoOf(&form), FindClass("TFakeForm"));
    ReadComponentRes("object p: TPlainForm\n  Tag = 2\n  object Button: TFake\n    OnClick = "
                     "ButtonClick\n  end\nend",
                     &form);
    EXPECT_EQ(form.Tag, 2);
    ASSERT_NE(form.Button, nullptr);
    form.Button->OnClick(form.Button);
    EXPECT_EQ(form.Calls, (std::vector<std::string>{"click Button"}));
    TPlainForm other(nullptr);
    // The header may also name the described base instead of the form's own class.
    ReadComponentRes("object p: TFakeForm\nend", &other);
    EXPECT_EQ(other.Name(), "p");
}

TEST_F(StreamingTest, ReadComponentCreatesTheRootFromTheRegistry)
{
    TComponent owner(nullptr);
    // No root object is passed in: the class in the header is looked up among the registered ones,
    // and the new component goes to the given owner.
    TComponent* c =
        ReadComponent("object Piano: TFakeInstrument\n  InstrumentName = 'GM'\nend", &owner);
    auto* instrument = dynamic_cast<TFakeInstrument*>(c);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->Owner(), &owner);
    EXPECT_EQ(instrument->InstrumentName, "GM");
    // Class names are found without regard to case.
    EXPECT_EQ(FindClass("tfakeinstrument"), ClassInfoOf(instrument));
    EXPECT_EQ(instrument->ClassName(), "TFakeInstrument");
}

// One value for BankChangeRec with its expected outcome. Record is compared only when no error is
// expected.
struct TBinaryCase
{
    const char* Value;
    const char* Error; // nullptr: read
    std::array<uint8_t, 9> Record;
};

TEST_F(StreamingTest, ExtraBinaryPropertyGetsTheStoredBytes)
{
    // {0102} holds 2 bytes and {} none, so both fall short of the 9 that are asked for and fail in
    // the stream. The quoted digits and the bare number fail earlier, because neither is a binary
    // value at all.
    const TBinaryCase cases[] = {
        {"{010203040506070809}", nullptr, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"{000000000000000000}", nullptr, {}},
        // Longer: the first 9 bytes count.
        {"{0102030405060708090A0B}", nullptr, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"{0102}", "Stream read error", {}},
        {"{}", "Stream read error", {}},
        {"'010203040506070809'", "Invalid property value", {}},
        {"9", "Invalid property value", {}},
    };
    for (const TBinaryCase& c : cases) {
        TFakeInstrument instrument(nullptr);
        std::string text =
            std::string("object I: TFakeInstrument\n  BankChangeRec = ") + c.Value + "\nend\n";
        if (!c.Error) {
            ReadComponentRes(text, &instrument);
            EXPECT_EQ(instrument.Record, c.Record) << c.Value;
            continue;
        }
        try {
            ReadComponentRes(text, &instrument);
            ADD_FAILURE() << c.Value;
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Value;
        }
    }
}

// A complete description and the full message it must raise, including the line prefix, which
// counts from 1.
struct TErrorCase
{
    const char* Text;
    const char* Message;
};

TEST_F(StreamingTest, ErrorsNameTheLineAndTheFault)
{
    const TErrorCase cases[] = {
        {"object frm: TFakeForm\n  object B: TNoSuchClass\n  end\nend",
         "Line 2: Class TNoSuchClass not found"},
        {"object frm: TFakeForm\n  object B: TUnregistered\n  end\nend",
         "Line 2: Class TUnregistered not found"},
        {"object frm: TFakeForm\n  object B: TFake\n    Colour = 1\n  end\nend",
         "Line 3: Property Colour does not exist in TFake"},
        // Properties of a subclass do not reach its base.
        {"object frm: TFakeForm\n  object B: TFake\n    Hint = 'x'\n  end\nend",
         "Line 3: Property Hint does not exist in TFake"},
        {"object frm: TFakeForm\n  object B: TFake\n    Left 1\n  end\nend",
         "Line 3: '=' expected but number 1 found"},
        {"object frm: TFakeForm\n  object B: TFake\n    Left = 1\n",
         "Line 4: 'end' expected but end of text found"},
        {"object frm: TFakeForm\n  Tag = 'unterminated\nend", "Line 2: Unterminated string"},
        {"object frm: TFakeForm\n  object B: TFake\n    Picture.Data = {0G}\n  end\nend",
         "Line 3: Invalid binary value character 'G'"},
        {"object frm: TFakeForm\n  object B: TFake\n    Picture.Data = {012}\n  end\nend",
         "Line 3: Binary value with an odd number of digits"},
        {"object frm: TFakeForm\n  object B: TFake\n    Style = [a,]\n  end\nend",
         "Line 3: Set element expected but ']' found"},
        {"object frm: TFakeForm\n  object B: TFake\n    Items.Strings = ('a' 1)\n  end\nend",
         "Line 3: String expected but number 1 found"},
        {"object frm: TFakeForm\n  object B: TFake\n    OnClick = NoSuchMethod\n  end\nend",
         "Line 3: Method NoSuchMethod of TFakeForm not found"},
        {"object frm: TFakeForm\n  object B: TFake\n    OnClick = MouseAt\n  end\nend",
         "Line 3: Method MouseAt does not fit event OnClick"},
        {"object frm: TFakeForm\n  object B: TFake\n    Peer = Nobody\n  end\nend",
         "Line 3: Component Nobody not found"},
        {"object frm: TFakeForm\n  object B: TFake\n    Peer = frm\n  end\nend",
         "Line 3: frm cannot be assigned to Peer"},
        {"object frm: TFakeForm\n  object B: TFake\n  end\n  object B: TFake\n  end\nend",
         "Line 4: A component named B already exists"},
        {"object frm: TFakeForm\n  object Label: TFake\n  end\nend",
         "Line 2: Field Label of TFakeForm cannot hold a TFake"},
        {"object x: TFake\nend", "Line 1: Description of TFake does not fit a TFakeForm"},
        {"object frm: TFakeForm\nend\nextra", "Line 3: End of text expected but 'extra' found"},
        {"frm: TFakeForm\nend", "Line 1: 'object' expected but 'frm' found"},
        {"object frm: TFakeForm\n  inherited Ghost: TFake\n  end\nend",
         "Line 2: Inherited component Ghost not found"},
        {"object frm: TFakeForm\n  Tag = #99999999\nend",
         "Line 2: Invalid character code in string"},
    };
    std::string deep = "object frm: TFakeForm\n";
    for (int i = 0; i < 300; ++i)
        deep += "object TFake\n";
    const std::string deepError = "Line 201: Objects nested too deeply";
    for (const TErrorCase& c : cases) {
        // Many of the texts name a component B; a new form for each case keeps them from clashing
        // with each other.
        TFakeForm form(nullptr);
        try {
            ReadComponentRes(c.Text, &form);
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Text;
        }
    }
    TFakeForm form(nullptr);
    try {
        ReadComponentRes(deep, &form);
        ADD_FAILURE();
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), deepError);
    }
}

TEST_F(StreamingTest, AValueOfTheWrongKindIsAnInvalidPropertyValue)
{
    // These texts are well formed, but the value does not suit the property. 4294967296 must be
    // refused rather than cut to 32 bits, which would silently give 0. Style gets a list instead
    // of a set, and Peer gets a quoted string where a bare name is needed, although a component B
    // does exist.
    const char* values[] = {"Left = 'x'",       "Left = 4294967296",  "Caption = 3",
                            "Align = alMiddle", "Align = 'alClient'", "Visible = 1",
                            "Style = (\n'a')",  "Ratio = True",       "Peer = 'B'"};
    for (const char* v : values) {
        TFakeForm form(nullptr);
        std::string text =
            std::string("object frm: TFakeForm\n  object B: TFake\n    ") + v + "\n  end\nend";
        EXPECT_THROW(ReadComponentRes(text, &form), EReadError) << v;
    }
}

TEST_F(StreamingTest, WrittenDescriptionsReadBack)
{
    TFakeForm form(nullptr);
    auto* button = new TFake(&form);
    button->SetName("Button");
    button->Left = -5;
    // Mixes a quote to be doubled, characters outside ASCII, one that needs a surrogate pair, and
    // a control character.
    button->Caption = "it's 宋体 😀\t";
    button->Style = {"fsBold"};
    button->Items = {"a", "b"};
    button->Ratio = 0.25;
    button->Visible = false;
    auto* second = new TFake(&form);
    second->SetName("Second");
    // The reference is written as a name, so the copy must end up pointing to its own Button and
    // not to this one.
    second->Peer = button;
    form.SetName("frm");

    std::string text = WriteComponentRes(&form);
    // Properties at their default (Align, Tag) are left out; a null reference too.
    EXPECT_EQ(text.find("Align"), std::string::npos);
    EXPECT_EQ(text.find("Tag"), std::string::npos);

    TFakeForm copy(nullptr);
    ReadComponentRes(text, &copy);
    // The field is filled only if the name was written and the class was found again, so
    // everything below depends on it.
    ASSERT_NE(copy.Button, nullptr);
    EXPECT_EQ(copy.Button->Left, -5);
    EXPECT_EQ(copy.Button->Caption, button->Caption);
    EXPECT_EQ(copy.Button->Style, button->Style);
    EXPECT_EQ(copy.Button->Items, button->Items);
    EXPECT_EQ(copy.Button->Ratio, 0.25);
    EXPECT_FALSE(copy.Button->Visible);
    ASSERT_EQ(copy.ComponentCount(), 2);
    EXPECT_EQ(static_cast<TFake*>(copy.Components(1))->Peer, copy.Button);
}

// Whatever bytes a string holds, the writer writes them in a form the reader reads back as the
// same bytes: characters as #codes, bytes that are no well-formed character as they are.
TEST_F(StreamingTest, EveryStringReadsBackAsTheSameBytes)
{
    // Bytes is the raw property value; Written is the exact literal expected after "Caption = ".
    struct TCase
    {
        std::string Bytes;
        std::string Written;
    };
    // A well-formed character is decoded to its code: C3 A9 is 3 * 64 + 41 = 233. Above U+FFFF it
    // is split: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give 0xD83D = 55357 and
    // lower ten 0x200 give 0xDE00 = 56832. Surrogates encoded apart must stay raw: as #55357#56832
    // they would read back as the four bytes F0 9F 98 80 instead of the original six.
    const TCase cases[] = {
        {"it's", "'it''s'"},
        {std::string("\0\x01\x7F", 3), "#0#1#127"},
        {"\xC3\xA9", "#233"},                 // U+00E9
        {"\xEF\xBF\xBF", "#65535"},           // U+FFFF, a noncharacter but well-formed
        {"\xF0\x9F\x98\x80", "#55357#56832"}, // U+1F600 as a surrogate pair
        {"\xF4\x8F\xBF\xBF", "#56319#57343"}, // U+10FFFF, the last code point
        {"\xED\xA0\x80", "'\xED\xA0\x80'"},   // an encoded high surrogate
        {"\xED\xBF\xBF", "'\xED\xBF\xBF'"},   // an encoded low surrogate
        {"\xED\xA0\xBD\xED\xB8\x80", "'\xED\xA0\xBD\xED\xB8\x80'"}, // a pair, encoded apart
        {"\xF4\x90\x80\x80", "'\xF4\x90\x80\x80'"},                 // U+110000
        {"\xF7\xBF\xBF\xBF", "'\xF7\xBF\xBF\xBF'"}, // beyond it, with a lead byte for 21 bits
        {"\xF8\x88\x80\x80\x80", "'\xF8\x88\x80\x80\x80'"}, // a five-byte form
        {"\xC0\x80", "'\xC0\x80'"},                         // overlong zero
        {"\xC1\xBF", "'\xC1\xBF'"},                         // overlong U+007F
        {"\xE0\x9F\xBF", "'\xE0\x9F\xBF'"},                 // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", "'\xF0\x8F\xBF\xBF'"},         // overlong U+FFFF
        {"a\x80z", "'a\x80z'"},                             // a lone continuation byte
        {"\xE6\x9F", "'\xE6\x9F'"},                         // cut short at the end
        {"\xE6\x9Fx\xC3\xA9", "'\xE6\x9Fx'#233"},           // cut short before a character
        {"\xFF'\xFE", "'\xFF''\xFE'"},                      // bytes no UTF-8 uses, around a quote
    };
    for (const TCase& c : cases) {
        TFake written(nullptr);
        written.SetName("B");
        written.Caption = c.Bytes;
        const std::string text = WriteComponentRes(&written);
        // The line break is part of the search, so a longer literal that merely starts with the
        // expected one does not match.
        EXPECT_NE(text.find("Caption = " + c.Written + "\n"), std::string::npos) << text;
        TFake read(nullptr);
        try {
            ReadComponentRes(text, &read);
            EXPECT_EQ(read.Caption, c.Bytes) << text;
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message() << " in " << text;
        }
    }

    // Every string of one or two bytes, in one list.
    TFake written(nullptr);
    written.SetName("B");
    // Gives 256 single bytes and 65536 pairs, 65792 items in all. Among them are whole characters
    // such as C3 A9 and the same bytes the wrong way round, which form none.
    for (int a = 0; a < 256; ++a) {
        written.Items.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            written.Items.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    TFake read(nullptr);
    ReadComponentRes(WriteComponentRes(&written), &read);
    // A lost or split item would shift all that follow, and the loop below indexes both lists by
    // the same number, so the sizes must agree first.
    ASSERT_EQ(read.Items.size(), written.Items.size());
    for (size_t i = 0; i < written.Items.size(); ++i)
        if (read.Items[i] != written.Items[i]) {
            // Stops at the first difference, since one mistake in the writer could otherwise
            // produce thousands of failures.
            ADD_FAILURE() << "item " << i << " reads back differently";
            break;
        }
}

TEST_F(StreamingTest, AnInstrumentIsWrittenWithItsRecordAndItsChildrenInOwnershipOrder)
{
    TFakeInstrument empty(nullptr);
    empty.SetName("Synth");
    // Pins the whole layout: the binary block comes after the described properties, its digits
    // start on a line of their own, and the closing brace follows the last digit. Nine bytes make
    // 18 digits.
    EXPECT_EQ(WriteComponentRes(&empty), "object Synth: TFakeInstrument\n"
                                         "  InstrumentName = ''\n"
                                         "  BankChangeRec = {\n"
                                         "    000000000000000000}\n"
                                         "end\n");

    TFakeInstrument instrument(nullptr);
    instrument.Record = {2, 10, 11, 12, 13, 14, 15, 16, 17};
    // The names are deliberately not in alphabetical order, so a writer that sorted its children
    // would be noticed.
    for (const char* name : {"P3", "P1", "P2"})
        (new TFakeInstrument(&instrument))->SetName(name);
    std::string text = WriteComponentRes(&instrument);
    size_t p3 = text.find("object P3"), p1 = text.find("object P1"), p2 = text.find("object P2");
    // Checking p2 alone is enough: a failed find returns the largest size_t, so if p2 was found
    // and p3 < p1 < p2 holds, the other two were found as well.
    ASSERT_NE(p2, std::string::npos);
    EXPECT_LT(p3, p1);
    EXPECT_LT(p1, p2);

    TFakeInstrument copy(nullptr);
    ReadComponentRes(text, &copy);
    EXPECT_EQ(copy.Record, instrument.Record);
    ASSERT_EQ(copy.ComponentCount(), 3);
    EXPECT_EQ(copy.Components(0)->Name(), "P3");
}

} // namespace
