#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# pktdump's memory and speed on large packets, beside cat and od -c (what the
# demo showed packets with before) of the same files, in the same run (the
# times on the SMALL packet: od takes minutes for a GiB):
#   - a packet of one message whose text is SMALL MiB, and one of LARGE MiB,
#     both written by wrapit, so that the peak memory of the two can be
#     compared: it must not grow with the packet;
#   - a packet of MESSAGES small messages, each with its own MSGID, which is
#     what the MSGID memory grows with.
#
#   bash bench/pktdump.sh [LARGE MiB, default 1024] [SMALL MiB, default 16] [MESSAGES, default 200000]
#
# Needs hyperfine and GNU time (Debian: apt-get install hyperfine time).
# Builds wrapit and pktdump in build-bench (RelWithDebInfo) first.
set -euo pipefail
cd "$(dirname "$0")/.."
large_mib=${1:-1024}
small_mib=${2:-16}
messages=${3:-200000}

for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine time)"; exit 1; }
done

make build BUILD=build-bench JOBS="${JOBS:-8}" CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/pktdump-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/out"
cp build-bench/wrapit "$work/prog/wrapit"
printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n' "$work" > "$work/prog/WRAPIT.CFG"

# A packet of one message from mib MiB of report-like text, named name.
packet() {
  local mib=$1 name=$2
  python3 - "$work/text" "$mib" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
line = b"Mail tossed: 142 messages, packets sent: 7, disk free: 81 %, all nominal.\r\n"
block = line * 4096
with open(path, "wb") as f:
    written = 0
    while written < size:
        chunk = block[: size - written]
        f.write(chunk)
        written += len(chunk)
PY
  rm -f "$work/out/"*
  "$work/prog/wrapit" /t2:280/1 "/i$work/text" >/dev/null
  mv "$work/out/"*.PKT "$work/$name"
  rm -f "$work/text"
}
packet "$small_mib" small.pkt
packet "$large_mib" large.pkt

# Many messages: the header of a wrapit packet, then the same message again
# and again with the MSGID's serial counting up.
python3 - "$work/small.pkt" "$work/many.pkt" "$messages" <<'PY'
import struct, sys
src, dst, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(src, "rb") as f:
    header = f.read(58)
fixed = struct.pack("<7H", 2, 5, 1, 280, 280, 0, 0) + b"05 Mar 91  14:07:09\0" + b"SysOp\0Bench\0Notice\0"
with open(dst, "wb") as f:
    f.write(header)
    for i in range(count):
        f.write(fixed + b"\x01MSGID: 2:280/5@fidonet %08x\r\x01PID: Wrapit .12\rLine one.\rLine two.\r\0" % i)
    f.write(b"\0\0")
PY
ls -l "$work"/*.pkt

echo
echo "Peak memory (maximum resident set, KiB):"
printf '%-12s %10s %10s %10s\n' packet cat pktdump "pktdump --json"
for p in small large many; do
  cat_kib=$(/usr/bin/time -f %M cat "$work/$p.pkt" 2>&1 >/dev/null | tail -n 1)
  text_kib=$(/usr/bin/time -f %M build-bench/pktdump "$work/$p.pkt" 2>&1 >/dev/null | tail -n 1)
  json_kib=$(/usr/bin/time -f %M build-bench/pktdump --json "$work/$p.pkt" 2>&1 >/dev/null | tail -n 1)
  printf '%-12s %10s %10s %10s\n' "$p.pkt" "$cat_kib" "$text_kib" "$json_kib"
done

echo
hyperfine --warmup 1 --runs 5 --export-markdown "$work/results.md" \
  -n "cat" "cat $work/small.pkt > /dev/null" \
  -n "od -c" "od -A d -c $work/small.pkt > /dev/null" \
  -n "pktdump" "build-bench/pktdump $work/small.pkt > /dev/null" \
  -n "pktdump --json" "build-bench/pktdump --json $work/small.pkt > /dev/null"
cat "$work/results.md"
