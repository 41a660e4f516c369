#!/usr/bin/env bash
# The tools against a plain conversion of the same tape, in the same run: builds
# Release with the benchmarks (build/bench), generates tapes of 1,000,000 and
# 5,000,000 blocks with the peers' generator (dense 3D straight moves, a quarter
# arc every tenth block, feeds, coolant) and prints, for `morvex -y -q` and for
# `morvex check`, `gcode`, `info`, `fix` and `plot`: wall and processor seconds
# (the best of the runs), peak resident memory, and each tool's ratios to the
# conversion, with the targets. Every program runs pinned to one processor
# (BENCH_CPU, default the last one); the programs take turns, so that a slower
# or faster spell of the machine falls on all of them alike.
#
#   bash scripts/bench-tools.sh
#   BENCH_BLOCKS="100000" BENCH_REPEATS=3 bash scripts/bench-tools.sh
#   GEN_PAIR=/path/to/gen_pair.py bash scripts/bench-tools.sh
#   BENCH_STRICT=1 bash scripts/bench-tools.sh     # exit 1 when a target is missed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
blocks_list=${BENCH_BLOCKS:-"1000000 5000000"}
repeats=${BENCH_REPEATS:-5}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
gen_pair=${GEN_PAIR:-/work/shared/perf/gen_pair.py}
[ -f "$gen_pair" ] || { echo "bench-tools.sh: no tape generator at $gen_pair (set GEN_PAIR)" >&2; exit 2; }

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_measure

morvex="$build/cli/morvex"
measure="$build/bench/morvex_measure"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-bench-tools.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Wall time ratio, processor time ratio, peak RSS (MB): the targets of each tool.
declare -A target_ratio=([check]=2 [gcode]=2 [info]=1.5 [fix]=3 [plot]=2.5)
declare -A target_rss=([check]=32 [gcode]=32 [info]=32 [fix]=32 [plot]=64)
tools="check gcode info fix plot"

exit1_ok="check fix"  # findings, arcs left

printf '\n%-14s %9s %8s %8s %8s %8s %7s %7s %14s\n' \
  program blocks "input MB" "wall s" "cpu s" "RSS MB" wall× cpu× "target ×, MB"
misses=()
for blocks in $blocks_list; do
  tape="$tmp/p$blocks.up"
  python3 "$gen_pair" "$blocks" "$tmp/p$blocks" >/dev/null
  rm -f "$tmp/p$blocks.ngc"  # the generator's own G-code, not morvex's
  cls="${tape%.up}.cls"
  bytes=$(stat -c %s "$tape")
  mb=$(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}')
  cat "$tape" >/dev/null  # read from the page cache by every program

  peak_rss=()
  walls=()
  cpus=()
  for ((i = 0; i < repeats; i++)); do
    run_once convert "$cls" "$morvex" -y -q "$tape"
    run_once check - "$morvex" check "$tape"
    run_once gcode "$tmp/out.ngc" "$morvex" gcode "$tape" -o "$tmp/out.ngc"
    run_once info - "$morvex" info "$tape"
    run_once fix "$tmp/fixed.up" "$morvex" fix "$tape" -o "$tmp/fixed.up"
    run_once plot "$tmp/plot.svg" "$morvex" plot "$tape" -o "$tmp/plot.svg"
  done
  rm -f "$cls" "$tmp/out.ngc" "$tmp/fixed.up" "$tmp/plot.svg"

  cw=$(best "${walls[convert]}") cc=$(best "${cpus[convert]}")
  row() {  # LABEL NAME
    local w c
    w=$(best "${walls[$1]}") c=$(best "${cpus[$1]}")
    local target="-"
    [ "$1" = convert ] || target="${target_ratio[$1]}, ${target_rss[$1]}"
    awk -v n="$2" -v bl="$blocks" -v mb="$mb" -v w="$w" -v c="$c" -v r="${peak_rss[$1]}" -v cw="$cw" -v cc="$cc" \
        -v t="$target" 'BEGIN{
      printf "%-14s %9d %8s %8.3f %8.3f %8.1f %7.2f %7.2f %14s\n", n, bl, mb, w, c, r / 1024, w / cw, c / cc, t }'
  }
  row convert "morvex"
  for tool in $tools; do
    row "$tool" "morvex $tool"
    w=$(best "${walls[$tool]}") c=$(best "${cpus[$tool]}")
    if [ "$blocks" -le 1000000 ] && awk -v w="$w" -v cw="$cw" -v t="${target_ratio[$tool]}" 'BEGIN{exit !(w > t * cw)}'; then
      misses+=("morvex $tool takes more than ${target_ratio[$tool]} x a conversion's wall time at $blocks blocks")
    fi
    if [ "${peak_rss[$tool]}" -ge $((target_rss[$tool] * 1024)) ]; then
      misses+=("morvex $tool peak RSS is ${target_rss[$tool]} MB or more at $blocks blocks")
    fi
  done
  rm -f "$tape"
done

echo
echo "All pinned to processor $cpu; wall s and cpu s: the best of $repeats runs. wall× and cpu×: to"
echo "the conversion's in the same run. Targets (at 1,000,000 blocks for the times): check and"
echo "gcode <= 2 x, info <= 1.5 x, fix <= 3 x, plot <= 2.5 x the conversion's wall time; peak RSS"
echo "under 32 MB (plot 64 MB) at every size."
if [ "${#misses[@]}" -eq 0 ]; then
  echo "all targets met"
else
  printf 'MISSED: %s\n' "${misses[@]}"
fi
if [ "${BENCH_STRICT:-0}" = 1 ] && [ "${#misses[@]}" -ne 0 ]; then
  exit 1
fi
