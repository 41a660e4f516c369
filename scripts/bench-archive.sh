#!/usr/bin/env bash
# Converts an archive of generated tapes (10,000 tapes of 200-5,000 blocks in
# 100 folders) with `morvex -r --output-dir` one tape at a time (-j 1) and on
# every processor (-j N), and prints the wall times, the speed-up and the peak
# memory of each; checks that both write the same tree.
#
#   bash scripts/bench-archive.sh
#   ARCHIVE_TAPES=2000 ARCHIVE_FOLDERS=20 bash scripts/bench-archive.sh
#   ARCHIVE_JOBS=8 ARCHIVE_REPEATS=5 bash scripts/bench-archive.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tapes=${ARCHIVE_TAPES:-10000}
folders=${ARCHIVE_FOLDERS:-100}
jobs=${ARCHIVE_JOBS:-$(nproc)}
repeats=${ARCHIVE_REPEATS:-3}

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_gen_archive morvex_measure

morvex="$build/cli/morvex"
measure="$build/bench/morvex_measure"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-archive.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

read -r count blocks < <("$build/bench/morvex_gen_archive" "$tmp/archive" "$tapes" "$folders")
bytes=$(du -sb "$tmp/archive" | cut -f1)
mb=$(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}')
# The tapes come from the page cache in every run.
find "$tmp/archive" -type f -exec cat {} + >/dev/null

# run JOBS: one timed conversion of the whole archive into a fresh tree; keeps
# the wall times in walls[JOBS], the processor times (user + system) in
# cpus[JOBS] and the largest peak RSS in rss[JOBS]. Every run starts alike: no
# output tree, the dirty pages of the last run written out.
declare -A walls cpus rss
run() {
  local j=$1 w r code c
  rm -rf "$tmp/out"
  sync
  read -r w r code c < <("$measure" -o "$tmp/run.log" "$morvex" -q -y -r -j "$j" --output-dir "$tmp/out" "$tmp/archive")
  if [ "$code" -ne 0 ]; then
    echo "bench-archive.sh: morvex -j $j exited $code:" >&2
    tail -n 20 "$tmp/run.log" >&2
    exit 1
  fi
  walls[$j]+="$w "
  cpus[$j]+="$c "
  if [ "$r" -gt "${rss[$j]:-0}" ]; then rss[$j]=$r; fi
}
best() { printf '%s\n' ${walls[$1]} | sort -n | head -n 1; }
median() {
  printf '%s\n' ${walls[$1]} | sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
least_cpu() { printf '%s\n' ${cpus[$1]} | sort -n | head -n 1; }

# The two take turns, so that a slower spell of a shared machine falls on both.
for ((i = 0; i < repeats; i++)); do
  run 1
  mv "$tmp/out" "$tmp/out1"
  run "$jobs"
  if [ "$i" -eq 0 ]; then
    diff -r "$tmp/out1" "$tmp/out" >/dev/null || { echo "bench-archive.sh: -j 1 and -j $jobs wrote different trees" >&2; exit 1; }
  fi
  rm -rf "$tmp/out1"
done

echo
echo "archive: $count tapes in $folders folders, $blocks blocks, $mb MB; $(nproc) processors"
printf '%-8s %8s %8s %8s %9s %8s %8s %13s\n' jobs "wall s" median "cpu s" "tapes/s" "MB/s" "RSS MB" "RSS MB / job"
for j in 1 "$jobs"; do
  awk -v j="$j" -v w="$(best "$j")" -v m="$(median "$j")" -v c="$(least_cpu "$j")" -v n="$count" -v mb="$mb" \
      -v r="${rss[$j]}" 'BEGIN{
    printf "-j %-5s %8.3f %8.3f %8.3f %9.0f %8.1f %8.2f %13.2f\n", j, w, m, c, n / w, mb / w, r / 1024, r / 1024 / j }'
done
target=$(awk -v j="$jobs" 'BEGIN{printf "%.2f", 0.7 * (j < 8 ? j : 8)}')
awk -v a="$(best 1)" -v b="$(best "$jobs")" -v am="$(median 1)" -v bm="$(median "$jobs")" -v t="$target" -v j="$jobs" 'BEGIN{
  printf "speed-up -j %s over -j 1: %.2f (medians %.2f); target %s\n", j, a / b, am / bm, t }'
echo "wall s: the best of $repeats runs; median: of the same runs; cpu s: the least processor time"
echo "(user + system) of the same runs. Both wrote the same tree."
misses=()
awk -v a="$(best 1)" -v b="$(best "$jobs")" -v t="$target" 'BEGIN{exit !(a / b < t)}' \
  && misses+=("speed-up below $target")
awk -v r="${rss[$jobs]}" -v j="$jobs" 'BEGIN{exit !(r / 1024 / j >= 8)}' \
  && misses+=("8 MB or more per job")
if [ "${#misses[@]}" -eq 0 ]; then echo "all targets met"; else printf 'MISSED: %s\n' "${misses[@]}"; fi
