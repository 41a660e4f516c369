#!/usr/bin/env bash
# Builds Release with the benchmarks, generates tapes of 1,000,000 and
# 10,000,000 blocks and prints, for `morvex -y -q`, the floor program, `morvex
# check` and `morvex plot`: input MB, wall and processor seconds, MB/s,
# blocks/s, peak resident memory and the ratios to the floor. Every program runs
# pinned to one processor (BENCH_CPU, default the last one), so that the figures
# compare the work each does, not how many processors it can use.
#
#   bash scripts/bench.sh                  # both sizes
#   BENCH_BLOCKS="100000" bash scripts/bench.sh
#   BENCH_MICRO=1 bash scripts/bench.sh    # also the micro-benchmarks
#   BENCH_STRICT=1 bash scripts/bench.sh   # exit 1 when a target is missed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
blocks_list=${BENCH_BLOCKS:-"1000000 10000000"}
repeats=${BENCH_REPEATS:-7}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_gen_tape morvex_floor morvex_measure morvex_micro

morvex="$build/cli/morvex"
gen="$build/bench/morvex_gen_tape"
floor="$build/bench/morvex_floor"
measure="$build/bench/morvex_measure"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# run_once LABEL OUTPUT CMD...: one timed run of CMD on processor $cpu; keeps
# every wall and processor time (walls[LABEL], cpus[LABEL]) and the largest peak
# RSS, and fails on a non-zero exit (check exits 1 when it has findings). Every
# run starts alike: OUTPUT (if not "-") removed and the dirty pages of earlier
# runs written out, so that no run pays for another's writeback.
declare -A peak_rss walls cpus
run_once() {
  local label=$1 output=$2
  shift 2
  [ "$output" = - ] || rm -f "$output"
  sync
  local w r code c
  read -r w r code c < <("$measure" -o "$tmp/$label.log" taskset -c "$cpu" "$@")
  if [ "$code" -ne 0 ] && ! { [ "$label" = check ] && [ "$code" -eq 1 ]; }; then
    echo "bench.sh: $label exited $code:" >&2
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

printf '\n%-14s %9s %8s %8s %8s %8s %8s %11s %7s %6s %6s %6s\n' \
  program blocks "input MB" "wall s" median "cpu s" "MB/s" "blocks/s" "RSS MB" wall× median× cpu×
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

  # The programs take turns, so that a slower or faster spell of the machine
  # falls on all of them alike.
  peak_rss=()
  walls=()
  cpus=()
  for ((i = 0; i < repeats; i++)); do
    run_once floor_engine "$tmp/floor.cls" "$floor" --format=engine "$tape" "$tmp/floor.cls"
    run_once floor_tochars "$tmp/floor.cls" "$floor" --format=to_chars "$tape" "$tmp/floor.cls"
    run_once convert "$cls" "$morvex" -y -q "$tape"
    [ -s "$cls" ] || { echo "bench.sh: morvex wrote no $cls" >&2; exit 1; }
    run_once check - "$morvex" check "$tape"
    run_once plot "$tmp/plot.svg" "$morvex" plot "$tape" -o "$tmp/plot.svg"
  done
  rm -f "$tmp/floor.cls" "$cls" "$tmp/plot.svg"

  # The faster of the two floors (by best wall time) is the floor.
  floor_label=floor_engine
  if awk -v a="$(best "${walls[floor_tochars]}")" -v b="$(best "${walls[floor_engine]}")" 'BEGIN{exit !(a<b)}'; then
    floor_label=floor_tochars
  fi
  fw=$(best "${walls[$floor_label]}") fm=$(median "${walls[$floor_label]}") fc=$(best "${cpus[$floor_label]}")

  row() {  # NAME LABEL: best and median wall, best processor time, rates of the best, RSS, ratios to the floor
    local w m c
    w=$(best "${walls[$2]}") m=$(median "${walls[$2]}") c=$(best "${cpus[$2]}")
    awk -v n="$1" -v bl="$blocks" -v mb="$mb" -v w="$w" -v m="$m" -v c="$c" -v r="${peak_rss[$2]}" \
        -v fw="$fw" -v fm="$fm" -v fc="$fc" 'BEGIN{
      printf "%-14s %9d %8s %8.3f %8.3f %8.3f %8.1f %11.0f %7.2f %6.2f %6.2f %6.2f\n",
             n, bl, mb, w, m, c, mb / w, bl / w, r / 1024, w / fw, m / fm, c / fc }'
  }
  row "floor(engine)" floor_engine
  row "floor(chars)" floor_tochars
  row "morvex" convert
  row "morvex check" check
  row "morvex plot" plot

  conv_wall=$(best "${walls[convert]}") conv_cpu=$(best "${cpus[convert]}")
  rss_of[$blocks]=${peak_rss[convert]}
  if awk -v w="$conv_wall" -v f="$fw" 'BEGIN{exit !(w > 1.3 * f)}'; then
    misses+=("morvex takes more than 1.3 x the floor's wall time at $blocks blocks")
  fi
  if awk -v w="$conv_cpu" -v f="$fc" 'BEGIN{exit !(w > 1.5 * f)}'; then
    misses+=("morvex takes more than 1.5 x the floor's processor time at $blocks blocks")
  fi
  if [ "${peak_rss[convert]}" -ge $((8 * 1024)) ]; then
    misses+=("morvex peak RSS is 8 MB or more at $blocks blocks")
  fi
  for tool in check plot; do
    if awk -v w="$(best "${walls[$tool]}")" -v c="$conv_wall" 'BEGIN{exit !(w > 3 * c)}'; then
      misses+=("morvex $tool takes more than 3 x a conversion at $blocks blocks")
    fi
  done
  rm -f "$tape"
done

echo
echo "All pinned to processor $cpu. wall s and cpu s: the best of $repeats runs; median: of"
echo "the wall times. wall×, median×, cpu×: to the faster floor's. Targets: morvex wall"
echo "<= 1.30 x and cpu <= 1.50 x the floor's, RSS < 8 MB and the same for every size,"
echo "check and plot <= 3 x the conversion's wall time."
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
