#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Serial storms, side by side: for each wrapit binary given, one installation
# and one output directory, from which a tosser takes every packet the moment
# it appears. Into it go 64 runs at once (/m, 3 inputs), then 50 in a row (/m,
# 12 inputs), then 50 plain runs in a row (one input). Prints, per binary, the
# packets and MSGIDs with how many came twice, and the time per run.
#
#   bash bench/serials.sh build/wrapit OTHER-BUILD/wrapit ...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: bench/serials.sh WRAPIT [WRAPIT ...]"; exit 2; }

now() { date +%s.%N; }
per_run_ms() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.1f", (b - a) * 1000 / n }'; }

storm() {
  local binary=$1 top
  top=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-serials-XXXXXX")
  mkdir -p "$top/prog" "$top/work" "$top/out" "$top/inbound"
  cp "$binary" "$top/prog/wrapit"
  printf 'AKA 2:280/5\nNAME Robot\nOUTPUT %s/out/\n' "$top" > "$top/prog/WRAPIT.CFG"
  local three=in0,in1,in2 twelve=in0 i
  for i in $(seq 0 11); do echo "text $i" > "$top/work/in$i"; done
  for i in $(seq 1 11); do twelve+=",in$i"; done

  # The tosser: each packet under a running number, its name kept in a list.
  (
    n=0
    cd "$top/out"
    while :; do
      for f in *.PKT; do
        [ -e "$f" ] || continue
        mv "$f" "../inbound/$n" && echo "$f" >> ../names && n=$((n + 1))
      done
      [ -e ../stop ] && [ -z "$(ls -- *.PKT 2>/dev/null)" ] && break
      sleep 0.002
    done
  ) &
  local tosser=$!

  cd "$top/work"
  local t0 t1 t2 t3 pids=()
  t0=$(now)
  for i in $(seq 1 64); do "$top/prog/wrapit" /t2:280/1 "/i$three" /m > /dev/null & pids+=($!); done
  local failed=0
  for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
  t1=$(now)
  for i in $(seq 1 50); do "$top/prog/wrapit" /t2:280/1 "/i$twelve" /m > /dev/null || failed=$((failed + 1)); done
  t2=$(now)
  for i in $(seq 1 50); do "$top/prog/wrapit" /t2:280/1 /iin0 > /dev/null || failed=$((failed + 1)); done
  t3=$(now)
  cd - > /dev/null
  touch "$top/stop"
  wait "$tosser"

  local packets names_twice msgids msgids_twice
  packets=$(wc -l < "$top/names")
  names_twice=$((packets - $(sort -u "$top/names" | wc -l)))
  grep -a -h -o $'\x01MSGID: [^\r]*' "$top"/inbound/* > "$top/msgids"
  msgids=$(wc -l < "$top/msgids")
  msgids_twice=$((msgids - $(sort -u "$top/msgids" | wc -l)))
  printf '%s\n' "$binary"
  printf '  runs: 164 (%d failed); packets: %d, names repeated: %d; MSGIDs: %d, repeated: %d\n' \
    "$failed" "$packets" "$names_twice" "$msgids" "$msgids_twice"
  printf '  64 at once (/m, 3 inputs): %s ms a run; 50 in a row (/m, 12 inputs): %s ms a run; ' \
    "$(per_run_ms "$t0" "$t1" 64)" "$(per_run_ms "$t1" "$t2" 50)"
  printf '50 in a row (1 input): %s ms a run\n' "$(per_run_ms "$t2" "$t3" 50)"
  rm -rf "$top"
}

for binary in "$@"; do storm "$(realpath "$binary")"; done
