// The text form of component descriptions:
//   object Name: TClass            (or "inherited Name: TClass" for a component that exists)
//     Prop = value                 (Prop may be dotted: Font.Color)
//     object Child: TChildClass ... end
//   end
// Values: integers (-3, $FF), floats (1.5, 2E3), identifiers (True/False/nil are booleans and
// nil), strings ('it''s'#13#10 + 'more'), sets [a, b], lists ( 'a' 'b' ) and binary {0AFF}.

#include <cmath>
#include <cstdlib>

#include "rtl/Classes.h"

namespace {

// Builds live components from their text in one pass with a single token of lookahead. TParser
// holds the current token and its line, and TReader calls Next to move on as it descends through
// nested objects. Property values and events are applied as soon as they are read, while
// references to other components are queued, because their target may come further down. Once the
// text has ended, the queue is resolved and each component that was read gets its Loaded call. An
// error during this work clears the loading flags and deletes the root if the reader created it.
enum class TToken
{
    End,
    Symbol, // identifiers, dotted names
    Integer,
    Float,
    String,
    Char // any other single character
};

// Works on a view of the caller's text and copies only the token at hand, so the text must stay
// alive as long as the parser does.
class TParser
{
public:
    // Reads the first token at once, so a current token exists from the start. A malformed first
    // token therefore raises from the constructor.
    explicit TParser(std::string_view text) : FText(text) { Next(); }

    TToken Token() const { return FToken; }
    const std::string& TokenText() const { return FTokenText; }
    // Meaningful only while Token() is Integer; Next leaves the old number in place for other
    // kinds. The same holds for TokenFloat and Float.
    int64_t TokenInt() const { return FInt; }
    double TokenFloat() const { return FFloat; }
    int Line() const { return FTokenLine; }
    // The kind is tested as well as the text, so a quoted '(' is a String token and does not pass
    // for an opening bracket.
    bool IsChar(char c) const { return FToken == TToken::Char && FTokenText[0] == c; }
    bool IsSymbol(std::string_view s) const
    {
        return FToken == TToken::Symbol && SameText(FTokenText, s);
    }

    // Reports the line where the current token starts, not where scanning stopped. Callers rely on
    // it not returning and have no fallback after it.
    [[noreturn]] void Error(const std::string& message) const
    {
        throw EParserError(Format("Line %d: %s", {FTokenLine, message}));
    }

    void Expect(char c)
    {
        if (!IsChar(c))
            Error(Format("'%s' expected but %s found", {std::string(1, c), Describe()}));
        Next();
    }

    // The name is copied out before Next, which clears FTokenText.
    std::string ExpectSymbol()
    {
        if (FToken != TToken::Symbol)
            Error(Format("Identifier expected but %s found", {Describe()}));
        std::string s = FTokenText;
        Next();
        return s;
    }

    // Wording for the "but ... found" half of messages. A string is named only by its kind, so its
    // content does not end up in the message.
    std::string Describe() const
    {
        switch (FToken) {
        case TToken::End:
            return "end of text";
        case TToken::String:
            return "string";
        case TToken::Integer:
        case TToken::Float:
            return "number " + FTokenText;
        default:
            return "'" + FTokenText + "'";
        }
    }

    // Reads the bytes of a {hex} value; the opening brace is the current token.
    std::vector<uint8_t> HexBlock()
    {
        std::vector<uint8_t> bytes;
        // Holds the first digit of a byte until its partner arrives; -1 means none is waiting. For
        // 0A, pending becomes 0, then 0 * 16 + 10 gives the byte 10.
        int pending = -1;
        while (true) {
            if (FPos >= FText.size())
                Error("'}' expected but end of text found");
            // Characters are taken straight from the text instead of through Next, because digits
            // such as 0AFF would be refused there as an invalid number. This works because FPos
            // already stands just behind the brace.
            char c = FText[FPos++];
            if (c == '}')
                break;
            if (c == '\n') {
                // SkipBlanks does not run inside the braces, so lines have to be counted here or
                // later messages would name the wrong one.
                ++FLine;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            int digit = HexDigit(c);
            if (digit < 0) {
                // The current token is still the brace, perhaps many lines above, so its line is
                // moved to the bad character before Error uses it.
                FTokenLine = FLine;
                Error(Format("Invalid binary value character '%s'", {std::string(1, c)}));
            }
            if (pending < 0)
                pending = digit;
            else {
                bytes.push_back(static_cast<uint8_t>(pending * 16 + digit));
                pending = -1;
            }
        }
        // Blanks may split a byte's two digits, so a missing digit shows only at the closing
        // brace.
        if (pending >= 0)
            Error("Binary value with an odd number of digits");
        Next();
        return bytes;
    }

    // Replaces the current token with the one at FPos. The first character decides the kind, and
    // at the end of the text repeated calls keep giving End.
    void Next()
    {
        SkipBlanks();
        // Taken after the blanks are skipped, so it is the line the token itself starts on.
        FTokenLine = FLine;
        FTokenText.clear();
        if (FPos >= FText.size()) {
            FToken = TToken::End;
            return;
        }
        char c = FText[FPos];
        if (IsIdentStart(c)) {
            size_t b = FPos;
            // Dots are taken into the name, so Font.Color and Form.Component each arrive as a
            // single token.
            while (FPos < FText.size() && (IsIdentChar(FText[FPos]) || FText[FPos] == '.'))
                ++FPos;
            FTokenText = std::string(FText.substr(b, FPos - b));
            FToken = TToken::Symbol;
        } else if (c == '\'' || c == '#')
            ReadString();
        else if (c == '$') {
            size_t b = ++FPos;
            while (FPos < FText.size() && HexDigit(FText[FPos]) >= 0)
                ++FPos;
            FTokenText.assign(1, '$');
            FTokenText.append(FText.substr(b, FPos - b));
            // Sixteen hex digits fill 64 bits; a longer run or a lone $ is an error.
            if (FPos == b || FPos - b > 16)
                Error(Format("Invalid hexadecimal number %s", {FTokenText}));
            // Goes through the unsigned conversion so that all 64 bits can be used:
            // $FFFFFFFFFFFFFFFF becomes -1, where a signed conversion would overflow.
            FInt = static_cast<int64_t>(std::strtoull(FTokenText.c_str() + 1, nullptr, 16));
            // A sign belongs to a number only when a digit follows directly. Otherwise it becomes
            // a Char token, which is how the + between two strings reaches ReadStringValue.
            FToken = TToken::Integer;
        } else if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && FPos + 1 < FText.size() &&
                                              FText[FPos + 1] >= '0' && FText[FPos + 1] <= '9'))
            ReadNumber();
        else {
            FTokenText = std::string(1, c);
            ++FPos;
            FToken = TToken::Char;
        }
    }

private:
    static bool IsIdentStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
    // Gives 0 to 15, or -1 for a character that is not a hex digit; callers use the negative
    // result to end a run of digits.
    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == '\n')
                ++FLine;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++FPos;
        }
    }

    // Scans the longest number at FPos and decides between Integer and Float by whether a fraction
    // or an exponent was present. 2E3 is thus a Float although its value is whole.
    void ReadNumber()
    {
        size_t b = FPos;
        if (FText[FPos] == '-' || FText[FPos] == '+')
            ++FPos;
        bool isFloat = false;
        auto digits = [&] {
            while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9')
                ++FPos;
        };
        digits();
        // The dot counts only with a digit behind it, so in "1." the number ends before the dot.
        if (FPos + 1 < FText.size() && FText[FPos] == '.' && FText[FPos + 1] >= '0' &&
            FText[FPos + 1] <= '9') {
            isFloat = true;
            ++FPos;
            digits();
        }
        if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
            // Remembers the position of the e, because it is an exponent only if digits follow,
            // possibly after a sign. Otherwise scanning goes back to it and the check below
            // refuses the text, as with 1e or 1em.
            size_t save = FPos++;
            if (FPos < FText.size() && (FText[FPos] == '-' || FText[FPos] == '+'))
                ++FPos;
            if (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
                isFloat = true;
                digits();
            } else
                FPos = save;
        }
        FTokenText = std::string(FText.substr(b, FPos - b));
        // A letter, digit or underscore touching the number is an error, so 12abc is not split
        // into a number and a name.
        if (FPos < FText.size() && IsIdentChar(FText[FPos]))
            Error(Format("Invalid number %s", {FTokenText + FText[FPos]}));
        if (isFloat) {
            FFloat = std::strtod(FTokenText.c_str(), nullptr);
            FToken = TToken::Float;
            return;
        }
        // strtoll reports overflow through errno and does not reset it on success, so an old
        // ERANGE would otherwise condemn a valid number.
        errno = 0;
        FInt = std::strtoll(FTokenText.c_str(), nullptr, 10);
        if (errno == ERANGE)
            Error(Format("Number %s out of range", {FTokenText}));
        FToken = TToken::Integer;
    }

    // Encodes one code point in one to four bytes: the lead byte carries the top bits and each
    // following byte six more. 0xE9 becomes C3 A9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
    // The caller has already limited cp to 0x10FFFF.
    static void AppendUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Quoted pieces and #NNNN character codes (UTF-16 units; a surrogate pair makes one
    // character), side by side without blanks.
    void ReadString()
    {
        std::string out;
        // First half of a surrogate pair waiting for its second half; 0 means none is waiting.
        uint32_t highSurrogate = 0;
        while (FPos < FText.size()) {
            char c = FText[FPos];
            if (c == '\'') {
                ++FPos;
                while (true) {
                    // A quoted piece has to close on its own line, which is also why this loop
                    // never needs to count lines.
                    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
                        Error("Unterminated string");
                    if (FText[FPos] == '\'') {
                        // Two quotes in a row stand for one quote in the text; a single one closes
                        // the piece.
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            out += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    // Bytes are copied as they are, so UTF-8 text between the quotes is kept
                    // unchanged.
                    out += FText[FPos++];
                }
            } else if (c == '#') {
                size_t b = ++FPos;
                uint32_t code = 0;
                if (FPos < FText.size() && FText[FPos] == '$') {
                    b = ++FPos;
                    // The digit limits, six here and seven for decimal, keep code far from
                    // overflowing 32 bits while still reaching the top value 0x10FFFF, which is
                    // 1114111.
                    while (FPos < FText.size() && HexDigit(FText[FPos]) >= 0 && FPos - b < 6)
                        code = code * 16 + static_cast<uint32_t>(HexDigit(FText[FPos++]));
                } else
                    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9' &&
                           FPos - b < 7)
                        code = code * 10 + static_cast<uint32_t>(FText[FPos++] - '0');
                // FPos still at b means that no digit followed the # or #$.
                if (FPos == b || code > 0x10FFFF)
                    Error("Invalid character code in string");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    highSurrogate = code;
                    continue;
                }
                // Joins both halves, ten bits from each. For #55357#56832 (D83D and DE00) this is
                // 0x10000 + 0xF400 + 0x200 = 0x1F600.
                if (code >= 0xDC00 && code <= 0xDFFF && highSurrogate)
                    code = 0x10000 + ((highSurrogate - 0xD800) << 10) + (code - 0xDC00);
                else if ((code >= 0xDC00 && code <= 0xDFFF))
                    Error("Invalid character code in string");
                highSurrogate = 0;
                AppendUtf8(out, code);
                continue;
            } else
                break;
            // Reached only after a quoted piece: text may not stand between the two halves of a
            // pair.
            if (highSurrogate)
                Error("Invalid character code in string");
        }
        // Catches a first half that is the last thing in the string, as in #55357 followed by a
        // blank.
        if (highSurrogate)
            Error("Invalid character code in string");
        FTokenText = std::move(out);
        FToken = TToken::String;
    }

    std::string_view FText;
    // Next unread character, always behind the current token, which was copied into FTokenText.
    size_t FPos = 0;
    int FLine = 1;
    int FTokenLine = 1;
    TToken FToken = TToken::End;
    std::string FTokenText;
    int64_t FInt = 0;
    double FFloat = 0;
};

// The backing store of the stream a binary property's reader gets.
class TBytesStream : public TMemoryStream
{
public:
    // Copies the bytes in, then goes back to the start so that the property's reader begins at the
    // first byte and not behind the last. An empty block leaves the stream empty.
    explicit TBytesStream(const std::vector<uint8_t>& bytes)
    {
        if (!bytes.empty())
            WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        SetPosition(0);
    }
};

} // namespace

// Serves one reading only, as the lists, flags and depth are not reset. Being a TFiler, it can be
// handed to DefineProperties, which calls back into DefineBinaryProperty.
class TReader : public TFiler
{
public:
    // A null root means that one is to be created from the class named in the text, with rootOwner
    // as its owner. A given root is filled in place and rootOwner is not used.
    TReader(std::string_view text, TComponent* root, TComponent* rootOwner)
        : FParser(text), FRootOwner(rootOwner)
    {
        FRoot = root;
    }

    TComponent* ReadRoot()
    {
        try {
            TComponent* root = ReadObject(nullptr);
            // The text holds exactly one root object. This is checked before references are
            // resolved, so trailing text stops the load before any Loaded call.
            if (FParser.Token() != TToken::End)
                FParser.Error(Format("End of text expected but %s found", {FParser.Describe()}));
            ResolveAndLoad();
            return root;
        } catch (...) {
            // Must come before the delete, because FLoaded contains the created root itself and
            // its pointer would be dangling afterwards.
            for (TComponent* c : FLoaded)
                c->ClearState(csLoading | csReading);
            // Set only when the reader made the root; a root passed in by the caller is left to
            // the caller.
            if (FCreatedRoot)
                delete FCreatedRoot;
            throw;
        }
    }

    // Called back from DefineProperties while ReadProperty looks for an owner of an unknown
    // property name. The first matching name takes the value and later calls are ignored.
    // WriteData and HasData play no part when reading.
    void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                              const TStreamProc& WriteData, bool HasData) override
    {
        if (FFound || !SameText(Name, *FPropName))
            return;
        // Marked before the kind is checked, so a known name with a value that is not binary is
        // reported as an invalid value, not as a missing property.
        FFound = true;
        if (FValue->Kind != TValue::vkBinary)
            throw EReadError(SInvalidPropertyValue);
        TBytesStream stream(FValue->Bytes);
        if (ReadData)
            ReadData(stream);
    }

private:
    // A component reference seen in the text but not yet set. It keeps its own line, because by
    // the time it is resolved the parser stands at the end of the text.
    struct TFixup
    {
        TComponent* Instance;
        const TPropInfo* Prop;
        std::string Name;
        int Line;
    };

    [[noreturn]] void LineError(int line, const std::string& message)
    {
        throw EReadError(Format("Line %d: %s", {line, message}));
    }

    // Reads one object with everything nested in it, up to and including its "end"; a null parent
    // marks the root. The count in FDepth goes down only on success, as an error abandons the
    // whole reader.
    TComponent* ReadObject(TComponent* parent)
    {
        // Forms nest a few levels; the bound keeps a hostile text from exhausting the stack.
        if (++FDepth > 200)
            FParser.Error("Objects nested too deeply");
        bool inherited = FParser.IsSymbol("inherited");
        if (!inherited && !FParser.IsSymbol("object") && !FParser.IsSymbol("inline"))
            FParser.Error(Format("'object' expected but %s found", {FParser.Describe()}));
        // Kept for errors in the header, which are found when the parser has already moved past
        // it.
        int line = FParser.Line();
        FParser.Next();
        std::string name = FParser.ExpectSymbol();
        std::string className;
        if (FParser.IsChar(':')) {
            FParser.Next();
            className = FParser.ExpectSymbol();
        } else
            std::swap(name, className);

        TComponent* instance = parent ? ReadChildHeader(parent, name, className, inherited, line)
                                      : ReadRootHeader(name, className, line);
        const TClassInfo* info = ClassInfoOf(instance);
        // These keywords are tested before properties, so a property line cannot begin with one of
        // them.
        while (!FParser.IsSymbol("end")) {
            if (FParser.Token() == TToken::End)
                FParser.Error("'end' expected but end of text found");
            if (FParser.IsSymbol("object") || FParser.IsSymbol("inherited") ||
                FParser.IsSymbol("inline"))
                ReadObject(instance);
            else
                ReadProperty(instance, info);
        }
        FParser.Next();
        --FDepth;
        return instance;
    }

    // Creates the root or checks the given one, then marks it as loading before its name is set.
    TComponent* ReadRootHeader(const std::string& name, const std::string& className, int line)
    {
        if (!FRoot) {
            const TClassInfo* info = GetClass(className);
            if (!info)
                throw EClassNotFound(
                    Format("Line %d: %s", {line, Format(SClassNotFound, {className})}));
            if (!info->Create)
                LineError(line, Format("Class %s cannot be created", {className}));
            FRoot = FCreatedRoot = info->Create(FRootOwner);
        } else {
            const TClassInfo* info = ClassInfoOf(FRoot);
            bool matches = SameText(FRoot->ClassName(), className);
            // Walks up the ancestors, so a text written for a base class also fits a root of a
            // derived class.
            for (const TClassInfo* c = info; c && !matches; c = c->Parent())
                matches = SameText(c->ClassName, className);
            if (!matches)
                LineError(line, Format("Description of %s does not fit a %s",
                                       {className, FRoot->ClassName()}));
        }
        Begin(FRoot);
        if (!name.empty())
            SetName(FRoot, name, line);
        return FRoot;
    }

    // Finds or creates a child, then attaches it. The owner is used for name lookup and lifetime,
    // the parent for placement, and the two can differ.
    TComponent* ReadChildHeader(TComponent* parent, const std::string& name,
                                const std::string& className, bool inherited, int line)
    {
        TComponent* owner = parent->GetChildOwner();
        if (!owner)
            owner = FRoot;
        TComponent* child;
        if (inherited) {
            child = owner->FindComponent(name);
            if (!child)
                LineError(line, Format("Inherited component %s not found", {name}));
        } else {
            const TClassInfo* info = GetClass(className);
            if (!info)
                throw EClassNotFound(
                    Format("Line %d: %s", {line, Format(SClassNotFound, {className})}));
            if (!info->Create)
                LineError(line, Format("Class %s cannot be created", {className}));
            // Checked before Create, so a duplicate name is refused without leaving an extra
            // component behind.
            if (!name.empty() && owner->FindComponent(name))
                LineError(line, Format(SDuplicateName, {name}));
            child = info->Create(owner);
        }
        // From here on the component is in FLoaded, so its flags are cleared even if naming or
        // attaching it fails.
        Begin(child);
        if (!inherited && !name.empty())
            SetName(child, name, line);
        child->SetParentComponent(parent);
        // Also stores the child in the root's field of that name. Only a false result stops the
        // reading; matched is received but not consulted.
        if (!name.empty())
            if (const TClassInfo* rootInfo = ClassInfoOf(FRoot)) {
                bool matched = false;
                if (!rootInfo->SetField(name, FRoot, child, matched))
                    LineError(line, Format("Field %s of %s cannot hold a %s",
                                           {name, FRoot->ClassName(), className}));
            }
        return child;
    }

    // Turns the component's own complaint about a name into a read error that carries the line.
    void SetName(TComponent* c, const std::string& name, int line)
    {
        try {
            c->SetName(name);
        } catch (const EComponentError& e) {
            LineError(line, e.Message());
        }
    }

    // Called as each header is read, so FLoaded lists parents before their children.
    // ResolveAndLoad keeps that order for the Loaded calls.
    void Begin(TComponent* c)
    {
        c->SetState(csLoading | csReading);
        FLoaded.push_back(c);
    }

    void ReadProperty(TComponent* instance, const TClassInfo* info)
    {
        int line = FParser.Line();
        std::string name = FParser.ExpectSymbol();
        FParser.Expect('=');
        // Read before the property is looked up, so both the published and the DefineProperties
        // path start from a complete value.
        TValue value = ReadValue();
        value.Line = line;
        const TPropInfo* prop = info ? info->FindProperty(name) : nullptr;
        if (!prop) {
            // Lends two locals to DefineBinaryProperty for the duration of the DefineProperties
            // call. FFound is reset first, or an earlier hit would hide an unknown name.
            FPropName = &name;
            FValue = &value;
            FFound = false;
            instance->DefineProperties(this);
            if (!FFound)
                LineError(line, Format("Property %s does not exist in %s",
                                       {name, instance->ClassName()}));
            return;
        }
        switch (prop->Kind) {
        case TPropInfo::pkValue:
            prop->SetValue(instance, value);
            break;
        case TPropInfo::pkReference:
            // nil needs no target and is applied at once; a name has to wait for ResolveAndLoad.
            if (value.Kind == TValue::vkNil)
                prop->SetReference(instance, nullptr);
            else if (value.Kind == TValue::vkIdent)
                FFixups.push_back({instance, prop, value.Text, line});
            else
                throw EReadError(SInvalidPropertyValue);
            break;
        case TPropInfo::pkEvent:
            BindEvent(instance, prop, value, line);
            break;
        }
    }

    // Needs no queue, unlike references: the methods are looked up on the root, which exists
    // before any property is read. An empty std::any clears the event.
    void BindEvent(TComponent* instance, const TPropInfo* prop, const TValue& value, int line)
    {
        if (value.Kind == TValue::vkNil) {
            prop->SetEvent(instance, std::any());
            return;
        }
        if (value.Kind != TValue::vkIdent)
            throw EReadError(SInvalidPropertyValue);
        std::any method;
        const TClassInfo* rootInfo = ClassInfoOf(FRoot);
        if (!rootInfo || !rootInfo->FindMethod(value.Text, FRoot, method))
            throw EMethodNotFound(Format("Line %d: Method %s of %s not found",
                                         {line, value.Text, FRoot->ClassName()}));
        if (!prop->SetEvent(instance, method))
            throw EMethodNotFound(
                Format("Line %d: Method %s does not fit event %s", {line, value.Text, prop->Name}));
    }

    // Reads one value and leaves the parser on the token behind it. The first token settles the
    // kind, and brackets are handled below the switch.
    TValue ReadValue()
    {
        TValue v;
        switch (FParser.Token()) {
        case TToken::Integer:
            v = TValue::FromInteger(FParser.TokenInt());
            FParser.Next();
            return v;
        case TToken::Float:
            v = TValue::FromFloat(FParser.TokenFloat());
            FParser.Next();
            return v;
        case TToken::String:
            return TValue::FromString(ReadStringValue());
        case TToken::Symbol:
            // Tested before the general case, so these three words never arrive as identifiers.
            if (FParser.IsSymbol("True") || FParser.IsSymbol("False"))
                v = TValue::FromBoolean(FParser.IsSymbol("True"));
            else if (FParser.IsSymbol("nil"))
                v = TValue();
            else
                v = TValue::FromIdent(FParser.TokenText());
            FParser.Next();
            return v;
        case TToken::Char:
            break;
        case TToken::End:
            FParser.Error("Value expected but end of text found");
        }
        if (FParser.IsChar('[')) {
            FParser.Next();
            std::vector<std::string> items;
            while (!FParser.IsChar(']')) {
                if (FParser.Token() == TToken::Symbol || FParser.Token() == TToken::Integer)
                    items.push_back(FParser.TokenText());
                else
                    FParser.Error(
                        Format("Set element expected but %s found", {FParser.Describe()}));
                FParser.Next();
                if (FParser.IsChar(',')) {
                    FParser.Next();
                    // Without this check the loop would end normally after "[a, ]" and accept the
                    // trailing comma. An empty "[]" is valid.
                    if (FParser.IsChar(']'))
                        FParser.Error("Set element expected but ']' found");
                } else if (!FParser.IsChar(']'))
                    FParser.Error(Format("']' expected but %s found", {FParser.Describe()}));
            }
            FParser.Next();
            return TValue::FromSet(std::move(items));
        }
        if (FParser.IsChar('(')) {
            FParser.Next();
            std::vector<std::string> items;
            // Items are separated only by blanks: ('a' 'b') has two, while ('a' + 'b') has one,
            // because ReadStringValue joins across the +.
            while (!FParser.IsChar(')')) {
                if (FParser.Token() != TToken::String)
                    FParser.Error(Format("String expected but %s found", {FParser.Describe()}));
                items.push_back(ReadStringValue());
            }
            FParser.Next();
            return TValue::FromList(std::move(items));
        }
        if (FParser.IsChar('{'))
            return TValue::FromBinary(FParser.HexBlock());
        FParser.Error(Format("Value expected but %s found", {FParser.Describe()}));
    }

    // A string token, joined with the ones that follow after '+'.
    std::string ReadStringValue()
    {
        std::string s = FParser.TokenText();
        FParser.Next();
        while (FParser.IsChar('+')) {
            FParser.Next();
            if (FParser.Token() != TToken::String)
                FParser.Error(Format("String expected but %s found", {FParser.Describe()}));
            s += FParser.TokenText();
            FParser.Next();
        }
        return s;
    }

    // Looks at the root itself, then its components, then another root. Null means not found and
    // becomes an error in the caller.
    TComponent* FindReference(const std::string& name)
    {
        if (SameText(name, FRoot->Name()))
            return FRoot;
        if (TComponent* c = FRoot->FindComponent(name))
            return c;
        // "Form.Component" names a component of another root owned by the same owner.
        size_t dot = name.find('.');
        if (dot != std::string::npos && FRoot->Owner())
            if (TComponent* other = FRoot->Owner()->FindComponent(name.substr(0, dot)))
                return other->FindComponent(name.substr(dot + 1));
        return nullptr;
    }

    // Runs in stages over all components. References come first, so a Loaded method can already
    // use them, and csLoading is dropped only after the last Loaded call, so each of them still
    // sees its neighbours as loading.
    void ResolveAndLoad()
    {
        for (const TFixup& f : FFixups) {
            TComponent* target = FindReference(f.Name);
            if (!target)
                LineError(f.Line, Format("Component %s not found", {f.Name}));
            if (!f.Prop->SetReference(f.Instance, target))
                LineError(f.Line, Format("%s cannot be assigned to %s", {f.Name, f.Prop->Name}));
        }
        for (TComponent* c : FLoaded)
            c->ClearState(csReading);
        for (TComponent* c : FLoaded)
            c->Loaded();
        for (TComponent* c : FLoaded)
            c->ClearState(csLoading);
    }

    TParser FParser;
    TComponent* FRootOwner;
    TComponent* FCreatedRoot = nullptr;
    std::vector<TComponent*> FLoaded;
    std::vector<TFixup> FFixups;
    const std::string* FPropName = nullptr;
    const TValue* FValue = nullptr;
    bool FFound = false;
    int FDepth = 0;
};

// Fills a root that already exists. If reading fails the root stays alive, with the values applied
// before the error.
void ReadComponentRes(std::string_view Text, TComponent* Root)
{
    if (!Root)
        throw EInvalidOperation("ReadComponentRes needs a root component");
    TReader(Text, Root, nullptr).ReadRoot();
}

// Creates the root named by the text and returns it. On failure nothing is returned, as the root
// has been deleted and the exception passed on.
TComponent* ReadComponent(std::string_view Text, TComponent* AOwner)
{
    return TReader(Text, nullptr, AOwner).ReadRoot();
}
