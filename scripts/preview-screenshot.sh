#!/usr/bin/env bash
# Takes the screenshot of the "Траектория" window for an example tape under Xvfb.
#
#   scripts/preview-screenshot.sh [build folder] [tape] [view] [output.png]
#
# Builds nothing: takes morvex and morvex-preview from the build folder
# (default build/release). The tape (default examples/bracket.up) is converted
# into a temporary CLS file, which the window shows in the view (default iso).
# Needs Xvfb, ImageMagick (import) and x11-utils; with openbox the window gets its
# title bar, and with xdotool the cursor rests on a move so that the status line
# shows its CLS line. For a large tape, PREVIEW_LOADING_SHOT=FILE.png takes a
# shot as soon as the window is there, while it loads, and PREVIEW_WAIT=SECONDS
# (default 1) is how long the window has to load and draw before the last one;
# PREVIEW_HOVER=0 leaves the cursor off the path, so that the status line shows
# the path's figures, and PREVIEW_HOVER=flagged rests it on an arc whose end is
# off its circle (drawn dashed red), so that its tooltip shows the finding;
# PREVIEW_ZOOM=N turns the wheel N steps in at the middle of the drawing first,
# and PREVIEW_SIZE=WxH sets the window's size (default 900x680).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
tape="${2:-$root/examples/bracket.up}"
view="${3:-iso}"
out="${4:-$root/docs/screenshots/preview.png}"
morvex="$build/cli/morvex"
preview="$build/ui/preview/morvex-preview"
for program in "$morvex" "$preview"; do
  [[ -x "$program" ]] || { echo "preview-screenshot.sh: $program is missing (build first)" >&2; exit 1; }
done
for tool in Xvfb import xwininfo; do
  command -v "$tool" >/dev/null || { echo "preview-screenshot.sh: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cls="$work/$(basename "${tape%.*}").cls"
"$morvex" --yes --quiet --output "$cls" "$tape" 2>/dev/null || true
[[ -s "$cls" ]] || { echo "preview-screenshot.sh: converting $tape failed" >&2; exit 1; }

display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
xwininfo -root >/dev/null 2>&1 || { echo "preview-screenshot.sh: Xvfb did not start" >&2; exit 1; }

have_wm=0
if command -v openbox >/dev/null; then
  cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <titleLayout>LIMC</titleLayout>
    <font place="ActiveWindow"><name>Liberation Sans</name><size>9</size><weight>Bold</weight></font>
  </theme>
  <placement><policy>Smart</policy><center>yes</center></placement>
</openbox_config>
XML
  openbox --config-file "$work/rc.xml" >/dev/null 2>&1 &
  pids+=($!)
  have_wm=1
  sleep 1
fi

export QT_QPA_PLATFORM=xcb LANG=ru_RU.UTF-8
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR || true
"$preview" "$cls" "$view" &
pids+=($!)

id=""
for _ in $(seq 50); do
  id="$(xwininfo -root -tree | grep -F '"Траектория"' | head -n1 | awk '{print $1}')" || id=""
  [[ -n "$id" ]] && break
  sleep 0.2
done
[[ -n "$id" ]] || { echo "preview-screenshot.sh: the window did not appear" >&2; exit 1; }
if [[ -n "${PREVIEW_LOADING_SHOT:-}" ]]; then
  sleep 0.5
  mkdir -p "$(dirname "$PREVIEW_LOADING_SHOT")"
  if [[ $have_wm == 1 ]]; then import -window "$id" -frame "$PREVIEW_LOADING_SHOT"; else import -window "$id" "$PREVIEW_LOADING_SHOT"; fi
  echo "wrote $PREVIEW_LOADING_SHOT"
fi
sleep "${PREVIEW_WAIT:-1}"

geometry="$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')"
read -r wx wy ww wh <<<"$geometry"
if [[ -n "${PREVIEW_SIZE:-}" ]] && command -v xdotool >/dev/null; then
  xdotool windowsize "$id" "${PREVIEW_SIZE%x*}" "${PREVIEW_SIZE#*x}"
  sleep 1
  geometry="$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')"
  read -r wx wy ww wh <<<"$geometry"
fi
# Screen coordinates of a pixel of the colour $1 in the middle of the drawing
# (from $2 fifths of its height down, below the legend whose lines have the
# colours too); nothing when there is none.
find_spot() {
  local colour="$1" top=$((wh * $2 / 5)) found
  import -window "$id" "$work/probe.png"
  found="$(convert "$work/probe.png" -crop "$((ww * 6 / 10))x$((wh * 2 / 5))+$((ww / 5))+$top" +repage \
            -fuzz 12% -fill black +opaque "$colour" -fill white -opaque "$colour" txt:- 2>/dev/null |
          awk -F'[,: ]+' '/#FFFFFF/{print $1, $2; exit}')" || true
  [[ -n "$found" ]] || return 0
  read -r fx fy <<<"$found"
  echo "$((wx + ww / 5 + fx)) $((wy + top + fy))"
}
if [[ "${PREVIEW_ZOOM:-0}" -gt 0 ]] && command -v xdotool >/dev/null; then
  # About a point of the path (a move at the second feed), else the middle.
  at="$(find_spot "${PREVIEW_ZOOM_COLOUR:-#2ca02c}" 1)"
  [[ -n "$at" ]] || at="$((wx + ww / 2)) $((wy + wh / 2))"
  xdotool mousemove $at
  for _ in $(seq "$PREVIEW_ZOOM"); do xdotool click 4; sleep 0.1; done
  xdotool mousemove "$((wx + ww - 5))" "$((wy + 5))"
  sleep 1
fi

if [[ "${PREVIEW_HOVER:-1}" != 0 ]] && command -v xdotool >/dev/null; then
  # Rest the cursor on the path: scan the drawing area for a pixel of a move
  # (of a flagged arc with PREVIEW_HOVER=flagged).
  colour='#2ca02c'
  [[ "${PREVIEW_HOVER:-1}" == flagged ]] && colour='#e00000'
  spot="$(find_spot "$colour" 2)"
  if [[ -n "$spot" ]]; then
    xdotool mousemove $spot
    sleep 0.3
    xdotool mousemove_relative 1 0
    sleep 1.2
  fi
fi

mkdir -p "$(dirname "$out")"
if [[ "${PREVIEW_HOVER:-1}" != 0 && -n "${spot:-}" ]]; then
  # The tooltip is a window of its own: the screen with both, the empty (black)
  # rest of it cut away.
  import -window root "$work/root.png"
  convert "$work/root.png" -bordercolor black -border 1 -trim -bordercolor black -border 8 +repage "$out"
elif [[ $have_wm == 1 ]]; then import -window "$id" -frame "$out"; else import -window "$id" "$out"; fi
echo "wrote $out"
