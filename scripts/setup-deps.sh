#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the drum kit need.
# Only what is missing is installed; with sudo when not root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ clang clang-format pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libclang-rt-14-dev
  # Qt 6 widgets; XKB on Qt's own X connection (detectable auto-repeat)
  qt6-base-dev qt6-base-dev-tools libxcb-xkb-dev
  # MIDI output: FluidSynth with a General MIDI sound bank, ALSA
  libfluidsynth-dev fluid-soundfont-gm libasound2-dev
  # MIDI loaders the loader benchmark compares with
  libsmf-dev python3-mido
  # fonts standing in for the window's typefaces (a Song face for the Chinese captions)
  fonts-arphic-uming fonts-dejavu-core
  # whole-program and sound tests: X server, key events, screenshots, a sound server
  xvfb xauth x11-utils xdotool imagemagick pulseaudio pulseaudio-utils sox
  # a window manager for the whole-program test; the desktop opener the help button uses
  openbox xdg-utils
)
[ -n "${DRUMKIT_EXTRA_PACKAGES:-}" ] && packages+=(${DRUMKIT_EXTRA_PACKAGES})

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
