#!/usr/bin/env bash
# Builds Release with the benchmarks, generates tapes of 1,000,000 and
# 10,000,000 blocks and prints, for `morvex -y -q`, the floor program and (when
# they exist) `morvex check` and `morvex plot`: input MB, wall seconds, MB/s,
# blocks/s, peak resident memory and the ratio to the floor.
#
#   bash scripts/bench.sh                  # both sizes
#   BENCH_BLOCKS="100000" bash scripts/bench.sh
#   BENCH_MICRO=1 bash scripts/bench.sh    # also the micro-benchmarks
#   BENCH_STRICT=1 bash scripts/bench.sh   # exit 1 when a target is missed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/bench"
blocks_list=${BENCH_BLOCKS:-"1000000 10000000"}
repeats=${BENCH_REPEATS:-7}

mkdir -p "$build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Release \
  -DMORVEX_BUILD_BENCH=ON \
  -DMORVEX_BUILD_GUI=OFF \
  -DMORVEX_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 2; }
cmake --build "$build" -j 8 \
  --target morvex morvex_gen_tape morvex_floor morvex_measure morvex_micro >/dev/null

morvex="$build/cli/morvex"
[ -x "$morvex" ] || morvex=$(find "$build" -type f -name morvex -perm -u+x | head -n 1)
gen="$build/bench/morvex_gen_tape"
floor="$build/bench/morvex_floor"
measure="$build/bench/morvex_measure"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

has_check=0
has_plot=0
"$morvex" check --help >/dev/null 2>&1 && has_check=1
"$morvex" plot --help >/dev/null 2>&1 && has_plot=1

# run_once LABEL OUTPUT CMD...: one timed run of CMD; keeps the fastest wall
# time in best_wall[LABEL], every wall time in walls[LABEL] (for the median)
# and the largest peak RSS in peak_rss[LABEL], and
# fails on a non-zero exit. Every run starts alike: OUTPUT (if not "-")
# removed and the dirty pages of earlier runs written out, so that no run pays
# for another's writeback.
declare -A best_wall peak_rss walls
run_once() {
  local label=$1 output=$2
  shift 2
  [ "$output" = - ] || rm -f "$output"
  sync
  local w r code
  read -r w r code < <("$measure" -o "$tmp/$label.log" "$@")
  if [ "$code" -ne 0 ] && [ "$label" != check ]; then
    echo "bench.sh: $label exited $code:" >&2
    tail -n 20 "$tmp/$label.log" >&2
    exit 1
  fi
  walls[$label]+="$w "
  local best=${best_wall[$label]:-}
  if [ -z "$best" ] || awk -v a="$w" -v b="$best" 'BEGIN{exit !(a<b)}'; then best_wall[$label]=$w; fi
  if [ "$r" -gt "${peak_rss[$label]:-0}" ]; then peak_rss[$label]=$r; fi
}

median() {  # LABEL: the median of its wall times
  printf '%s\n' ${walls[$1]} | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}

printf '\n%-14s %10s %9s %8s %8s %8s %12s %9s %7s %7s\n' \
  program blocks "input MB" "wall s" median "MB/s" "blocks/s" "RSS MB" "ratio" "median"
misses=()
declare -A rss_of
for blocks in $blocks_list; do
  tape="$tmp/tape$blocks.up"
  cls="${tape%.up}.cls"
  "$gen" "$blocks" "$tape"
  bytes=$(stat -c %s "$tape")
  mb=$(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}')
  # Warm the page cache so every program reads the tape from memory.
  cat "$tape" >/dev/null

  row() {  # NAME LABEL FLOOR_LABEL: best and median wall, rates of the best, RSS, ratios to the floor
    local w=${best_wall[$2]} f=${best_wall[$3]}
    awk -v n="$1" -v bl="$blocks" -v mb="$mb" -v w="$w" -v m="$(median "$2")" -v r="${peak_rss[$2]}" \
        -v f="$f" -v fm="$(median "$3")" 'BEGIN{
      printf "%-14s %10d %9s %8.3f %8.3f %8.1f %12.0f %9.2f %7.2f %7.2f\n", n, bl, mb, w, m, mb / w, bl / w, r / 1024, w / f, m / fm }'
  }

  # The programs take turns, so that a slower or faster spell of the machine
  # falls on all of them alike; each keeps its best run.
  best_wall=()
  peak_rss=()
  walls=()
  for ((i = 0; i < repeats; i++)); do
    run_once floor_engine "$tmp/floor.cls" "$floor" --format=engine "$tape" "$tmp/floor.cls"
    run_once floor_tochars "$tmp/floor.cls" "$floor" --format=to_chars "$tape" "$tmp/floor.cls"
    run_once convert "$cls" "$morvex" -y -q "$tape"
    [ -s "$cls" ] || { echo "bench.sh: morvex wrote no $cls" >&2; exit 1; }
    if [ "$has_check" = 1 ]; then run_once check - "$morvex" check "$tape"; fi
    if [ "$has_plot" = 1 ]; then run_once plot "$tmp/plot.svg" "$morvex" plot "$tape" -o "$tmp/plot.svg"; fi
  done
  rm -f "$tmp/floor.cls" "$cls" "$tmp/plot.svg"

  fe_wall=${best_wall[floor_engine]} ft_wall=${best_wall[floor_tochars]}
  if awk -v a="$fe_wall" -v b="$ft_wall" 'BEGIN{exit !(a<=b)}'; then
    floor_label=floor_engine
  else
    floor_label=floor_tochars
  fi
  floor_wall=${best_wall[$floor_label]}
  row "floor(engine)" floor_engine "$floor_label"
  row "floor(to_chars)" floor_tochars "$floor_label"

  conv_wall=${best_wall[convert]} conv_rss=${peak_rss[convert]}
  row "morvex" convert "$floor_label"
  rss_of[$blocks]=$conv_rss
  if awk -v w="$conv_wall" -v f="$floor_wall" 'BEGIN{exit !(w > 1.3 * f)}'; then
    misses+=("morvex takes more than 1.3 x the floor's time at $blocks blocks")
  fi
  if [ "$conv_rss" -ge $((8 * 1024)) ]; then
    misses+=("morvex peak RSS is 8 MB or more at $blocks blocks")
  fi

  for tool in check plot; do
    [ -n "${best_wall[$tool]:-}" ] || continue
    wall=${best_wall[$tool]}
    row "morvex $tool" "$tool" "$floor_label"
    if awk -v w="$wall" -v c="$conv_wall" 'BEGIN{exit !(w > 3 * c)}'; then
      misses+=("morvex $tool takes more than 3 x a conversion at $blocks blocks")
    fi
  done
  rm -f "$tape"
done

echo
echo "wall s: the best of $repeats runs; median: of the same runs. ratio: best wall time /"
echo "the faster floor's best; median: the same with medians. Targets (on the best"
echo "runs): morvex <= 1.30, RSS < 8 MB and the same for every size, check and plot"
echo "<= 3 x the conversion."
sizes=(${!rss_of[@]})
if [ "${#sizes[@]}" -ge 2 ]; then
  lo=$(printf '%s\n' "${rss_of[@]}" | sort -n | head -n 1)
  hi=$(printf '%s\n' "${rss_of[@]}" | sort -n | tail -n 1)
  echo "morvex peak RSS over the sizes: $((lo)) to $((hi)) KiB"
  # More than 256 KiB of growth means memory grows with the tape.
  if [ $((hi - lo)) -gt 256 ]; then
    misses+=("morvex peak RSS grows with the tape ($lo -> $hi KiB)")
  fi
fi
if [ "${#misses[@]}" -eq 0 ]; then
  echo "all targets met"
else
  printf 'MISSED: %s\n' "${misses[@]}"
fi

if [ "${BENCH_MICRO:-0}" = 1 ]; then
  echo
  "$build/bench/morvex_micro" --benchmark_min_time=0.2
fi

if [ "${BENCH_STRICT:-0}" = 1 ] && [ "${#misses[@]}" -ne 0 ]; then
  exit 1
fi
