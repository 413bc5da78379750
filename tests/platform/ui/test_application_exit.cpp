// Suites of widgets get a Qt application from their test entry; this one makes its own, or
// lets the application object make it, as a program does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "ui/Forms.h"

namespace {
enum TQtOwner
{
    ApplicationObject,
    ProgramFrame
};

struct TExitCase
{
    const char* Name;
    TQtOwner Owner;
    bool Runs;
    int Rounds = 1; // Initialize (and Run) again after the first Run freed the Qt application
};

std::ostream& operator<<(std::ostream& Out, const TExitCase& c)
{
    return Out << c.Name;
}

// The whole program in a child process; std::exit runs the static destructors.
[[noreturn]] void RunProgram(const TExitCase& c)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kit";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> own;
    if (c.Owner == ProgramFrame)
        own = std::make_unique<QApplication>(argc, argv);
    for (int round = 0; round < c.Rounds; ++round) {
        Application->Initialize(argc, argv);
        TForm* form = nullptr;
        Application->CreateForm(form);
        if (c.Runs) {
            QTimer::singleShot(0, [&] { form->Close(); });
            Application->Run();
        }
    }
    own.reset();
    std::exit(0);
}

class ProgramExit : public ::testing::TestWithParam<TExitCase>
{
};

TEST_P(ProgramExit, EndsWithoutACrashWhoeverMadeTheQtApplication)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunProgram(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ProgramExit,
    ::testing::Values(TExitCase{"ApplicationObjectMadeItAndRan", ApplicationObject, true},
                      TExitCase{"ApplicationObjectMadeItNoRun", ApplicationObject, false},
                      TExitCase{"ApplicationObjectMadeItTwice", ApplicationObject, true, 2},
                      TExitCase{"ProgramFrameMadeItAndRan", ProgramFrame, true}),
    [](const ::testing::TestParamInfo<TExitCase>& info) { return info.param.Name; });
} // namespace
