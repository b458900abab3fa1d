#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Times wrapit wrapping one large text file beside cat and tr -d of the same
# file, in the same run, and reports wrapit's peak memory. wrapit flushes the
# packet to stable storage before it publishes it; "cat, then sync" is the
# copy that does the same.
#
#   bash bench/run.sh [size in MiB, default 256]
#
# Needs hyperfine and GNU time (Debian: apt-get install hyperfine time).
# Builds wrapit in build-bench (RelWithDebInfo) first.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-256}

for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine time)"; exit 1; }
done

make build BUILD=build-bench CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/out"
cp build-bench/wrapit "$work/prog/wrapit"
printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n' "$work" > "$work/prog/WRAPIT.CFG"

# Report-like text: lines of 60 to 79 printable characters ending in CR LF,
# with a tab now and then.
python3 - "$work/input.txt" "$size_mib" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
random.seed(1991)
words = [w.encode() for w in "mail tossed packets sent disk free nominal node net zone point echo area".split()]
with open(path, "wb") as f:
    lines = []
    for _ in range(4096):
        line = b""
        while len(line) < 60 + random.randrange(20):
            line += random.choice(words) + (b"\t" if random.random() < 0.05 else b" ")
        lines.append(line + b"\r\n")
    block = b"".join(lines)
    written = 0
    while written < size:
        chunk = block[: size - written]
        f.write(chunk)
        written += len(chunk)
PY
echo "input: $size_mib MiB of text in $work"

hyperfine --warmup 1 --runs 5 --export-markdown "$work/results.md" \
  --prepare "rm -f $work/out/* $work/copy.txt" \
  -n cat "cat $work/input.txt > $work/copy.txt" \
  -n "cat, then sync" "cat $work/input.txt > $work/copy.txt && sync $work/copy.txt" \
  -n "tr -d" "tr -d '\\000-\\014\\016-\\037' < $work/input.txt > $work/copy.txt" \
  -n wrapit "$work/prog/wrapit /t2:280/1 /i$work/input.txt"
cat "$work/results.md"

rm -f "$work/out/"*
peak_kib=$(/usr/bin/time -f %M "$work/prog/wrapit" /t2:280/1 "/i$work/input.txt" 2>&1 >/dev/null | tail -n 1)
echo
echo "wrapit peak memory (maximum resident set): $peak_kib KiB"
