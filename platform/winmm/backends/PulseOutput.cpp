/*
 * Plays a source through PulseAudio on a threaded main loop, whose thread runs the callbacks here.
 * Start waits under the loop's lock until context and stream are ready; the state callbacks signal
 * it. From then on OnWrite leads to Write and RenderAndWrite, until a silent block makes Sleep
 * cork the stream. Wake crosses from other threads through an eventfd, and OnWakeFd answers on the
 * loop's thread by refilling and uncorking. FWakeFd and FLost are atomic because other threads
 * read them.
 */
#include "winmm/backends/PulseOutput.h"

#include "winmm/backends/MidiOutSettings.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Bytes in one stereo float frame: 2 * 4 = 8, so a period of 128 frames takes 1024 bytes.
constexpr std::size_t FrameBytes = 2 * sizeof(float);

// Shared by the whole process, so a later stream that fails adds no second line.
std::atomic<bool> ReportedStreamFailure{false};

} // namespace

bool TPulseOutput::Start(TPulseSource& source, int sampleRate, int periodFrames, std::string& why)
{
    // A stream that was lost still has its loop and objects; they go first, so that no callback is
    // running while the buffers below are resized.
    Stop();
    FLost.store(false, std::memory_order_release);
    FSource = &source;
    FPeriodFrames = periodFrames;
    FLeft.assign(static_cast<std::size_t>(periodFrames), 0.0f);
    FRight.assign(static_cast<std::size_t>(periodFrames), 0.0f);
    FInterleaved.assign(static_cast<std::size_t>(periodFrames) * 2, 0.0f);
    FAsleep = false;

    FLoop = pa_threaded_mainloop_new();
    if (FLoop == nullptr) {
        why = "cannot create the sound server's main loop";
        return false;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(FLoop);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    FContext = pa_context_new_with_proplist(api, "FluidSynth", props);
    pa_proplist_free(props);
    // Set before the connect, so that no change of state passes without a signal.
    pa_context_set_state_callback(FContext, OnContextState, this);

    // Callbacks run with this lock held, and the waits below give it up only while they sleep. A
    // state change therefore cannot fall between a look at the state and the wait for its signal.
    pa_threaded_mainloop_lock(FLoop);
    bool ok = pa_threaded_mainloop_start(FLoop) >= 0 &&
              pa_context_connect(FContext, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
    // A signal says only that something changed, so the state is read again each time. A context
    // that failed or was terminated ends the loop with ok false instead of waiting for good.
    while (ok && pa_context_get_state(FContext) != PA_CONTEXT_READY) {
        ok = PA_CONTEXT_IS_GOOD(pa_context_get_state(FContext));
        if (ok)
            pa_threaded_mainloop_wait(FLoop);
    }
    if (ok) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(sampleRate), 2};
        FStream = pa_stream_new(FContext, "FluidSynth output", &spec, nullptr);
        ok = FStream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(FStream, OnStreamState, this);
        pa_stream_set_write_callback(FStream, OnWrite, this);
        // The target length is one period, so that a message sounds after about one period.
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength =
            static_cast<std::uint32_t>(static_cast<std::size_t>(periodFrames) * FrameBytes);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        ok = pa_stream_connect_playback(FStream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                        nullptr) >= 0;
    }
    // The write callback is set already and the wait lets the loop run, so the source must be
    // ready to render before Start returns.
    while (ok && pa_stream_get_state(FStream) != PA_STREAM_READY) {
        ok = PA_STREAM_IS_GOOD(pa_stream_get_state(FStream));
        if (ok)
            pa_threaded_mainloop_wait(FLoop);
    }
    if (ok) {
        // Nonblocking, so that neither the write in Wake nor the read in OnWakeFd can hold up its
        // thread.
        const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ok = fd >= 0;
        if (ok) {
            FWakeFd.store(fd, std::memory_order_release);
            FWakeEvent = api->io_new(api, fd, PA_IO_EVENT_INPUT, OnWakeFd, this);
        }
    }
    // Fetched before Stop, which lets go of the context that holds the error.
    if (!ok)
        why = ContextError();
    pa_threaded_mainloop_unlock(FLoop);
    if (!ok)
        Stop();
    return ok;
}

// Also clears up after a Start that failed halfway, hence the null checks. It ends the loop's
// thread and waits for it, so it must not be called from a callback of the stream.
void TPulseOutput::Stop()
{
    if (FLoop == nullptr)
        return;
    pa_threaded_mainloop_lock(FLoop);
    if (FWakeEvent != nullptr) {
        // The loop must give up watching the descriptor before it is closed below.
        pa_threaded_mainloop_get_api(FLoop)->io_free(FWakeEvent);
        FWakeEvent = nullptr;
    }
    if (FStream != nullptr) {
        // Without its callbacks the stream cannot report this deliberate disconnect as a lost one
        // through FLost.
        pa_stream_set_state_callback(FStream, nullptr, nullptr);
        pa_stream_set_write_callback(FStream, nullptr, nullptr);
        pa_stream_disconnect(FStream);
        pa_stream_unref(FStream);
        FStream = nullptr;
    }
    if (FContext != nullptr) {
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
        FContext = nullptr;
    }
    // The loop's thread needs the lock to finish, so stopping it with the lock held would hang.
    pa_threaded_mainloop_unlock(FLoop);
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
    const int fd = FWakeFd.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0)
        close(fd);
}

// Takes no PulseAudio lock. Wake-ups add up in the counter: three before the loop gets to it make
// it 3, and a single read takes them all.
void TPulseOutput::Wake()
{
    const int fd = FWakeFd.load(std::memory_order_acquire);
    if (fd < 0)
        return;
    const std::uint64_t one = 1;
    // A full counter means a wake-up is pending anyway.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

void TPulseOutput::OnContextState(pa_context*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(self)->FLoop, 0);
}

void TPulseOutput::OnStreamState(pa_stream* stream, void* self)
{
    auto* output = static_cast<TPulseOutput*>(self);
    // A terminated stream counts as lost too, though only a failed one is reported below.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        output->FLost.store(true, std::memory_order_release);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED &&
        !ReportedStreamFailure.exchange(true, std::memory_order_relaxed))
        // A lost sound server, for example: told once.
        ReportMidiOut("the sound server ended FluidSynth's stream (%s)",
                      output->ContextError().c_str());
    pa_threaded_mainloop_signal(output->FLoop, 0);
}

void TPulseOutput::OnWrite(pa_stream*, std::size_t bytes, void* self)
{
    static_cast<TPulseOutput*>(self)->Write(bytes);
}

void TPulseOutput::OnWakeFd(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self)
{
    // Reading sets the counter back to zero; otherwise the descriptor would stay readable and the
    // loop would call again without end.
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    auto* output = static_cast<TPulseOutput*>(self);
    // While the stream plays there is nothing to do: the server's next request renders what came.
    if (output->FAsleep)
        output->WakeUp();
}

// Rounds a request up to whole periods: with periods of 1024 bytes, a request for 1500 writes two
// blocks, 2048 bytes.
void TPulseOutput::Write(std::size_t bytes)
{
    if (FAsleep)
        return; // a request that was on its way when the stream was corked
    const std::size_t periodBytes = static_cast<std::size_t>(FPeriodFrames) * FrameBytes;
    for (std::size_t done = 0; done < bytes; done += periodBytes)
        if (RenderAndWrite()) {
            Sleep();
            return;
        }
}

bool TPulseOutput::RenderAndWrite()
{
    const bool silent = FSource->RenderBlock(FLeft.data(), FRight.data(), FPeriodFrames);
    for (int i = 0; i < FPeriodFrames; ++i) {
        FInterleaved[2 * static_cast<std::size_t>(i)] = FLeft[static_cast<std::size_t>(i)];
        FInterleaved[2 * static_cast<std::size_t>(i) + 1] = FRight[static_cast<std::size_t>(i)];
    }
    // With no free callback given, the library copies the samples, so the buffer can be filled
    // again at once.
    pa_stream_write(FStream, FInterleaved.data(), FInterleaved.size() * sizeof(float), nullptr, 0,
                    PA_SEEK_RELATIVE);
    return silent;
}

void TPulseOutput::Cork(bool corked)
{
    // Letting go of the operation does not cancel it. Its completion is not waited for, since this
    // is the thread that would have to deliver it.
    if (pa_operation* operation = pa_stream_cork(FStream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

// A corked stream is neither played nor asked for more, so the process sleeps.
void TPulseOutput::Sleep()
{
    // The announcement comes first, so that work arriving after it causes a Wake. OnWakeFd runs on
    // this same thread, hence only after FAsleep is set.
    if (FSource->AnnounceSleep()) {
        FAsleep = true;
        Cork(true);
    }
}

// What is still queued is the end of the silence: it is dropped, and the server rewinds to play
// the new sound at once. The sound goes to the server before the stream is uncorked; the server
// asks for the rest as it plays.
void TPulseOutput::WakeUp()
{
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(FStream);
    const std::size_t periodBytes = static_cast<std::size_t>(FPeriodFrames) * FrameBytes;
    // The server may have granted more than the one period asked for: a target of 4096 bytes with
    // periods of 1024 takes four blocks, a smaller target one.
    const std::size_t bytes =
        attr != nullptr && attr->tlength > periodBytes ? attr->tlength : periodBytes;
    if (pa_operation* operation = pa_stream_flush(FStream, nullptr, nullptr))
        pa_operation_unref(operation);
    // A round that fills the target without a silent block uncorks. One that meets silence tries
    // to sleep again, and starts over if an item came in the meantime.
    for (;;) {
        bool silent = false;
        for (std::size_t done = 0; done < bytes && !silent; done += periodBytes)
            silent = RenderAndWrite();
        if (!silent) {
            FAsleep = false;
            Cork(false);
            return;
        }
        // Woken for nothing that sounds (a controller, say): corked on, unless more came.
        if (FSource->AnnounceSleep())
            return;
    }
}

std::string TPulseOutput::ContextError() const
{
    return FContext != nullptr ? pa_strerror(pa_context_errno(FContext))
                               : "no sound server connection";
}
