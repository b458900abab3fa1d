#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# The manual pages: made as an install makes them, they pass mandoc's lint,
# and every switch and every configuration keyword of the program has its
# entry in them. The switches come from the program's own usage text and
# hint, the keywords from the keyword table of config/config_file.cpp, so a
# switch or keyword added there cannot be left out here.
#
#   manpages_test.sh CMAKE SOURCE_DIR WRAPIT VERSION
set -euo pipefail
cmake=$1 src=$2 wrapit=$3 version=$4
. "$(dirname "$0")/lib.sh"

command -v mandoc >/dev/null || skip "mandoc is not installed (Debian package mandoc)"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-man-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

pages=(wrapit.1 wrapit.cfg.5 pktdump.1)
# The words the install fills in; any other @WORD@ would silently become
# empty.
for page in "${pages[@]}"; do
  odd=$(grep -o '@[A-Za-z_]*@' "$src/docs/$page.in" | grep -v -x -E '@(VERSION|BINDIR|PKGLIBDIR|CONFIG_DIR|STATE_DIR|DOCDIR)@' || true)
  [ -z "$odd" ] || fail "docs/$page.in: unknown words $odd"
done

# Made with the Debian package's paths, into a manual tree of their own, so
# that their references to each other resolve and no other page does.
for page in "${pages[@]}"; do
  mkdir -p "$tmp/man/man${page##*.}"
  "$cmake" "-DSOURCE=$src/docs/$page.in" "-DDEST=$tmp/man/man${page##*.}/$page" "-DVERSION=$version" \
    -DBINDIR=/usr/bin -DPKGLIBDIR=/usr/lib/wrapit -DCONFIG_DIR=/etc/wrapit -DSTATE_DIR=/var/lib/wrapit \
    -DDOCDIR=/usr/share/doc/wrapit -P "$src/cmake/man_page.cmake" || fail "making $page"
done
makewhatis "$tmp/man"
# The style level: every check but those of an operating system's own base
# pages, which these are not.
status=0
lint=$(cd "$tmp" && MANPATH=$tmp/man mandoc -T lint -W style man/man*/* 2>&1) || status=$?
[ -z "$lint" ] && [ "$status" = 0 ] || fail "mandoc -T lint -W style (status $status):"$'\n'"$lint"
echo "mandoc -T lint -W style: nothing to say about ${pages[*]}"

# The switches: the first word of each line of the usage text that starts with
# one ("/t<DestAddr>", "/m[-]", "/ni"), cut to its letters, and the "-h" of the
# hint; then --help and --version, which are answered before the usage text
# could be read.
usage=$("$wrapit" -h) || fail "$wrapit -h ended with $?"
hint=$("$wrapit" || true)
switches=$( { grep -o '^usage: wrapit .*' <<<"$usage" | tr ' ' '\n' | grep '^/'
              grep -o '^  /[^ ]*' <<<"$usage" | tr -d ' '
              grep -o 'use -h' <<<"$hint" | cut -c5-; } |
            sed 's:^[/-]\([A-Za-z]*\).*:\1:' | sort -u)
grep -q -x t <<<"$switches" || fail "no /t in the usage text: its reading is broken ($switches)"
grep -q -x h <<<"$switches" || fail "no -h in the hint: its reading is broken ($switches)"
missing=()
for s in $switches -help -version; do
  grep -q -E "^\.It Fl $s( |$)" "$src/docs/wrapit.1.in" || missing+=("-$s")
done
[ ${#missing[@]} = 0 ] || fail "switches without an entry in wrapit(1): ${missing[*]}"
echo "wrapit(1) has an entry for each switch:" $switches -help -version

# The keywords: the rows {"NAME", take_...} of the keyword table.
keywords=$(grep -o '{"[A-Za-z/]*", take_' "$src/config/config_file.cpp" | cut -d'"' -f2)
grep -q -x AKA <<<"$keywords" || fail "no AKA row in the keyword table: its reading is broken"
missing=()
for k in $keywords; do
  grep -q -E "^\.It Cm $k( |$)" "$src/docs/wrapit.cfg.5.in" || missing+=("$k")
done
[ ${#missing[@]} = 0 ] || fail "keywords without an entry in wrapit.cfg(5): ${missing[*]}"
echo "wrapit.cfg(5) has an entry for each keyword:" $keywords
