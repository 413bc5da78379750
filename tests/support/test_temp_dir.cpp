#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/EndedProcess.h"
#include "support/TempDir.h"

namespace {

// A folder left by a crashed fuzzer goes at the next start; a running owner's folder, another
// prefix's and names that are not such folders stay.
TEST(TempDirTest, AFolderOfAnEndedOwnerIsRemovedAtTheNextStart)
{
    const TTempDir root("drumkit-sweep");
    const std::string prefix = "drumkit-sweep-" + std::to_string(getpid());
    const std::string dead = std::to_string(EndedProcess());
    const std::string self = std::to_string(getpid());
    struct TCase
    {
        std::string Name;
        bool Removed;
    };
    const TCase cases[] = {
        {prefix + "-" + dead + "-Ab12Cd", true},
        {prefix + "-" + self + "-Ab12Cd", false},  // its owner runs
        {prefix + "x-" + dead + "-Ab12Cd", false}, // another prefix
        {prefix + "-" + dead + "-Ab12C", false},
        {prefix + "-" + dead + "x-Ab12Cd", false},
        {prefix + "-0" + dead + "-Ab12Cd", false},
        {prefix + "-Ab12Cd", false},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(mkdir(root.File(c.Name).c_str(), 0755), 0);
        // Read-only contents, as a test may leave them, go too.
        ASSERT_EQ(mkdir(root.File(c.Name + "/inner").c_str(), 0500), 0);
    }
    const std::string file = root.File(prefix + "-" + dead + "-Zz99Zz");
    ASSERT_TRUE(std::ofstream(file) << "not a folder");

    setenv("TMPDIR", root.Path.c_str(), 1);
    std::string made;
    {
        const TTempDir fresh(prefix, TTempDir::TLeftovers::RemoveDeadOwners);
        made = fresh.Path;
        EXPECT_EQ(
            std::filesystem::path(made).filename().string().rfind(prefix + "-" + self + "-", 0), 0u)
            << made;
        for (const TCase& c : cases)
            EXPECT_EQ(std::filesystem::exists(root.File(c.Name)), !c.Removed) << c.Name;
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(made));
}

} // namespace
