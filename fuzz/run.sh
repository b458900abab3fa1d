#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Builds the fuzz targets with clang and runs each for a fixed time, starting
# from the seeds in fuzz/corpus/<target> (which stay as they are: new inputs
# go to a scratch corpus).
#
#   bash fuzz/run.sh [seconds per target, default 30] [target ...]
#
# A longer run of one target: bash fuzz/run.sh 3600 packet
# Needs clang and the runtime of its version (Debian: libclang-rt-<major>-dev,
# for example libclang-rt-14-dev for clang 14).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(config input_list address command_line packet pktdump convert)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DWRAPIT_FUZZ=ON -DWRAPIT_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-fuzz-corpus-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
status=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  echo "== fuzz_$target for ${seconds}s"
  if build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$scratch/$target-" "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" || true
  else
    status=1
    tail -n 40 "$log"
    for artifact in "$scratch/$target"-*; do
      [ -e "$artifact" ] && { echo "input that failed ($artifact):"; od -A d -c "$artifact" | head -n 20; }
    done
  fi
done
exit $status
