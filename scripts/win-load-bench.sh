#!/usr/bin/env bash
# Times the Load Replay command of the Windows program on a generated replay of
# 10^5 entries, through the real dialogs under Wine on a virtual display (see
# tests/win/DialogLoadBench.cpp for what is measured). Needs `make win` first.
#   scripts/win-load-bench.sh [build-win] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
repetitions=${2:-15}

make -s "$build/wineprefix/.ready" BUILD_WIN="$build"
cmake --build "$build" -j2 --target dialog_load_bench >/dev/null
WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  xvfb-run -a wine "$build/tests/win/dialog_load_bench.exe" "$repetitions" 2>/dev/null
