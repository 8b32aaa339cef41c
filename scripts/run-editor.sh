#!/usr/bin/env bash
# Installs what the editor needs, builds it and starts it.
#   scripts/run-editor.sh [bank-file.Q7E]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default -DEDITOR_BUILD_TESTS=OFF -DEDITOR_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default --target tarv-remote-editor
exec build/default/bin/tarv-remote-editor "$@"
