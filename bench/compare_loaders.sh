#!/usr/bin/env bash
# Loads the same generated MIDI files (100 KB, 1 MB, 10 MB: many tracks, dense events, tempo
# changes) with our loader, a plain read, FluidSynth's loader, libsmf and mido, and prints
# MB/s, events/s and each one's ratio to ours. Events are counted as our loader counts them.
#   bench/compare_loaders.sh [build dir, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
export TMPDIR=${TMPDIR:-/tmp}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRUMKIT_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_midi_load >/dev/null
"$dir/bench/bench_midi_load" --benchmark_format=json --benchmark_out="$out/ours.json" \
  --benchmark_out_format=json >/dev/null

cat >"$out/smf_load.c" <<'C'
#include <smf.h>
#include <stdio.h>
#include <time.h>
static double now(void) { struct timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec + t.tv_nsec * 1e-9; }
int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    int runs = 0; double start = now(), elapsed;
    do { smf_t *smf = smf_load(argv[i]); if (!smf) return 1; smf_delete(smf); ++runs; } while ((elapsed = now() - start) < 1.0);
    printf("%s %.9f\n", argv[i], elapsed / runs);
  }
  return 0;
}
C
gcc -O2 "$out/smf_load.c" -o "$out/smf_load" $(pkg-config --cflags --libs smf) 2>/dev/null
files=("$TMPDIR"/drumkit-bench-100k.mid "$TMPDIR"/drumkit-bench-1000k.mid "$TMPDIR"/drumkit-bench-10000k.mid)
"$out/smf_load" "${files[@]}" 2>/dev/null >"$out/smf.txt"

/usr/bin/python3 - "${files[@]}" >"$out/mido.txt" <<'PY'
import sys, time, mido
for path in sys.argv[1:]:
    runs, start = 0, time.perf_counter()
    while True:
        mido.MidiFile(path)
        runs += 1
        elapsed = time.perf_counter() - start
        if elapsed >= 2.0 or runs >= 3:
            break
    print(path, elapsed / runs)
PY

/usr/bin/python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
runs = json.load(open(os.path.join(out, "ours.json")))["benchmarks"]
sizes = {"100": "drumkit-bench-100k.mid", "1000": "drumkit-bench-1000k.mid", "10000": "drumkit-bench-10000k.mid"}
rows = {}  # (loader, size) -> (seconds per load, bytes, events)
meta = {}
for b in runs:
    loader, size = b["name"].split("/")
    secs = b["real_time"] * {"us": 1e-6, "ms": 1e-3, "ns": 1e-9}[b["time_unit"]]
    nbytes = b["bytes_per_second"] * secs
    events = b["events/s"] * secs
    rows[(loader.replace("BM_", ""), size)] = secs
    meta[size] = (nbytes, events)
for name, label in (("smf.txt", "libsmf"), ("mido.txt", "mido")):
    for line in open(os.path.join(out, name)):
        path, secs = line.split()
        size = next(k for k, v in sizes.items() if path.endswith("/" + v))
        rows[(label, size)] = float(secs)
loaders = ["OurLoader", "PlainRead", "FluidSynthLoader", "libsmf", "mido"]
print(f"{'loader':<18}{'file':>8}{'ms/load':>10}{'MB/s':>10}{'Mevents/s':>11}{'time/ours':>11}")
for size in ("100", "1000", "10000"):
    nbytes, events = meta[size]
    for loader in loaders:
        secs = rows.get((loader, size))
        if secs is None:
            continue
        ratio = secs / rows[("OurLoader", size)]
        print(f"{loader:<18}{size + ' KB':>8}{secs * 1e3:>10.2f}{nbytes / secs / 1e6:>10.1f}"
              f"{events / secs / 1e6:>11.2f}{ratio:>11.2f}")
PY
