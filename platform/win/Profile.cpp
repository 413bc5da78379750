#include "win/Profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The line of text that starts at i; i moves past its line break.
TLine NextLine(std::string_view text, size_t& i)
{
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos)
        j = text.size();
    TLine line;
    line.Text = text.substr(i, j - i);
    i = j + 1;
    if (!line.Text.empty() && line.Text.back() == '\r')
        line.Text.remove_suffix(1);
    std::string_view t = TrimView(line.Text);
    if (!t.empty() && t[0] == '[') {
        size_t close = t.find(']');
        line.Kind = TLine::Section;
        line.Name = TrimView(
            t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
        size_t eq = t.find('=');
        if (eq != std::string_view::npos) {
            line.Kind = TLine::Key;
            line.Name = TrimView(t.substr(0, eq));
            line.Value = TrimView(t.substr(eq + 1));
        }
    }
    return line;
}

std::vector<TLine> SplitLines(std::string_view text)
{
    std::vector<TLine> lines;
    size_t i = 0;
    while (i < text.size())
        lines.push_back(NextLine(text, i));
    return lines;
}

// What some editors put before the first line; it belongs to no line.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The whole file, or false with errno set; a missing file reads as empty. Only a regular file
// of at most MaxProfileFileSize bytes is read: a pipe or a device could block or never end, and
// a file far beyond any real settings file would make every lookup slow.
bool ReadWhole(const std::string& fileName, std::string& text, bool& exists, struct stat& st)
{
    text.clear();
    exists = false;
    // Opening a pipe without a writer would wait; a terminal must not become ours.
    int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT;
    exists = true;
    auto fail = [fd](int e) {
        close(fd);
        errno = e;
        return false;
    };
    if (fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (st.st_size > MaxProfileFileSize)
        return fail(EFBIG);
    // One byte more than the size, to see a file that grows while it is read.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (true) {
        if (got == text.size()) {
            if (got > static_cast<size_t>(MaxProfileFileSize))
                return fail(EFBIG);
            text.resize(std::min(got + 8192, static_cast<size_t>(MaxProfileFileSize) + 1));
        }
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text.resize(got);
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

// A writer's temporary file: "." + the file's name + ".tmp-" + the writer's process id + "-" +
// six letters or digits. The process id tells a later writer whether its owner is gone.
std::string TempPrefix(std::string_view base)
{
    std::string prefix = ".";
    prefix += base;
    prefix += ".tmp-";
    return prefix;
}

bool IsDeadWritersTemp(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    name.remove_prefix(prefix.size());
    size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || name[0] == '0' ||
        name.size() - dash - 1 != 6)
        return false;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return false;
        pid = pid * 10 + (c - '0');
    }
    for (char c : name.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary files of base that writers killed in the middle of a write left in the
// folder. Runs under the folder's lock, so no live writer is between creating and renaming one;
// the process id check keeps the files of writers that do not take the lock.
void RemoveDeadWritersTemps(int folder, std::string_view base)
{
    int fd = dup(folder);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    const int saved = errno;
    const std::string prefix = TempPrefix(base);
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (IsDeadWritersTemp(entry->d_name, prefix) &&
            fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder, entry->d_name, 0);
    }
    closedir(dir);
    errno = saved;
}

// Replaces fileName by data through a temporary file in the same folder, so that the file is
// always either the old or the new one.
bool ReplaceFile(const std::string& fileName, std::string_view data, const struct stat* old,
                 int folderFd)
{
    std::string folder = ".";
    std::string base = fileName;
    size_t slash = fileName.rfind('/');
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : fileName.substr(0, slash);
        base = fileName.substr(slash + 1);
    }
    std::string temp =
        (slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1)) +
        TempPrefix(base) + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mode;
    if (old)
        mode = old->st_mode & 07777;
    else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = WriteAll(fd, data) && fchmod(fd, mode) == 0;
    if (ok && old) {
        // Keeps the owner where we may (as root); failure leaves the writer as owner.
        [[maybe_unused]] int ignored = fchown(fd, old->st_uid, old->st_gid);
    }
    ok = ok && fsync(fd) == 0;
    int e = errno;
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
    if (folderFd >= 0)
        fsync(folderFd);
    else {
        int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return true;
}

// An exclusive lock on the file's folder for one read-change-rename, so that two processes
// writing the same file cannot undo each other's writes. It is a flock on the folder itself:
// nothing is left behind, and the lock ends with its holder, however that ends. Where the
// folder cannot be locked (a folder we may not read, a file system without flock) the write
// goes on unlocked, as it would have before.
class TFolderLock
{
public:
    explicit TFolderLock(const std::string& folder)
        : FFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        const int saved = errno;
        if (FFd < 0)
            return;
        while (flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(FFd);
                FFd = -1;
                break;
            }
        }
        errno = saved;
    }
    ~TFolderLock()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    int Fd() const { return FFd; }

private:
    int FFd;
};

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

// A key line that begins like a section or a comment would not read back as a key.
bool StartsLikeNoKey(std::string_view key)
{
    key = TrimView(key);
    return !key.empty() && (key[0] == '[' || key[0] == ';' || key[0] == '#');
}

} // namespace

bool ReadProfileString(std::string_view FileName, std::string_view Section, std::string_view Key,
                       std::string& Value)
{
    std::string text;
    bool exists;
    struct stat st;
    if (!ReadWhole(std::string(FileName), text, exists, st))
        return false;
    std::string_view rest = text;
    if (rest.starts_with(ByteOrderMark))
        rest.remove_prefix(ByteOrderMark.size());
    const std::string_view section = TrimView(Section), key = TrimView(Key);
    bool inSection = false;
    for (size_t i = 0; i < rest.size();) {
        const TLine line = NextLine(rest, i);
        if (line.Kind == TLine::Section) {
            if (inSection)
                return false;
            inSection = Same(line.Name, section);
        } else if (inSection && line.Kind == TLine::Key && Same(line.Name, key)) {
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
    if (!AppName || !KeyName || !String || !FileName || HasLineBreak(AppName) ||
        HasLineBreak(KeyName) || HasLineBreak(String) || std::strchr(KeyName, '=') ||
        std::strchr(AppName, ']') || StartsLikeNoKey(KeyName)) {
        errno = EINVAL;
        return 0;
    }
    std::string fileName = FileName;
    // Writes through a symbolic link to the file it names.
    struct stat st;
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(fileName.c_str(), nullptr);
        if (!real)
            return 0;
        fileName = real;
        std::free(real);
    }
    // Nothing but a regular file is written; for anything else its folder is not even locked.
    if (stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return 0;
    }
    const std::string folderName = FolderOf(fileName);
    const TFolderLock lock(folderName);
    std::string text;
    bool exists;
    if (!ReadWhole(fileName, text, exists, st))
        return 0;
    // A read-only file stays unchanged even though its folder would let us replace it. A file
    // or folder that grants no one write access is read-only for root as well.
    if (exists && access(fileName.c_str(), W_OK) != 0)
        return 0;
    struct stat folder;
    if ((exists && NoWriteBits(st)) ||
        (stat(folderName.c_str(), &folder) == 0 && NoWriteBits(folder))) {
        errno = EACCES;
        return 0;
    }

    std::string_view section = TrimView(AppName);
    std::string_view key = TrimView(KeyName);
    std::string_view value = TrimView(String);
    // A byte-order mark stays where it is, in front of the first line.
    std::string_view body = text;
    const bool bom = body.starts_with(ByteOrderMark);
    if (bom)
        body.remove_prefix(ByteOrderMark.size());
    const char* eol = body.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string keyLine = std::string(key) + "=" + std::string(value);

    std::vector<TLine> lines = SplitLines(body);
    // Where the key line stands (replace) or goes (insert), as an index into lines.
    size_t sectionLine = lines.size(), keyIndex = lines.size(), insertAt = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TLine& line = lines[i];
        if (line.Kind == TLine::Section) {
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
            if (!TrimView(line.Text).empty())
                insertAt = i + 1;
        }
    }

    std::string out(bom ? ByteOrderMark : std::string_view());
    auto emit = [&](std::string_view s) {
        out += s;
        out += eol;
    };
    if (sectionLine == lines.size()) {
        out += body;
        if (!body.empty() && out.back() != '\n')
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
        if (insertAt == lines.size() && keyIndex == lines.size())
            emit(keyLine);
        // The last line keeps its missing line break.
        if (!body.empty() && body.back() != '\n' &&
            !(insertAt == lines.size() && keyIndex == lines.size()))
            out.erase(out.size() - std::strlen(eol));
    }
    if (out.size() > static_cast<size_t>(MaxProfileFileSize)) {
        errno = EFBIG;
        return 0;
    }
    if (lock.Fd() >= 0)
        RemoveDeadWritersTemps(lock.Fd(), fileName.substr(fileName.rfind('/') + 1));
    return ReplaceFile(fileName, out, exists ? &st : nullptr, lock.Fd()) ? 1 : 0;
}
