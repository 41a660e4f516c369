#!/usr/bin/env bash
# Converts an archive of generated tapes (3,000 tapes of 200-3,000 blocks in 30
# folders) with `morvex -q -y -r --output-dir`, into a fresh output tree and
# over the CLS files of an earlier run (on disk, as an archive converted the day
# before), with -j 1, -j N (N = min(processors, 8)) and -j on every processor.
# Prints for each case and -j the best and median wall time, the median user
# and system times, the speed-up over -j 1 and the peak memory, and the time
# the file system alone takes to replace the existing tree's files on as many
# threads; checks first that -j N and -j 1 write the same tree, the same
# messages in the same order and the same exit status.
#
#   bash scripts/bench-archive.sh
#   ARCHIVE_TAPES=10000 ARCHIVE_FOLDERS=100 ARCHIVE_MAX=5000 bash scripts/bench-archive.sh
#   ARCHIVE_REPEATS=9 ARCHIVE_JOBS="1 4 8" bash scripts/bench-archive.sh
#   ARCHIVE_STRICT=1 bash scripts/bench-archive.sh   # exit 1 when a target is missed
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tapes=${ARCHIVE_TAPES:-3000}
folders=${ARCHIVE_FOLDERS:-30}
least=${ARCHIVE_MIN:-200}
most=${ARCHIVE_MAX:-3000}
repeats=${ARCHIVE_REPEATS:-5}
cores=$(nproc)
n=$((cores < 8 ? cores : 8))
jobs_list=${ARCHIVE_JOBS:-$(printf '%s\n' 1 "$n" "$cores" | awk '!seen[$0]++' | tr '\n' ' ')}

source "$root/scripts/bench-build.sh"
bench_build morvex morvex_gen_archive morvex_measure

morvex="$build/cli/morvex"
measure="$build/bench/morvex_measure"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/morvex-archive.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

read -r count blocks < <("$build/bench/morvex_gen_archive" "$tmp/archive" "$tapes" "$folders" "$least" "$most")
bytes=$(du -sb "$tmp/archive" | cut -f1)
mb=$(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}')
# The tapes come from the page cache in every run.
find "$tmp/archive" -type f -exec cat {} + >/dev/null

# The same tree, messages and exit status with -j N as with -j 1 (messages as
# printed without -q, the summary's time left out).
same_as_j1() {
  local j=$1 s1 sj
  rm -rf "$tmp/c1" "$tmp/cj"
  s1=0; "$morvex" -y -r -j 1 --output-dir "$tmp/c1" "$tmp/archive" 2>"$tmp/c1.err" || s1=$?
  sj=0; "$morvex" -y -r -j "$j" --output-dir "$tmp/cj" "$tmp/archive" 2>"$tmp/cj.err" || sj=$?
  sed -i -E 's/ in [0-9]+\.[0-9] s$/ in T s/; s#/c1/#/OUT/#g' "$tmp/c1.err"
  sed -i -E 's/ in [0-9]+\.[0-9] s$/ in T s/; s#/cj/#/OUT/#g' "$tmp/cj.err"
  diff -r -q "$tmp/c1" "$tmp/cj" >/dev/null || { echo "bench-archive.sh: -j 1 and -j $j wrote different trees" >&2; exit 1; }
  cmp -s "$tmp/c1.err" "$tmp/cj.err" || { echo "bench-archive.sh: -j 1 and -j $j printed different messages" >&2; exit 1; }
  [ "$s1" -eq "$sj" ] || { echo "bench-archive.sh: -j 1 exited $s1, -j $j $sj" >&2; exit 1; }
  rm -rf "$tmp/c1" "$tmp/cj"
}
for j in $jobs_list; do [ "$j" -eq 1 ] || same_as_j1 "$j"; done

# run CASE JOBS: one timed conversion of the whole archive. "fresh" starts
# without an output tree; "existing" converts over the tree the fresh run of
# the same -j left, written out to disk first. Keeps the wall times, the user
# and system times and the largest peak RSS per CASE/JOBS.
declare -A walls users syss rss
run() {
  local c=$1 j=$2 w r code cpu u s
  [ "$c" = fresh ] && rm -rf "$tmp/out"
  sync
  TIMEFORMAT='%3U %3S'
  { time "$measure" -o "$tmp/run.log" "$morvex" -q -y -r -j "$j" --output-dir "$tmp/out" "$tmp/archive" \
      >"$tmp/measure.txt"; } 2>"$tmp/time.txt"
  read -r w r code cpu <"$tmp/measure.txt"
  read -r u s <"$tmp/time.txt"
  if [ "$code" -ne 0 ]; then
    echo "bench-archive.sh: morvex -j $j ($c tree) exited $code:" >&2
    tail -n 20 "$tmp/run.log" >&2
    exit 1
  fi
  walls[$c/$j]+="$w "
  users[$c/$j]+="$u "
  syss[$c/$j]+="$s "
  if [ "$r" -gt "${rss[$c/$j]:-0}" ]; then rss[$c/$j]=$r; fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The -j take turns, so that a slower spell of a shared machine falls on all.
for ((i = 0; i < repeats; i++)); do
  for j in $jobs_list; do
    run fresh "$j"
    run existing "$j"
  done
done
# The file system's share of the existing tree: every CLS file written anew
# beside itself and renamed over the old one (what a run must do at least),
# without converting, on as many threads as the -j; the tree on disk first.
declare -A floors
for ((i = 0; i < repeats; i++)); do
  for j in $jobs_list; do
    sync
    floors[$j]+="$("$build/bench/morvex_gen_archive" --replace "$tmp/out" "$j") "
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
echo "archive: $count tapes in $folders folders, $blocks blocks, $mb MB; $cores processors"
echo "load average (1, 5, 15 min): $load_before before, $load_after after"
printf '%-9s %-6s %8s %8s %8s %8s %9s %9s %8s %13s\n' tree jobs "wall s" median "user s" "sys s" speed-up "(median)" "RSS MB" "RSS MB / job"
target=$(awk -v n="$n" 'BEGIN{printf "%.2f", 0.5 * n}')
misses=()
for c in fresh existing; do
  b1=$(best "${walls[$c/1]}")
  m1=$(median "${walls[$c/1]}")
  for j in $jobs_list; do
    awk -v c="$c" -v j="$j" -v w="$(best "${walls[$c/$j]}")" -v m="$(median "${walls[$c/$j]}")" \
        -v u="$(median "${users[$c/$j]}")" -v s="$(median "${syss[$c/$j]}")" -v b1="$b1" -v m1="$m1" \
        -v r="${rss[$c/$j]}" 'BEGIN{
      printf "%-9s -j %-3s %8.3f %8.3f %8.3f %8.3f %9.2f %9.2f %8.2f %13.2f\n", c, j, w, m, u, s, b1 / w, m1 / m,
             r / 1024, r / 1024 / j }'
  done
  if [[ " $jobs_list " == *" $n "* ]]; then
    awk -v a="$b1" -v b="$(best "${walls[$c/$n]}")" -v t="$target" 'BEGIN{exit !(a / b < t)}' \
      && misses+=("speed-up of -j $n on the $c tree below $target")
  fi
  for j in $jobs_list; do
    awk -v r="${rss[$c/$j]}" -v j="$j" 'BEGIN{exit !(r / 1024 / j >= 8)}' && misses+=("8 MB or more per job at -j $j")
  done
done
printf '%-9s %-6s %8s %8s %27s\n' "" "" "wall s" median "speed-up (median)"
for j in $jobs_list; do
  awk -v j="$j" -v w="$(best "${floors[$j]}")" -v m="$(median "${floors[$j]}")" -v b1="$(best "${floors[1]}")" \
      -v m1="$(median "${floors[1]}")" 'BEGIN{
    printf "%-9s -j %-3s %8.3f %8.3f %18.2f %8.2f\n", "replace", j, w, m, b1 / w, m1 / m }'
done
echo "replace: the existing tree's CLS files written anew beside themselves and renamed over, without"
echo "converting, on as many threads (the file system's share of the existing tree)."
for j in $jobs_list; do
  awk -v j="$j" -v e="$(best "${walls[existing/$j]}")" -v f="$(best "${floors[$j]}")" 'BEGIN{
    printf "existing tree, -j %s: %.2f x the file system'"'"'s share on as many threads\n", j, e / f }'
done
echo "wall s: the best of $repeats runs; median: of the same runs; user s and sys s: their medians."
echo "speed-up: -j 1's best wall time over this one's (its median over this median). Targets: a speed-up"
echo "of at least $target (0.5 x min(processors, 8)) with -j $n on both trees, less than 8 MB per job."
echo "Every -j wrote the tree, the messages and the exit status of -j 1."
if [ "${#misses[@]}" -eq 0 ]; then
  echo "all targets met"
else
  printf 'MISSED: %s\n' "${misses[@]}"
  [ -z "${ARCHIVE_STRICT:-}" ] || exit 1
fi
