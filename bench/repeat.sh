#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# One timed sample of many runs, for bench/run.sh: a command N times in a
# row, or N copies started together and each waited for. Fails when any run
# fails, so that a storm of quick errors is never timed as a storm of runs.
#
#   bash bench/repeat.sh row|once N COMMAND [ARGUMENT ...]
set -u
[ $# -ge 3 ] || { echo "usage: bench/repeat.sh row|once N COMMAND [ARGUMENT ...]" >&2; exit 2; }
mode=$1 count=$2
shift 2
case $mode in
  row)
    for ((i = 0; i < count; i++)); do "$@" >/dev/null || exit 1; done
    ;;
  once)
    pids=()
    for ((i = 0; i < count; i++)); do "$@" >/dev/null & pids+=($!); done
    # A bare wait would say 0 whatever the runs said.
    failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    exit "$failed"
    ;;
  *)
    echo "bench/repeat.sh: row or once, not $mode" >&2
    exit 2
    ;;
esac
