// Costs of the settings file (read on every key press and note hint) and of reading a form
// description (at start-up).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "support/TempDir.h"
#include "win/Profile.h"

namespace {

// Gives a benchmark its own settings file, so its writes never reach the source tree. Folder must
// be declared before Path: members are built in that order, and Path asks Folder for its name.
struct TSettingsCopy
{
    TSettingsCopy()
    {
        std::ifstream in(std::string(DRUMKIT_SOURCE_DIR) + "/data/config.ini", std::ios::binary);
        // The unnamed output stream is destroyed at the end of this statement, which flushes and
        // closes the copy before a benchmark opens it.
        std::ofstream(Path, std::ios::binary) << in.rdbuf();
    }
    const TTempDir Folder{"drumkit-bench-ini"};
    const std::string Path = Folder.File("config.ini");
};

void BM_IniReadIntegerMap(benchmark::State& state)
{
    TSettingsCopy copy;
    TIniFile ini(copy.Path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadInteger("map", "90", 0));
}
BENCHMARK(BM_IniReadIntegerMap);

void BM_IniReadIntegerMapReverseMissing(benchmark::State& state)
{
    TSettingsCopy copy;
    TIniFile ini(copy.Path);
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadInteger("mapreverse", "127", 0));
}
BENCHMARK(BM_IniReadIntegerMapReverseMissing);

// The worst a settings file can cost: one at the size limit (a larger one is not read at all),
// with the key looked up at its end.
void BM_IniReadIntegerAtTheSizeLimit(benchmark::State& state)
{
    TSettingsCopy copy;
    {
        std::ofstream out(copy.Path, std::ios::binary | std::ios::app);
        const std::string line = "; " + std::string(61, 'x') + "\n";
        // The 12 leaves room for the closing section, which takes 11 bytes (7 for its header, 4
        // for the key). Filler lines are 64 bytes (2 + 61 + 1), and the loop stops when one more
        // would pass the limit, so the file ends 1 to 64 bytes below it.
        for (long size = std::filesystem::file_size(copy.Path) + 12;
             size + static_cast<long>(line.size()) <= MaxProfileFileSize; size += line.size())
            out << line;
        out << "[last]\nk=1\n";
    }
    TIniFile ini(copy.Path);
    // A refused file would return the default 0 and a misleadingly short time; the error keeps the
    // timed loop from running.
    if (ini.ReadInteger("last", "k", 0) != 1)
        state.SkipWithError("the file was not read");
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadInteger("last", "k", 0));
}
BENCHMARK(BM_IniReadIntegerAtTheSizeLimit)->Unit(benchmark::kMicrosecond);

void BM_IniWriteInteger(benchmark::State& state)
{
    TSettingsCopy copy;
    TIniFile ini(copy.Path);
    int kit = 0;
    // The remainder runs from 0 to 35 and starts again, so two writes in a row never carry the
    // same number.
    for (auto _ : state)
        ini.WriteInteger("inf", "kits", kit++ % 36);
}
BENCHMARK(BM_IniWriteInteger)->Unit(benchmark::kMicrosecond);

class TBenchControl : public TComponent
{
public:
    using TComponent::TComponent;
    int Left = 0, Top = 0;
    std::string Caption;
    TNotifyEvent OnClick;
};

class TBenchForm : public TComponent
{
public:
    using TComponent::TComponent;
    void Click(TObject*) {}
};

void BM_ReadComponentRes(benchmark::State& state)
{
    DescribeClass<TBenchControl, TComponent>("TBenchControl")
        .Property("Left", [](TBenchControl& o, const TValue& v) { o.Left = v.AsInteger(); })
        .Property("Top", [](TBenchControl& o, const TValue& v) { o.Top = v.AsInteger(); })
        .Property("Caption", [](TBenchControl& o, const TValue& v) { o.Caption = v.AsString(); })
        .Event("OnClick", &TBenchControl::OnClick);
    DescribeClass<TBenchForm, TComponent>("TBenchForm").Method("Click", &TBenchForm::Click);
    // The reader creates controls by class name, so they need registering; the form is built
    // directly below, and its description supplies the Click that each OnClick names.
    RegisterClass<TBenchControl>();
    std::ostringstream text;
    text << "object f: TBenchForm\n";
    for (int i = 0; i < state.range(0); ++i)
        text << "  object c" << i << ": TBenchControl\n    Left = " << i << "\n    Top = 12\n"
             << "    Caption = 'MIDI'#25991#20214':'\n    Tag = 3\n    OnClick = Click\n  end\n";
    text << "end\n";
    const std::string description = text.str();
    for (auto _ : state) {
        // A fresh form keeps controls from piling up between passes; its construction and
        // destruction are timed too.
        TBenchForm form(nullptr);
        ReadComponentRes(description, &form);
        benchmark::DoNotOptimize(form.ComponentCount());
    }
}
BENCHMARK(BM_ReadComponentRes)->Arg(60)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
