#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# What the character-set work costs on a large text: the same wrapit build,
# one hyperfine run, a plain ASCII text and a Cyrillic and German UTF-8 text,
# each sent with no CHRS line (the baseline: bytes copied as they are), under
# CHRS UTF-8 (checked to be UTF-8) and converted into CP866 (CHRS CP866,
# TEXTCHRS UTF-8). Prints each case's median as a ratio to the baseline of
# its text, measured in the same run.
#
#   bash bench/charsets.sh [size of the texts in MiB, default 200]
#
# Needs hyperfine and python3 (Debian: apt-get install hyperfine python3).
# Builds wrapit in build-bench; works in /dev/shm, so that the disk is not
# what is measured.
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-200}
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine python3)"; exit 1; }
done
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DWRAPIT_TESTS=OFF >/dev/null
cmake --build build-bench --target wrapit -j "$(nproc)" >/dev/null

work=$(mktemp -d /dev/shm/wrapit-bench-charsets-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
cp build-bench/wrapit "$work/"
python3 - "$work" "$size_mib" <<'PY'
import sys
work, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
for name, line in (("ascii", "Host  Used  Free  a report line of plain ASCII, 12345\n"),
                   ("utf8", "Привет, это тест отчёта, Grüße aus München 12345\n")):
    data = line.encode() * 20
    with open(f"{work}/{name}.txt", "wb") as f:
        f.write(data * (size // len(data)))
PY
configs=("none:" "check:CHRS UTF-8" "convert:CHRS CP866|TEXTCHRS UTF-8")
args=()
for text in ascii utf8; do
  for entry in "${configs[@]}"; do
    name=${entry%%:*} lines=${entry#*:}
    dir="$work/$text-$name"
    mkdir "$dir"
    cp "$work/wrapit" "$dir/"
    printf 'AKA 2:280/5\nNAME Bench\nOUTPUT %s/out\n%s\n' "$work" "${lines//|/$'\n'}" >"$dir/WRAPIT.CFG"
    args+=(-n "$text $name" "$dir/wrapit --quiet /t2:280/1 /i$work/$text.txt")
  done
done
# Status 2 (characters CP866 lacks) is expected of the conversion: -i.
hyperfine -N -i --warmup 1 --runs "${BENCH_RUNS:-10}" --prepare "find $work/out -name *.PKT -delete" --export-json "$work/result.json" "${args[@]}" >/dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("%-14s %10s %8s" % ("case", "median s", "ratio"))
for text in ("ascii", "utf8"):
    base = results[f"{text} none"]
    for name in ("none", "check", "convert"):
        m = results[f"{text} {name}"]
        print("%-14s %10.3f %7.2fx" % (f"{text} {name}", m, m / base))
PY
