#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs the whole test suite: the
# plain build, the Release build that the benchmarks are measured on (built, not run), then the
# AddressSanitizer+UndefinedBehaviorSanitizer and ThreadSanitizer builds, then the fuzzers.
# Warnings are errors here. DRUMKIT_SUITES chooses a subset, e.g. DRUMKIT_SUITES="plain asan";
# DRUMKIT_JOBS the number of parallel jobs (default: all processors).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh

suites=${DRUMKIT_SUITES:-"format plain release asan tsan fuzz"}
jobs=${DRUMKIT_JOBS:-$(nproc)}

build() { # name, build dir, extra cmake args...
  local name=$1 dir=$2; shift 2
  echo "=== $name: configure and build"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMKIT_BUILD_BENCH=OFF \
    -DDRUMKIT_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_suite() { # name, build dir, extra cmake args...
  local name=$1 dir=$2
  build "$@"
  echo "=== $name: tests"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}

for s in $suites; do
  case $s in
    format) echo "=== format: check"; cmake -DCHECK=ON -P scripts/format.cmake ;;
    plain) run_suite plain build-test ;;
    release) build release build-release -DCMAKE_BUILD_TYPE=Release -DDRUMKIT_BUILD_BENCH=ON ;;
    asan)  run_suite asan build-asan -DDRUMKIT_SANITIZE=address ;;
    # FluidSynth's OpenMP threads and the whole-program test's X server and sound libraries
    # are beyond ThreadSanitizer's sight; those suites carry the label "no-tsan".
    tsan)  CTEST_ARGS="-LE no-tsan" run_suite tsan build-tsan -DDRUMKIT_SANITIZE=thread ;;
    fuzz)  [ -x scripts/fuzz.sh ] && scripts/fuzz.sh ;;
    *) echo "unknown suite $s" >&2; exit 2 ;;
  esac
done
echo "=== all suites passed"
