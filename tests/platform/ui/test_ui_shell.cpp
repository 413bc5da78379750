/*
 * Checks which requests ShellExecuteA turns down, and with which code. The parameterized cases
 * send a verb and a file through Open and compare the number that comes back. A separate test
 * plants a symbolic link in the program's own folder that points outside it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <string>

#include "ui/WinUser.h"

namespace {
// ShellExecuteA gives its status in the form of a handle; going through intptr_t turns it into an
// int that compares with the SE_ERR codes.
int Open(const char* verb, const char* file)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(
        ShellExecuteA(nullptr, verb, file, nullptr, nullptr, SW_SHOW)));
}

struct TRefusedCase
{
    const char* Verb;
    const char* File;
    int Result;
};

class ShellRefuses : public ::testing::TestWithParam<TRefusedCase>
{
};

// None of these reaches the desktop: only web addresses and the program's own files open.
TEST_P(ShellRefuses, WhatIsNoWebPageNorAFileOfTheProgram)
{
    EXPECT_EQ(Open(GetParam().Verb, GetParam().File), GetParam().Result) << GetParam().File;
}

// A web address is still refused when the verb is "print". Names that lead out of the folder are
// denied, while a missing or empty name counts as not found.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ShellRefuses,
    ::testing::Values(TRefusedCase{"print", "https://example.com/", SE_ERR_NOASSOC},
                      TRefusedCase{"open", "javascript:alert(1)", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "ftp://example.com/help", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "mailto:someone@example.com", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "http:///no-host", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "C:\\help\\index.htm", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "/etc/passwd", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "file:///etc/passwd", SE_ERR_ACCESSDENIED},
                      TRefusedCase{"open", "../CMakeCache.txt",
                                   SE_ERR_ACCESSDENIED}, // beside the program's folder
                      TRefusedCase{"open", "no-such-help.html", SE_ERR_FNF},
                      TRefusedCase{"open", "", SE_ERR_FNF}));

TEST(Shell, ALinkInsideTheProgramsFolderLeadingOutIsRefused)
{
    const QString link = QCoreApplication::applicationDirPath() + "/ui-shell-test-link.html";
    // QFile::link does not overwrite, so a link left by an interrupted run would make the
    // assertion below fail.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link("/etc/passwd", link));
    const int result = Open("open", "ui-shell-test-link.html");
    QFile::remove(link);
    EXPECT_EQ(result, SE_ERR_ACCESSDENIED);
}
} // namespace
