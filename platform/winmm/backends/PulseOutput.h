#pragma once
// A playback stream on the sound server (PulseAudio, or PipeWire's PulseAudio service) that
// renders on the server's requests, and sleeps while its source is silent.
//
// While the source sounds, each request of the server is answered with freshly rendered blocks,
// so the latency is the stream's target length, one period. Once the source reports silence,
// the stream is corked: the server neither plays it nor asks for more (it would ask every few
// hundred bytes played, however far ahead the stream was written), and the process sleeps
// until the source is woken. The wake-up writes the new sound, then uncorks.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <string>
#include <vector>

class TPulseSource
{
public:
    // Fills one block on the stream's thread; true when the output has fallen silent, and the
    // blocks to come are silent until a wake.
    virtual bool RenderBlock(float* left, float* right, int frames) = 0;
    // The stream is about to sleep: false when there is work already.
    virtual bool AnnounceSleep() = 0;

protected:
    ~TPulseSource() = default;
};

class TPulseOutput
{
public:
    TPulseOutput() = default;
    ~TPulseOutput() { Stop(); }
    TPulseOutput(const TPulseOutput&) = delete;
    TPulseOutput& operator=(const TPulseOutput&) = delete;

    // Connects and starts the stream; false with the reason in why.
    bool Start(TPulseSource& source, int sampleRate, int periodFrames, std::string& why);
    void Stop();
    // Started, and the server has not ended the stream (a server gone or restarted).
    bool Running() const { return FLoop != nullptr && !FLost.load(std::memory_order_acquire); }
    // From any thread, without waiting: the source has work while the stream sleeps.
    void Wake();

private:
    static void OnContextState(pa_context* context, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void OnWakeFd(pa_mainloop_api* api, pa_io_event* event, int fd, pa_io_event_flags_t,
                         void* self);

    void Write(std::size_t bytes);
    void Cork(bool corked);
    void Sleep();
    void WakeUp();
    // Renders one period and writes it; true when the source fell silent.
    bool RenderAndWrite();
    std::string ContextError() const;

    TPulseSource* FSource = nullptr;
    int FPeriodFrames = 0;
    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;
    pa_stream* FStream = nullptr;
    pa_io_event* FWakeEvent = nullptr;
    std::atomic<int> FWakeFd{-1};
    std::atomic<bool> FLost{false};
    bool FAsleep = false; // corked; on the stream's thread only
    std::vector<float> FLeft, FRight, FInterleaved;
};
