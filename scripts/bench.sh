#!/usr/bin/env bash
# Builds Release with the benchmarks, generates the dense 3-D path of
# bench/gen_pair.py at 1,000,000 and 10,000,000 blocks and prints, for
# `morvex -y -q`, `morvex check`, `morvex plot` and the two floor programs:
# input MB, best and median wall seconds, processor seconds, MB/s, blocks/s,
# peak resident memory and the ratios to the tight floor (bench/floor_tight.cpp,
# a one-pass program that only sums X, Y and Z and writes one GOTO/ a line).
# Every program runs pinned to one processor (BENCH_CPU, default the last one),
# the programs taking turns, so that the figures compare the work each does and
# a slower spell of the machine falls on all of them alike. Then callgrind (or
# `perf stat`, where the processor's counters are there) counts the
# instructions per block of the conversion and of the tight floor, a figure
# that other programs on the machine do not move.
#
#   bash scripts/bench.sh                  # both sizes
#   BENCH_BLOCKS="100000" bash scripts/bench.sh
#   BENCH_REPEATS=15 bash scripts/bench.sh # more rounds on a noisy machine (default 7)
#   BENCH_COUNT=0 bash scripts/bench.sh    # no instruction counts
#   BENCH_COUNT_BLOCKS=10000000 ...        # the sizes counted (default: the smallest)
#   BENCH_MICRO=1 bash scripts/bench.sh    # also the micro-benchmarks
#   BENCH_STRICT=1 bash scripts/bench.sh   # exit 1 when a target is missed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
blocks_list=${BENCH_BLOCKS:-"1000000 10000000"}
repeats=${BENCH_REPEATS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
count=${BENCH_COUNT:-1}
count_blocks=${BENCH_COUNT_BLOCKS:-$(printf '%s\n' $blocks_list | sort -n | head -n 1)}

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_floor morvex_floor_tight morvex_measure morvex_micro

morvex="$build/cli/morvex"
floor="$build/bench/morvex_floor"
tight="$build/bench/morvex_floor_tight"
measure="$build/bench/morvex_measure"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

exit1_ok=check  # check exits 1 when it has findings

# instructions CMD...: the instructions CMD executes in user space. perf's
# counter where the processor has one (virtual machines often lack it), else
# callgrind's count, which is exact and repeatable but about fifty times slower.
perf_works=0
if command -v perf >/dev/null &&
   perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
  perf_works=1
fi
instructions() {
  if [ "$perf_works" = 1 ]; then
    perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | awk -F, '/instructions/ {print $1; exit}'
  else
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/Collected :/ {print $NF; exit}'
  fi
}
counter=callgrind
[ "$perf_works" = 1 ] && counter="perf stat"
if [ "$count" != 0 ] && [ "$perf_works" = 0 ] && ! command -v valgrind >/dev/null; then
  echo "bench.sh: neither perf's instruction counter nor valgrind: no instruction counts" >&2
  count=0
fi

printf '\n%-14s %9s %8s %8s %8s %8s %8s %11s %7s %6s %7s %6s\n' \
  program blocks "input MB" "wall s" median "cpu s" "MB/s" "blocks/s" "RSS MB" best× median× cpu×
misses=()
counts=()
declare -A rss_of
for blocks in $blocks_list; do
  tape="$tmp/tape$blocks.up"
  cls="${tape%.up}.cls"
  python3 "$root/bench/gen_pair.py" "$blocks" "${tape%.up}"
  rm -f "${tape%.up}.ngc"
  bytes=$(stat -c %s "$tape")
  mb=$(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}')
  # Warm the page cache so every program reads the tape from memory.
  cat "$tape" >/dev/null

  peak_rss=()
  walls=()
  cpus=()
  for ((i = 0; i < repeats; i++)); do
    run_once tight "$tmp/floor.cls" "$tight" "$tape" "$tmp/floor.cls"
    run_once convert "$cls" "$morvex" -y -q "$tape"
    [ -s "$cls" ] || { echo "bench.sh: morvex wrote no $cls" >&2; exit 1; }
    run_once floor "$tmp/floor.cls" "$floor" --format=engine "$tape" "$tmp/floor.cls"
    run_once check - "$morvex" check "$tape"
    run_once plot "$tmp/plot.svg" "$morvex" plot "$tape" -o "$tmp/plot.svg"
  done
  rm -f "$tmp/floor.cls" "$cls" "$tmp/plot.svg"

  fw=$(best "${walls[tight]}") fm=$(median "${walls[tight]}") fc=$(best "${cpus[tight]}")
  row() {  # NAME LABEL: best and median wall, best processor time, rates of the best, RSS, ratios to the tight floor
    local w m c
    w=$(best "${walls[$2]}") m=$(median "${walls[$2]}") c=$(best "${cpus[$2]}")
    awk -v n="$1" -v bl="$blocks" -v mb="$mb" -v w="$w" -v m="$m" -v c="$c" -v r="${peak_rss[$2]}" \
        -v fw="$fw" -v fm="$fm" -v fc="$fc" 'BEGIN{
      printf "%-14s %9d %8s %8.3f %8.3f %8.3f %8.1f %11.0f %7.2f %6.2f %7.2f %6.2f\n",
             n, bl, mb, w, m, c, mb / w, bl / w, r / 1024, w / fw, m / fm, c / fc }'
  }
  row "floor(tight)" tight
  row "floor(engine)" floor
  row "morvex" convert
  row "morvex check" check
  row "morvex plot" plot

  conv_median=$(median "${walls[convert]}")
  rss_of[$blocks]=${peak_rss[convert]}
  if awk -v w="$conv_median" -v f="$fm" 'BEGIN{exit !(w > 1.1 * f)}'; then
    misses+=("morvex's median takes more than 1.1 x the tight floor's at $blocks blocks")
  fi
  if [ "${peak_rss[convert]}" -ge $((8 * 1024)) ]; then
    misses+=("morvex peak RSS is 8 MB or more at $blocks blocks")
  fi
  conv_wall=$(best "${walls[convert]}")
  for tool in check plot; do
    if awk -v w="$(best "${walls[$tool]}")" -v c="$conv_wall" 'BEGIN{exit !(w > 3 * c)}'; then
      misses+=("morvex $tool takes more than 3 x a conversion at $blocks blocks")
    fi
  done

  if [ "$count" != 0 ] && [[ " $count_blocks " == *" $blocks "* ]]; then
    ti=$(instructions "$tight" "$tape" "$tmp/floor.cls")
    ci=$(instructions "$morvex" -y -q "$tape")
    rm -f "$tmp/floor.cls" "$cls"
    counts+=("$(awk -v b="$blocks" -v t="$ti" -v c="$ci" 'BEGIN{
      printf "%9d blocks: floor(tight) %.0f, morvex %.0f instructions per block (%.2f x)", b, t / b, c / b, c / t }')")
  fi
  rm -f "$tape"
done

echo
echo "All pinned to processor $cpu. wall s and cpu s: the best of $repeats runs; median: of"
echo "the wall times. best×, median×, cpu×: to the tight floor's best, median and cpu."
echo "Targets: morvex's median <= 1.10 x the tight floor's, RSS < 8 MB and the same for"
echo "every size, check and plot <= 3 x the conversion's wall time."
if [ "${#counts[@]}" -gt 0 ]; then
  echo
  echo "Instructions in user space ($counter, start-up included):"
  printf '%s\n' "${counts[@]}"
fi
sizes=(${!rss_of[@]})
if [ "${#sizes[@]}" -ge 2 ]; then
  lo=$(printf '%s\n' "${rss_of[@]}" | sort -n | head -n 1)
  hi=$(printf '%s\n' "${rss_of[@]}" | sort -n | tail -n 1)
  echo "morvex peak RSS over the sizes: $lo to $hi KiB"
  # More than 256 KiB of growth means memory grows with the tape.
  if [ $((hi - lo)) -gt 256 ]; then
    misses+=("morvex peak RSS grows with the tape ($lo -> $hi KiB)")
  fi
fi
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
if [ "${#misses[@]}" -eq 0 ]; then
  echo "all targets met"
else
  printf 'MISSED: %s\n' "${misses[@]}"
fi

if [ "${BENCH_MICRO:-0}" = 1 ]; then
  echo
  taskset -c "$cpu" "$build/bench/morvex_micro" --benchmark_min_time=0.2
fi

if [ "${BENCH_STRICT:-0}" = 1 ] && [ "${#misses[@]}" -ne 0 ]; then
  exit 1
fi
