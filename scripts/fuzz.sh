#!/usr/bin/env bash
# Builds the MIDI loader's fuzzer with clang (AddressSanitizer, UndefinedBehaviorSanitizer),
# runs it for about a minute from the corpus in tests/corpus, then replays every corpus file.
# A crash leaves its input in build-fuzz/artifacts/; file it under tests/corpus/regressions/.
# DRUMKIT_FUZZ_SECONDS changes the running time.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
seconds=${DRUMKIT_FUZZ_SECONDS:-50}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRUMKIT_SANITIZE=address -DDRUMKIT_BUILD_FUZZ=ON -DDRUMKIT_BUILD_BENCH=OFF -DDRUMKIT_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$dir" --target fuzz_midi_load

fuzzer=$dir/tests/fuzz/fuzz_midi_load
work=$dir/fuzz-corpus
mkdir -p "$work" "$dir/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "=== fuzz: ${seconds}s in $(nproc) processes"
"$fuzzer" "$work" tests/corpus -fork="$(nproc)" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=4096 -timeout=10 -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
  >"$dir/fuzz.log" 2>&1 || {
  tail -50 "$dir/fuzz.log"
  echo "fuzzer found a crash: see $dir/artifacts/" >&2
  exit 1
}

echo "=== fuzz: replaying the corpus"
find tests/corpus -type f -print0 | xargs -0 "$fuzzer" -runs=1 >"$dir/replay.log" 2>&1 || {
  tail -50 "$dir/replay.log"
  exit 1
}
echo "=== fuzz: passed"
