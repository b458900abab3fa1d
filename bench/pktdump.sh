#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# pktdump's speed and memory beside cat's, measured in the same run, on
# packets in /dev/shm (else TMPDIR): one netmail of MIB MiB of report lines,
# written by wrapit from a text file; one posting to an echo area of as
# many lines, with its tearline, origin, SEEN-BY and PATH lines; one netmail
# of as many bytes of Russian text in CP866 under its CHRS line; and
# MESSAGES small messages, each with its own MSGID, which is what the MSGID
# memory grows with.
#   - time: for each of the three big packets, one hyperfine -N run of cat
#     FILE, pktdump FILE (the text form, in a UTF-8 locale), --raw and
#     --json, RUNS times each, output to /dev/null; each is given as the
#     ratio of its median to cat's, and as spread the ratios of the
#     quartiles (lower quartile over cat's upper, upper over cat's lower);
#   - memory: the peak resident set of each, the median of 5 runs and the
#     largest; a packet of any size must go through in the same little.
# The machine's load is shown before and after.
#
#   bash bench/pktdump.sh [MIB, default 64] [MESSAGES, default 200000] [RUNS, default 30]
#
# Needs hyperfine, GNU time and python3 (Debian: apt-get install hyperfine
# time python3). Builds wrapit and pktdump in build-bench (RelWithDebInfo)
# first; BENCH_BUILD=<dir> takes the programs already built there instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
messages=${2:-200000}
runs=${3:-30}

for tool in hyperfine /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine time python3)"; exit 1; }
done

build=${BENCH_BUILD:-}
if [ -z "$build" ]; then
  build=build-bench
  make build BUILD=$build JOBS="${JOBS:-8}" CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF" >/dev/null
fi
pktdump=$(cd "$build" && pwd)/pktdump
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/pktdump-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog" "$work/out"
cp "$build/wrapit" "$work/prog/wrapit"
printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n' "$work" > "$work/prog/WRAPIT.CFG"

# MIB MiB of lines as a report has them, of several lengths, in LF: the
# packet is as large, each LF made a CR.
python3 - "$work/text" "$mib" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
lines = [b"Nightly report for 2:280/5\n", b"\n",
         b"Mail tossed:      142 messages, packets sent: 7, disk free: 81 %, all systems nominal.\n",
         b"Area FIDO.TEST: 12 new, 3 forwarded to 2:280/1, 2:280/9 and 2:281/7; none bad.\n",
         b"    queue empty\n"]
block = b"".join(lines) * 2048
with open(path, "wb") as f:
    written = 0
    while written < size:
        chunk = block[: size - written]
        f.write(chunk)
        written += len(chunk)
PY
"$work/prog/wrapit" /t2:280/1 "/i$work/text" >/dev/null
mv "$work/out/"*.PKT "$work/big.pkt"
rm -f "$work/text"

# Many messages: the header of a wrapit packet, then the same message again
# and again with the MSGID's serial counting up.
python3 - "$work/big.pkt" "$work/many.pkt" "$messages" <<'PY'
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
# A posting and a CP866 netmail: the header of wrapit's packet, one message
# of the same fixed part, and a text of MIB MiB.
python3 - "$work/big.pkt" "$work" "$mib" <<'PY'
import struct, sys
src, where, size = sys.argv[1], sys.argv[2], int(sys.argv[3]) * 1024 * 1024
with open(src, "rb") as f:
    header = f.read(58)
fixed = struct.pack("<7H", 2, 5, 1, 280, 280, 0, 0) + b"05 Mar 91  14:07:09\0"
def packet(name, names, opening, line_block, closing):
    body = (line_block * (size // len(line_block) + 1))[:size]
    body = body[: body.rfind(b"\r") + 1]
    with open(f"{where}/{name}", "wb") as f:
        f.write(header + fixed + names + opening + body + closing + b"\0\0\0")
report = [b"Nightly report for 2:280/5", b"",
          b"Mail tossed:      142 messages, packets sent: 7, disk free: 81 %, all systems nominal.",
          b"Area FIDO.TEST: 12 new, 3 forwarded to 2:280/1, 2:280/9 and 2:281/7; none bad.",
          b"    queue empty"]
packet("echo.pkt", b"All\0Bench\0Nightly report\0",
       b"AREA:FIDO.TEST\r\x01MSGID: 2:280/5 0badcafe\r\x01PID: Wrapit .12\r",
       b"\r".join(report * 2048) + b"\r",
       b"--- Wrapit .12\r * Origin: Bench (2:280/5)\rSEEN-BY: 280/1 5 9 281/7\r\x01PATH: 280/5\r")
russian = ["Ночной отчёт для узла 2:280/5", "",
           "Почта разобрана: 142 письма, отправлено пакетов: 7, свободно на диске: 81 %.",
           "Эхоконференция RU.TEST: 12 новых, 3 переслано на 2:280/1; плохих нет.",
           "    очередь пуста"]
packet("cp866.pkt", "Всем\0Отчёт\0Ночной отчёт\0".encode("cp866"),
       b"\x01MSGID: 2:280/5 0badcafe\r\x01CHRS: CP866 2\r",
       "\r".join(russian * 2048).encode("cp866") + b"\r", b"")
PY
ls -l "$work"/*.pkt
for p in big echo cp866; do "$pktdump" "$work/$p.pkt" | tail -n 1; done

# pktdump decodes its text form by the CHRS line only where the output is
# shown as UTF-8.
export LC_ALL=C.UTF-8
echo
echo "load before: $(uptime)"
for p in big echo cp866; do
  hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/times-$p.json" \
    -n "cat $p" "cat $work/$p.pkt" \
    -n "pktdump $p" "$pktdump $work/$p.pkt" \
    -n "pktdump --raw $p" "$pktdump --raw $work/$p.pkt" \
    -n "pktdump --json $p" "$pktdump --json $work/$p.pkt" >/dev/null
done
echo "load after:  $(uptime)"
python3 - "$work" <<'PY'
import json, statistics, sys
def quartiles(times):
    q = statistics.quantiles(times, n=4)
    return q[0], statistics.median(times), q[2]
print("\n%-22s %10s %18s %8s %16s" % ("command", "median ms", "quartiles ms", "x cat", "spread"))
for p in ("big", "echo", "cp866"):
    results = json.load(open("%s/times-%s.json" % (sys.argv[1], p)))["results"]
    base = quartiles(results[0]["times"])
    for r in results:
        lo, mid, hi = quartiles(r["times"])
        print("%-22s %10.1f %8.1f .. %6.1f %8.2f %7.2f .. %5.2f" % (
            r["command"], mid * 1e3, lo * 1e3, hi * 1e3, mid / base[1], lo / base[2], hi / base[0]))
PY

echo
echo "Peak memory (maximum resident set, KiB; median of 5 runs, largest):"
printf '%-10s %16s %16s %16s %16s\n' packet cat pktdump "pktdump --raw" "pktdump --json"
peak() {
  local i all=()
  for i in 1 2 3 4 5; do all+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)"); done
  printf '%s\n' "${all[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%8s, %6s", v[3], v[5] }'
}
for p in big echo cp866 many; do
  printf '%-10s %16s %16s %16s %16s\n' "$p.pkt" "$(peak cat "$work/$p.pkt")" "$(peak "$pktdump" "$work/$p.pkt")" \
    "$(peak "$pktdump" --raw "$work/$p.pkt")" "$(peak "$pktdump" --json "$work/$p.pkt")"
done
