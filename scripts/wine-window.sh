# Sourced by the screenshot scripts: starts vesmark.exe of build-win $1 under Wine
# on the current (virtual) display (with the arguments behind $1, a replay to open)
# and gives its main window in $main, with
# wait_for to find the program's other windows by name, and load_replay to open
# a replay through the program's own file dialog.
export WINEPREFIX="$PWD/$1/wineprefix" WINEDEBUG=-all
# The code page that scripts/wine-intl.sh --codepage gave the prefix.
[ -f "$WINEPREFIX/vesmark-locale.env" ] && source "$WINEPREFIX/vesmark-locale.env" 2>/dev/null

wait_for() {  # window name -> X window id
  for _ in $(seq 1 100); do
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "no window named '$1'" >&2
  return 1
}

load_replay() {  # replay path -> $main, the main window once it is loaded
  local windows_path open
  windows_path="Z:$(realpath "$1" | tr / '\\')"  # Wine's drive Z: is the Unix root
  xdotool key --window "$main" space
  open=$(wait_for "(Open|打开)")  # Wine names it in the locale's language
  sleep 1
  xdotool type --window "$open" --delay 20 "$windows_path"
  xdotool key --window "$open" Return
  sleep 2
  # Wine may give the main window another X window once the file dialog is gone.
  main=$(wait_for "Vesmark 1.00E")
}

wine "$1/ui/vesmark.exe" "${@:2}" &
program=$!
trap 'kill $program 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

main=$(wait_for "Vesmark 1.00E")
xdotool mousemove --window "$main" 300 8 click 1  # the caption: focus, as a user's first click
