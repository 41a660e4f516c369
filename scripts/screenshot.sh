#!/usr/bin/env bash
# Takes the screenshots of the dialog under Xvfb, on a Russian desktop: the main
# dialog, its window menu, the About box, and (with xdotool) the Open dialog, the
# XZ-plane warning of a run, the trajectory window beside the dialog, the
# progress window of a long run with its Cancel button, and a folder converted
# at once: the folder chosen, its one overwrite question and its final list.
#
#   scripts/screenshot.sh [path/to/morvex-gui] [output folder]
#
# Builds nothing: give the built program, or it takes build/release/ui/morvex-gui.
# Needs Xvfb, ImageMagick (import, convert) and xprop/xwininfo (x11-utils); with
# openbox installed the windows get their title bars, as on a desktop, and with
# xdotool as well the pictures that need the keyboard and the mouse are taken too.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
gui="${1:-$root/build/release/ui/morvex-gui}"
out="${2:-$root/docs/screenshots}"
if [[ ! -x "$gui" ]]; then
  echo "screenshot.sh: no morvex-gui at $gui (build it first or pass its path)" >&2
  exit 1
fi
for tool in Xvfb import convert xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
mkdir -p "$out"

# A free display number.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
wmconf=""
work="$(mktemp -d)"
trap 'cleanup; [[ -n "$wmconf" ]] && rm -rf "$wmconf"; rm -rf "$work"' EXIT

Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }

have_wm=0
if command -v openbox >/dev/null; then
  # A title bar with the caption and the close box; the buttons a window does
  # not ask for (minimise, maximise) are left out, as Openbox would draw them all.
  wmconf="$(mktemp -d)"
  cat >"$wmconf/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <titleLayout>LC</titleLayout>
    <font place="ActiveWindow"><name>Liberation Sans</name><size>9</size><weight>Bold</weight></font>
    <font place="InactiveWindow"><name>Liberation Sans</name><size>9</size><weight>Bold</weight></font>
  </theme>
  <placement><policy>Smart</policy><center>yes</center></placement>
</openbox_config>
XML
  openbox --config-file "$wmconf/rc.xml" >/dev/null 2>&1 &
  pids+=($!)
  have_wm=1
  sleep 1
fi

export QT_QPA_PLATFORM=xcb
export LANG=ru_RU.UTF-8
# Run from a build tree, the program's file type is in its share/mime.
build_share="$(cd "$(dirname "$gui")/.." && pwd)/share"
if [[ -f "$build_share/mime/mime.cache" ]]; then
  export XDG_DATA_DIRS="$build_share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
fi
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR || true

# Saves the newest top-level window of the program (title bar included when a
# window manager draws one).
shoot() {
  local title="$1" file="$2" id=""
  for _ in $(seq 50); do
    if [[ $have_wm == 1 ]]; then
      id="$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p')"
      [[ -n "$id" && "$id" != "0x0" ]] && xprop -id "$id" _NET_WM_NAME 2>/dev/null | grep -qF "$title" && break
    else
      id="$(xwininfo -root -tree | grep -F "\"$title\"" | head -n1 | awk '{print $1}')"
      [[ -n "$id" ]] && break
    fi
    id=""
    sleep 0.2
  done
  [[ -n "$id" ]] || { echo "screenshot.sh: window \"$title\" not found" >&2; return 1; }
  sleep 0.5
  if [[ $have_wm == 1 ]]; then import -window "$id" -frame "$file"; else import -window "$id" "$file"; fi
  echo "wrote $file"
}

# The pointer rests in a corner, away from where the windows open.
command -v xdotool >/dev/null && xdotool mousemove 2 2

"$gui" &
app=$!
pids+=($app)
shoot "Dravik Квирон (H33 (up) -> ZORVA(cls))" "$out/main-dialog.png"
# With xdotool, also the window menu that a right click on the dialog opens.
if [[ $have_wm == 1 ]] && command -v xdotool >/dev/null; then
  win="$(xdotool getactivewindow)"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --sync "$((X + WIDTH / 2))" "$((Y + HEIGHT - 30))"
  sleep 0.3
  xdotool click 3
  sleep 1
  import -window root -crop "$((WIDTH + 140))x$((HEIGHT + 110))+$((X - 20))+$((Y - 40))" +repage "$out/window-menu.png"
  echo "wrote $out/window-menu.png"
  xdotool key Escape
fi
kill "$app"

"$gui" --show-about &
app=$!
pids+=($app)
shoot "О Квирон . . . ." "$out/about.png"
kill "$app"

# With the keyboard and the mouse: a run of the example tape from the dialog.
if [[ $have_wm == 1 ]] && command -v xdotool >/dev/null; then
  cp "$root/examples/bracket.up" "$work/bracket.up"
  cp "$root/examples/pocket.up" "$work/POCKET.PTP"
  mkdir -p "$work/Детали 2026"
  # Started as a file manager starts it: the tape is chosen already.
  "$gui" "$work/bracket.up" &
  app=$!
  pids+=($app)
  caption="Dravik Квирон (H33 (up) -> ZORVA(cls))"
  shoot "$caption" "$work/chosen.png" >/dev/null
  dialog="$(xdotool getactivewindow)"
  # The focus starts on "Отмена"; four tabs reach "Файл . . . . ", which opens
  # the Open dialog in the tape's folder.
  xdotool key --window "$dialog" Tab Tab Tab Tab space
  shoot "Открыть" "$out/open-dialog.png"
  xdotool key Escape
  sleep 0.5
  # One more tab reaches "Запуск . . .": the run stops at the XZ-plane warning.
  xdotool key --window "$dialog" Tab space
  shoot "morvex-gui" "$out/indramat-box.png"
  xdotool key Return   # the warning; the run goes on to its end
  sleep 1
  xdotool key Return   # "... записан на диск"
  sleep 0.5
  # The window menu's first item opens the trajectory window beside the dialog.
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --sync "$((X + WIDTH / 2))" "$((Y + HEIGHT - 30))" click 3
  sleep 0.8
  xdotool key Down Return
  for _ in $(seq 50); do
    xwininfo -root -tree | grep -F '"Траектория"' >/dev/null && break
    sleep 0.2
  done
  sleep 1.5
  import -window root "$out/preview-beside-dialog.png"
  echo "wrote $out/preview-beside-dialog.png"
  kill "$app"

  # A long run: a large tape made in memory, converted until "Отмена" is pressed.
  big_dir="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
  trap 'cleanup; [[ -n "$wmconf" ]] && rm -rf "$wmconf"; rm -rf "$work" "$big_dir"' EXIT
  { yes 'N10 G01 X100 Y-100 Z5 F520' || true; } | head -n 40000000 >"$big_dir/long.up"
  "$gui" "$big_dir/long.up" &
  app=$!
  pids+=($app)
  shoot "$caption" "$work/long.png" >/dev/null
  dialog="$(xdotool getactivewindow)"
  # Five tabs from "Отмена" reach "Запуск . . .".
  xdotool key --window "$dialog" Tab Tab Tab Tab Tab space
  sleep 1.5
  import -window root "$out/progress.png"
  echo "wrote $out/progress.png"
  # "Отмена" in the progress window stops the run; its box says so.
  xdotool key Escape
  sleep 1.5
  import -window "$(xdotool getactivewindow)" -frame "$out/stopped-box.png" && echo "wrote $out/stopped-box.png"
  xdotool key Return
  sleep 0.3
  kill "$app"

  # A folder at once: tapes with warnings, three that would write one CLS file,
  # one CLS file there already; named on the command line as "Open with" names it.
  folder="$work/Детали 2026"
  cp "$root/examples/bracket.up" "$folder/bracket.up"
  cp "$root/examples/flange.up" "$folder/FLANGE.UP"
  cp "$root/examples/pocket.up" "$folder/pocket.ptp"
  printf 'N10 G17 G01 X100 F300\r\nN20 G18 X5 Z5 F520\r\nN30 G17 X1 Y1\r\n' >"$folder/корпус.up"
  printf 'G01 X100 Y100 F520\r\n' >"$folder/P.UP"
  printf 'G01 X200 F520\r\n' >"$folder/P.up"
  printf 'G01 X300 F520\r\n' >"$folder/P.ptp"
  printf 'an earlier CLS file\r\n' >"$folder/bracket.cls"
  "$gui" "$folder" &
  app=$!
  pids+=($app)
  shoot "$caption" "$out/folder-chosen.png"
  dialog="$(xdotool getactivewindow)"
  # "Запуск . . .": the question for the existing CLS file comes once.
  xdotool key --window "$dialog" Tab Tab Tab Tab Tab space
  shoot "morvex-gui" "$out/folder-question.png"
  xdotool key Return   # "Да": replace them all
  sleep 1.5
  shoot "morvex-gui" "$out/folder-list.png"
  xdotool key Return
  sleep 0.3
  kill "$app"
fi
