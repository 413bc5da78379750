/*
 * Hands out numeric ids for format names from a table that lasts as long as the process.
 */
#include "win/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

UINT RegisterClipboardFormatA(const char* formatName)
{
    if (formatName == nullptr || *formatName == '\0')
        return 0;
    static std::mutex lock;
    static std::map<std::string, UINT> formats;
    std::string key(formatName);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::lock_guard guard(lock);
    auto it = formats.find(key);
    if (it != formats.end())
        return it->second;
    // Names are not removed, so the count gives the next free id: 0xC000, then 0xC001. The lock
    // spans search and insertion.
    const UINT id = 0xC000 + static_cast<UINT>(formats.size());
    if (id > 0xFFFF)
        return 0;
    formats.emplace(std::move(key), id);
    return id;
}
