#!/usr/bin/env bash
# Times the Load Replay command of the Windows program on generated replays of
# 10^4, 10^5 and 10^6 entries (or ENTRIES), through the real dialogs under Wine on
# a virtual display (see tests/win/DialogLoadBench.cpp for what is measured).
# Needs `make win` first.
#   scripts/win-load-bench.sh [build-win] [repetitions] [ENTRIES...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
repetitions=${2:-15}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

make -s "$build/wineprefix/.ready" BUILD_WIN="$build"
cmake --build "$build" -j2 --target dialog_load_bench >/dev/null
for entries in "${sizes[@]}"; do
  echo "== $entries entries"
  WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    xvfb-run -a wine "$build/tests/win/dialog_load_bench.exe" "$repetitions" "$entries" 2>/dev/null
done
