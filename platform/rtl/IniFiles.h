#pragma once
// The class library's INI file: holds only the file name; every call goes to the file.

#include <string>
#include <string_view>

#include "rtl/Classes.h"

class TIniFile : public TObject
{
public:
    explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view Section, std::string_view Ident,
                           std::string_view Default) const;
    // Decimal, or hexadecimal after "0x"/"0X"; Default where the value is no number.
    int ReadInteger(std::string_view Section, std::string_view Ident, int Default) const;
    // EIniFileException "Unable to write to %s" (the file's full path) when the file cannot
    // be written or a name or value holds a line break; the file is then unchanged.
    void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
    void WriteInteger(std::string_view Section, std::string_view Ident, int Value);

private:
    std::string FFileName;
};
