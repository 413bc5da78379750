/*
 * Sends short MIDI messages as ALSA sequencer events from a worker thread. ShortMsg and Reset only
 * put items into the queue; Send takes them out and turns them into events, which Output delivers
 * to the port's subscribers. The sequencer is opened by the first Start that succeeds and stays
 * open across Stop, while the worker lives from one Start to the next Stop.
 */
#include "winmm/backends/alsaseq.h"

#include "winmm/backends/MidiOutSettings.h"
#include "winmm/backends/TMidiQueue.h"

#include <alsa/asoundlib.h>

#include <thread>

namespace {

class TAlsaSeqBackend final : public TMidiOutBackend
{
public:
    bool Start() override
    {
        if (FSeq == nullptr && !OpenSequencer())
            return false;
        // The stop request of the previous close is still set and would end the new worker after
        // one pass.
        FQueue.ClearStop();
        FWorker = std::thread([this] { Send(); });
        return true;
    }

    // The close goes in before the stop request, so that the worker's last pass finds it and
    // silences the notes. Needs a Start that returned true, since joining a thread that never ran
    // throws.
    void Stop() override
    {
        FQueue.PushWaiting({0, 0, TMidiItemKind::Close});
        FQueue.RequestStop();
        FWorker.join();
    }

    void ShortMsg(DWORD message) override { Put(TMidiItemKind::Short, message); }
    void Reset() override { Put(TMidiItemKind::Reset, 0); }

private:
    // The client and its port live for the whole run, so that connections that other programs
    // make to it survive a close and reopen.
    bool OpenSequencer()
    {
        SilenceAlsaLibErrors();
        int err = snd_seq_open(&FSeq, "default", SND_SEQ_OPEN_OUTPUT, 0);
        if (err < 0) {
            FSeq = nullptr;
            ReportMidiOut("cannot open the ALSA sequencer (%s); load the snd-seq module or set "
                          "DRUMKIT_MIDI_BACKEND=fluidsynth",
                          snd_strerror(err));
            return false;
        }
        snd_seq_set_client_name(FSeq, "Pelloquin");
        FPort = snd_seq_create_simple_port(
            FSeq, "Pelloquin", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (FPort < 0) {
            ReportMidiOut("cannot create the ALSA sequencer port (%s); set "
                          "DRUMKIT_MIDI_BACKEND=fluidsynth",
                          snd_strerror(FPort));
            // Leaves FSeq null, so that the next Start tries the whole opening again.
            Close();
            return false;
        }
        // Without a destination the port just waits for subscribers. One that cannot be reached
        // fails the Start.
        const std::string dest = MidiSetting("DRUMKIT_ALSA_DEST");
        if (!dest.empty()) {
            snd_seq_addr_t addr;
            err = snd_seq_parse_address(FSeq, &addr, dest.c_str());
            if (err >= 0)
                err = snd_seq_connect_to(FSeq, FPort, addr.client, addr.port);
            if (err < 0) {
                ReportMidiOut("cannot connect to the ALSA sequencer port %s (%s); set "
                              "DRUMKIT_ALSA_DEST to a port that aconnect -o lists, or unset it",
                              dest.c_str(), snd_strerror(err));
                Close();
                return false;
            }
        }
        return true;
    }

    void Put(TMidiItemKind kind, DWORD message) { FQueue.Push({0, message, kind}); }

    void Close()
    {
        snd_seq_close(FSeq);
        FSeq = nullptr;
    }

    // Addressed to all subscribers and sent directly, past the sequencer's queues and the
    // library's output buffer, so no flush is needed.
    void Output(snd_seq_event_t& ev)
    {
        snd_seq_ev_set_source(&ev, FPort);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(FSeq, &ev);
    }

    // Unpacks status, then two data bytes, from the low end: 0x00642699 is status 0x99, a note-on
    // on channel 9 (counted from 0) with key 38 and velocity 100.
    void SendShort(DWORD message)
    {
        const unsigned status = message & 0xFF;
        const unsigned channel = status & 0x0F;
        const unsigned data1 = (message >> 8) & 0x7F;
        const unsigned data2 = (message >> 16) & 0x7F;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        switch (status & 0xF0) {
        case 0x80:
            snd_seq_ev_set_noteoff(&ev, channel, data1, data2);
            break;
        case 0x90:
            snd_seq_ev_set_noteon(&ev, channel, data1, data2);
            break;
        case 0xA0:
            snd_seq_ev_set_keypress(&ev, channel, data1, data2);
            break;
        case 0xB0:
            snd_seq_ev_set_controller(&ev, channel, data1, data2);
            break;
        case 0xC0:
            snd_seq_ev_set_pgmchange(&ev, channel, data1);
            break;
        case 0xD0:
            snd_seq_ev_set_chanpress(&ev, channel, data1);
            break;
        case 0xE0:
            // Two 7-bit halves, low one first, moved to ALSA's range around zero: 0 and 64 give
            // 8192 - 8192 = 0, the centre; 127 and 127 give 8191.
            snd_seq_ev_set_pitchbend(&ev, channel, static_cast<int>(data1 | data2 << 7) - 8192);
            break;
        default:
            return; // running status and system messages are not short channel messages
        }
        Output(ev);
    }

    // The controller's value is left at 0 in both messages: for channel 9 the first is 0x40B9.
    // Sustain goes off first, as a held pedal would keep notes sounding past the second.
    void SendReset()
    {
        for (unsigned channel = 0; channel < 16; ++channel) {
            SendShort(0xB0 | channel | 64u << 8);  // sustain off
            SendShort(0xB0 | channel | 123u << 8); // all notes off
        }
    }

    void Send()
    {
        for (;;) {
            // Read before the ring is emptied: if the stop is seen here, the close pushed ahead of
            // it is taken in this pass. A stop that comes later makes WaitForItems return at once,
            // and one more pass follows.
            const bool last = FQueue.StopRequested();
            TMidiItem item;
            while (FQueue.Pop(item)) {
                if (item.Kind == TMidiItemKind::Short)
                    SendShort(item.Message);
                else
                    SendReset(); // a reset, or the close: nothing goes on sounding
            }
            if (last)
                return;
            FQueue.WaitForItems();
        }
    }

    TMidiQueue FQueue;
    snd_seq_t* FSeq = nullptr;
    int FPort = -1;
    std::thread FWorker;
};

} // namespace

std::unique_ptr<TMidiOutBackend> CreateAlsaSeqBackend()
{
    return std::make_unique<TAlsaSeqBackend>();
}
