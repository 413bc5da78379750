#pragma once
// Runtime basics: the exception hierarchy whose messages the program shows, formatting,
// integer and text conversion, and file-name helpers. Paths use '/'.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// Declares an exception class with the base's constructor.
#define DECLARE_EXCEPTION(Name, Base)                                                              \
    class Name : public Base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

DECLARE_EXCEPTION(EConvertError, Exception);
DECLARE_EXCEPTION(EListError, Exception);
DECLARE_EXCEPTION(EInvalidCast, Exception);
DECLARE_EXCEPTION(EOutOfMemory, Exception);
DECLARE_EXCEPTION(EInvalidOperation, Exception);
DECLARE_EXCEPTION(EIniFileException, Exception);

// Message texts of the class library, as format strings.
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SInvalidCast = "Invalid class typecast";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SIniFileWriteError = "Unable to write to %s";
inline constexpr const char* SInvalidFormat = "Format '%s' invalid or incompatible with argument";
inline constexpr const char* SArgumentMissing = "No argument for format '%s'";

// One argument of Format: an integer (any integral type) or a text.
class TVarRec
{
public:
    template <typename T>
    requires std::is_integral_v<T> TVarRec(T value)
        : FIsText(false), FInt(static_cast<int64_t>(value))
    {
    }
    TVarRec(const char* text) : FIsText(true), FText(text ? text : "") {}
    TVarRec(std::string_view text) : FIsText(true), FText(text) {}
    TVarRec(const std::string& text) : FIsText(true), FText(text) {}

    bool IsText() const { return FIsText; }
    int64_t AsInteger() const { return FInt; }
    std::string_view AsText() const { return FText; }

private:
    bool FIsText;
    int64_t FInt = 0;
    std::string_view FText;
};

// The class library's formatting routine: %d %u %x %s and %%, each as
// "%" ["-"] [width] ["." precision] type. A width pads with blanks (on the right with "-"),
// a precision pads integers with zeros to that many digits and cuts texts to that many bytes;
// a "0" before the width is read as part of the width, so it pads with blanks too.
// %u shows the low 32 bits unsigned; %x the low 32 bits (all 64 for values beyond 32 bits)
// in upper-case hexadecimal. A bad or mismatched specifier raises EConvertError.
std::string Format(std::string_view format, std::initializer_list<TVarRec> args = {});

std::string IntToStr(int64_t value);
// Upper-case hexadecimal with at least `digits` digits (the value's low 32 bits when it is
// negative and fits 32 bits).
std::string IntToHex(int64_t value, int digits);

// Text to a 32-bit integer: leading blanks, an optional sign, then decimal digits or
// hexadecimal after "$", "x" or "0x" (x in either case; up to 8 digits, read as a bit pattern).
// Anything after the digits, trailing blanks too, makes the text no number.
// StrToInt raises EConvertError "'%s' is not a valid integer value"; StrToIntDef returns the
// default where the text is no number.
bool TryStrToInt(std::string_view text, int& value);
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int defaultValue);

std::string Trim(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// ASCII letter case ignored; CompareText returns <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

inline constexpr char PathDelim = '/';
// The folder part with its trailing '/' ("" when there is none).
std::string ExtractFilePath(std::string_view fileName);
// The folder part without its trailing '/' (except for the root "/").
std::string ExtractFileDir(std::string_view fileName);
std::string ExtractFileName(std::string_view fileName);
// The extension with its dot, "" when the name has none.
std::string ExtractFileExt(std::string_view fileName);
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
// Absolute path against the current folder, with "." and ".." resolved textually.
std::string ExpandFileName(std::string_view fileName);
bool FileExists(std::string_view fileName);
bool DirectoryExists(std::string_view path);
