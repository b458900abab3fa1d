#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Measures what users do with wrapit, side by side with what it is judged
# against, each case in one hyperfine run, so that only ratios within a run
# count (the machine may be busy). On the disk's file system unless told:
#   - a 2 KB report, one run: wrapit, the durable floor (bench/floor.c: lock,
#     unnamed file, one write, fsync, link, fsync of the directory, writing
#     as many bytes as wrapit), crashwrite and true;
#   - the same report 100 times in a row (one sample is the whole row):
#     wrapit, the floor, crashwrite;
#   - 64 runs started together and waited for: wrapit, the floor;
#   - 1000 small files, one message each (/m), in 10 runs of 100 (a run's
#     input names join to 383 characters at most: a hundred two-letter
#     names fit): wrapit, the floor writing the same bytes;
#   - a large CR LF text and a large text heavy with control bytes (no zero
#     bytes, where crashwrite stops), on the disk and on /dev/shm: wrapit
#     beside cat, cat then sync, tr -d, crashwrite, and the minimal C filter
#     bench/limit.c with and without fsync; in the same runs wrapit with
#     TABSIZE 8 on the CR LF text, and on a large Cyrillic UTF-8 text, beside
#     cat and cat then sync of it, wrapit checking it (CHRS UTF-8) and
#     converting it into CP866 (CHRS CP866, TEXTCHRS UTF-8);
#   - pktdump's text form of a packet of up to 64 MiB, beside cat;
# then peak memory, and a table of ratios between medians, each with the
# range the quartiles give (lower quartile over upper quartile to upper over
# lower): the median is what a busy moment moves least.
#
#   bash bench/run.sh [size of the large texts in MiB, default 256] [build folder]
#
# The build folder (default $BENCH_BUILD, else build) holds wrapit and
# pktdump; build them first, best as a release:
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF
#   cmake --build build-bench --target wrapit pktdump
# BENCH_SHARED_BUILD may name a second build, with -DWRAPIT_STATIC_RUNTIME=OFF,
# to set beside the first in the short runs. BENCH_RUNS (default 10) sets
# the samples of each large case, BENCH_STORM_RUNS (default 10) those of the
# rows and storms. BENCH_DISK (default /var/tmp) is where the disk cases run.
# BENCH_TEXTS names a folder where the texts are kept for later runs of the
# same size, made once (making them takes about 20 s at 8 MiB, most of it
# the 1000 small files, and 40 s at 1 GiB). The run checks first that the
# disk, the tmpfs and the memory have room for four times the size: at
# 1024 MiB, with BENCH_RUNS=3, it takes three and a half minutes, three
# with the texts kept.
# Needs hyperfine, GNU time, crashmail (for crashwrite), a C compiler and
# python3 (Debian: apt-get install hyperfine time crashmail gcc python3).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_mib=${1:-256}
build=$(realpath -m "${2:-${BENCH_BUILD:-build}}")
shared=${BENCH_SHARED_BUILD:+$(realpath -m "$BENCH_SHARED_BUILD")}
runs=${BENCH_RUNS:-10}
storm_runs=${BENCH_STORM_RUNS:-10}
dump_mib=$((size_mib < 64 ? size_mib : 64))

for tool in hyperfine /usr/bin/time crashwrite cc python3; do
  command -v "$tool" >/dev/null ||
    { echo "bench: $tool is missing (apt-get install hyperfine time crashmail gcc python3)"; exit 1; }
done
for program in "$build/wrapit" "$build/pktdump" ${shared:+"$shared/wrapit"}; do
  [ -x "$program" ] || {
    echo "bench: no $program; build it first:"
    echo "  cmake -S . -B ${program%/*} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF"
    echo "  cmake --build ${program%/*} --target wrapit pktdump"
    exit 1
  }
done

disk=$(mktemp -d "${BENCH_DISK:-/var/tmp}/wrapit-bench-XXXXXX")
fast=$(mktemp -d /dev/shm/wrapit-bench-XXXXXX)
trap 'rm -rf "$disk" "$fast"' EXIT
fstype() { df --output=fstype "$1" | tail -n 1; }
case $(fstype "$disk") in
  tmpfs | ramfs | overlay) echo "bench: $disk is on $(fstype "$disk"), not a disk; set BENCH_DISK"; exit 1 ;;
esac
[ "$(fstype "$fast")" = tmpfs ] || { echo "bench: /dev/shm is not a tmpfs here"; exit 1; }

# Room first, so that a large size fails here and not hours into the run:
# each place holds the three texts and one copy or packet at a time besides
# (the disk also pktdump's text and the small cases), and the tmpfs takes
# the machine's memory too.
enough() {  # enough PLACE MIB WHAT
  local free
  free=$(df --output=avail -m "$1" | tail -n 1 | tr -d ' ')
  [ "$free" -ge "$2" ] || { echo "bench: $3 need $2 MiB in $1, which has $free MiB free"; exit 1; }
}
need=$((4 * size_mib + dump_mib + 64))
enough "$fast" "$need" "the tmpfs cases"
memory=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
[ "$memory" -ge $((need + 512)) ] ||
  { echo "bench: the tmpfs cases need $((need + 512)) MiB of memory, $memory MiB available"; exit 1; }

tools=$disk/tools
mkdir -p "$tools"
cc -O2 -o "$tools/floor" bench/floor.c
cc -O2 -o "$tools/limit" bench/limit.c
cc -O2 -o "$tools/memcopy" bench/memcopy.c
repeat="bash $root/bench/repeat.sh"

# Texts: report-like lines of 60 to 79 characters ending in CR LF, a tab now
# and then; the same words parted by tabs, escape sequences, form feeds,
# bells, 0x1A and line ends of every kind (about one byte in five goes); and
# ten folders of 100 short notes, named 00 to 99, each with its list.
generator=$(cat <<'PY'
import os, random, sys
where, size = sys.argv[1], int(sys.argv[2]) << 20
random.seed(1991)
words = [w.encode() for w in "mail tossed packets sent disk free nominal node net zone point echo area".split()]
controls = [b"\t", b"\x1b[1;31m", b"\x1b[0m", b"\x0c", b"\x08", b"\x07", b"\x1a", b"\r\n", b"\n", b"\x1b[2J", b"\x01"]
def text(parted, total):
    lines = []
    for _ in range(4096):
        line = b""
        while len(line) < 60 + random.randrange(20):
            line += random.choice(words) + parted()
        lines.append(line + b"\r\n")
    block = b"".join(lines)
    return (block * (total // len(block) + 1))[:total]
with open(where + "/crlf.txt", "wb") as f:
    f.write(text(lambda: b"\t" if random.random() < 0.05 else b" ", size))
with open(where + "/control.txt", "wb") as f:
    f.write(text(lambda: random.choice(controls), size))
# Cyrillic report lines of UTF-8, every character of them in CP866.
line = "Привет, это тест отчёта: узел 2:280/5, 12345 байт\r\n".encode()
with open(where + "/utf8.txt", "wb") as f:
    f.write((line * (size // len(line) + 1))[:size - size % len(line)])
with open(where + "/report.txt", "wb") as f:
    f.write(text(lambda: b" ", 2000))
for set_ in range(10):
    folder = f"{where}/notes/{set_}"
    os.makedirs(folder)
    names = [f"{i:02}" for i in range(100)]
    for name in names:
        with open(f"{folder}/{name}", "wb") as f:
            f.write(text(lambda: b" ", 40 + random.randrange(120)))
    with open(f"{folder}/list", "w") as f:
        f.write(" ".join(names) + "\n")
PY
)
# The texts come from a fixed seed: with BENCH_TEXTS they are made once into
# BENCH_TEXTS/<MiB> and taken from there by every later run of that size
# (made again when this generator changes), as hard links where the folder
# is on the disk's file system, else as copies.
if [ -n "${BENCH_TEXTS:-}" ]; then
  texts=$(realpath -m "$BENCH_TEXTS/$size_mib")
  stamp="$(printf '%s' "$generator" | sha256sum | cut -c1-16) $size_mib"
  if [ "$(cat "$texts/made" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$texts"
    mkdir -p "$texts"
    enough "$texts" $((3 * size_mib + 16)) "the kept texts"
    python3 - "$texts" "$size_mib" <<<"$generator"
    echo "$stamp" >"$texts/made"
  fi
  if [ "$(stat -c %d "$texts")" = "$(stat -c %d "$disk")" ]; then
    enough "$disk" $((need - 3 * size_mib)) "the disk cases"
  else
    enough "$disk" "$need" "the disk cases"
  fi
  for t in crlf control utf8 report; do
    ln "$texts/$t.txt" "$disk/" 2>/dev/null || cp "$texts/$t.txt" "$disk/"
  done
  cp -r "$texts/notes" "$disk/"
else
  enough "$disk" "$need" "the disk cases"
  python3 - "$disk" "$size_mib" <<<"$generator"
fi
cp "$disk/crlf.txt" "$disk/control.txt" "$disk/utf8.txt" "$fast/"

# wrapit looks for WRAPIT.CFG beside itself: one installation per place, so
# that build/WRAPIT.CFG is never touched. Each tool writes into a folder of
# its own, emptied before each sample.
install() {  # install PLACE NAME BINARY [lines more of WRAPIT.CFG]
  local dir=$1/$2 binary=$3
  mkdir -p "$dir" "$1/out" "$1/floor" "$1/cw"
  cp "$binary" "$dir/wrapit"
  printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n%s' "$1" "${4:-}" >"$dir/WRAPIT.CFG"
}
install "$disk" prog "$build/wrapit"
[ -z "$shared" ] || install "$disk" prog-shared "$shared/wrapit"
install "$fast" prog "$build/wrapit"
for place in "$disk" "$fast"; do
  install "$place" prog-tabs "$build/wrapit" $'TABSIZE 8\n'
  install "$place" prog-check "$build/wrapit" $'CHRS UTF-8\n'
  install "$place" prog-convert "$build/wrapit" $'CHRS CP866\nTEXTCHRS UTF-8\n'
done
wrapit=$disk/prog/wrapit
clear_disk="bash -c 'rm -f $disk/out/* $disk/floor/* $disk/cw/*; sync'"

# The floor writes 58 header bytes and then its input: given the body of
# wrapit's own packet, it writes as many bytes as wrapit.
body() {  # body OUT: the body of the packet wrapit just wrote
  local packet
  packet=$(ls "$disk"/out/*.PKT)
  tail -c +59 "$packet" >"$1"
  rm -f "$disk"/out/*
}
"$wrapit" --quiet /t2:280/1 "/i$disk/report.txt"
body "$disk/report.body"
for set_ in "$disk"/notes/*; do
  (cd "$set_" && "$wrapit" --quiet /t2:280/1 /i@list /m)
  body "$set_.body"
done
# Each wrapit run starts in its folder, as its names are the folder's; no
# subshell, which would cost wrapit's side a fork a run that the floor's
# side does not pay (about 0.1 ms of a run's 2).
notes_wrapit="bash -c 'for set in $disk/notes/?; do cd \$set && $wrapit --quiet /t2:280/1 /i@list /m || exit 1; done'"
notes_floor="bash -c 'for set in $disk/notes/?; do $tools/floor \$set.body $disk/floor || exit 1; done'"

# pktdump reads a packet wrapit wrote, from the tmpfs.
head -c $((dump_mib << 20)) "$disk/crlf.txt" >"$disk/dump.txt"
"$wrapit" --quiet /t2:280/1 "/i$disk/dump.txt"
mv "$disk"/out/*.PKT "$fast/dump.pkt"
rm -f "$disk/dump.txt"

cw=(FROMADDR 2:280/5 TOADDR 2:280/1 FROMNAME Bench TONAME SysOp SUBJECT Report)
echo "== machine"
grep -m1 'model name' /proc/cpuinfo | sed 's/^.*: /processor: /'
echo "cores: $(nproc), kernel $(uname -r)"
echo "disk: $disk ($(fstype "$disk")); tmpfs: $fast"
echo "wrapit: $build/wrapit${shared:+; shared runtime: $shared/wrapit}"
memcopy=$("$tools/memcopy" "$size_mib")
echo "memory copy (memcpy of $size_mib MiB, best of 5): $memcopy GB/s"
"$tools/floor" "$disk/report.body" "$disk/floor"
crashwrite DIR "$disk/cw" TEXT "$disk/report.txt" "${cw[@]}" >/dev/null
echo "bytes a run writes for the report: wrapit and floor $(stat -c %s "$disk"/floor/*)," \
  "crashwrite $(stat -c %s "$disk"/cw/*)"
echo "bytes of the 1000 files' 10 packets: wrapit and floor $(($(cat "$disk"/notes/*.body | wc -c) + 580))," \
  "texts alone $(cat "$disk"/notes/?/?? | wc -c)"
rm -f "$disk"/floor/* "$disk"/cw/*
load_before=$(uptime)
echo "uptime before: $load_before"

report_wrapit="$wrapit /t2:280/1 /i$disk/report.txt"
report_floor="$tools/floor $disk/report.body $disk/floor"
report_cw="crashwrite DIR $disk/cw TEXT $disk/report.txt ${cw[*]}"

echo
echo "== a 2 KB report, one run"
single=(-n wrapit "$report_wrapit")
[ -z "$shared" ] || single+=(-n "wrapit, shared runtime" "$disk/prog-shared/wrapit /t2:280/1 /i$disk/report.txt")
single+=(-n floor "$report_floor" -n crashwrite "$report_cw" -n true "true")
hyperfine -N --warmup 3 --runs 50 --prepare "$clear_disk" --export-json "$disk/single.json" "${single[@]}"

echo
echo "== the report, 100 runs in a row"
hyperfine -N --warmup 1 --runs "$storm_runs" --prepare "$clear_disk" --export-json "$disk/row.json" \
  -n wrapit "$repeat row 100 $report_wrapit" \
  -n floor "$repeat row 100 $report_floor" \
  -n crashwrite "$repeat row 100 $report_cw"

echo
echo "== the report, 64 runs at once"
hyperfine -N --warmup 1 --runs "$storm_runs" --prepare "$clear_disk" --export-json "$disk/once.json" \
  -n wrapit "$repeat once 64 $report_wrapit" \
  -n floor "$repeat once 64 $report_floor"

echo
echo "== 1000 small files, /m, 100 a run, 10 runs"
hyperfine -N --warmup 1 --runs "$storm_runs" --prepare "$clear_disk" --export-json "$disk/notes.json" \
  -n wrapit "$notes_wrapit" \
  -n floor "$notes_floor"

# One hyperfine run per place, both texts: every command on each.
large() {
  local where=$1
  local args=()
  for t in crlf control; do
    local in=$where/$t.txt copy=$where/out/copy.txt
    args+=(-n "cat $t" "cat $in > $copy"
           -n "cat, then sync $t" "cat $in > $copy && sync $copy"
           -n "tr -d $t" "tr -d '\\000-\\014\\016-\\037' < $in > $copy"
           -n "crashwrite $t" "crashwrite DIR $where/cw TEXT $in ${cw[*]} > /dev/null"
           -n "limit $t" "$tools/limit $in $copy"
           -n "limit, fsync $t" "$tools/limit $in $copy fsync"
           -n "wrapit $t" "$where/prog/wrapit /t2:280/1 /i$in > /dev/null")
  done
  local utf8=$where/utf8.txt copy=$where/out/copy.txt
  args+=(-n "wrapit, TABSIZE 8 crlf" "$where/prog-tabs/wrapit /t2:280/1 /i$where/crlf.txt > /dev/null"
         -n "cat utf8" "cat $utf8 > $copy"
         -n "cat, then sync utf8" "cat $utf8 > $copy && sync $copy"
         -n "wrapit, CHRS UTF-8 utf8" "$where/prog-check/wrapit /t2:280/1 /i$utf8 > /dev/null"
         -n "wrapit, to CP866 utf8" "$where/prog-convert/wrapit /t2:280/1 /i$utf8 > /dev/null")
  hyperfine --warmup 1 --runs "$runs" --export-json "$where/large.json" \
    --prepare "rm -f $where/out/* $where/cw/*; sync" "${args[@]}"
}
echo
echo "== $size_mib MiB texts on the disk ($(fstype "$disk"))"
large "$disk"
echo
echo "== $size_mib MiB texts on the tmpfs"
large "$fast"

echo
echo "== pktdump, a packet of $dump_mib MiB (text form)"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$disk/dump.json" \
  -n cat "cat $fast/dump.pkt" \
  -n pktdump "$build/pktdump $fast/dump.pkt"

peak() {  # peak memory in KiB of the command
  rm -f "$disk"/out/* "$disk"/cw/* "$disk"/floor/*
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
{
  echo "wrapit, 2 KB report: $(peak "$wrapit" /t2:280/1 "/i$disk/report.txt")"
  [ -z "$shared" ] ||
    echo "wrapit, shared runtime, 2 KB report: $(peak "$disk/prog-shared/wrapit" /t2:280/1 "/i$disk/report.txt")"
  echo "floor, 2 KB report: $(peak "$tools/floor" "$disk/report.body" "$disk/floor")"
  echo "crashwrite, 2 KB report: $(peak crashwrite DIR "$disk/cw" TEXT "$disk/report.txt" "${cw[@]}")"
  echo "wrapit, $size_mib MiB: $(peak "$wrapit" /t2:280/1 "/i$disk/crlf.txt")"
  [ -z "$shared" ] ||
    echo "wrapit, shared runtime, $size_mib MiB: $(peak "$disk/prog-shared/wrapit" /t2:280/1 "/i$disk/crlf.txt")"
  echo "crashwrite, $size_mib MiB: $(peak crashwrite DIR "$disk/cw" TEXT "$disk/crlf.txt" "${cw[@]}")"
  echo "limit, $size_mib MiB: $(peak "$tools/limit" "$disk/crlf.txt" "$disk/out/copy.txt")"
  echo "pktdump, $dump_mib MiB packet: $(peak "$build/pktdump" "$fast/dump.pkt")"
} >"$disk/peak.txt"
load_after=$(uptime)

echo
python3 bench/report.py "$disk" "$fast" "$size_mib" "$dump_mib" "$memcopy" "$(fstype "$disk")" \
  "$load_before" "$load_after"
