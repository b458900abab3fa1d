#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# The package that package_test.sh left, on this machine: dpkg -i, wrapit run
# from the PATH with /etc/wrapit/WRAPIT.CFG filled in, the packet checked, the
# configuration kept when the package is installed again, then dpkg --purge
# and nothing of the package left. Needs root; a machine that has a wrapit
# already, from a package or by hand, is not touched.
#
#   package_install_test.sh DIR
set -euo pipefail
dir=$1
. "$(dirname "$0")/lib.sh"

deb=$(ls "$dir"/wrapit_*.deb)
[ "$(id -u)" = 0 ] || skip "dpkg -i needs root: the package was not installed"
# Test runs of other build folders on this machine install the same package:
# one at a time, or one would purge what the other checks.
exec 9>/run/lock/wrapit-package-install-test
flock -w 900 9 || fail "another run of this test held its lock for 15 minutes"
# dpkg refuses to start while another package manager holds its lock (an
# upgrade the system runs by itself): wait for it, as apt does.
dpkg_when_free() {
  local tries=0
  until dpkg "$@" </dev/null >"$tmp/dpkg.log" 2>&1; do
    grep -q 'lock' "$tmp/dpkg.log" && [ $((tries += 1)) -lt 300 ] || return 1
    sleep 1
  done
}
state=$(dpkg-query -W -f='${db:Status-Status}' wrapit 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
  skip "a wrapit package was on this machine before the test (dpkg status: $state): left as it was"
fi
# Everything the package would bring, and the folders of its own.
mapfile -t paths < <(dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's:/$::' |
                     grep -v -x -E '/etc|/usr|/usr/bin|/usr/lib|/usr/share|/usr/share/doc|/usr/share/man|/usr/share/man/man[0-9]|/var|/var/lib')
for path in "${paths[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    skip "$path is on this machine already, though no wrapit package is: left as it was"
  fi
done
if command -v wrapit >/dev/null; then
  skip "another wrapit is on the PATH ($(command -v wrapit)): left as it was"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-dpkg-XXXXXX")
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg_when_free --purge wrapit || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

installed=yes
dpkg_when_free -i "$deb" || fail "dpkg -i: $(cat "$tmp/dpkg.log")"
[ "$(dpkg-query -W -f='${Status}' wrapit)" = "install ok installed" ] || fail "dpkg does not list wrapit as installed"
grep -q '/etc/wrapit/WRAPIT.CFG' <<<"$(dpkg-query -W -f='${Conffiles}' wrapit)" ||
  fail "dpkg does not keep /etc/wrapit/WRAPIT.CFG as a configuration file"
[ "$(stat -c '%a %U %G' /etc/wrapit/WRAPIT.CFG)" = "640 root root" ] ||
  fail "/etc/wrapit/WRAPIT.CFG is $(stat -c '%a %U %G' /etc/wrapit/WRAPIT.CFG)"
[ "$(stat -c '%a %U %G' /etc/wrapit)" = "750 root root" ] || fail "/etc/wrapit is $(stat -c '%a %U %G' /etc/wrapit)"
[ "$(command -v wrapit)" = /usr/bin/wrapit ] || fail "wrapit on the PATH is '$(command -v wrapit)'"
echo "dpkg -i: installed, with /etc/wrapit/WRAPIT.CFG as a configuration file"

work=$tmp/work out=$tmp/out
mkdir -p "$work" "$out"
write_report "$work/report.txt"
fill_config /etc/wrapit/WRAPIT.CFG "$out"
(cd "$work" && wrapit -t2:280/1 -ireport.txt -sInstalled) >"$tmp/run.log" 2>&1 ||
  fail "wrapit ended with $?: $(cat "$tmp/run.log")"
packets=("$out"/*)
[ ${#packets[@]} = 1 ] || fail "the output directory holds ${packets[*]}"
check_packet "${packets[0]}"
echo "wrapit from the PATH read /etc/wrapit/WRAPIT.CFG and wrote ${packets[0]##*/}"
[ -f /var/lib/wrapit/WRAPIT.SER ] && [ ! -L /var/lib/wrapit/WRAPIT.SER ] ||
  fail "the run kept no serial record in /var/lib/wrapit"
echo "the run kept its serial record in /var/lib/wrapit"
check_with_pktdump pktdump "${packets[0]}"
pages=(wrapit.1 wrapit.cfg.5 pktdump.1)
if grep -rqs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg /etc/dpkg/dpkg.cfg.d; then
  echo "dpkg here leaves manual pages out (path-exclude): the pages were neither looked up nor linted"
else
  if command -v man >/dev/null; then
    for page in "${pages[@]}"; do
      [ "$(man -w "${page##*.}" "${page%.*}" 2>/dev/null)" = "/usr/share/man/man${page##*.}/$page.gz" ] ||
        fail "man does not find $page"
    done
    echo "man finds ${pages[*]}"
  else
    echo "man is not installed: the pages were not looked up"
  fi
  # Installed, the pages' references to each other resolve in the system's
  # own tree, so mandoc's lint runs at its strictest here.
  if ! command -v mandoc >/dev/null; then
    echo "mandoc is not installed: the installed pages were not linted"
  else
    # mandoc reads no compressed file it is handed; its lint messages go to
    # standard output, its notes on a missing mandoc.db to standard error.
    mkdir -p "$tmp/lint"
    for page in "${pages[@]}"; do zcat "/usr/share/man/man${page##*.}/$page.gz" >"$tmp/lint/$page"; done
    lint=$(cd "$tmp/lint" && mandoc -T lint "${pages[@]}" 2>/dev/null) || fail "mandoc -T lint:"$'\n'"$lint"
    [ -z "$lint" ] || fail "mandoc -T lint:"$'\n'"$lint"
    echo "mandoc -T lint: nothing to say about the installed pages"
  fi
fi

# Installed again, as an upgrade does: the filled-in configuration stays.
cp /etc/wrapit/WRAPIT.CFG "$tmp/filled.cfg"
dpkg_when_free -i "$deb" || fail "dpkg -i again: $(cat "$tmp/dpkg.log")"
cmp -s "$tmp/filled.cfg" /etc/wrapit/WRAPIT.CFG || fail "installing again replaced the filled-in WRAPIT.CFG"
echo "installed again: the filled-in configuration was kept"

dpkg_when_free --purge wrapit || fail "dpkg --purge: $(cat "$tmp/dpkg.log")"
installed=no
state=$(dpkg-query -W -f='${db:Status-Status}' wrapit 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after the purge dpkg lists wrapit as $state"
for path in "${paths[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after the purge"; fi
done
echo "dpkg --purge: nothing of the package is left (${#paths[@]} paths checked)"
