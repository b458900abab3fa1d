#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# lintian on the package that package_test.sh left: no error, and no warning
# but those accepted below, each for the reason given. Every tag lintian
# finds, of any level, is shown.
#
#   lintian_test.sh DIR
set -euo pipefail
dir=$1
. "$(dirname "$0")/lib.sh"

command -v lintian >/dev/null || skip "lintian is not installed (Debian package lintian)"
deb=$(ls "$dir"/wrapit_*.deb)

# Warnings that stand:
# - WRAPIT.CFG holds packet passwords, so it is readable by its owner and
#   group only; Debian's default mode 0644 would show them to every user.
# - The runs lock WRAPIT.CFG's folder, so a user who may open it may hold
#   up every run: it is closed to other users, 0750 for Debian's 0755.
accepted='^W: wrapit: (non-standard-file-perm 0640 != 0644 \[etc/wrapit/WRAPIT.CFG\]|non-standard-dir-perm 0750 != 0755 \[etc/wrapit/\])$'

# Every level, pedantic and experimental tags included, for the record.
# With --fail-on none, a status other than 0 means lintian itself failed.
tags=$(lintian --fail-on none --display-info --pedantic --display-experimental "$deb" 2>"$dir/lintian.err") ||
  fail "lintian failed: $(cat "$dir/lintian.err")"
echo "lintian $(lintian --version | sed 's/^Lintian v//') on ${deb##*/}:"
echo "${tags:-(no tag)}"
errors=$(grep '^E:' <<<"$tags" || true)
[ -z "$errors" ] || fail "lintian errors"
warnings=$(grep '^W:' <<<"$tags" | grep -v -E "$accepted" || true)
[ -z "$warnings" ] || fail "lintian warnings that no reason here accepts"
echo "no lintian error, and no warning but the accepted ones"
