#!/usr/bin/env bash
# Configures the Release benchmark tree build/bench (benchmarks on, no GUI, no
# tests) and builds the given targets in it. Sourced by the benchmark scripts:
#
#   source scripts/bench-build.sh; bench_build TARGET...   # sets $build
bench_build() {
  build="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bench"
  mkdir -p "$build"
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$build/../.." -B "$build" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMORVEX_BUILD_BENCH=ON \
    -DMORVEX_BUILD_GUI=OFF \
    -DMORVEX_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 2; }
  cmake --build "$build" -j 8 --target "$@" >/dev/null
}
