// Writes components in the text form that ComponentReader.cpp reads.

#include <charconv>
#include <cmath>

#include "rtl/Classes.h"

namespace {

// Decodes one well-formed UTF-8 sequence at s[i]: no overlong form, no surrogate, nothing beyond
// U+10FFFF, as only those come back from #NNNN codes as the same bytes. False for anything else.
bool DecodeUtf8(std::string_view s, size_t& i, uint32_t& cp)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t extra;
    uint32_t least;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    // C0 and C1 could only begin overlong two-byte forms and F5 upwards would pass U+10FFFF, so
    // these leads are refused here, as are stray continuation bytes 80 to BF.
    if (c >= 0xC2 && c <= 0xDF)
        extra = 1, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
        extra = 2, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
        extra = 3, least = 0x10000;
    else
        return false;
    // The remaining length counts the lead byte too, so it must exceed extra: E2 82 at the end of
    // the text leaves 2 bytes with extra 2 and fails before anything is read past the end.
    if (s.size() - i <= extra)
        return false;
    // The shifted mask keeps the payload bits of the lead: 1F for one further byte, 0F for two, 07
    // for three.
    cp = c & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800; ED A0 80
    // gives the surrogate D800; F4 90 80 80 gives 0x110000.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // The index moves only on success; QuoteString relies on that to emit just the one offending
    // byte after a failure and try again at the next.
    i += extra + 1;
    return true;
}

// 'quoted' runs for printable ASCII, #NNNN codes (UTF-16 units) for every other character. A
// byte that is no part of a well-formed character has no code; it goes into a quoted run as it
// is, which the reader copies byte for byte.
std::string QuoteString(std::string_view s)
{
    if (s.empty())
        return "''";
    std::string out;
    bool open = false;
    // Opens a run if none is open and doubles an apostrophe, so it's becomes 'it''s'.
    auto quoted = [&](char c) {
        if (!open)
            out += '\'';
        open = true;
        out += c;
        if (c == '\'')
            out += c;
    };
    // Closes an open run first, since a # between quotes would be plain text: an a followed by
    // U+00E9 gives 'a'#233.
    auto code = [&](uint32_t unit) {
        if (open)
            out += '\'';
        open = false;
        out += '#';
        out += std::to_string(unit);
    };
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        // Control characters and 7F fail this test, decode as single bytes and become codes, so a
        // line feed is written as #10 and never breaks the line.
        if (c >= 0x20 && c < 0x7F) {
            quoted(static_cast<char>(c));
            ++i;
        } else if (!DecodeUtf8(s, i, cp)) {
            quoted(static_cast<char>(c));
            ++i;
        } else if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves F600, whose upper bits 3D and lower ten
            // bits 200 give D83D and DE00, written #55357#56832.
            cp -= 0x10000;
            code(0xD800 + (cp >> 10));
            code(0xDC00 + (cp & 0x3FF));
        } else
            code(cp);
    }
    if (open)
        out += '\'';
    return out;
}

std::string FloatText(double v)
{
    if (!std::isfinite(v))
        throw EWriteError(SInvalidPropertyValue);
    char buf[64];
    // Gives the shortest digits that read back as the same double, whatever the locale; at most 24
    // characters, so the buffer cannot overflow.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // Without a point or exponent the text would read as an integer: 3 becomes 3.0, while 1e+20
    // stays as it is.
    if (s.find_first_of(".eE") == std::string::npos)
        s += ".0";
    return s;
}

} // namespace

// Good for one Write only, because the output accumulates in FOut.
class TWriter : public TFiler
{
public:
    explicit TWriter(TComponent* root) { FRoot = root; }

    std::string Write()
    {
        WriteObject(FRoot, 0);
        return FOut;
    }

    // Called back from DefineProperties inside WriteObject, so FDepth already stands at the
    // property level. The whole stream is taken, wherever WriteData leaves its position.
    void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                              const TStreamProc& WriteData, bool HasData) override
    {
        if (!HasData || !WriteData)
            return;
        TMemoryStream stream;
        WriteData(stream);
        const auto* p = static_cast<const uint8_t*>(stream.Memory());
        TValue v = TValue::FromBinary(std::vector<uint8_t>(p, p + stream.Size()));
        WriteProperty(Name, v);
    }

private:
    void Indent() { FOut.append(static_cast<size_t>(FDepth) * 2, ' '); }

    void WriteObject(TComponent* c, int depth)
    {
        FDepth = depth;
        Indent();
        FOut += "object " +
                (c->Name().empty() ? c->ClassName() : c->Name() + ": " + c->ClassName()) + "\n";
        // Set while getters, DefineProperties and the children run, and cleared on both ways out,
        // since a getter or FloatText may throw.
        c->SetState(csWriting);
        try {
            FDepth = depth + 1;
            if (const TClassInfo* info = ClassInfoOf(c))
                for (const TPropInfo* p : info->AllProperties())
                    WritePublished(c, *p);
            c->DefineProperties(this);
            // Collected first, so that GetChildren has finished its walk before any child's own
            // code runs.
            std::vector<TComponent*> children;
            c->GetChildren([&](TComponent* child) { children.push_back(child); }, FRoot);
            for (TComponent* child : children)
                WriteObject(child, depth + 1);
        } catch (...) {
            c->ClearState(csWriting);
            throw;
        }
        c->ClearState(csWriting);
        // The properties and children left FDepth one level deeper; end must line up with its
        // object line.
        FDepth = depth;
        Indent();
        FOut += "end\n";
    }

    void WritePublished(TComponent* c, const TPropInfo& p)
    {
        if (p.Kind == TPropInfo::pkValue && p.GetValue) {
            TValue v = p.GetValue(c);
            if (!(p.HasDefault && v == p.Default))
                WriteProperty(p.Name, v);
        } else if (p.Kind == TPropInfo::pkReference && p.GetReference) {
            if (TComponent* ref = p.GetReference(c)) {
                std::string name = ref->Name();
                // The root, a component it owns and one without an owner go by their bare name;
                // others get their owner's in front, as in Frame1.Button1.
                if (ref != FRoot && ref->Owner() != FRoot && ref->Owner())
                    name = ref->Owner()->Name() + "." + name;
                WriteProperty(p.Name, TValue::FromIdent(name));
            }
        }
    }

    void WriteProperty(const std::string& name, const TValue& v)
    {
        Indent();
        FOut += name + " = ";
        // List items and binary rows stand one level deeper than the property itself.
        std::string pad(static_cast<size_t>(FDepth) * 2 + 2, ' ');
        switch (v.Kind) {
        case TValue::vkNil:
            FOut += "nil";
            break;
        case TValue::vkInteger:
            FOut += std::to_string(v.Integer);
            break;
        case TValue::vkFloat:
            FOut += FloatText(v.Float);
            break;
        case TValue::vkBoolean:
            FOut += v.Boolean ? "True" : "False";
            break;
        case TValue::vkIdent:
            FOut += v.Text;
            break;
        case TValue::vkString:
            FOut += QuoteString(v.Text);
            break;
        case TValue::vkSet:
            FOut += "[";
            for (size_t i = 0; i < v.Items.size(); ++i)
                FOut += (i ? ", " : "") + v.Items[i];
            FOut += "]";
            break;
        case TValue::vkList:
            FOut += "(";
            for (const std::string& item : v.Items)
                FOut += "\n" + pad + QuoteString(item);
            FOut += ")";
            break;
        case TValue::vkBinary: {
            static const char hex[] = "0123456789ABCDEF";
            FOut += "{";
            for (size_t i = 0; i < v.Bytes.size(); ++i) {
                // Starts a new row before byte 0 and after every 32 bytes: 40 bytes make rows of
                // 64 and 16 digits, and no bytes give {}.
                if (i % 32 == 0)
                    FOut += "\n" + pad;
                FOut += hex[v.Bytes[i] >> 4];
                FOut += hex[v.Bytes[i] & 15];
            }
            FOut += "}";
            break;
        }
        }
        FOut += "\n";
    }

    std::string FOut;
    int FDepth = 0;
};

std::string WriteComponentRes(TComponent* Root)
{
    if (!Root)
        throw EInvalidOperation("WriteComponentRes needs a root component");
    return TWriter(Root).Write();
}
