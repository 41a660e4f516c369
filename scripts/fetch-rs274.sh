#!/usr/bin/env bash
# Fetches the standalone RS-274 interpreter `rs274` of Debian's linuxcnc-uspace
# for the G-code reference test: downloads that package and the Boost.Python
# library it links against with `apt-get download`, and unpacks both into
# build/rs274 with `dpkg -x`. Nothing is installed.
#
#   bash scripts/fetch-rs274.sh [DIR]
#
# When the interpreter cannot be had, DIR/REASON says why (the test shows it when
# it skips) and the script exits 1.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${1:-$root/build/rs274}
packages=(linuxcnc-uspace libboost-python1.74.0)

mkdir -p "$dir"
fail() {
  echo "$*" >"$dir/REASON"
  echo "fetch-rs274: $*" >&2
  exit 1
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -n "$@"; fi
}

candidate() { apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ { print $2 }'; }

version=$(candidate linuxcnc-uspace)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  # The package lists may be missing or old on a fresh machine.
  as_root apt-get update -qq >/dev/null 2>&1 || true
  version=$(candidate linuxcnc-uspace)
fi
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  fail "apt-cache policy linuxcnc-uspace finds no candidate: the package is not in this machine's Debian sources"
fi

exe=$dir/root/usr/bin/rs274
if [ -x "$exe" ] && [ "$(cat "$dir/VERSION" 2>/dev/null)" = "$version" ]; then
  rm -f "$dir/REASON"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get download runs its fetch as the user _apt when it can write the folder.
chmod 0777 "$work"
if ! (cd "$work" && apt-get download -qq "${packages[@]}" >"$work/log" 2>&1); then
  fail "apt-get download ${packages[*]} failed: $(grep -v '^W:' "$work/log" | tail -n 1)"
fi
rm -rf "$dir/root"
for deb in "$work"/*.deb; do
  dpkg -x "$deb" "$dir/root" || fail "dpkg -x $(basename "$deb") failed"
done
[ -x "$exe" ] || fail "linuxcnc-uspace $version holds no usr/bin/rs274"

# The folders of the packages' shared libraries, relative to DIR, one a line in
# DIR/LIBRARY_PATH for the test's LD_LIBRARY_PATH; then the libraries that neither
# they nor this machine have.
folders=$(cd "$dir" && find root -name 'lib*.so*' -printf '%h\n' | sort -u)
libs=$(printf '%s\n' "$folders" | sed "s|^|$dir/|" | tr '\n' ':')
missing=$(LD_LIBRARY_PATH=${libs%:} ldd "$exe" 2>/dev/null | awk '/not found/ { print $1 }' | sort -u | tr '\n' ' ')
[ -z "$missing" ] || fail "rs274 of linuxcnc-uspace $version needs libraries this machine lacks: $missing"

printf '%s\n' "$folders" >"$dir/LIBRARY_PATH"
echo "$version" >"$dir/VERSION"
rm -f "$dir/REASON"
echo "fetch-rs274: rs274 of linuxcnc-uspace $version in $dir"
