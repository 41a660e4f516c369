#!/usr/bin/env bash
# Builds the libFuzzer target in build/fuzz with clang (address and undefined
# behaviour sanitizers) and runs it for SECONDS (default 60).
#
#   bash scripts/fuzz.sh [SECONDS]
#   FUZZ_JOBS=4 bash scripts/fuzz.sh 1800     # four parallel workers
#
# Targets, each run for SECONDS (FUZZ_TARGETS picks some): morvex_fuzz (whole
# conversions), morvex_fuzz_parser (the block parser against a plain reading of
# the block rules), morvex_fuzz_numbers (number conversions against the C library),
# morvex_fuzz_path (CLS reader, tape check and SVG plot).
# Seeds: fuzz/corpus, fuzz/regressions, examples/ and tests/data when present.
# New inputs go to build/fuzz/corpus-TARGET. On a crash or a broken invariant the
# offending input is printed as a hex dump and the script exits 1.
set -euo pipefail

seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/fuzz"
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz.sh: $cxx not found (install clang and libclang-rt-dev)" >&2
  exit 2
fi

mkdir -p "$build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORVEX_BUILD_FUZZ=ON \
  -DMORVEX_BUILD_GUI=OFF \
  -DMORVEX_BUILD_TESTS=OFF \
  -DMORVEX_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 2; }
targets="morvex_fuzz morvex_fuzz_parser morvex_fuzz_numbers morvex_fuzz_path"
cmake --build "$build" --target $targets -j "${FUZZ_BUILD_JOBS:-8}"

seeds=("$root/fuzz/corpus" "$root/fuzz/regressions")
extra_seeds="$build/seeds"
rm -rf "$extra_seeds"
mkdir -p "$extra_seeds"
for extra in "$root/examples" "$root/tests/data"; do
  # Only small files make useful seeds; libFuzzer reads every file of a folder.
  if [ -d "$extra" ]; then
    while IFS= read -r -d '' f; do
      cp -f "$f" "$extra_seeds/$(basename "$(dirname "$f")")-$(basename "$f")"
    done < <(find "$extra" -type f -size -16k -print0)
  fi
done
seeds+=("$extra_seeds")

# run_target NAME: fuzzes one target for $seconds; sets $status.
run_target() {
  local name=$1
  local work="$build/corpus-$name"
  mkdir -p "$work"
  local args=(
    -max_total_time="$seconds"
    -max_len=16384
    -timeout=10
    -rss_limit_mb=2048
    -print_final_stats=1
    -artifact_prefix="$artifacts/$name-"
  )
  case "$name" in
    morvex_fuzz | morvex_fuzz_parser) args+=(-dict="$root/fuzz/morvex.dict") ;;
    morvex_fuzz_path) args+=(-dict="$root/fuzz/cls.dict") ;;
  esac
  if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
  fi
  echo "fuzz.sh: $name for ${seconds}s with $jobs worker(s)"
  rm -f "$build"/fuzz-*.log
  local rc=0
  (cd "$build" && "./fuzz/$name" "${args[@]}" "$work" "${seeds[@]}") || rc=$?
  if [ "$jobs" -gt 1 ]; then
    # Workers log into fuzz-N.log in the working folder.
    for log in "$build"/fuzz-*.log; do
      [ -f "$log" ] || continue
      echo "---- $log (last lines)"
      tail -n 25 "$log"
    done
  fi
  [ "$rc" -eq 0 ] || status=$rc
}

artifacts="$build/artifacts"
rm -rf "$artifacts"
mkdir -p "$artifacts"
status=0
for target in ${FUZZ_TARGETS:-$targets}; do
  run_target "$target"
done

found=0
for f in "$artifacts"/*; do
  [ -f "$f" ] || continue
  found=1
  echo "==== finding: $f ($(stat -c %s "$f") bytes)"
  od -A x -t x1z -v "$f"
  echo "==== end of finding"
done

if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz.sh: FAILED (exit $status); copy each finding into fuzz/regressions/" >&2
  exit 1
fi
echo "fuzz.sh: no finding in ${seconds}s per target"
