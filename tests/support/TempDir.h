#pragma once
// A fresh temporary folder for one test, removed with everything in it when the helper goes.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TTempDir
{
public:
    // What to do with folders of the same prefix that earlier processes left.
    enum class TLeftovers
    {
        Keep,
        // A program that may crash or be killed (a fuzzer) runs no destructor then. Its folder
        // is named prefix-<process id>-XXXXXX, and those of processes that have ended are
        // removed first, so that a crash leaves its folder only until the next start.
        RemoveDeadOwners
    };

    explicit TTempDir(const std::string& prefix = "drumkit-test",
                      TLeftovers leftovers = TLeftovers::Keep)
    {
        const std::filesystem::path root = std::filesystem::temp_directory_path();
        std::string stem = prefix + "-";
        if (leftovers == TLeftovers::RemoveDeadOwners) {
            RemoveDeadOwners(root, stem);
            stem += std::to_string(getpid()) + "-";
        }
        std::string pattern = (root / (stem + "XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        Path = pattern;
    }
    ~TTempDir() { Remove(Path); }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string File(const std::string& name) const { return Path + "/" + name; }

    std::string Path;

private:
    static void Remove(const std::filesystem::path& path)
    {
        std::error_code ignored;
        // Tests make files read-only on purpose; give write permission back so that they go.
        for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }

    // The folders stem<process id>-XXXXXX whose process no longer runs.
    static void RemoveDeadOwners(const std::filesystem::path& root, const std::string& stem)
    {
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator(root, ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, stem.size(), stem) != 0 || !it->is_directory(ignored) ||
                it->is_symlink(ignored))
                continue;
            const std::string rest = name.substr(stem.size());
            const size_t dash = rest.find('-');
            if (dash == std::string::npos || dash == 0 || dash > 9 || rest[0] == '0' ||
                rest.size() - dash - 1 != 6 || rest.find_first_not_of("0123456789") != dash)
                continue;
            const pid_t owner = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
            if (kill(owner, 0) != 0 && errno == ESRCH)
                Remove(it->path());
        }
    }
};
