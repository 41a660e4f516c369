#!/usr/bin/env bash
# Takes the screenshots of the main dialog and of the About box under Xvfb.
#
#   scripts/screenshot.sh [path/to/morvex-gui] [output folder]
#
# Builds nothing: give the built program, or it takes build/release/ui/morvex-gui.
# Needs Xvfb, ImageMagick (import, convert) and xprop/xwininfo (x11-utils); with
# openbox installed the windows get their title bars, as on a desktop, and with
# xdotool as well the window menu is taken too.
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
trap 'cleanup; [[ -n "$wmconf" ]] && rm -rf "$wmconf"' EXIT

Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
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
