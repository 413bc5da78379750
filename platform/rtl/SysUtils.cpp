#include "rtl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <vector>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Digits come out lowest first and are then reversed. The do loop makes zero give "0", and the 20
// decimal digits of the largest 64-bit value fit the buffer.
std::string Digits(uint64_t value, unsigned base)
{
    static const char hex[] = "0123456789ABCDEF";
    char buf[24];
    int n = 0;
    do {
        buf[n++] = hex[value % base];
        value /= base;
    } while (value != 0);
    std::string out;
    while (n > 0)
        out += buf[--n];
    return out;
}

// The offending format is passed as an argument, so its percent signs are not interpreted again.
[[noreturn]] void FormatError(const char* message, std::string_view format)
{
    throw EConvertError(Format(message, {format}));
}

} // namespace

// A directive is a percent sign, an optional '-', a width, a '.' with a precision, and a type
// letter in either case. Arguments are used in order, "%%" takes none, and surplus ones are
// ignored. Errors raise EConvertError.
std::string Format(std::string_view format, std::initializer_list<TVarRec> args)
{
    std::string out;
    auto arg = args.begin();
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        size_t width = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            width = width * 10 + static_cast<size_t>(format[i++] - '0');
        bool hasPrecision = false;
        size_t precision = 0;
        if (i < format.size() && format[i] == '.') {
            hasPrecision = true;
            ++i;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                precision = precision * 10 + static_cast<size_t>(format[i++] - '0');
        }
        // The limits keep a wild format from asking for huge padding; the last test catches a
        // directive that ends before its type letter, such as "%5".
        if (width > 4096 || precision > 4096 || i >= format.size())
            FormatError(SInvalidFormat, format);
        char type = LowerAscii(format[i++]);
        if (arg == args.end())
            FormatError(SArgumentMissing, format);
        const TVarRec& value = *arg++;
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (value.IsText())
                FormatError(SInvalidFormat, format);
            int64_t v = value.AsInteger();
            bool negative = false;
            uint64_t magnitude;
            if (type == 'd') {
                negative = v < 0;
                // Negated as unsigned, because the lowest int64_t has no positive counterpart and
                // negating it signed would overflow.
                magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            } else if (type == 'u' || (v >= INT32_MIN && v <= UINT32_MAX))
                magnitude = static_cast<uint32_t>(v);
            else
                magnitude = static_cast<uint64_t>(v);
            text = Digits(magnitude, type == 'x' ? 16 : 10);
            // For numbers the precision is a minimum count of digits, filled with zeros before the
            // sign is added: "%.3d" with -5 gives "-005".
            if (hasPrecision && text.size() < precision)
                text.insert(0, precision - text.size(), '0');
            if (negative)
                text.insert(0, 1, '-');
            break;
        }
        case 's': {
            if (!value.IsText())
                FormatError(SInvalidFormat, format);
            std::string_view s = value.AsText();
            // For text the precision is a maximum length: "%.2s" with "abc" gives "ab".
            if (hasPrecision && s.size() > precision)
                s = s.substr(0, precision);
            text = s;
            break;
        }
        default:
            FormatError(SInvalidFormat, format);
        }
        // Width counts the finished text, sign and zeros included: "%5.3d" with -7 gives " -007".
        // Longer text is never cut.
        if (text.size() < width) {
            if (left)
                text.append(width - text.size(), ' ');
            else
                text.insert(0, width - text.size(), ' ');
        }
        out += text;
    }
    return out;
}

std::string IntToStr(int64_t value)
{
    return Format("%d", {value});
}

std::string IntToHex(int64_t value, int digits)
{
    // A negative value within 32 bits is shown as a 32-bit pattern, so -1 gives FFFFFFFF; digits
    // is a minimum and cuts nothing.
    uint64_t bits = (value < 0 && value >= INT32_MIN) ? static_cast<uint32_t>(value)
                                                      : static_cast<uint64_t>(value);
    std::string text = Digits(bits, 16);
    if (digits > 0 && text.size() < static_cast<size_t>(digits))
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

bool TryStrToInt(std::string_view text, int& value)
{
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b]))
        ++b;
    std::string_view s = text.substr(b);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    } else if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
        hex = true;
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    uint64_t magnitude = 0;
    for (char c : s) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f')
            digit = static_cast<unsigned>(LowerAscii(c) - 'a' + 10);
        else
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > UINT32_MAX)
            return false;
    }
    int64_t result;
    if (hex)
        result = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    else {
        if (magnitude > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
            return false;
        result = static_cast<int64_t>(magnitude);
    }
    value = static_cast<int>(negative ? -result : result);
    return true;
}

int StrToInt(std::string_view text)
{
    int value;
    if (!TryStrToInt(text, value))
        throw EConvertError(Format(SInvalidInteger, {text}));
    return value;
}

int StrToIntDef(std::string_view text, int defaultValue)
{
    int value;
    return TryStrToInt(text, value) ? value : defaultValue;
}

std::string Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    // Control characters are trimmed along with spaces. The unsigned cast keeps bytes from 0x80
    // up, as in UTF-8 text, from comparing as negative and being trimmed too.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    // Only ASCII letters change, so multi-byte characters pass through intact.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

int CompareText(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Folding to lower case decides the order of signs between the two alphabets: '_' (95)
        // sorts before 'A', which counts as 97.
        unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string ExtractFilePath(std::string_view fileName)
{
    size_t slash = fileName.rfind(PathDelim);
    return slash == std::string_view::npos ? std::string()
                                           : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileDir(std::string_view fileName)
{
    size_t slash = fileName.rfind(PathDelim);
    if (slash == std::string_view::npos)
        return std::string();
    // The delimiter is dropped except for the root: "/a/b" gives "/a", but "/b" gives "/".
    return std::string(fileName.substr(0, slash == 0 ? 1 : slash));
}

std::string ExtractFileName(std::string_view fileName)
{
    size_t slash = fileName.rfind(PathDelim);
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view fileName)
{
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.rfind(PathDelim);
    // A dot before the last delimiter belongs to a directory, so "/a.d/b" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string();
    return std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension)
{
    size_t dot = fileName.rfind('.');
    size_t slash = fileName.rfind(PathDelim);
    // Without an extension the cut moves to the end, so the new one is appended. The extension
    // must bring its own dot; an empty one removes the old.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        dot = fileName.size();
    return std::string(fileName.substr(0, dot)) + std::string(extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
    std::string out(path);
    if (out.empty() || out.back() != PathDelim)
        out += PathDelim;
    return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path)
{
    std::string out(path);
    // The length test keeps the root from becoming an empty path.
    if (out.size() > 1 && out.back() == PathDelim)
        out.pop_back();
    return out;
}

// Works on the text alone, so the file need not exist and symbolic links are not resolved.
// "/a/./b/../c" gives "/a/c".
std::string ExpandFileName(std::string_view fileName)
{
    std::string path(fileName);
    if (path.empty() || path[0] != PathDelim) {
        std::vector<char> buf(4096);
        std::string cwd = getcwd(buf.data(), buf.size()) ? buf.data() : "/";
        path = IncludeTrailingPathDelimiter(cwd) + path;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(PathDelim, i);
        if (j == std::string::npos)
            j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is dropped: "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".")
            parts.push_back(part);
        i = j + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += PathDelim + part;
    // Splitting loses a trailing delimiter, so it is put back when the input had one; with no
    // parts left the result is the root.
    if (out.empty() || path.back() == PathDelim)
        out += PathDelim;
    return out;
}

bool FileExists(std::string_view fileName)
{
    struct stat st;
    // stat follows links, so a dangling link counts as absent, while devices and pipes count as
    // files.
    return stat(std::string(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view path)
{
    struct stat st;
    return stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
