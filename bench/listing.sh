#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Peak memory (GNU time's maximum resident set) of a run of 100 one-line
# inputs under /m, which lists the output folder once to find the packet
# names in use, with that folder holding 0, then more and more other files
# (COUNTS, default "0 100000 300000"), for one build or several side by side
# (say, the build before a change and the one after); and the same run
# without /m, which does not list the folder, as the floor. Each figure is
# the median and the largest of RUNS runs (default 5), in KiB. The folder is
# on BENCH_DISK (default /var/tmp); 300,000 empty files take about 100 MB
# of its room and a few seconds to make.
#
#   bash bench/listing.sh [build folder ...]
#
# The build folders (default $BENCH_BUILD, else build) hold wrapit. Needs GNU
# time and python3 (Debian: apt-get install time python3).
set -euo pipefail
cd "$(dirname "$0")/.."
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("${BENCH_BUILD:-build}")
runs=${RUNS:-5}
counts=(${COUNTS:-0 100000 300000})
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install time python3)"; exit 1; }
done
for b in "${builds[@]}"; do
  [ -x "$b/wrapit" ] || { echo "bench: no $b/wrapit; build it first"; exit 1; }
done

work=$(mktemp -d "${BENCH_DISK:-/var/tmp}/wrapit-listing-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/notes" "$work/out"
for i in $(seq -w 0 99); do echo "note $i of the bench" >"$work/notes/$i"; done
seq -w 0 99 | tr '\n' ' ' >"$work/notes/list"
i=0
for b in "${builds[@]}"; do
  mkdir -p "$work/b$i"
  cp "$b/wrapit" "$work/b$i/wrapit"
  printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n' "$work" >"$work/b$i/WRAPIT.CFG"
  i=$((i + 1))
done

fill() {  # fill COUNT: the output folder holds COUNT files that are no packets
  python3 - "$work/out" "$1" <<'PY'
import os, sys
where, want = sys.argv[1], int(sys.argv[2])
have = sum(1 for name in os.listdir(where) if name.startswith("note"))
for i in range(have, want):
    open(f"{where}/note{i:07}.txt", "wb").close()
PY
}
peak() {  # the median and the largest maximum resident set of RUNS runs, in KiB
  local all=()
  for _ in $(seq "$runs"); do
    all+=("$(cd "$work/notes" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
    rm -f "$work"/out/*.PKT
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{v[NR] = $1} END {printf "%d/%d", v[int((NR + 1) / 2)], v[NR]}'
}

header=$(printf '%-34s' "files in the output folder")
for b in "${builds[@]}"; do header+=$(printf ' %16s' "$(echo "$b" | rev | cut -c1-16 | rev)"); done
echo "Peak memory, KiB, median/largest of $runs runs (folder on $work; load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "$header"
for count in "${counts[@]}"; do
  fill "$count"
  for mode in /m plain; do
    line=$(printf '%-34s' "$count, $mode")
    i=0
    for b in "${builds[@]}"; do
      if [ "$mode" = /m ]; then
        line+=$(printf ' %16s' "$(peak "$work/b$i/wrapit" /t2:280/1 /m /i@list)")
      else
        line+=$(printf ' %16s' "$(peak "$work/b$i/wrapit" /t2:280/1 /i@list)")
      fi
      i=$((i + 1))
    done
    echo "$line"
  done
done
