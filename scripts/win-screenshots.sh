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

export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all

wait_for() {  # window name -> X window id
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "no window named '$1'" >&2
  return 1
}

wine "$build/ui/vesmark.exe" &
program=$!
trap 'kill $program 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

main=$(wait_for "Vesmark 1.00E")
xdotool mousemove --window "$main" 300 8 click 1  # the caption: focus, as a user's first click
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
xdotool key --window "$about" Return
sleep 0.5
echo "wrote $out/main-window.png, $out/system-menu.png and $out/about-box.png"
