#!/usr/bin/env python3
"""Writes the seed corpus of the MIDI file loader: valid files, and broken ones sorted by defect.

    tools/make_midi_corpus.py tests/corpus

valid/ holds files that load; invalid/<defect>/ holds files that each fail with the error of
that defect (tests/midi/test_corpus.cpp knows which). Files under regressions/ are kept by
hand: inputs that once broke the loader. The output is the same on every run.
"""
import os
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def header(fmt, ntracks, division, length=6):
    return b"MThd" + struct.pack(">IHHH", length, fmt, ntracks, division)


def track(body, length=None):
    return b"MTrk" + struct.pack(">I", len(body) if length is None else length) + body


def meta(delta, kind, data):
    return vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + data


END = meta(0, 0x2F, b"")


def riff(form, chunks):
    return b"RIFF" + struct.pack("<I", len(chunks) + 4) + form + chunks


def riff_chunk(cid, data):
    return cid + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def conductor():
    return (meta(0, 0x03, b"Tempo map") + meta(0, 0x58, bytes([4, 2, 24, 8]))
            + meta(0, 0x51, bytes([0x07, 0xA1, 0x20])) + meta(1920, 0x51, bytes([0x06, 0x1A, 0x80]))
            + END)


def notes(channel, count, running=True, program=0):
    body = bytearray(vlq(0) + bytes([0xC0 | channel, program]))
    body += vlq(0) + bytes([0xB0 | channel, 7, 100])
    for i in range(count):
        key = 36 + (i * 7) % 48
        body += vlq(0 if i % 3 else 12) + bytes([0x90 | channel, key, 64 + i % 63])
        if running:
            body += vlq(60) + bytes([key, 0])
        else:
            body += vlq(60) + bytes([0x80 | channel, key, 0])
    body += vlq(0) + bytes([0xE0 | channel, 0, 0x40]) + END
    return bytes(body)


def song(fmt, tracks, division=480):
    return header(fmt, len(tracks), division) + b"".join(track(t) for t in tracks)


VALID = {
    "format0.mid": song(0, [conductor()[:-len(END)] + notes(0, 20)]),
    "format1.mid": song(1, [conductor(), notes(0, 30), notes(9, 40, running=False), notes(3, 5, program=33)]),
    "sysex-packets.mid": song(0, [vlq(0) + b"\xF0\x05\x7E\x7F\x09\x01\xF7" + vlq(0) + b"\xF0\x03\x43\x10\x4C"
                                  + vlq(10) + b"\xF7\x02\x00\xF7" + notes(1, 4)]),
    "no-end-of-track.mid": song(1, [notes(2, 6)[:-len(END)]]),
    "empty-track.mid": song(1, [b"", notes(0, 2)]),
    "no-tracks.mid": header(1, 0, 96),
    "extra-header.mid": header(1, 1, 96, length=10) + b"\xAA\xBB\xCC\xDD" + track(notes(0, 3)),
    "smpte-division.mid": song(0, [notes(0, 3)], division=0xE728),
    "trailing-garbage.mid": song(1, [notes(0, 3)]) + b"MTrk\xFF\xFF\xFF\xFFjunk",
    "system-realtime.mid": song(0, [vlq(0) + b"\xF8" + vlq(0) + b"\xFA" + notes(0, 2)]),
    "six-notes-stacked.mid": song(0, [b"".join(vlq(0) + b"\x90\x3C\x40" for _ in range(6))
                                      + b"".join(vlq(10) + b"\x80\x3C\x00" for _ in range(6)) + END]),
    "song.rmi": riff(b"RMID", riff_chunk(b"LIST", b"INFOISFT\x04\x00\x00\x00abc\x00")
                     + riff_chunk(b"data", song(1, [conductor(), notes(0, 10)]))),
}

BAD_SONG = song(1, [notes(0, 2)])

INVALID = {
    "invalid-file-id": {
        "lower-case.mid": b"mthd" + BAD_SONG[4:],
        "riff-named-mid.mid": riff(b"RMID", riff_chunk(b"data", BAD_SONG)),
        "text.mid": b"This is not a MIDI file at all.",
    },
    "invalid-header-size": {
        "length-5.mid": header(1, 1, 96, length=5) + track(END),
        "length-minus-1.mid": header(1, 1, 96, length=0xFFFFFFFF) + track(END),
        "length-0.mid": header(1, 1, 96, length=0) + track(END),
    },
    "stream-read-error": {
        "empty.mid": b"",
        "header-cut.mid": header(1, 1, 96)[:10],
        "extra-header-beyond-file.mid": header(1, 1, 96, length=0x7FFFFFFF) + track(END),
        "track-length-beyond-file.mid": header(1, 1, 96) + track(END, length=0x10000000),
        "track-length-cut.mid": header(1, 1, 96) + b"MTrk\x00\x00",
        "rmi-data-cut.rmi": riff(b"RMID", riff_chunk(b"data", BAD_SONG[:20])),
    },
    "invalid-track-start-id": {
        "fewer-tracks.mid": header(1, 3, 96) + track(END) + track(END),
        "lower-case-track.mid": header(1, 1, 96) + b"mtrk" + BAD_SONG[18:],
        "header-as-track.mid": header(1, 1, 96) + header(1, 1, 96),
        "many-announced.mid": header(1, 0xFFFF, 96) + track(END),
    },
    "error-in-running-status": {
        "data-byte-first.mid": song(0, [b"\x00\x3C\x40" + END]),
        "after-meta-only.mid": song(0, [meta(0, 1, b"x") + b"\x00\x3C\x40" + END]),
    },
    "error-in-sysex": {
        "open-then-note.mid": song(0, [b"\x00\xF0\x03\x43\x10\x4C\x00\x90\x3C\x40" + END]),
        "empty-packet-then-note.mid": song(0, [b"\x00\xF0\x00\x00\x90\x3C\x40" + END]),
        "open-then-meta.mid": song(0, [b"\x00\xF0\x01\x43" + END]),
    },
    "event-past-chunk-end": {
        "note-cut.mid": song(0, [b"\x00\x90\x3C"]),
        "sysex-longer.mid": song(0, [b"\x00\xF0\x7F\x43"]),
        "meta-longer.mid": song(0, [b"\x00\xFF\x03\x10ab"]),
        "endless-vlq.mid": song(0, [b"\x00\xFF\x2F\x00" + b"\x80" * 20]),
        "delta-only.mid": song(0, [END + b"\x00"]),
    },
    "event-time-out-of-range": {
        "deltas-overflow.mid": song(0, [vlq(0x7FFFFFFF) + b"\xF8" + vlq(1) + b"\xF8" + END]),
    },
    "size-exceeds-capacity": {
        "100001-events.mid": song(0, [b"\x00\xF8" * 100000 + END]),
    },
    "unable-to-descend-into-rmid": {
        "plain-named-rmi.rmi": BAD_SONG,
        "wave-cut.rmi": b"RIFF\x04\x00\x00\x00WA",
    },
    "unable-to-descend-into-data": {
        "no-data.rmi": riff(b"RMID", riff_chunk(b"LIST", b"INFO")),
        "data-outside-riff.rmi": b"RIFF\x04\x00\x00\x00RMID" + riff_chunk(b"data", BAD_SONG),
    },
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/corpus"
    for name, data in VALID.items():
        write(os.path.join(out, "valid", name), data)
    for defect, files in INVALID.items():
        for name, data in files.items():
            write(os.path.join(out, "invalid", defect, name), data)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
