#!/usr/bin/env bash
# Installs the Windows installer silently under Wine and uses the installed copy:
# morvex.exe converts examples\bracket.up and a tape named in Cyrillic, given on
# the command line, to the same bytes as the Linux build; morvex-gui.exe starts
# and shows its dialog, and takes a tape named on its command line; *.up and
# *.ptp open with it. Then the silent uninstall: the tape types and the
# program's temporary pictures are gone.
#
#   scripts/windows-install-check.sh build/windows/morvex-1.0.0.1-win64.exe [linux morvex]
#
# Uses WINEPREFIX and DISPLAY as set (scripts/windows-ci.sh sets both); the Linux
# morvex defaults to build/release/cli/morvex.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
installer=${1:?usage: windows-install-check.sh INSTALLER [LINUX-MORVEX]}
linux_morvex=${2:-$root/build/release/cli/morvex}
: "${WINEPREFIX:=$root/build/windows/wineprefix}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$linux_morvex" ] || { echo "windows-install-check: no Linux morvex at $linux_morvex" >&2; exit 1; }

fail() { echo "windows-install-check: $*" >&2; exit 1; }

# A fresh target folder inside the prefix's drive C:.
target_dos='C:\morvex-check'
target="$WINEPREFIX/drive_c/morvex-check"
rm -rf "$target"
# NSIS: /S is silent, /D= the folder (last, unquoted).
"$wine" "$(realpath "$installer")" /S "/D=$target_dos" \
  </dev/null >/dev/null 2>&1 || fail "the installer failed"
for f in bin/morvex.exe bin/morvex-gui.exe README.md examples/bracket.up examples/flange.up; do
  [ -f "$target/$f" ] || fail "the installation lacks $f"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/linux" "$work/windows"
cp "$target/examples/bracket.up" "$work/linux/bracket.up"
cp "$target/examples/flange.up" "$work/linux/фланец.up"
cp "$work/linux/"*.up "$work/windows/"

(cd "$work/linux" && "$linux_morvex" -q bracket.up && "$linux_morvex" -q -s 12.5,-7.25,100 фланец.up)

# The example in the installation itself, and the Cyrillic name as an argument.
(cd "$target/examples" && "$wine" "$target/bin/morvex.exe" -q -y 'C:\morvex-check\examples\bracket.up' \
  </dev/null) || fail "the installed morvex.exe did not convert examples\\bracket.up"
(cd "$work/windows" && "$wine" "$target/bin/morvex.exe" -q -s 12.5,-7.25,100 'фланец.up' </dev/null) ||
  fail "the installed morvex.exe did not convert фланец.up"
cmp "$target/examples/bracket.cls" "$work/linux/bracket.cls" || fail "bracket.cls differs from the Linux build's"
cmp "$work/windows/фланец.cls" "$work/linux/фланец.cls" || fail "фланец.cls differs from the Linux build's"
echo "windows-install-check: installed morvex.exe wrote bracket.cls and фланец.cls as the Linux build does"

# The dialog opens: its window appears on the display.
"$wine" "$target/bin/morvex-gui.exe" </dev/null >/dev/null 2>&1 &
gui=$!
shown=0
for _ in $(seq 100); do
  if xwininfo -root -tree 2>/dev/null | grep 'Dravik' >/dev/null; then shown=1; break; fi
  sleep 0.1
done
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
[ "$shown" = 1 ] || fail "morvex-gui.exe showed no dialog"
echo "windows-install-check: installed morvex-gui.exe showed its dialog"

# The tape types, as the shell reads them.
reg_value() { "$wine" reg query "$1" /ve </dev/null 2>/dev/null | tr -d '\r' | awk -F'REG_SZ' 'NF > 1 {sub(/^[ \t]+/, "", $2); print $2}'; }
for type in .up .ptp; do
  [ "$(reg_value "HKLM\\Software\\Classes\\$type")" = morvex.tape ] || fail "$type is not registered as morvex.tape"
done
command=$(reg_value 'HKLM\Software\Classes\morvex.tape\shell\open\command')
[ "$command" = '"C:\morvex-check\bin\morvex-gui.exe" "%1"' ] || fail "the tapes open with [$command]"
echo "windows-install-check: *.up and *.ptp open with $command"

# A tape that is not there, as Explorer would hand it over: the dialog says so
# in a box captioned with the program's name.
"$wine" "$target/bin/morvex-gui.exe" 'C:\Детали 2026\нет такого.up' </dev/null >/dev/null 2>&1 &
gui=$!
boxed=0
for _ in $(seq 100); do
  if xwininfo -root -tree 2>/dev/null | grep '"morvex-gui"' >/dev/null; then boxed=1; break; fi
  sleep 0.1
done
kill "$gui" 2>/dev/null || true
wait "$gui" 2>/dev/null || true
[ "$boxed" = 1 ] || fail "morvex-gui.exe said nothing of a missing tape on its command line"
echo "windows-install-check: morvex-gui.exe reported the missing tape named on its command line"

# The silent uninstall removes the types and the program's temporary pictures.
temp=$("$wine" cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')
temp_unix=$(winepath -u "$temp" 2>/dev/null)
mkdir -p "$temp_unix/morvex"
echo '<svg/>' >"$temp_unix/morvex/part.svg"
"$wine" "$target/uninstall.exe" /S "_?=$target_dos" </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
for type in .up .ptp; do
  [ "$(reg_value "HKLM\\Software\\Classes\\$type")" != morvex.tape ] || fail "$type is still registered after the uninstall"
done
"$wine" reg query 'HKLM\Software\Classes\morvex.tape' </dev/null >/dev/null 2>&1 && fail "morvex.tape is still there after the uninstall"
[ ! -e "$temp_unix/morvex/part.svg" ] || fail "the uninstall left $temp\morvex\part.svg"
echo "windows-install-check: the uninstall removed the tape types and %TEMP%\\morvex"
