// test-labels: no-tsan
#include "winmm/mmsystem.h"

#include "support/MidiTrace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

extern char** environ;

namespace {

constexpr int SampleRate = 48000;
constexpr std::size_t HeaderBytes = 44;

long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The renderer writes at the pace of the clock; waits until the file holds that much audio.
bool WaitForAudio(const std::string& path, double seconds)
{
    const long want = static_cast<long>(HeaderBytes + seconds * SampleRate * 4);
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (FileSize(path) < want) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct TWav
{
    bool Valid = false;
    std::vector<std::int16_t> Samples;
};

std::uint32_t LE32(const std::vector<char>& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

TWav ReadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TWav wav;
    if (bytes.size() < HeaderBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    const std::uint32_t dataBytes = LE32(bytes, 40);
    wav.Valid = LE32(bytes, 4) == 36 + dataBytes && dataBytes == bytes.size() - HeaderBytes &&
                LE32(bytes, 24) == SampleRate;
    wav.Samples.resize(dataBytes / 2);
    std::memcpy(wav.Samples.data(), bytes.data() + HeaderBytes, wav.Samples.size() * 2);
    return wav;
}

double Rms(const std::vector<std::int16_t>& samples, std::size_t from = 0)
{
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0;
}

class FluidSynth : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
        setenv("DRUMKIT_AUDIO_FILE", FWav.Path().c_str(), 1);
    }
    void TearDown() override
    {
        for (const char* name : {"DRUMKIT_MIDI_BACKEND", "DRUMKIT_AUDIO_FILE", "DRUMKIT_SOUNDFONT",
                                 "DRUMKIT_PERIOD_SIZE", "DRUMKIT_PERIODS", "DRUMKIT_AUDIO_DRIVER"})
            unsetenv(name);
    }

    // Opens, sends, lets the renderer write that much audio, closes.
    void Render(const std::vector<DWORD>& messages, double seconds)
    {
        HMIDIOUT out = nullptr;
        ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        const long start = FileSize(FWav.Path());
        for (DWORD m : messages)
            EXPECT_EQ(midiOutShortMsg(out, m), MMSYSERR_NOERROR);
        EXPECT_TRUE(
            WaitForAudio(FWav.Path(), (start - HeaderBytes) / (SampleRate * 4.0) + seconds));
        EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    }

    TTempFile FWav{".wav"};
};

} // namespace

TEST_F(FluidSynth, RendersSilenceWithoutANote)
{
    Render({}, 0.3);
    const TWav wav = ReadWav(FWav.Path());
    ASSERT_TRUE(wav.Valid);
    EXPECT_GE(wav.Samples.size(), std::size_t(0.3 * SampleRate * 2));
    EXPECT_LT(Rms(wav.Samples), 1.0);
}

TEST_F(FluidSynth, RendersTheBassDrumAfterANoteOnOnTheDrumChannel)
{
    Render({0x642499}, 0.5); // note on, channel index 9, note 36, velocity 100
    const TWav wav = ReadWav(FWav.Path());
    ASSERT_TRUE(wav.Valid);
    EXPECT_GT(Rms(wav.Samples), 50.0);
}

TEST_F(FluidSynth, ReopenKeepsTheSynthesizerAndTheFileGoesOn)
{
    Render({0x0010C9}, 0.1); // program change 16 on the drum channel: another kit
    const std::size_t firstSamples = ReadWav(FWav.Path()).Samples.size();
    Render({0x642499}, 0.4);
    const TWav wav = ReadWav(FWav.Path());
    ASSERT_TRUE(wav.Valid);
    EXPECT_GT(wav.Samples.size(), firstSamples);
    EXPECT_LT(
        Rms(std::vector<std::int16_t>(wav.Samples.begin(), wav.Samples.begin() + firstSamples)),
        1.0);
    EXPECT_GT(Rms(wav.Samples, firstSamples), 50.0);
}

TEST_F(FluidSynth, CloseEndsSoundingNotes)
{
    Render({0x7F2499, 0x7F2A99, 0x7F3199}, 0.1); // bass drum, hi-hat, crash: a long tail
    const TWav played = ReadWav(FWav.Path());
    const std::size_t closedAt = played.Samples.size();
    const double loud = Rms(played.Samples);
    Render({}, 1.0);
    const TWav wav = ReadWav(FWav.Path());
    ASSERT_TRUE(wav.Valid);
    // The second half second of the reopened device: only the faint end of the reverb.
    EXPECT_LT(Rms(wav.Samples, closedAt + SampleRate), loud / 100) << loud;
}

namespace {

// The first sample at or after from that is not silent; the size when there is none.
std::size_t Onset(const std::vector<std::int16_t>& samples, std::size_t from)
{
    while (from < samples.size() && samples[from] == 0)
        ++from;
    return from;
}

int Loudest(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int loudest = 0;
    for (std::size_t i = from; i < std::min(to, samples.size()); ++i)
        loudest = std::max(loudest, std::abs(int(samples[i])));
    return loudest;
}

// The drum channel's kit, volume, pan, reverb and chorus as a fresh synthesizer has them: the
// cases of a test share one synthesizer, and the tests after them too.
const std::vector<DWORD> DrumDefaults = {0x0000C9, 0x6407B9, 0x400AB9, 0x285BB9, 0x005DB9};

} // namespace

// The renderer stops running the synthesizer only once its output has fallen silent: the
// sound dies away to the last bit rather than ending in a cut.
TEST_F(FluidSynth, TailsDieAwayToSilenceAndAreNotCut)
{
    const struct
    {
        const char* What;
        std::vector<DWORD> Messages;
    } cases[] = {
        {"bass drum, snare and closed hi-hat", {0x7F2499, 0x7F2699, 0x7F2A99}},
        {"a bass drum with the reverb and the chorus turned up", {0x7F5BB9, 0x7F5DB9, 0x7F2499}},
    };
    for (const auto& c : cases) {
        const std::size_t start = ReadWav(FWav.Path()).Samples.size();
        std::vector<DWORD> messages = DrumDefaults;
        messages.insert(messages.end(), c.Messages.begin(), c.Messages.end());
        Render(messages, 4.0);
        const TWav wav = ReadWav(FWav.Path());
        ASSERT_TRUE(wav.Valid);
        std::size_t last = wav.Samples.size();
        while (last > start && wav.Samples[last - 1] == 0)
            --last;
        ASSERT_GT(last, start + SampleRate / 10) << c.What << ": nothing sounded";
        // Silent for the last second of the file: the renderer could rest there.
        EXPECT_GE(wav.Samples.size() - last, std::size_t(SampleRate * 2)) << c.What;
        // The last 5 ms before the silence: the faint end of a tail, not the middle of a sound.
        EXPECT_LE(Loudest(wav.Samples, last - SampleRate / 100, last), 4) << c.What;
    }
    Render(DrumDefaults, 0.0);
}

// A strike after an idle spell sounds like the same strike before it, in the same kit at the
// same volume: full attack, no fade-in, nothing of the state lost while the synthesizer rested.
TEST_F(FluidSynth, AStrikeAfterAnIdleSpellSoundsLikeTheStrikeBeforeIt)
{
    const struct
    {
        const char* What;
        std::vector<DWORD> Setup;
    } cases[] = {
        {"the standard kit", {}},
        {"the TR-808 kit at volume 60", {0x0019C9, 0x3C07B9}},
        {"the standard kit, panned hard left", {0x000AB9}},
    };
    constexpr DWORD Strike = 0x642499; // bass drum, velocity 100
    constexpr double Idle = 3.0;       // seconds: the tail has died and the renderer rested
    for (const auto& c : cases) {
        HMIDIOUT out = nullptr;
        ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        const auto seconds = [&] {
            return (FileSize(FWav.Path()) - HeaderBytes) / (SampleRate * 4.0);
        };
        for (const std::vector<DWORD>* messages : {&DrumDefaults, &c.Setup})
            for (DWORD m : *messages)
                EXPECT_EQ(midiOutShortMsg(out, m), MMSYSERR_NOERROR);
        // The tails of the cases before die away first.
        EXPECT_TRUE(WaitForAudio(FWav.Path(), std::max(0.0, seconds()) + 1.5));
        const std::size_t first = seconds() * SampleRate * 2;
        EXPECT_EQ(midiOutShortMsg(out, Strike), MMSYSERR_NOERROR);
        EXPECT_TRUE(WaitForAudio(FWav.Path(), seconds() + Idle));
        const std::size_t second = seconds() * SampleRate * 2;
        EXPECT_EQ(midiOutShortMsg(out, Strike), MMSYSERR_NOERROR);
        EXPECT_TRUE(WaitForAudio(FWav.Path(), seconds() + 1.0));
        EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);

        const TWav wav = ReadWav(FWav.Path());
        ASSERT_TRUE(wav.Valid);
        const std::size_t a = Onset(wav.Samples, first);
        const std::size_t b = Onset(wav.Samples, second);
        ASSERT_LT(a, second) << c.What << ": the first strike did not sound";
        ASSERT_LT(b, wav.Samples.size()) << c.What << ": the second strike did not sound";
        for (const std::size_t strike : {first, second})
            EXPECT_EQ(Loudest(wav.Samples, strike - SampleRate / 2, strike), 0)
                << c.What << ": still sounding before a strike";
        // Onsets fall on period boundaries; the left and right samples stay in step.
        ASSERT_EQ((b - a) % 2, 0u) << c.What;
        const auto difference = [&](double from, double to) {
            int most = 0;
            for (auto i = std::size_t(from * SampleRate) * 2; i < std::size_t(to * SampleRate) * 2;
                 ++i)
                most = std::max(most, std::abs(wav.Samples[a + i] - wav.Samples[b + i]));
            return most;
        };
        ASSERT_LT(b + std::size_t(0.3 * SampleRate * 2), wav.Samples.size()) << c.What;
        // Until the reverb's first reflections come in, the same to the last bit: the attack.
        EXPECT_LE(difference(0.0, 0.04), 2) << c.What;
        // Then the reverb, whose delay lines an oscillator modulates: it differs by the
        // oscillator's phase (a few hundredths of the peak), far less than a cut, another kit
        // or volume would make.
        const int peak = Loudest(wav.Samples, a, a + std::size_t(0.3 * SampleRate * 2));
        EXPECT_LE(difference(0.04, 0.3), peak / 10) << c.What << ", peak " << peak;
        EXPECT_GT(peak, 1000) << c.What;
    }
    Render(DrumDefaults, 0.0);
}

// Settings are read when the synthesizer is made, once per run: each case runs in a fresh
// process.
TEST(FluidSynthSettings, SettingsThatCannotWorkFailWithOneLineNamingTheSetting)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* Name;
        const char* Value;
    } cases[] = {
        {"DRUMKIT_PERIOD_SIZE", "abc"},
        {"DRUMKIT_PERIOD_SIZE", "16"},
        {"DRUMKIT_PERIODS", "1"},
        {"DRUMKIT_SOUNDFONT", "/nonexistent/bank.sf2"},
        {"DRUMKIT_SOUNDFONT", "/etc/hostname"},
        {"DRUMKIT_SOUNDFONT", "/tmp"},
        {"DRUMKIT_AUDIO_FILE", "/nonexistent-folder/out.wav"},
        {"DRUMKIT_AUDIO_DRIVER", "no-such-driver"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
                setenv(c.Name, c.Value, 1);
                HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
                testing::internal::CaptureStderr();
                const MMRESULT result = midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
                const std::string err = testing::internal::GetCapturedStderr();
                std::fprintf(stderr, "result %u: %s", result, err.c_str());
                const bool oneLine = err.find('\n') == err.size() - 1;
                std::_Exit(result == MMSYSERR_NODRIVER && out == nullptr &&
                                   err.find(c.Name) != std::string::npos && oneLine
                               ? 0
                               : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.Name << "=" << c.Value;
    }
}

// A private PulseAudio server with a null sink, stopped at the end of the test.
class TNullSinkServer
{
public:
    TNullSinkServer()
    {
        const std::string env[] = {"XDG_RUNTIME_DIR=" + FDir.Path, "HOME=" + FDir.Path,
                                   "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const char* argv[] = {"pulseaudio",
                              "--daemonize=no",
                              "--exit-idle-time=-1",
                              "-n",
                              "--load=module-null-sink",
                              "--load=module-native-protocol-unix",
                              "--use-pid-file=no",
                              "-F",
                              "/dev/null",
                              "--log-target=file:/dev/null",
                              nullptr};
        if (posix_spawnp(&FPid, "pulseaudio", nullptr, nullptr, const_cast<char**>(argv),
                         envp.data()) != 0) {
            FPid = 0;
            return;
        }
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (FileSize(Socket()) < 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(20ms);
    }
    ~TNullSinkServer()
    {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    bool Runs() const { return FPid > 0 && FileSize(Socket()) >= 0; }
    const std::string& Dir() const { return FDir.Path; }
    std::string Socket() const { return FDir.File("pulse/native"); }

private:
    TTempDir FDir{"drumkit-pulse"};
    pid_t FPid = 0;
};

std::string RunCommand(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe) != nullptr)
            output += buf;
        pclose(pipe);
    }
    return output;
}

// The output plays through a private sound server with a null sink (skipped where none starts).
class FluidSynthServer : public FluidSynth
{
protected:
    void SetUp() override
    {
        FluidSynth::SetUp();
        if (!FServer.Runs())
            GTEST_SKIP()
                << "no PulseAudio server could be started here (pulseaudio not installed?)";
        unsetenv("DRUMKIT_AUDIO_FILE");
        unsetenv("PULSE_SERVER");
        setenv("XDG_RUNTIME_DIR", FServer.Dir().c_str(), 1);
    }
    // Runs a shell command as a client of the server; its output, error output included.
    std::string RunClient(const std::string& command)
    {
        return RunCommand("XDG_RUNTIME_DIR='" + FServer.Dir() + "' HOME='" + FServer.Dir() + "' " +
                          command + " 2>&1");
    }

    TNullSinkServer FServer;
};

TEST_F(FluidSynthServer, PlaysThroughARunningSoundServer)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_NOERROR);
    const std::string streams = RunClient("pactl list sink-inputs");
    EXPECT_NE(streams.find("FluidSynth"), std::string::npos) << streams;
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

// Through the sound server the stream rests while nothing sounds: a strike after an idle
// spell reaches the sink whole, as loud and as long as the strike before it.
TEST_F(FluidSynthServer, AStrikeAfterAnIdleSpellPlaysWholeThroughTheSoundServer)
{
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const std::string recording = FServer.Dir() + "/monitor.raw";
    std::thread recorder([&] {
        RunClient("timeout 7 parec -d null.monitor --raw --format=s16le --rate=48000 "
                  "--channels=2 > '" +
                  recording + "'");
    });
    // The recorder has started (the monitor gives silence meanwhile), the bank is in.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (FileSize(recording) < SampleRate && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);
    for (int strike = 0; strike < 2; ++strike) {
        EXPECT_EQ(midiOutShortMsg(out, 0x642499), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(2s); // the tail dies away and the stream rests
    }
    recorder.join();
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);

    std::ifstream in(recording, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    ASSERT_GT(samples.size(), std::size_t(3 * SampleRate * 2)) << "the recorder got too little";
    std::vector<std::size_t> onsets;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) >= 64 &&
            (onsets.empty() || i > onsets.back() + std::size_t(SampleRate * 2))) // a second on
            onsets.push_back(i);
    ASSERT_EQ(onsets.size(), 2u) << samples.size();
    const auto loudness = [&](std::size_t onset, double seconds) {
        const auto end = std::min(samples.size(), onset + std::size_t(seconds * SampleRate * 2));
        return Rms(std::vector<std::int16_t>(samples.begin() + onset, samples.begin() + end));
    };
    // The attack is only checked for a fade-in or a cut: through a real sound server, where
    // the onset falls within a period moves the first 10 ms either way.
    const double attackBefore = loudness(onsets[0], 0.01);
    EXPECT_GT(attackBefore, 100.0);
    EXPECT_GT(loudness(onsets[1], 0.01), attackBefore * 0.8) << "over the first 0.01 s";
    const double before = loudness(onsets[0], 0.3);
    EXPECT_GT(before, 100.0);
    EXPECT_NEAR(loudness(onsets[1], 0.3), before, before / 5) << "over the first 0.3 s";
}

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A RIFF header of a SoundFont with nothing usable after it: the cheap check at open passes and
// the load fails.
const std::string BrokenBank = std::string("RIFF") + std::string("\x10\0\0\0", 4) // size
                               + "sfbk"                                           // form type
                               + "LIST" + std::string("\x04\0\0\0", 4)            // info list
                               + "INFO";                                          // and no more

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(FluidSynthSettings, BankFilesThatAreNoSoundFontFailAtOpen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct
    {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"an empty file", ""},
        {"a RIFF file of another form", std::string("RIFF") + std::string("\x04\0\0\0", 4) // size
                                            + "WAVE"},                                     // form
        {"a RIFF header cut short", "RIFF\x04"},
    };
    for (const auto& c : cases) {
        TTempFile bank(".sf2");
        WriteBytes(bank.Path(), c.Bytes);
        EXPECT_EXIT(
            {
                setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
                setenv("DRUMKIT_SOUNDFONT", bank.Path().c_str(), 1);
                HMIDIOUT out = reinterpret_cast<HMIDIOUT>(1);
                testing::internal::CaptureStderr();
                const MMRESULT result = midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
                const std::string err = testing::internal::GetCapturedStderr();
                std::fprintf(stderr, "result %u: %s", result, err.c_str());
                std::_Exit(result == MMSYSERR_NODRIVER && out == nullptr &&
                                   err.find(bank.Path()) != std::string::npos &&
                                   err.find('\n') == err.size() - 1
                               ? 0
                               : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.What;
    }
}

// The bank loads after the first open has returned: what is sent meanwhile plays once it is in,
// in order. Each case is the first open of a fresh process.
TEST(FluidSynthFirstOpen, MessagesSentWhileTheBankLoadsTakeEffectInOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr DWORD CloseAndReopen = 0;
    const struct
    {
        const char* What;
        std::vector<DWORD> Steps;
        bool Loud;
    } cases[] = {
        {"a bass drum", {0x642499}, true},
        {"the drum channel's volume at 0, then a bass drum", {0x0007B9, 0x642499}, false},
        {"a bass drum, a close and a reopen", {0x7F2499, CloseAndReopen}, false},
        {"a close and a reopen, then a bass drum", {CloseAndReopen, 0x642499}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                TTempFile wav(".wav");
                setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
                setenv("DRUMKIT_AUDIO_FILE", wav.Path().c_str(), 1);
                bool ok = true;
                HMIDIOUT out = nullptr;
                ok &= midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
                for (DWORD step : c.Steps) {
                    if (step == CloseAndReopen) {
                        ok &= midiOutClose(out) == MMSYSERR_NOERROR;
                        ok &=
                            midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
                    } else {
                        ok &= midiOutShortMsg(out, step) == MMSYSERR_NOERROR;
                    }
                }
                ok &= WaitForAudio(wav.Path(), 0.5);
                ok &= midiOutClose(out) == MMSYSERR_NOERROR;
                const TWav rendered = ReadWav(wav.Path());
                const double rms = Rms(rendered.Samples);
                std::fprintf(stderr, "ok %d, valid %d, rms %g\n", ok, rendered.Valid, rms);
                std::remove(wav.Path().c_str());
                std::_Exit(ok && rendered.Valid && (c.Loud ? rms > 50.0 : rms < 1.0) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.What;
    }
}

TEST(FluidSynthFirstOpen, ABankThatFailsToLoadIsReportedOnceAndLaterOpensFail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TTempFile bank(".sf2");
            TTempFile wav(".wav");
            TTempFile err(".txt");
            WriteBytes(bank.Path(), BrokenBank);
            setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
            setenv("DRUMKIT_SOUNDFONT", bank.Path().c_str(), 1);
            setenv("DRUMKIT_AUDIO_FILE", wav.Path().c_str(), 1);
            std::fflush(stderr);
            const int savedStderr = dup(2);
            const int errFd = open(err.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(errFd, 2);
            bool ok = true;
            HMIDIOUT out = nullptr;
            ok &= midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
            ok &= midiOutShortMsg(out, 0x642499) == MMSYSERR_NOERROR;
            const auto giveUp = std::chrono::steady_clock::now() + 30s;
            while (ReadText(err.Path()).find('\n') == std::string::npos &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(5ms);
            ok &= midiOutShortMsg(out, 0x642499) == MMSYSERR_NOERROR;
            ok &= midiOutReset(out) == MMSYSERR_NOERROR;
            ok &= midiOutClose(out) == MMSYSERR_NOERROR;
            const std::string afterLoad = ReadText(err.Path());
            ok &= midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NODRIVER;
            ok &= out == nullptr;
            const std::string afterReopen = ReadText(err.Path());
            dup2(savedStderr, 2);
            std::fprintf(stderr, "ok %d\n%s", ok, afterReopen.c_str());
            const auto lines = [](const std::string& text) {
                return std::count(text.begin(), text.end(), '\n');
            };
            ok &= lines(afterLoad) == 1 && afterLoad.find(bank.Path()) != std::string::npos;
            ok &= lines(afterReopen) == 2 &&
                  afterReopen.find(bank.Path(), afterLoad.size()) != std::string::npos;
            for (const TTempFile* file : {&bank, &wav, &err})
                std::remove(file->Path().c_str());
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The drum kit that the program chooses at start-up is chosen before the bank is in. The
// TR-808 kit's bass drum is several times as loud as the standard kit's.
TEST(FluidSynthFirstOpen, AKitChosenWhileTheBankLoadsIsTheKitThatPlays)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TTempFile wav(".wav");
            setenv("DRUMKIT_MIDI_BACKEND", "fluidsynth", 1);
            setenv("DRUMKIT_AUDIO_FILE", wav.Path().c_str(), 1);
            bool ok = true;
            std::size_t firstSamples = 0;
            for (DWORD kit : {0x0019C9, 0x0000C9}) { // program change 25, then 0, channel index 9
                HMIDIOUT out = nullptr;
                ok &= midiOutOpen(&out, MIDI_MAPPER, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
                const long start = FileSize(wav.Path());
                ok &= midiOutShortMsg(out, kit) == MMSYSERR_NOERROR;
                ok &= midiOutShortMsg(out, 0x642499) == MMSYSERR_NOERROR;
                ok &= WaitForAudio(wav.Path(),
                                   (std::max(start, long(HeaderBytes)) - long(HeaderBytes)) /
                                           (SampleRate * 4.0) +
                                       0.5);
                ok &= midiOutClose(out) == MMSYSERR_NOERROR;
                if (firstSamples == 0)
                    firstSamples = ReadWav(wav.Path()).Samples.size();
            }
            const TWav rendered = ReadWav(wav.Path());
            const double tr808 = Rms(std::vector<std::int16_t>(
                rendered.Samples.begin(), rendered.Samples.begin() + firstSamples));
            const double standard = Rms(rendered.Samples, firstSamples);
            std::fprintf(stderr, "ok %d, valid %d, TR-808 %g, standard %g\n", ok, rendered.Valid,
                         tr808, standard);
            std::remove(wav.Path().c_str());
            std::_Exit(ok && rendered.Valid && standard > 20.0 && tr808 > 2 * standard ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
