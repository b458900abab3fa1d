#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Measures what users do with wrapit, side by side with the tools it is
# judged against, one hyperfine run per case so that only ratios within a
# run count (the machine may be busy):
#   - a 2 KB report, 50 runs in a row: wrapit, wrapit linked with the shared
#     C++ runtime, crashwrite and true (wall and CPU time per run);
#   - a large CR LF text and a large text heavy with control bytes (no zero
#     bytes, where crashwrite stops), on the disk's file system and on a
#     tmpfs: wrapit beside cat, cat then sync, tr -d, crashwrite, and the
#     minimal C filter bench/limit.c with and without fsync.
# Then peak memory, and a table of ratios against their targets. The ratios
# are taken between medians, which a busy moment moves least.
#
#   bash bench/run.sh [size of the large texts in MiB, default 256]
#
# BENCH_RUNS (default 10) sets the runs of each large case. Needs hyperfine,
# GNU time, crashmail (for crashwrite), a C compiler and python3 (Debian:
# apt-get install hyperfine time crashmail gcc python3). Builds wrapit in
# build-bench and build-bench-shared; works in build-bench/work on the disk
# and on a tmpfs mounted for the run (as root), or else in /dev/shm.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size_mib=${1:-256}
runs=${BENCH_RUNS:-10}

for tool in hyperfine /usr/bin/time crashwrite cc python3; do
  command -v "$tool" >/dev/null ||
    { echo "bench: $tool is missing (apt-get install hyperfine time crashmail gcc python3)"; exit 1; }
done

echo "== building"
make build BUILD=build-bench CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF" >/dev/null
make build BUILD=build-bench-shared \
  CMAKE_ARGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRAPIT_TESTS=OFF -DWRAPIT_STATIC_RUNTIME=OFF" >/dev/null
tools=$root/build-bench/tools
mkdir -p "$tools"
cc -O2 -o "$tools/limit" bench/limit.c
cc -O2 -o "$tools/memcopy" bench/memcopy.c

disk=$root/build-bench/work
rm -rf "$disk"
mkdir -p "$disk"
mounted=
fast=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-bench-tmpfs-XXXXXX")
cleanup() {
  rm -rf "$disk"
  if [ -n "$mounted" ]; then umount "$fast"; fi
  rm -rf "$fast"
}
trap cleanup EXIT
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=$((size_mib * 5 + 64))m wrapit-bench "$fast" 2>/dev/null; then
  mounted=yes
else
  rmdir "$fast"
  fast=$(mktemp -d /dev/shm/wrapit-bench-XXXXXX)
fi

# Texts: report-like lines of 60 to 79 characters ending in CR LF, a tab now
# and then; and the same words parted by tabs, escape sequences, form feeds,
# bells, 0x1A and line ends of every kind (about one byte in five goes).
python3 - "$disk" "$size_mib" <<'PY'
import random, sys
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
with open(where + "/report.txt", "wb") as f:
    f.write(text(lambda: b" ", 2000))
PY
cp "$disk/crlf.txt" "$disk/control.txt" "$fast/"

# wrapit looks for WRAPIT.CFG beside itself: one installation per place.
install() {
  local dir=$1/$2 binary=$3
  mkdir -p "$dir" "$1/out" "$1/cw"
  cp "$binary" "$dir/wrapit"
  printf 'AKA 2:280/5@fidonet\nNAME Bench\nOUTPUT %s/out\n' "$1" >"$dir/WRAPIT.CFG"
}
install "$disk" prog build-bench/wrapit
install "$disk" prog-shared build-bench-shared/wrapit
install "$fast" prog build-bench/wrapit

fstype() { df --output=fstype "$1" | tail -n 1; }
echo
echo "== machine"
grep -m1 'model name' /proc/cpuinfo | sed 's/^.*: /processor: /'
echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg), kernel $(uname -r)"
echo "disk: $disk ($(fstype "$disk")); tmpfs: $fast ($(fstype "$fast")${mounted:+, mounted for the run})"
memcopy=$("$tools/memcopy" "$size_mib")
echo "memory copy (memcpy of $size_mib MiB, best of 5): $memcopy GB/s"

echo
echo "== a 2 KB report, 50 runs in a row (on the disk)"
cw=(FROMADDR 2:280/5 TOADDR 2:280/1 FROMNAME Bench TONAME SysOp SUBJECT Report)
hyperfine -N --warmup 3 --runs 50 --export-json "$disk/small.json" \
  -n wrapit "$disk/prog/wrapit /t2:280/1 /i$disk/report.txt" \
  -n "wrapit, shared runtime" "$disk/prog-shared/wrapit /t2:280/1 /i$disk/report.txt" \
  -n crashwrite "crashwrite DIR $disk/cw TEXT $disk/report.txt ${cw[*]}" \
  -n true "true"

# One run per place, both texts: every command on each.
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
  hyperfine --warmup 1 --runs "$runs" --export-json "$where/large.json" \
    --prepare "rm -f $where/out/* $where/cw/*; sync" "${args[@]}"
}
echo
echo "== $size_mib MiB texts on the disk ($(fstype "$disk"))"
large "$disk"
echo
echo "== $size_mib MiB texts on the tmpfs"
large "$fast"

peak() {  # peak memory in KiB of the command
  rm -f "$disk"/out/* "$disk"/cw/*
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
{
  echo "wrapit, 2 KB report: $(peak "$disk/prog/wrapit" /t2:280/1 "/i$disk/report.txt")"
  echo "wrapit, shared runtime, 2 KB report: $(peak "$disk/prog-shared/wrapit" /t2:280/1 "/i$disk/report.txt")"
  echo "crashwrite, 2 KB report: $(peak crashwrite DIR "$disk/cw" TEXT "$disk/report.txt" "${cw[@]}")"
  echo "wrapit, $size_mib MiB: $(peak "$disk/prog/wrapit" /t2:280/1 "/i$disk/crlf.txt")"
  echo "wrapit, shared runtime, $size_mib MiB: $(peak "$disk/prog-shared/wrapit" /t2:280/1 "/i$disk/crlf.txt")"
  echo "crashwrite, $size_mib MiB: $(peak crashwrite DIR "$disk/cw" TEXT "$disk/crlf.txt" "${cw[@]}")"
  echo "limit, $size_mib MiB: $(peak "$tools/limit" "$disk/crlf.txt" "$disk/out/copy.txt")"
} >"$disk/peak.txt"

echo
python3 - "$disk" "$fast" "$size_mib" "$memcopy" "$(fstype "$disk")" <<'PY'
import json, sys
disk, fast, size, memcopy, disk_fs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}
small, on_disk, on_tmpfs = load(disk + "/small.json"), load(disk + "/large.json"), load(fast + "/large.json")
peak = {}
for line in open(disk + "/peak.txt"):
    name, kib = line.rsplit(":", 1)
    peak[name] = int(kib)
cpu = lambda r: r["user"] + r["system"]
t = lambda r: r["median"]
mb = size * 1.048576

print("== figures (median of each command's runs; CPU: mean)")
print(f"memory copy: {memcopy} GB/s")
print(f"fsync'd write ({disk_fs}, cat then sync): {mb / t(on_disk['cat, then sync crlf']):.0f} MB/s")
for where, runs in (("disk", on_disk), ("tmpfs", on_tmpfs)):
    for name in ("cat crlf", "cat, then sync crlf", "limit, fsync crlf", "wrapit crlf", "wrapit control"):
        r = runs[name]
        print(f"{where:5} {name:20} {t(r) * 1e3:8.1f} ms  {mb / t(r):7.0f} MB/s"
              f"  (user {r['user'] * 1e3:.0f} ms, system {r['system'] * 1e3:.0f} ms)")
for name in ("wrapit", "wrapit, shared runtime", "crashwrite", "true"):
    r = small[name]
    print(f"2 KB report, {name:22} wall {t(r) * 1e3:7.2f} ms, CPU {cpu(r) * 1e3:.2f} ms"
          f" (user {r['user'] * 1e3:.2f}, system {r['system'] * 1e3:.2f}) per run")
print("peak memory (maximum resident set):")
for name, kib in peak.items():
    print(f"  {name}: {kib / 1024:.2f} MiB")

print()
wrapit_peak = max(kib for name, kib in peak.items() if name.startswith("wrapit,") and "shared" not in name)
rows = [
    (f"{disk_fs}, CR LF text, wrapit / `cat in > out && sync`",
     t(on_disk["wrapit crlf"]) / t(on_disk["cat, then sync crlf"]), 1.10),
    (f"{disk_fs}, CR LF text, wrapit / minimal C filter with fsync",
     t(on_disk["wrapit crlf"]) / t(on_disk["limit, fsync crlf"]), 1.00),
    (f"tmpfs, CR LF text, wrapit / `cat`", t(on_tmpfs["wrapit crlf"]) / t(on_tmpfs["cat crlf"]), 1.3),
    (f"{disk_fs}, wrapit: control-heavy / CR LF text",
     t(on_disk["wrapit control"]) / t(on_disk["wrapit crlf"]), 1.1),
    (f"tmpfs, wrapit: control-heavy / CR LF text",
     t(on_tmpfs["wrapit control"]) / t(on_tmpfs["wrapit crlf"]), 1.1),
    (f"wrapit's peak memory, MiB (crashwrite: {max(v for k, v in peak.items() if k.startswith('crashwrite')) / 1024:.1f})",
     wrapit_peak / 1024, 2.0),
    (f"2 KB report, CPU per run: wrapit / crashwrite", cpu(small["wrapit"]) / cpu(small["crashwrite"]), 1.5),
]
print(f"== {size} MiB of text: ratios within one run")
print("| case | measured | target | met |")
print("|---|---|---|---|")
for name, value, target in rows:
    print(f"| {name} | {value:.2f} | at most {target:.2f} | {'yes' if value <= target else 'no'} |")
PY
