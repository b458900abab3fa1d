#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Peak memory (GNU time's maximum resident set) of wrapit and pktdump in
# every case the benchmarks time, for one build or several side by side
# (say, the build before a change and the one after):
#   - wrapit: a 2 KB report; 100 small files under /m; a large CR LF text
#     sent as it is, with TABSIZE 8, and a large Cyrillic UTF-8 text checked
#     (CHRS UTF-8) and converted into CP866 (CHRS CP866, TEXTCHRS UTF-8);
#   - pktdump, in its text form (in a UTF-8 locale), --raw and --json: the
#     netmail of the large text, a posting of it to an echo area, the CP866
#     netmail, and the packet of the 100 small messages;
# and cat of the large text. Each is run RUNS times (the place of the
# program's libraries in memory changes from run to run, and with it the
# figure, by up to 0.2 MiB); each figure is the median and the largest, in
# KiB. The texts are on BENCH_DISK (default /var/tmp).
#
#   bash bench/peak.sh [MiB of the large texts, default 256] [build folder ...]
#
# The build folders (default $BENCH_BUILD, else build) hold wrapit and
# pktdump. Needs GNU time and python3 (Debian: apt-get install time python3).
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${1:-256}
shift || true
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("${BENCH_BUILD:-build}")
runs=${RUNS:-7}
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install time python3)"; exit 1; }
done
for b in "${builds[@]}"; do
  for program in "$b/wrapit" "$b/pktdump"; do
    [ -x "$program" ] || { echo "bench: no $program; build it first"; exit 1; }
  done
done

work=$(mktemp -d "${BENCH_DISK:-/var/tmp}/wrapit-peak-XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$size_mib" <<'PY'
import os, random, sys
where, size = sys.argv[1], int(sys.argv[2]) << 20
random.seed(1991)
words = [w.encode() for w in "mail tossed packets sent disk free nominal node net zone point echo area".split()]
lines = []
for _ in range(4096):
    line = b""
    while len(line) < 60 + random.randrange(20):
        line += random.choice(words) + (b"\t" if random.random() < 0.05 else b" ")
    lines.append(line + b"\r\n")
block = b"".join(lines)
with open(where + "/crlf.txt", "wb") as f:
    f.write((block * (size // len(block) + 1))[:size])
with open(where + "/report.txt", "wb") as f:
    f.write(block[:2000])
line = "Привет, это тест отчёта: узел 2:280/5, 12345 байт\r\n".encode()
with open(where + "/utf8.txt", "wb") as f:
    f.write((line * (size // len(line) + 1))[:size - size % len(line)])
os.makedirs(where + "/notes")
for i in range(100):
    with open(f"{where}/notes/{i:02}", "wb") as f:
        f.write(block[i * 100: i * 100 + 40 + random.randrange(120)])
with open(where + "/notes/list", "w") as f:
    f.write(" ".join(f"{i:02}" for i in range(100)) + "\n")
PY

# One installation per build and settings, as wrapit reads WRAPIT.CFG
# beside itself.
install() {  # install BUILD NAME [more lines of WRAPIT.CFG]
  local dir=$work/$2
  mkdir -p "$dir" "$work/out"
  cp "$1/wrapit" "$dir/wrapit"
  printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n%s' "$work" "${3:-}" >"$dir/WRAPIT.CFG"
}
peak() {  # the median and the largest maximum resident set of RUNS runs, in KiB
  local all=()
  for _ in $(seq "$runs"); do
    all+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
    rm -f "$work"/out/*
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{v[NR] = $1} END {printf "%d/%d", v[int((NR + 1) / 2)], v[NR]}'
}

header=$(printf '%-34s' case)
for b in "${builds[@]}"; do header+=$(printf ' %16s' "$(echo "$b" | rev | cut -c1-16 | rev)"); done
echo "Peak memory, KiB, median/largest of $runs runs ($size_mib MiB texts on $work; load $(cut -d' ' -f1-3 /proc/loadavg))"
echo "$header"
row() {  # row NAME COMMAND (%B: the build's folder of installations)
  local name=$1 line
  shift
  line=$(printf '%-34s' "$name")
  local i=0
  for b in "${builds[@]}"; do
    local place=$work/b$i
    local args=("${@//%B/$place}")
    line+=$(printf ' %16s' "$(cd "$work/notes" && peak "${args[@]}")")
    i=$((i + 1))
  done
  echo "$line"
}

i=0
for b in "${builds[@]}"; do
  install "$b" "b$i/plain"
  install "$b" "b$i/tabs" $'TABSIZE 8\n'
  install "$b" "b$i/check" $'CHRS UTF-8\n'
  install "$b" "b$i/convert" $'CHRS CP866\nTEXTCHRS UTF-8\n'
  cp "$b/pktdump" "$work/b$i/pktdump"
  i=$((i + 1))
done
row "cat, large text" cat "$work/crlf.txt"
row "wrapit, 2 KB report" %B/plain/wrapit /t2:280/1 "/i$work/report.txt"
row "wrapit, 100 files, /m" %B/plain/wrapit /t2:280/1 /i@list /m
row "wrapit, large text" %B/plain/wrapit /t2:280/1 "/i$work/crlf.txt"
row "wrapit, TABSIZE 8" %B/tabs/wrapit /t2:280/1 "/i$work/crlf.txt"
row "wrapit, UTF-8 text checked" %B/check/wrapit /t2:280/1 "/i$work/utf8.txt"
row "wrapit, UTF-8 text into CP866" %B/convert/wrapit /t2:280/1 "/i$work/utf8.txt"

# The packets, written by the first build.
packet() {  # packet NAME wrapit-arguments...
  "$@" >/dev/null
  mv "$work"/out/*.PKT "$work/$name.pkt"
}
name=netmail packet "$work/b0/plain/wrapit" /t2:280/1 "/i$work/crlf.txt"
name=posting packet "$work/b0/plain/wrapit" /t2:280/1 --area=FIDO.TEST "/i$work/crlf.txt"
name=cp866 packet "$work/b0/convert/wrapit" /t2:280/1 "/i$work/utf8.txt"
(cd "$work/notes" && name=many packet "$work/b0/plain/wrapit" /t2:280/1 /i@list /m)
export LC_ALL=C.UTF-8
for p in netmail posting cp866 many; do
  row "pktdump, $p" %B/pktdump "$work/$p.pkt"
  row "pktdump --raw, $p" %B/pktdump --raw "$work/$p.pkt"
  row "pktdump --json, $p" %B/pktdump --json "$work/$p.pkt"
done
