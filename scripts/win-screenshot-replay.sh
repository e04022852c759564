#!/usr/bin/env bash
# Photographs the Windows program with a replay loaded, the way a user loads it:
# start vesmark.exe, press "Load Replay..." (it has the focus), type the replay's
# path in the open-file dialog, press Enter; or, with "argument" last, start it
# with the replay's path as "Open with..." does. Runs under Wine on a virtual
# display; needs `make win`, and `make native` for the default replay, the
# generated sample.
#   scripts/win-screenshot-replay.sh [replay.w3g] [build-win] [docs] [name.png] [dialog|argument]
set -euo pipefail
cd "$(dirname "$0")/.."
replay=${1:-build/sample/sample.w3g}
build=${2:-build-win}
out=${3:-docs}
name=${4:-replay-loaded.png}
by=${5:-dialog}

if [ -z "${VESMARK_SHOTS_INSIDE:-}" ]; then
  [ -f "$replay" ] || { echo "no replay at $replay (make native writes the sample)" >&2; exit 1; }
  make -s "$build/wineprefix/.ready" BUILD_WIN="$build"
  mkdir -p "$out"
  exec env VESMARK_SHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$replay" "$build" "$out" "$name" "$by"
fi

if [ "$by" = argument ]; then
  source scripts/wine-window.sh "$build" "Z:$(realpath "$replay" | tr / '\\')"
  sleep 2
else
  source scripts/wine-window.sh "$build"
  sleep 0.5
  load_replay "$replay"
fi
xdotool mousemove --window "$main" 300 8  # out of the way of the lists
import -window "$main" "$out/$name"
# Best effort: the exit ends the program in any case.
xdotool key --window "$main" Escape 2>/dev/null || true
sleep 0.5
echo "wrote $out/$name"
