# wrapit: MIT License, see LICENSE.
# bench/run.sh's figures and its table of ratios, from the JSON hyperfine
# left and the peak memory list. A ratio is taken between medians; its range
# sets the lower quartile of one against the upper quartile of the other and
# the other way round, so that a ratio whose range holds 1.00 is no sure win
# or loss on this machine.
#
#   python3 bench/report.py DISK TMPFS MIB DUMP_MIB MEMCOPY DISK_FS UPTIME_BEFORE UPTIME_AFTER
import json
import statistics
import sys

disk, fast, size, dump_mib, memcopy, disk_fs, load_before, load_after = sys.argv[1:9]
size, dump_mib = int(size), int(dump_mib)


def load(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}


single, row, once, notes = (load(f"{disk}/{name}.json") for name in ("single", "row", "once", "notes"))
on_disk, on_tmpfs, dump = load(f"{disk}/large.json"), load(f"{fast}/large.json"), load(f"{disk}/dump.json")
peak = {}
for line in open(f"{disk}/peak.txt"):
    name, kib = line.rsplit(":", 1)
    peak[name] = int(kib)


def quartiles(r):
    times = r["times"]
    if len(times) < 2:
        return times[0], times[0], times[0]
    q1, median, q3 = statistics.quantiles(times, n=4, method="inclusive")
    return q1, median, q3


def median(r):
    return quartiles(r)[1]


def cpu(r):
    return r["user"] + r["system"]


def ms(seconds):
    return f"{seconds * 1e3:.2f}" if seconds < 0.1 else f"{seconds * 1e3:.0f}"


mb = size * 1.048576
print("== figures (median of each command's samples, with its quartiles; CPU: mean)")
print(f"memory copy: {memcopy} GB/s")
print(f"fsync'd write ({disk_fs}, cat then sync): {mb / median(on_disk['cat, then sync crlf']):.0f} MB/s")
for title, results, count in (("2 KB report, one run", single, 1), ("100 runs in a row", row, 100),
                              ("64 runs at once", once, 64), ("1000 files, /m, 10 runs", notes, 10)):
    for name, r in results.items():
        q1, m, q3 = quartiles(r)
        per_run = f", {ms(m / count)} ms a run" if count > 1 else ""
        print(f"{title:24} {name:24} {ms(m):>8} ms ({ms(q1)} to {ms(q3)}){per_run};"
              f" CPU {ms(cpu(r))} ms (user {ms(r['user'])}, system {ms(r['system'])})")
for where, results in (("disk", on_disk), ("tmpfs", on_tmpfs)):
    for name in ("cat crlf", "cat, then sync crlf", "limit, fsync crlf", "wrapit crlf", "wrapit control",
                 "wrapit, TABSIZE 8 crlf", "cat utf8", "wrapit, CHRS UTF-8 utf8", "wrapit, to CP866 utf8"):
        r = results[name]
        print(f"{where:5} {size} MiB {name:20} {ms(median(r)):>8} ms  {mb / median(r):7.0f} MB/s"
              f"  (user {ms(r['user'])} ms, system {ms(r['system'])} ms)")
for name, r in dump.items():
    print(f"{dump_mib} MiB packet: {name:8} {ms(median(r)):>8} ms  {dump_mib * 1.048576 / median(r):7.0f} MB/s")
print("peak memory (maximum resident set):")
for name, kib in peak.items():
    print(f"  {name}: {kib / 1024:.2f} MiB")


def ratio(label, a, b, target=None):
    qa, qb = quartiles(a), quartiles(b)
    return label, qa[1] / qb[1], (qa[0] / qb[2], qa[2] / qb[0]), target


rows = [
    ratio("2 KB report, one run: wrapit / floor", single["wrapit"], single["floor"], 1.3),
    ratio("2 KB report, one run: wrapit / crashwrite", single["wrapit"], single["crashwrite"]),
    ratio("2 KB report, one run: floor / crashwrite (what durability costs)",
          single["floor"], single["crashwrite"]),
    ("2 KB report, CPU per run (means): wrapit / crashwrite",
     cpu(single["wrapit"]) / cpu(single["crashwrite"]), None, 1.5),
]
if "wrapit, shared runtime" in single:
    rows.append(ratio("2 KB report, one run: wrapit with the shared runtime / wrapit",
                      single["wrapit, shared runtime"], single["wrapit"]))
rows += [
    ratio("100 runs in a row: wrapit / floor", row["wrapit"], row["floor"], 1.3),
    ratio("100 runs in a row: wrapit / crashwrite", row["wrapit"], row["crashwrite"]),
    ratio("64 runs at once: wrapit / floor", once["wrapit"], once["floor"]),
    ratio("1000 files, /m: wrapit / floor writing the same bytes", notes["wrapit"], notes["floor"], 1.3),
    ratio(f"{disk_fs}, CR LF text, wrapit / `cat in > out && sync`",
          on_disk["wrapit crlf"], on_disk["cat, then sync crlf"], 1.05),
    ratio(f"{disk_fs}, CR LF text, wrapit / minimal C filter with fsync",
          on_disk["wrapit crlf"], on_disk["limit, fsync crlf"], 1.00),
    ratio("tmpfs, CR LF text, wrapit / `cat in > out`", on_tmpfs["wrapit crlf"], on_tmpfs["cat crlf"], 1.10),
]
for where, results, floor, against in ((disk_fs, on_disk, "cat, then sync", "`cat in > out && sync`"),
                                       ("tmpfs", on_tmpfs, "cat", "`cat in > out`")):
    rows += [
        ratio(f"{where}, CR LF text, wrapit with TABSIZE 8 / {against}",
              results["wrapit, TABSIZE 8 crlf"], results[f"{floor} crlf"], 1.25),
        ratio(f"{where}, UTF-8 text, wrapit checking it (CHRS UTF-8) / {against}",
              results["wrapit, CHRS UTF-8 utf8"], results[f"{floor} utf8"], 1.00),
        ratio(f"{where}, UTF-8 text, wrapit converting it into CP866 / {against}",
              results["wrapit, to CP866 utf8"], results[f"{floor} utf8"], 1.00),
    ]
rows += [
    ratio(f"{disk_fs}, wrapit: control-heavy / CR LF text", on_disk["wrapit control"], on_disk["wrapit crlf"], 1.1),
    ratio("tmpfs, wrapit: control-heavy / CR LF text", on_tmpfs["wrapit control"], on_tmpfs["wrapit crlf"], 1.1),
    ratio(f"pktdump, {dump_mib} MiB packet, text form / `cat packet > /dev/null`", dump["pktdump"], dump["cat"], 3.0),
]
wrapit_peak = peak[f"wrapit, {size} MiB"] / 1024
crashwrite_peak = peak[f"crashwrite, {size} MiB"] / 1024
rows.append((f"wrapit's peak memory on {size} MiB, MiB (crashwrite: {crashwrite_peak:.1f})", wrapit_peak, None, 2.0))

print()
print(f"== ratios within one run ({size} MiB large texts)")
print(f"uptime before: {load_before.strip()}")
print(f"uptime after:  {load_after.strip()}")
print("| case | measured | quartile range | target | met |")
print("|---|---|---|---|---|")
for label, value, spread, target in rows:
    span = f"{spread[0]:.2f} to {spread[1]:.2f}" if spread else "-"
    goal = f"at most {target:.2f}" if target is not None else "-"
    met = ("yes" if value <= target else "no") if target is not None else "-"
    print(f"| {label} | {value:.2f} | {span} | {goal} | {met} |")
