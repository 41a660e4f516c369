#!/usr/bin/env bash
# Takes the screenshots of the Windows dialog under Xvfb and Wine: the main
# dialog, its system menu with the About item, the dialog started with a tape
# named in Cyrillic on its command line, the trajectory window of its own
# after a run of that tape, and the final list of a folder converted at once.
#
#   scripts/windows-screenshot.sh [path/to/morvex-gui.exe] [output folder]
#
# Builds nothing: give the built program, or it takes
# build/windows/ui/win32/morvex-gui.exe (scripts/windows-ci.sh builds it). Needs
# Wine, Xvfb, ImageMagick (import), x11-utils and openbox (the title bar);
# xdotool opens the system menu.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
gui="${1:-$root/build/windows/ui/win32/morvex-gui.exe}"
out="${2:-$root/docs/screenshots}"
[[ -f "$gui" ]] || { echo "windows-screenshot.sh: no morvex-gui.exe at $gui" >&2; exit 1; }
for tool in Xvfb import xwininfo xprop openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "windows-screenshot.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"
wine=/usr/lib/wine/wine64
[[ -x "$wine" ]] || wine=$(command -v wine64 || command -v wine)
export WINEPREFIX="${WINEPREFIX:-$root/build/windows/wineprefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

display=95
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"

pids=()
wmconf="$(mktemp -d)"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$wmconf"
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 1100x650x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
# The caption and the close box; a dialog without minimise and maximise boxes
# shows none (Openbox would draw all of them).
cat >"$wmconf/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <titleLayout>NLC</titleLayout>
    <font place="ActiveWindow"><name>Liberation Sans</name><size>9</size><weight>Bold</weight></font>
    <font place="InactiveWindow"><name>Liberation Sans</name><size>9</size><weight>Bold</weight></font>
  </theme>
  <placement><policy>Smart</policy><center>yes</center></placement>
</openbox_config>
XML
openbox --config-file "$wmconf/rc.xml" >/dev/null 2>&1 &
pids+=($!)
sleep 1
mkdir -p "$WINEPREFIX"
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

# The newest window whose name matches the pattern, waited for up to ten
# seconds; nothing when none appeared.
find_window() {
  local id=""
  for _ in $(seq 100); do
    id="$(xdotool search --name "$1" 2>/dev/null | tail -n1)" && [[ -n "$id" ]] && break
    sleep 0.1
  done
  echo "$id"
}

"$wine" "$gui" </dev/null >/dev/null 2>&1 &
pids+=($!)
win="$(find_window 'Dravik')"
[[ -n "$win" ]] || { echo "windows-screenshot.sh: the dialog did not appear" >&2; exit 1; }
sleep 1
import -window "$win" -frame "$out/windows-dialog.png"
echo "wrote $out/windows-dialog.png"

# The system menu (Alt+Space) with the trajectory and About items at its end.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool key --window "$win" alt+space
sleep 1
import -window root -crop "$((WIDTH + 40))x$((HEIGHT + 60))+$((X - 20))+$((Y - 40))" +repage "$out/windows-system-menu.png"
echo "wrote $out/windows-system-menu.png"
xdotool key Escape
sleep 0.5
wineserver -k 2>/dev/null || true
sleep 1

# Started as Explorer starts it for a tape: the path, Cyrillic and with a blank.
tapes="$WINEPREFIX/drive_c/Детали 2026"
mkdir -p "$tapes"
cp "$root/examples/pocket.up" "$tapes/фланец.up"
rm -f "$tapes/фланец.cls"
"$wine" "$gui" 'C:\Детали 2026\фланец.up' </dev/null >/dev/null 2>&1 &
pids+=($!)
win="$(find_window 'Dravik')"
[[ -n "$win" ]] || { echo "windows-screenshot.sh: the dialog did not appear with a tape" >&2; exit 1; }
sleep 1.5
import -window "$win" -frame "$out/windows-argument.png"
echo "wrote $out/windows-argument.png"

# A run (five tabs from "Отмена" reach "Запуск . . ."), its success box closed,
# then "Просмотр траектории" from the system menu: the last item but two.
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" Tab Tab Tab Tab Tab space
sleep 2
xdotool key Return
sleep 1
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" alt+space
sleep 1
xdotool key Up Up Return
preview="$(find_window 'Траектория')"
[[ -n "$preview" ]] || { echo "windows-screenshot.sh: the trajectory window did not open" >&2; exit 1; }
sleep 1.5
import -window root "$out/windows-preview.png"
echo "wrote $out/windows-preview.png"
rm -rf "$tapes"

# A folder at once, named on the command line: tapes with warnings, two that
# would write one CLS file, one CLS file there already.
wineserver -k 2>/dev/null || true
sleep 1
folder="$WINEPREFIX/drive_c/Ленты цеха 3"
rm -rf "$folder"
mkdir -p "$folder"
cp "$root/examples/bracket.up" "$folder/bracket.up"
cp "$root/examples/flange.up" "$folder/FLANGE.UP"
cp "$root/examples/pocket.up" "$folder/pocket.ptp"
printf 'N10 G17 G01 X100 F300\r\nN20 G18 X5 Z5 F520\r\nN30 G17 X1 Y1\r\n' >"$folder/корпус.up"
printf 'G01 X100 Y100 F520\r\n' >"$folder/P.UP"
printf 'G01 X300 F520\r\n' >"$folder/P.ptp"
printf 'an earlier CLS file\r\n' >"$folder/bracket.cls"
"$wine" "$gui" 'C:\Ленты цеха 3' </dev/null >/dev/null 2>&1 &
pids+=($!)
win="$(find_window 'Dravik')"
[[ -n "$win" ]] || { echo "windows-screenshot.sh: the dialog did not appear with a folder" >&2; exit 1; }
sleep 1.5
xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
xdotool key --window "$win" Tab Tab Tab Tab Tab space
sleep 2
xdotool key Return   # "Да" to the one question
list="$(find_window '^morvex-gui$')"
[[ -n "$list" ]] || { echo "windows-screenshot.sh: the folder's list did not open" >&2; exit 1; }
sleep 1.5
import -window "$list" -frame "$out/windows-folder-list.png"
echo "wrote $out/windows-folder-list.png"
rm -rf "$folder"
