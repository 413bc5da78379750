// Writes arbitrary bytes as a settings file, looks two keys up, sets one of them and checks
// that the write did what it says: on success the key reads back as its trimmed value and the
// other key as before; on failure the file is byte for byte as it was. Nothing else may stay
// in the folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/TempDir.h"
#include "win/Profile.h"

namespace {
std::optional<TTempDir> folder;

std::string Trim(std::string s)
{
    const char* blanks = " \t\r";
    s.erase(0, s.find_first_not_of(blanks) == std::string::npos ? s.size()
                                                                : s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Up to the first zero byte, as the C interface sees it.
std::string Name(FuzzedDataProvider& data)
{
    return data.ConsumeRandomLengthString(64).c_str();
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder.emplace("drumkit-fuzz", TTempDir::TLeftovers::RemoveDeadOwners);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::string section = Name(data), key = Name(data), value = Name(data);
    const std::string otherSection = Name(data), otherKey = Name(data);
    const std::string before = data.ConsumeRemainingBytesAsString();
    const std::string path = folder->File("config.ini");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;

    std::string other, ignored;
    const bool hadOther = ReadProfileString(path, otherSection, otherKey, other);
    ReadProfileString(path, section, key, ignored);
    const bool ok =
        WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != 0;
    if (ok) {
        std::string got;
        Check(ReadProfileString(path, section, key, got) && got == Trim(value));
        const bool same = Lower(Trim(section)) == Lower(Trim(otherSection)) &&
                          Lower(Trim(key)) == Lower(Trim(otherKey));
        std::string otherNow;
        if (!same)
            Check(ReadProfileString(path, otherSection, otherKey, otherNow) == hadOther &&
                  otherNow == (hadOther ? other : std::string()));
    } else
        Check(Contents(path) == before);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder->Path))
        ++entries;
    Check(entries == 1);
    return 0;
}
