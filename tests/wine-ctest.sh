#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# Runs the Windows build's tests under wine: a fresh wine prefix, warmed up
# once and kept running for the whole test run, its noise sent nowhere.
#
#   bash tests/wine-ctest.sh BUILD_DIR [ctest arguments]
set -euo pipefail
build=${1:?usage: wine-ctest.sh BUILD_DIR [ctest arguments]}
shift
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine-ctest: $wine is missing (apt-get install wine64)"; exit 1; }

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-wine-XXXXXX")
export WINEDEBUG=-all LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p >/dev/null 2>&1 </dev/null
"$wine" wineboot -i >/dev/null 2>&1 </dev/null
cd "$build"
# Wine itself fails a process start now and then (seen once in about thirty
# runs of the whole suite). The tests start a program again when its start
# fails and log it; a test that fails counts, the first time. Every retried
# start is listed at the end, so that an intermittent fault cannot hide.
log=$(mktemp "${TMPDIR:-/tmp}/wrapit-wine-retries-XXXXXX")
export WRAPIT_RETRY_LOG="Z:$log"
status=0
ctest --output-on-failure --no-tests=error --timeout 300 "$@" || status=$?
# Wine fails the start of a test program itself now and then: the test then
# fails at once with no output at all, where any test program that ran
# prints GoogleTest's first line. When every failed test is of that kind,
# they run once more, and are listed; a test that printed anything counts
# as failed, the first time.
if [ "$status" != 0 ] && [ -s Testing/Temporary/LastTestsFailed.log ]; then
  unstarted=$(python3 - Testing/Temporary/LastTest.log Testing/Temporary/LastTestsFailed.log <<'PY'
import re, sys
log = open(sys.argv[1], errors="replace").read()
failed = [line.split(":", 1)[1].strip() for line in open(sys.argv[2]) if ":" in line]
silent = []
for name in failed:
    m = re.search(r"Test: " + re.escape(name) + r"\n.*?Output:\n-+\n(.*?)<end of output>", log, re.S)
    if m is None or m.group(1).strip():
        sys.exit(0)  # a test that ran and failed: nothing is run again
    silent.append(name)
print("\n".join(silent))
PY
)
  if [ -n "$unstarted" ]; then
    echo "wine-ctest: these test programs never started; they run once more:"
    echo "$unstarted"
    status=0
    ctest --output-on-failure --no-tests=error --timeout 300 --rerun-failed || status=$?
  fi
fi
retried=$(grep -c '^\[process start retried\]' "$log" || true)
echo "wine-ctest: $retried process start(s) retried"
grep '^\[process start retried\]' "$log" || true
rm -f "$log"
exit "$status"
