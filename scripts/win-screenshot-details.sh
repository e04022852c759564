#!/usr/bin/env bash
# Photographs the Game details window of a replay, one picture per page, the way
# a user gets there: load the replay through the file dialog, open "Game
# details..." from the system menu (Alt+Space, G), and go from tab to tab with
# the arrow keys. Runs under Wine on a virtual display; needs `make win`.
#   scripts/win-screenshot-details.sh replay.w3g [build-win] [docs] [name] [pages]
# writes docs/NAME-PAGE.png for each page of pages (default "results chat build
# heroes apm"; the window opens on results, the others follow in tab order).
set -euo pipefail
cd "$(dirname "$0")/.."
replay=${1:?usage: $0 replay.w3g [build-win] [docs] [name] [pages]}
build=${2:-build-win}
out=${3:-docs}
name=${4:-details}
pages=${5:-results chat build heroes apm}

if [ -z "${VESMARK_SHOTS_INSIDE:-}" ]; then
  [ -f "$replay" ] || { echo "no replay at $replay" >&2; exit 1; }
  make -s "$build/wineprefix/.ready" BUILD_WIN="$build"
  mkdir -p "$out"
  exec env VESMARK_SHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$replay" "$build" "$out" "$name" "$pages"
fi

source scripts/wine-window.sh "$build"
sleep 0.5
load_replay "$replay"
xdotool key --window "$main" alt+space
sleep 0.5
xdotool key g
details=""
for _ in $(seq 1 50); do
  details=$(xdotool search --name "^Game details" 2>/dev/null | head -1 || true)
  [ -n "$details" ] && break
  sleep 0.2
done
[ -n "$details" ] || { echo "the Game details window did not show" >&2; exit 1; }
sleep 1
# The tabs come last in the tab order: from the results list, Tab to Close, Tab
# to the tabs; then each Right is the next page.
xdotool key --window "$details" Tab Tab
sleep 0.3
first=1
order="results chat build heroes apm"
index=0
for page in $order; do
  if [ "$first" = 0 ]; then
    xdotool key --window "$details" Right
    sleep 0.6
  fi
  first=0
  for wanted in $pages; do
    if [ "$wanted" = "$page" ]; then
      import -window "$details" "$out/$name-$page.png"
      echo "wrote $out/$name-$page.png"
    fi
  done
  index=$((index + 1))
done
xdotool key --window "$details" Escape
sleep 0.5
# Best effort: the exit ends the program in any case.
xdotool key --window "$main" Escape 2>/dev/null || true
sleep 0.5
