#!/usr/bin/env bash
# Photographs the Windows program as a new user first sees it: the main window,
# its system menu, and the About box opened from it (Alt+Space, Up to the last
# item, Enter; under Wine an "About Wine" item also answers to A). Runs
# vesmark.exe under Wine on a virtual display; needs `make win` first.
#   scripts/win-screenshots.sh [build-win] [docs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
out=${2:-docs}

if [ -z "${VESMARK_SHOTS_INSIDE:-}" ]; then
  make -s "$build/wineprefix/.ready" BUILD_WIN="$build"
  mkdir -p "$out"
  exec env VESMARK_SHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

source scripts/wine-window.sh "$build"
sleep 1
import -window "$main" "$out/main-window.png"

# The open system menu is a window of its own: photograph the screen around both.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool key alt+space
sleep 0.5
xdotool key Up
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/system-menu.png"
xdotool key Return
about=$(wait_for "About vesmark")
sleep 1
import -window "$about" "$out/about-box.png"
# Best effort: the exit ends the program in any case.
xdotool key --window "$about" Return 2>/dev/null || true
sleep 0.5
echo "wrote $out/main-window.png, $out/system-menu.png and $out/about-box.png"
