#!/usr/bin/env bash
# Installs what the editor needs, builds it and starts it.
#   scripts/run-editor.sh [bank-file.Q7E]
# A relative bank file is taken in the folder the command is run from. While
# an editor runs, a second start hands its bank file to it and ends.
set -euo pipefail
args=()
for arg in "$@"; do
  if [[ -n "$arg" && "$arg" != /* ]]; then
    arg="$PWD/$arg"
  fi
  args+=("$arg")
done
cd "$(dirname "$0")/.."
scripts/setup.sh
# A first configuration leaves the tests and benchmarks out (they need what
# `scripts/setup.sh --tests` installs); an existing build keeps its choice,
# so running the editor never takes the tests out of a developer's build.
if [[ -f build/default/CMakeCache.txt ]]; then
  cmake --preset default >/dev/null
else
  cmake --preset default -DEDITOR_BUILD_TESTS=OFF -DEDITOR_BUILD_BENCH=OFF >/dev/null
fi
# The editor target also puts the factory bank beside the executable.
cmake --build --preset default --target tarv-remote-editor
exec build/default/bin/tarv-remote-editor ${args[@]+"${args[@]}"}
