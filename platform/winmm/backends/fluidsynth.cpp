#include "winmm/backends/fluidsynth.h"

#include "winmm/backends/MidiOutSettings.h"
#include "winmm/backends/PulseOutput.h"
#include "winmm/backends/SilenceGate.h"
#include "winmm/backends/TMidiQueue.h"
#include "winmm/backends/WavWriter.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr int SampleRate = 48000;

// FluidSynth logs through here: its errors become part of the layer's one line; warnings and
// chatter are dropped. Captures are per thread, since the bank loads while other threads open
// devices.
class TFluidLog
{
public:
    static void Install()
    {
        fluid_set_log_function(FLUID_PANIC, Log, nullptr);
        fluid_set_log_function(FLUID_ERR, Log, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        static const bool glibRouted = RouteGLibLog();
        (void)glibRouted;
    }

    // Errors of this thread from here on belong to a failure that the caller reports.
    static void BeginCapture()
    {
        Capture().Active = true;
        Capture().Last[0] = '\0';
    }

    static std::string EndCapture()
    {
        Capture().Active = false;
        return Capture().Last[0] != '\0' ? Capture().Last : "no reason given";
    }

private:
    struct TCapture
    {
        bool Active = false;
        char Last[512] = "";
    };

    static TCapture& Capture()
    {
        thread_local TCapture capture;
        return capture;
    }

    static void Log(int, const char* message, void*)
    {
        if (Capture().Active)
            std::snprintf(Capture().Last, sizeof Capture().Last, "%s", message);
        else if (!ReportedRunTimeError().exchange(true))
            // An error of a running synthesizer, e.g. a lost sound server: told once.
            ReportMidiOut("FluidSynth: %s", message);
    }

    // The DLS loader that FluidSynth tries on a bank its own loader refused logs through GLib.
    static bool RouteGLibLog()
    {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const gchar* domain : {static_cast<const gchar*>(nullptr), "libInstPatch"})
            g_log_set_handler(domain, levels, GLibLog, nullptr);
        return true;
    }

    // While this thread captures, the FluidSynth error that follows is the reason told.
    static void GLibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer)
    {
        if (!Capture().Active)
            g_log_default_handler(domain, level, message, nullptr);
    }

    static std::atomic<bool>& ReportedRunTimeError()
    {
        static std::atomic<bool> reported{false};
        return reported;
    }
};

bool PulseServerRuns()
{
    if (!MidiSetting("PULSE_SERVER").empty())
        return true;
    std::string runtime = MidiSetting("XDG_RUNTIME_DIR");
    if (runtime.empty())
        runtime = "/run/user/" + std::to_string(getuid());
    return access((runtime + "/pulse/native").c_str(), F_OK) == 0;
}

// Interleaved 16-bit samples from the two channels.
void ToS16(const float* left, const float* right, int frames, std::int16_t* out)
{
    const auto convert = [](float value) {
        const long sample = std::lrint(value * 32767.0f);
        return static_cast<std::int16_t>(std::clamp(sample, -32768L, 32767L));
    };
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = convert(left[i]);
        out[2 * i + 1] = convert(right[i]);
    }
}

// The synthesizer runs only while it sounds: once the gate finds its output silent, the
// renderer hands out silence without running it (and the sound server's stream sleeps) until
// the next message.
class TFluidSynthBackend final : public TMidiOutBackend, private TPulseSource
{
public:
    TFluidSynthBackend() { FQueue.SetWake(WakeOutput, this); }

    ~TFluidSynthBackend() override
    {
        if (FLoader.joinable())
            FLoader.join();
    }

    // What can fail cheaply fails here; the bank loads on a thread of its own, and messages
    // wait in the ring until it is in.
    bool Start() override
    {
        if (FSettings == nullptr && !CreateSettings())
            return false;
        if (FBank.load(std::memory_order_acquire) == TBank::Failed) {
            ReportMidiOut("FluidSynth could not load %s earlier in this run; set "
                          "DRUMKIT_SOUNDFONT to a .sf2 file and start again",
                          FSoundFont.c_str());
            return false;
        }
        const std::string wavPath = MidiSetting("DRUMKIT_AUDIO_FILE");
        const bool started = !wavPath.empty()
                                 ? StartWav(wavPath)
                                 : FDriver != nullptr || FPulse.Running() || StartDriver();
        if (started && !FLoadStarted) {
            FLoadStarted = true;
            FLoader = std::thread([this] { LoadBank(); });
        }
        return started;
    }

    void Stop() override
    {
        FQueue.PushWaiting({0, 0, TMidiItemKind::Close});
        if (FRender.joinable()) {
            FQueue.RequestStop();
            FRender.join();
            FWav.UpdateHeader();
        }
        // The loader is done or about to be: its thread ends here rather than at exit.
        if (FLoader.joinable() && FBank.load(std::memory_order_acquire) != TBank::Loading)
            FLoader.join();
    }

    void ShortMsg(DWORD message) override { Put(TMidiItemKind::Short, message); }
    void Reset() override { Put(TMidiItemKind::Reset, 0); }

private:
    enum class TBank
    {
        Loading,
        Ready,
        Failed,
    };

    void Put(TMidiItemKind kind, DWORD message) { FQueue.Push({0, message, kind}); }

    // On the sending thread: one system call, and only while the stream sleeps.
    static void WakeOutput(void* self) { static_cast<TFluidSynthBackend*>(self)->FPulse.Wake(); }

    bool CreateSettings()
    {
        TFluidLog::Install();
        int periodSize;
        int periods;
        if (!MidiIntSetting("DRUMKIT_PERIOD_SIZE", 128, 64, 8192, periodSize) ||
            !MidiIntSetting("DRUMKIT_PERIODS", 3, 2, 64, periods))
            return false;
        const std::string soundFont = MidiSetting("DRUMKIT_SOUNDFONT", DefaultSoundFont);
        TFluidLog::BeginCapture();
        // Opens the file and reads its RIFF header, nothing more.
        if (!fluid_is_soundfont(soundFont.c_str())) {
            const std::string why = TFluidLog::EndCapture();
            ReportMidiOut("no SoundFont at %s (%s); install fluid-soundfont-gm or set "
                          "DRUMKIT_SOUNDFONT to a .sf2 file",
                          soundFont.c_str(), why.c_str());
            return false;
        }
        TFluidLog::EndCapture();
        FSoundFont = soundFont;
        FPeriodSize = periodSize;
        FSettings = new_fluid_settings();
        fluid_settings_setnum(FSettings, "synth.sample-rate", SampleRate);
        // "gs" takes the drum channel's kit from the program change whatever the bank bytes.
        fluid_settings_setstr(FSettings, "synth.midi-bank-select", "gs");
        // Loading samples on demand would put the load of a kit change into the audio thread.
        fluid_settings_setint(FSettings, "synth.dynamic-sample-loading", 0);
        fluid_settings_setint(FSettings, "audio.period-size", periodSize);
        fluid_settings_setint(FSettings, "audio.periods", periods);
        fluid_settings_setint(FSettings, "audio.pulseaudio.adjust-latency", 0);
        return true;
    }

    // Runs once per run, on the loader thread; the synthesizer is the renderer's only once
    // the bank is in.
    void LoadBank()
    {
        TFluidLog::BeginCapture();
        fluid_synth_t* synth = new_fluid_synth(FSettings);
        if (synth != nullptr && fluid_synth_sfload(synth, FSoundFont.c_str(), 1) != FLUID_FAILED) {
            TFluidLog::EndCapture();
            FSynth = synth;
            FBank.store(TBank::Ready, std::memory_order_release);
            return;
        }
        const std::string why = TFluidLog::EndCapture();
        if (synth != nullptr)
            delete_fluid_synth(synth);
        ReportMidiOut("FluidSynth cannot load %s (%s); MIDI output stays silent; set "
                      "DRUMKIT_SOUNDFONT to a .sf2 file",
                      FSoundFont.c_str(), why.c_str());
        FBank.store(TBank::Failed, std::memory_order_release);
    }

    bool StartDriver()
    {
        SilenceAlsaLibErrors();
        std::vector<std::string> drivers;
        const std::string chosen = MidiSetting("DRUMKIT_AUDIO_DRIVER");
        if (!chosen.empty())
            drivers.push_back(chosen);
        else if (PulseServerRuns())
            drivers = {"pulseaudio", "alsa"};
        else
            drivers = {"alsa"};
        std::string tried;
        std::string why;
        for (const std::string& driver : drivers) {
            tried += (tried.empty() ? "" : ", ") + driver;
            TFluidLog::BeginCapture();
            const bool known =
                fluid_settings_setstr(FSettings, "audio.driver", driver.c_str()) == FLUID_OK;
            // The sound server gets a stream of our own, which can sleep while nothing sounds.
            if (known && driver == "pulseaudio") {
                TFluidLog::EndCapture();
                if (FPulse.Start(*this, SampleRate, FPeriodSize, why))
                    return true;
                continue;
            }
            if (known)
                FDriver = new_fluid_audio_driver2(FSettings, Render, this);
            why = TFluidLog::EndCapture();
            if (FDriver != nullptr)
                return true;
        }
        ReportMidiOut("FluidSynth cannot start audio through %s (%s); start a sound server, or "
                      "set DRUMKIT_AUDIO_DRIVER (pulseaudio, alsa, ...), DRUMKIT_AUDIO_FILE to "
                      "a WAV file, or DRUMKIT_MIDI_BACKEND=trace or none",
                      tried.c_str(), why.c_str());
        return false;
    }

    bool StartWav(const std::string& path)
    {
        // The ring has one reader.
        if (FDriver != nullptr) {
            delete_fluid_audio_driver(FDriver);
            FDriver = nullptr;
        }
        FPulse.Stop();
        if ((!FWav.IsOpen() || path != FWav.Path()) && !FWav.Open(path)) {
            ReportMidiOut("cannot write the audio file %s (%s); set DRUMKIT_AUDIO_FILE to a "
                          "writable file or unset it",
                          path.c_str(), std::strerror(errno));
            return false;
        }
        FQueue.ClearStop();
        FRender = std::thread([this] { RenderToFile(); });
        return true;
    }

    // Renders into the file at the pace of the clock, so that times in the file are the times
    // at which the messages came. The file begins when the bank is in: what came before is
    // rendered at its start.
    void RenderToFile()
    {
        const auto periodFrames = static_cast<std::size_t>(FPeriodSize);
        std::vector<float> left(periodFrames), right(periodFrames);
        std::vector<std::int16_t> frames(periodFrames * 2);
        TRenderClock clock(FPeriodSize, SampleRate);
        for (;;) {
            const bool last = FQueue.StopRequested();
            if (FBank.load(std::memory_order_acquire) == TBank::Ready) {
                RenderBlock(left.data(), right.data(), FPeriodSize);
                ToS16(left.data(), right.data(), FPeriodSize, frames.data());
                FWav.Write(frames.data(), FPeriodSize);
            }
            if (last)
                return;
            clock.WaitForNextPeriod();
        }
    }

    // FluidSynth's own audio drivers (ALSA and the rest) call this every period.
    static int Render(void* data, int len, int nfx, float* fx[], int nout, float* out[])
    {
        for (int i = 0; i < nfx; ++i)
            if (fx[i] != nullptr)
                std::fill_n(fx[i], len, 0.0f);
        if (nout >= 2 && out[0] != nullptr && out[1] != nullptr)
            static_cast<TFluidSynthBackend*>(data)->RenderBlock(out[0], out[1], len);
        return FLUID_OK;
    }

    // On the one rendering thread: takes the waiting messages and renders a block, reverb and
    // chorus mixed in, unless the output has fallen silent; true while it is. Messages wait
    // while the bank loads and are dropped once it failed.
    bool RenderBlock(float* left, float* right, int frames) override
    {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        switch (FBank.load(std::memory_order_acquire)) {
        case TBank::Ready:
            break;
        case TBank::Failed: {
            TMidiItem item;
            while (FQueue.Pop(item)) {
            }
            return true;
        }
        default:
            return false;
        }
        if (Drain())
            FGate.Wake();
        if (FGate.Idle())
            return true;
        float* out[2] = {left, right};
        fluid_synth_process(FSynth, frames, 2, out, 2, out);
        FGate.Rendered(frames, TSilenceGate::Peak(left, right, frames),
                       fluid_synth_get_active_voice_count(FSynth) > 0);
        return FGate.Idle();
    }

    bool AnnounceSleep() override { return FQueue.AnnounceSleep(); }

    void NotesOff()
    {
        for (int channel = 0; channel < 16; ++channel) {
            fluid_synth_cc(FSynth, channel, 64, 0);
            fluid_synth_all_notes_off(FSynth, channel);
        }
    }

    // A closed device is silent at once, drum samples and all.
    void SoundsOff()
    {
        for (int channel = 0; channel < 16; ++channel) {
            fluid_synth_cc(FSynth, channel, 64, 0);
            fluid_synth_all_sounds_off(FSynth, channel);
        }
    }

    // Runs on the one thread that renders; true when a message came.
    bool Drain()
    {
        bool any = false;
        TMidiItem item;
        while (FQueue.Pop(item)) {
            any = true;
            if (item.Kind == TMidiItemKind::Reset)
                NotesOff();
            if (item.Kind == TMidiItemKind::Close)
                SoundsOff();
            if (item.Kind != TMidiItemKind::Short)
                continue;
            const int status = static_cast<int>(item.Message & 0xFF);
            const int channel = status & 0x0F;
            const int data1 = static_cast<int>(item.Message >> 8 & 0xFF);
            const int data2 = static_cast<int>(item.Message >> 16 & 0xFF);
            switch (status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(FSynth, channel, data1);
                break;
            case 0x90:
                fluid_synth_noteon(FSynth, channel, data1, data2);
                break;
            case 0xA0:
                fluid_synth_key_pressure(FSynth, channel, data1, data2);
                break;
            case 0xB0:
                fluid_synth_cc(FSynth, channel, data1, data2);
                break;
            case 0xC0:
                fluid_synth_program_change(FSynth, channel, data1);
                break;
            case 0xD0:
                fluid_synth_channel_pressure(FSynth, channel, data1);
                break;
            case 0xE0:
                fluid_synth_pitch_bend(FSynth, channel, (data1 & 0x7F) | (data2 & 0x7F) << 7);
                break;
            default:
                break;
            }
        }
        return any;
    }

    TMidiQueue FQueue;
    fluid_settings_t* FSettings = nullptr;
    fluid_synth_t* FSynth = nullptr;
    fluid_audio_driver_t* FDriver = nullptr;
    TPulseOutput FPulse;
    TSilenceGate FGate{SampleRate};
    int FPeriodSize = 128;
    TWavWriter FWav{SampleRate};
    std::thread FRender;
    std::string FSoundFont;
    std::atomic<TBank> FBank{TBank::Loading};
    bool FLoadStarted = false;
    std::thread FLoader;
};

} // namespace

std::unique_ptr<TMidiOutBackend> CreateFluidSynthBackend()
{
    return std::make_unique<TFluidSynthBackend>();
}
