/*
 * Turns each MIDI call into a timestamped item and writes the items as text lines from a second
 * thread. Callers stamp an item with the monotonic clock and push it into the queue; the writer
 * pops until the queue is empty, prints each item, flushes and waits for more. Start has to
 * succeed before the other calls, and Stop joins the writer before closing the file, so FFile
 * belongs to that thread alone while it runs.
 */
#include "winmm/backends/trace.h"

#include "winmm/backends/MidiOutSettings.h"
#include "winmm/backends/TMidiQueue.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

class TTraceBackend final : public TMidiOutBackend
{
public:
    bool Start() override
    {
        const std::string path = MidiSetting("DRUMKIT_MIDI_TRACE");
        if (path.empty()) {
            ReportMidiOut("the trace backend has no file; set DRUMKIT_MIDI_TRACE to a file name");
            return false;
        }
        FFile = std::fopen(path.c_str(), "a");
        if (FFile == nullptr) {
            ReportMidiOut("cannot open the trace file %s (%s); set DRUMKIT_MIDI_TRACE to a "
                          "writable file",
                          path.c_str(), std::strerror(errno));
            return false;
        }
        // A stop request left from an earlier Stop would end the new writer after its first drain.
        FQueue.ClearStop();
        Put(TMidiItemKind::Open, 0);
        FWriter = std::thread([this] { Write(); });
        return true;
    }

    void Stop() override
    {
        // The close is queued ahead of the stop request, so a writer that has seen the request
        // still finds the close in its last drain.
        FQueue.PushWaiting({MonotonicMicroseconds(), 0, TMidiItemKind::Close});
        FQueue.RequestStop();
        FWriter.join();
        std::fclose(FFile);
        FFile = nullptr;
    }

    void ShortMsg(DWORD message) override { Put(TMidiItemKind::Short, message); }
    void Reset() override { Put(TMidiItemKind::Reset, 0); }

private:
    void Put(TMidiItemKind kind, DWORD message)
    {
        FQueue.Push({MonotonicMicroseconds(), message, kind});
    }

    void Write()
    {
        for (;;) {
            // Read before the drain: if it were read afterwards, items pushed between the last Pop
            // and the request would stay unwritten.
            const bool last = FQueue.StopRequested();
            TMidiItem item;
            while (FQueue.Pop(item)) {
                switch (item.Kind) {
                case TMidiItemKind::Short:
                    std::fprintf(FFile, "%" PRIu64 " short %08" PRIX32 "\n", item.TimeUs,
                                 item.Message);
                    break;
                case TMidiItemKind::Reset:
                    std::fprintf(FFile, "%" PRIu64 " reset\n", item.TimeUs);
                    break;
                case TMidiItemKind::Open:
                    std::fprintf(FFile, "%" PRIu64 " open\n", item.TimeUs);
                    break;
                case TMidiItemKind::Close:
                    WriteDropped(); // the close stays the last line of an open
                    std::fprintf(FFile, "%" PRIu64 " close\n", item.TimeUs);
                    break;
                }
            }
            WriteDropped();
            std::fflush(FFile);
            if (last)
                return;
            FQueue.WaitForItems();
        }
    }

    // The line carries the time of writing, because only a count remains of the lost messages.
    void WriteDropped()
    {
        if (const std::uint64_t dropped = FQueue.TakeDropped())
            std::fprintf(FFile, "%" PRIu64 " dropped %" PRIu64 "\n", MonotonicMicroseconds(),
                         dropped);
    }

    TMidiQueue FQueue;
    std::FILE* FFile = nullptr;
    std::thread FWriter;
};

} // namespace

std::unique_ptr<TMidiOutBackend> CreateTraceBackend()
{
    return std::make_unique<TTraceBackend>();
}
