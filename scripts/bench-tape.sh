#!/usr/bin/env bash
# morvex tape against a plain conversion, in the same run: builds Release with
# the benchmarks (build/bench), generates a tape of BENCH_BLOCKS blocks (default
# 1,000,000; dense 3D raster moves with stepover arcs, feeds, coolant, stops),
# converts it to its CLS file and then prints, for `morvex -y -q TAPE` and for
# `morvex tape CLS -o OUT.up`: the CLS records, wall and processor seconds (the
# best of the runs), peak resident memory and the ratios of the way back to the
# conversion, with the targets (at most 2 x the conversion's wall time; flat
# memory, under 32 MB). Every program runs pinned to one processor (BENCH_CPU,
# default the last one), taking turns.
#
#   bash scripts/bench-tape.sh
#   BENCH_BLOCKS="100000 1000000" BENCH_REPEATS=3 bash scripts/bench-tape.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
blocks_list=${BENCH_BLOCKS:-1000000}
repeats=${BENCH_REPEATS:-5}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_measure morvex_gen_tape

morvex="$build/cli/morvex"
measure="$build/bench/morvex_measure"
gen="$build/bench/morvex_gen_tape"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-bench-tape.XXXXXX")
trap 'rm -rf "$tmp"' EXIT


printf '\n%-22s %9s %9s %8s %8s %8s %7s %7s\n' program blocks records "wall s" "cpu s" "RSS MB" wall× cpu×
misses=()
for blocks in $blocks_list; do
  tape="$tmp/t$blocks.up"
  cls="$tmp/t$blocks.cls"
  back="$tmp/back$blocks.up"
  "$gen" "$blocks" "$tape"
  "$morvex" -y -q "$tape"
  records=$(wc -l <"$cls")
  cat "$tape" "$cls" >/dev/null
  peak_rss=() walls=() cpus=()
  for ((i = 0; i < repeats; i++)); do
    run_once convert "$cls" "$morvex" -y -q "$tape"
    run_once tape "$back" "$morvex" tape "$cls" -o "$back"
  done
  # The way back's tape converts to the same CLS file but for TOOL PATH/.
  start=$(head -n 1 "$back" | sed -n 's/^(morvex: convert with -s \(.*\))\r$/\1/p')
  cp "$back" "$tmp/again.up"
  "$morvex" -y -q -s "$start" "$tmp/again.up"
  if cmp -s <(tail -n +2 "$cls") <(tail -n +2 "$tmp/again.cls"); then same=yes; else same=NO; fi
  cw=$(best "${walls[convert]}") cc=$(best "${cpus[convert]}")
  for label in convert tape; do
    name="morvex"
    [ "$label" = tape ] && name="morvex tape"
    w=$(best "${walls[$label]}") c=$(best "${cpus[$label]}")
    awk -v n="$name" -v bl="$blocks" -v rc="$records" -v w="$w" -v c="$c" -v r="${peak_rss[$label]}" \
        -v cw="$cw" -v cc="$cc" 'BEGIN{
      printf "%-22s %9d %9d %8.3f %8.3f %8.1f %7.2f %7.2f\n", n, bl, rc, w, c, r / 1024, w / cw, c / cc }'
  done
  echo "  tape′ converts back to the same CLS (but TOOL PATH/): $same"
  [ "$same" = yes ] || misses+=("the tape of $blocks blocks does not convert back to its CLS")
  w=$(best "${walls[tape]}")
  if awk -v w="$w" -v cw="$cw" 'BEGIN{exit !(w > 2 * cw)}'; then
    misses+=("morvex tape takes more than 2 x a conversion's wall time at $blocks blocks")
  fi
  if [ "${peak_rss[tape]}" -ge $((32 * 1024)) ]; then misses+=("morvex tape peak RSS is 32 MB or more"); fi
  rm -f "$tape" "$cls" "$back" "$tmp/again.up" "$tmp/again.cls"
done

echo
echo "All pinned to processor $cpu; wall s and cpu s: the best of $repeats runs; wall× and cpu×: to the"
echo "conversion's in the same run. Targets: morvex tape <= 2 x the conversion's wall time, peak RSS"
echo "under 32 MB."
if [ "${#misses[@]}" -eq 0 ]; then echo "all targets met"; else printf 'MISSED: %s\n' "${misses[@]}"; fi
