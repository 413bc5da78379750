#!/usr/bin/env bash
# Installs what is missing, builds the drum kit and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRUMKIT_BUILD_TESTS=OFF -DDRUMKIT_BUILD_BENCH=OFF >/dev/null
cmake --build build --target pelloquin
exec build/app/pelloquin
