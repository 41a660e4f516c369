#!/usr/bin/env bash
# What the benchmark scripts share; sourced by them. bench_build configures the
# Release benchmark tree build/bench (benchmarks on, no GUI, no tests) and builds
# the given targets in it; run_once times one run; best and median of a list.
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

# run_once LABEL OUTPUT CMD...: one timed run of CMD on processor $cpu through
# $measure (its log in $tmp/LABEL.log); keeps every wall and processor time
# (walls[LABEL], cpus[LABEL]) and the largest peak RSS (peak_rss[LABEL]), and
# fails on a non-zero exit, except 1 for the labels in $exit1_ok (tools that
# exit 1 on findings). Every run starts alike: OUTPUT (if not "-") removed and
# the dirty pages of earlier runs written out, so that no run pays for
# another's writeback.
declare -A peak_rss walls cpus
exit1_ok=""
run_once() {
  local label=$1 output=$2
  shift 2
  [ "$output" = - ] || rm -f "$output"
  sync
  local w r code c
  read -r w r code c < <("$measure" -o "$tmp/$label.log" taskset -c "$cpu" "$@")
  if [ "$code" -ne 0 ] && ! { [ "$code" -eq 1 ] && [[ " $exit1_ok " == *" $label "* ]]; }; then
    echo "$(basename "$0"): $label exited $code:" >&2
    tail -n 20 "$tmp/$label.log" >&2
    exit 1
  fi
  walls[$label]+="$w "
  cpus[$label]+="$c "
  if [ "$r" -gt "${peak_rss[$label]:-0}" ]; then peak_rss[$label]=$r; fi
}

best() { printf '%s\n' $1 | sort -n | head -n 1; }
median() {
  printf '%s\n' $1 | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
