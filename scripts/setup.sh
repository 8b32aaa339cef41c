#!/usr/bin/env bash
# Installs the Debian 12 packages the editor needs.
#   scripts/setup.sh          what building and running the editor needs
#   scripts/setup.sh --tests  that, plus what the tests, sanitizers, fuzzing
#                             and benchmarks need
# apt-get runs only when something is missing, so repeated runs are quick.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # RtMidi reaches ALSA and JACK; JACK 2 must come in the same call or the
  # resolver settles on JACK 1's client library, which cannot talk to jackd2.
  librtmidi-dev jackd2 libjack-jackd2-dev
  fonts-dejavu-core
  # A first start asks the X server for a connection before Qt does, to say
  # plainly when there is no display.
  libxcb1-dev
  # Help > Manual opens the PDF through the desktop, which on this system
  # goes through xdg-open.
  xdg-utils
)
if [[ "${1:-}" == "--tests" ]]; then
  # python3-fonttools makes the editor's fonts (tools/fonts/make_fonts.py),
  # which a test runs to check the committed ones.
  packages+=(clang libclang-rt-14-dev libbenchmark-dev xvfb xauth xdotool findutils python3-fonttools)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
