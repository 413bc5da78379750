/*
 * Passes each read or write straight to profile calls on the named file, so nothing is cached
 * between calls. Integers travel as text: they are written through WriteString and parsed after
 * the lookup, and a failed lookup gives the caller's default.
 */
#include "rtl/IniFiles.h"

#include "win/Profile.h"

std::string TIniFile::ReadString(std::string_view Section, std::string_view Ident,
                                 std::string_view Default) const
{
    std::string value;
    if (!ReadProfileString(FFileName, Section, Ident, value))
        return std::string(Default);
    return value;
}

int TIniFile::ReadInteger(std::string_view Section, std::string_view Ident, int Default) const
{
    std::string value;
    if (!ReadProfileString(FFileName, Section, Ident, value))
        return Default;
    // A value that is found but does not parse, such as "12a", gives Default as well.
    return StrToIntDef(value, Default);
}

void TIniFile::WriteString(std::string_view Section, std::string_view Ident, std::string_view Value)
{
    // A zero byte would cut the text short where it is handed on.
    bool hasZero = Section.find('\0') != std::string_view::npos ||
                   Ident.find('\0') != std::string_view::npos ||
                   Value.find('\0') != std::string_view::npos;
    // The copies supply the terminating zero that the C call needs and a string_view does not
    // promise.
    if (hasZero ||
        !WritePrivateProfileStringA(std::string(Section).c_str(), std::string(Ident).c_str(),
                                    std::string(Value).c_str(), FFileName.c_str()))
        throw EIniFileException(Format(SIniFileWriteError, {ExpandFileName(FFileName)}));
}

void TIniFile::WriteInteger(std::string_view Section, std::string_view Ident, int Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}
