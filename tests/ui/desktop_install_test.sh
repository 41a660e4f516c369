#!/usr/bin/env bash
# Installs the build into a temporary prefix and looks at it as a desktop does:
# the desktop entry passes desktop-file-validate, the icon is there in every
# size, and with the prefix's data folder in XDG_DATA_DIRS gio gives tapes the
# type the entry opens, *.ptp and *.up in any letter case.
#
#   desktop_install_test.sh BUILD-FOLDER
set -euo pipefail
build=${1:?usage: desktop_install_test.sh BUILD-FOLDER}
for tool in desktop-file-validate gio update-mime-database; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (desktop-file-utils, libglib2.0-bin, shared-mime-info)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }

entry="$prefix/share/applications/morvex.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/morvex.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/morvex.svg" ] || fail "no scalable icon"
[ -f "$prefix/share/mime/mime.cache" ] || fail "the install did not build the file type database"

# Tapes begin with "%", which content sniffing alone takes for other types.
mkdir "$work/tapes"
for name in P.ptp P.UP p.up Q.PTP; do printf '%%\r\nN1 G01 X1000 F520\r\n' >"$work/tapes/$name"; done
printf 'TOOL PATH/P.UP\r\n' >"$work/tapes/P.cls"
type_of() {
  XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/home" \
    gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
}
for name in P.ptp P.UP p.up Q.PTP; do
  type=$(type_of "$work/tapes/$name")
  [ "$type" = text/x-h33-tape ] || fail "gio gives $name the type $type"
  echo "$name: $type"
done
type=$(type_of "$work/tapes/P.cls")
[ "$type" != text/x-h33-tape ] || fail "a CLS file is taken for a tape"
grep -q '^MimeType=text/x-h33-tape;$' "$entry" || fail "the entry does not open text/x-h33-tape"
echo "desktop-file-validate and gio: fine"
