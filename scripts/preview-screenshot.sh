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
# the path's figures.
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
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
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

if [[ "${PREVIEW_HOVER:-1}" != 0 ]] && command -v xdotool >/dev/null; then
  # Rest the cursor on the path: scan the drawing area for a pixel of a move.
  geometry="$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')"
  read -r wx wy ww wh <<<"$geometry"
  import -window "$id" "$work/probe.png"
  spot="$(convert "$work/probe.png" -crop "$((ww * 6 / 10))x$((wh * 6 / 10))+$((ww / 5))+$((wh / 5))" +repage \
            -fuzz 12% -fill black +opaque '#2ca02c' -fill white -opaque '#2ca02c' txt:- 2>/dev/null |
          awk -F'[,: ]+' '/#FFFFFF/{print $1, $2; exit}')" || true
  if [[ -n "$spot" ]]; then
    read -r sx sy <<<"$spot"
    xdotool mousemove "$((wx + ww / 5 + sx))" "$((wy + wh / 5 + sy))"
    sleep 0.8
  fi
fi

mkdir -p "$(dirname "$out")"
if [[ $have_wm == 1 ]]; then import -window "$id" -frame "$out"; else import -window "$id" "$out"; fi
echo "wrote $out"
