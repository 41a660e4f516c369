#!/usr/bin/env bash
# Sets up a Debian 12 machine for morvex: installs the Debian packages it needs
# (as root, or through sudo), generates the Russian locale the tests use, fetches
# LinuxCNC's G-code interpreter for the reference test, then configures and
# builds the release preset.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libcli11-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl1-mesa-dev qt6-translations-l10n shared-mime-info
  # The dialog's own Russian catalogue (lrelease) and the desktop entry's check.
  qt6-tools-dev qt6-l10n-tools desktop-file-utils libglib2.0-bin
  xvfb xauth x11-utils imagemagick openbox xdotool fonts-dejavu-core fonts-liberation
  locales clang libclang-rt-14-dev
  # The message catalogues (msgfmt), and the C library's own texts in Russian.
  gettext libc-l10n
  # What LinuxCNC's rs274 (fetched below for the G-code reference test) links against
  # beyond the libraries it is unpacked with.
  libpython3.11 libedit2 libtirpc3
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale whose decimal separator is a comma: the output must not change under
# it; the texts of the command line and the system's reasons are Russian in it.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "setup: generating the ru_RU.UTF-8 locale"
  as_root sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi

# Unpacked into build/rs274, not installed; without it the reference test is skipped with the reason.
bash scripts/fetch-rs274.sh || echo "setup: the G-code reference test will be skipped (build/rs274/REASON)"

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
