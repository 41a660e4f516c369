#!/usr/bin/env bash
# Cross-builds morvex for Windows with mingw-w64 (preset "windows", folder
# build/windows), runs its tests under Wine, builds the installer and checks it:
# a silent install under Wine, then a conversion from the installed copy,
# compared byte for byte with a Linux morvex built from the same sources
# (build/windows/linux-morvex: the command line only, no dialog, no tests).
#
#   bash scripts/windows-ci.sh            # MORVEX_JOBS=N: N compilers (default: one per processor)
#
# Installs its Debian packages when they are missing (as root, or through sudo).
# GoogleTest is cross-built from /usr/src/googletest and the headers of CLI11 and
# nlohmann-json are taken from a prefix of their own, all in build/windows/deps: the build machine's
# /usr/include holds glibc's headers and must stay out of the cross build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
start_time=$(date +%s)
phase_time=$start_time
phase() {
  local now
  now=$(date +%s)
  echo "windows-ci: $1 took $((now - phase_time)) s"
  phase_time=$now
}
jobs=${MORVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}

packages=(
  cmake make g++ g++-mingw-w64-x86-64-posix wine wine64 nsis gettext
  googletest libcli11-dev nlohmann-json3-dev xvfb xauth x11-utils
)
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-ci: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build="$root/build/windows"
deps="$build/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$deps/include"

# CLI11 and nlohmann-json are header-only: their headers and package files, in
# a prefix of their own.
for lib in CLI:CLI11 nlohmann:nlohmann_json; do
  headers=${lib%%:*} package=${lib##*:}
  rm -rf "${deps:?}/include/$headers" "$deps/share/cmake/$package"
  mkdir -p "$deps/share/cmake/$package"
  cp -r "/usr/include/$headers" "$deps/include/"
  cp /usr/share/cmake/"$package"/*.cmake "$deps/share/cmake/$package/"
done

# GoogleTest for the target, built once per build folder.
if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "windows-ci: building GoogleTest for x86_64-w64-mingw32"
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$build/googletest" -j "$jobs" >/dev/null
  cmake --install "$build/googletest" >/dev/null
  phase "GoogleTest"
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
phase "the cross build"

# Wine: a prefix of its own inside the build folder, no Mono or Gecko prompts,
# and one persistent wineserver for the whole run (without it every test waits
# for a server to start and stop, and the first may hang on an inherited pipe).
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

# The dialog tests need a display: a private Xvfb.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
stop_all() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
}
trap stop_all EXIT
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true  # one left from an earlier run, on another display
wineserver -p
# The first program also sets the prefix up (about 5 s).
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true

# Under load Wine now and then fails to start a test program at all (it ends
# at once, with no output). The tests that failed are run once more, alone and
# said so; one that fails again fails the run.
if ! ctest --preset windows -j "$jobs" --timeout 300 --no-tests=error; then
  echo "windows-ci: running the failed tests once more, one at a time" >&2
  ctest --preset windows --rerun-failed --timeout 300
fi
phase "the tests under Wine (with the prefix set up)"

# The Linux morvex the installed copy is compared with, from these sources:
# a fresh clone has none, and one left in build/release may be older.
linux="$build/linux-morvex"
cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DMORVEX_BUILD_GUI=OFF -DMORVEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$linux" -j "$jobs" --target morvex >/dev/null
phase "the Linux morvex to compare with"

# The installer: built, installed silently under Wine, and used.
(cd "$build" && cpack -G NSIS >/dev/null)
installer=$(ls "$build"/morvex-*-win64.exe | head -n 1)
timeout 300 bash "$root/scripts/windows-install-check.sh" "$installer" "$linux/cli/morvex"
phase "the installer, its silent install and check"

echo "windows-ci: cross build, Windows tests and installer check took $(( $(date +%s) - start_time )) s"
