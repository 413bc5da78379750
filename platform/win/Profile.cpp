/*
 * Reads and writes single values in INI files. Both directions load the whole file and let
 * SplitLines sort its lines into sections, keys and others, whose views point into the loaded
 * text. A read returns the first match in the first section of that name. A write rebuilds the
 * text around one changed or added key line, keeping comments and unknown lines, and hands it to
 * ReplaceFile, which swaps in the new file by renaming. Nothing is cached between calls, and no
 * lock is held between reading and replacing.
 */
#include "win/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Folds only the letters A to Z, whatever the locale; other bytes must match exactly.
bool Same(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// One line of the file, as it stands (without its line break).
struct TLine
{
    // The views refer to the text given to SplitLines, which must outlive the lines and stay
    // unchanged.
    std::string_view Text;
    enum
    {
        Other,
        Section,
        Key
    } Kind = Other;
    std::string_view Name;  // section or key name, trimmed
    std::string_view Value; // key value, trimmed
};

// A final line break does not produce an extra empty line: "a\nb\n" gives two lines, as does
// "a\nb".
std::vector<TLine> SplitLines(std::string_view text)
{
    std::vector<TLine> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string_view::npos)
            j = text.size();
        TLine line;
        line.Text = text.substr(i, j - i);
        if (!line.Text.empty() && line.Text.back() == '\r')
            line.Text.remove_suffix(1);
        std::string_view t = TrimView(line.Text);
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            line.Kind = TLine::Section;
            // "[Main] x" has its bracket at 5, so four characters from 1 on give "Main". Without a
            // closing bracket the rest of the line is the name.
            line.Name = TrimView(
                t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c". A line
            // without one stays Other and is carried along unchanged by a write.
            size_t eq = t.find('=');
            if (eq != std::string_view::npos) {
                line.Kind = TLine::Key;
                line.Name = TrimView(t.substr(0, eq));
                line.Value = TrimView(t.substr(eq + 1));
            }
        }
        lines.push_back(line);
        i = j + 1;
    }
    return lines;
}

// The whole file, or false with errno set; a missing file reads as empty.
bool ReadWhole(const std::string& fileName, std::string& text, bool& exists)
{
    text.clear();
    exists = false;
    int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    exists = true;
    char buf[8192];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, so the reason for the failed read is kept across it.
            int e = errno;
            close(fd);
            errno = e;
            return false;
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data)
{
    // write may take only part of the data, so the loop goes on with the rest. A result of 0
    // counts as failure, or the loop might not end.
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Replaces fileName by data through a temporary file in the same folder, so that the file is
// always either the old or the new one.
bool ReplaceFile(const std::string& fileName, std::string_view data, const struct stat* old)
{
    std::string folder = ".";
    std::string base = fileName;
    size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : fileName.substr(0, slash);
        base = fileName.substr(slash + 1);
    }
    // "/etc/app/a.ini" gives "/etc/app/.a.ini.XXXXXX". It must be in the same folder because
    // rename cannot cross file systems.
    std::string temp =
        (slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1)) + "." + base +
        ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mode;
    if (old)
        mode = old->st_mode & 07777;
    else {
        // umask can be read only by setting it, hence the second call to put it back. With a mask
        // of 022 a new file gets 0644 instead of the 0600 that mkostemp gives.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, data) && fchmod(fd, mode) == 0;
    if (ok && old) {
        // Keeps the owner where we may (as root); failure leaves the writer as owner.
        [[maybe_unused]] int ignored = fchown(fd, old->st_uid, old->st_gid);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    ok = ok && fsync(fd) == 0;
    int e = errno;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), fileName.c_str()) != 0) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        unlink(name.data());
        errno = e ? e : EIO;
        return false;
    }
    // Syncing the folder makes the rename itself durable. Failure is not reported, since the new
    // file is already in place.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

std::string FolderOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : fileName.substr(0, slash);
}

// Looks at the mode bits alone, whoever the caller is; access would let root through.
bool NoWriteBits(const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool ReadProfileString(std::string_view FileName, std::string_view Section, std::string_view Key,
                       std::string& Value)
{
    std::string text;
    bool exists;
    if (!ReadWhole(std::string(FileName), text, exists))
        return false;
    bool inSection = false;
    for (const TLine& line : SplitLines(text)) {
        if (line.Kind == TLine::Section) {
            // The next header ends the search, so a later section of the same name is not looked
            // at. Value is left untouched whenever the result is false.
            if (inSection)
                return false;
            inSection = Same(line.Name, TrimView(Section));
        } else if (inSection && line.Kind == TLine::Key && Same(line.Name, TrimView(Key))) {
            Value = std::string(line.Value);
            return true;
        }
    }
    return false;
}

DWORD GetPrivateProfileStringA(const char* AppName, const char* KeyName, const char* Default,
                               char* ReturnedString, DWORD Size, const char* FileName)
{
    std::string value;
    if (!AppName || !KeyName || !FileName || !ReadProfileString(FileName, AppName, KeyName, value))
        value = Default ? Default : "";
    // Must come before Size - 1, which would wrap around for 0.
    if (!ReturnedString || Size == 0)
        return 0;
    // Keeps one byte for the terminator: with Size 5, "abcdef" is cut to "abcd" and 4 is returned.
    size_t n = value.size() < Size - 1 ? value.size() : Size - 1;
    std::memcpy(ReturnedString, value.data(), n);
    ReturnedString[n] = '\0';
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringA(const char* AppName, const char* KeyName, const char* String,
                                const char* FileName)
{
    // Refuses text that would not read back as written: a line break would start another line, "="
    // would end the key name early and "]" the section name. A null String is an error too, not a
    // request to delete the key.
    if (!AppName || !KeyName || !String || !FileName || HasLineBreak(AppName) ||
        HasLineBreak(KeyName) || HasLineBreak(String) || std::strchr(KeyName, '=') ||
        std::strchr(AppName, ']')) {
        errno = EINVAL;
        return 0;
    }
    std::string fileName = FileName;
    // Writes through a symbolic link to the file it names.
    struct stat st;
    // Without this the rename would put a regular file in place of the link. A link whose target
    // does not exist makes the call fail.
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(fileName.c_str(), nullptr);
        if (!real)
            return 0;
        fileName = real;
        std::free(real);
    }
    std::string text;
    bool exists;
    if (!ReadWhole(fileName, text, exists))
        return 0;
    // Refills st with the file's own data; ReplaceFile later takes mode and owner from it.
    bool statOk = exists && stat(fileName.c_str(), &st) == 0;
    if (exists && (!statOk || !S_ISREG(st.st_mode))) {
        errno = statOk ? EISDIR : errno;
        return 0;
    }
    // A read-only file stays unchanged even though its folder would let us replace it. A file
    // or folder that grants no one write access is read-only for root as well.
    if (exists && access(fileName.c_str(), W_OK) != 0)
        return 0;
    struct stat folder;
    if ((exists && NoWriteBits(st)) ||
        (stat(FolderOf(fileName).c_str(), &folder) == 0 && NoWriteBits(folder))) {
        errno = EACCES;
        return 0;
    }

    std::string_view section = TrimView(AppName);
    std::string_view key = TrimView(KeyName);
    std::string_view value = TrimView(String);
    // One "\r\n" anywhere selects that ending for the lines written below.
    const char* eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + std::string(value);

    std::vector<TLine> lines = SplitLines(text);
    // Where the key line stands (replace) or goes (insert), as an index into lines.
    size_t sectionLine = lines.size(), keyIndex = lines.size(), insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        if (line.Kind == TLine::Section) {
            // Ends at the header after the matched section, so a write touches the same section a
            // read would use.
            if (sectionLine != lines.size())
                break;
            if (Same(line.Name, section)) {
                sectionLine = i;
                insertAt = i + 1;
            }
        } else if (sectionLine != lines.size()) {
            if (line.Kind == TLine::Key && Same(line.Name, key)) {
                keyIndex = i;
                break;
            }
            // Moves past the last non-blank line, so a new key goes above the blank lines before
            // the next section. With "[A]", "x=1", "", "[B]" it ends at 2, just before the blank
            // line.
            if (!TrimView(line.Text).empty())
                insertAt = i + 1;
        }
    }

    std::string out;
    auto emit = [&](std::string_view s) {
        out += s;
        out += eol;
    };
    // No such section: the old text is kept as it is and the section with its key goes at the end,
    // after a line break if the last line lacked one.
    if (sectionLine == lines.size()) {
        out = text;
        if (!out.empty() && out.back() != '\n')
            out += eol;
        emit("[" + std::string(section) + "]");
        emit(keyLine);
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == keyIndex) {
                emit(keyLine);
                continue;
            }
            if (i == insertAt && keyIndex == lines.size())
                emit(keyLine);
            emit(lines[i].Text);
        }
        // The loop stops before index lines.size(), so a key that belongs after the last line is
        // added here.
        if (insertAt == lines.size() && keyIndex == lines.size())
            emit(keyLine);
        // The last line keeps its missing line break.
        if (!text.empty() && text.back() != '\n' &&
            !(insertAt == lines.size() && keyIndex == lines.size()))
            out.erase(out.size() - std::strlen(eol));
    }
    return ReplaceFile(fileName, out, exists ? &st : nullptr) ? 1 : 0;
}
