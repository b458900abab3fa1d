#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# make install into a staging folder (DESTDIR), with the default prefix and
# root's hardened umask 077: every file in its place with its mode, every
# folder 0755 but the configuration's (0750, WRAPIT.CFG's group), and the
# installed program, started through
# its link in bin from another working directory, reads the installed
# configuration and writes a sound packet. Reinstalling keeps a filled-in
# configuration.
#
#   install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
. "$(dirname "$0")/lib.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wrapit-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
prefix=/usr/local
p=$root$prefix

# What make install runs once the build is done, under umask 077: folders the
# install makes must not be left 0700, or nobody but root could start wrapit.
(umask 077 && DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix") >"$tmp/install.log" ||
  fail "install: $(cat "$tmp/install.log")"

# Every file and link, with its mode or its target; links within /usr/local
# are relative, so the staged tree works where it is.
expected=(
  "bin/wrapit -> ../lib/wrapit/wrapit"
  "etc/wrapit/WRAPIT.CFG 640"
  "lib/wrapit/WRAPIT.CFG -> ../../etc/wrapit/WRAPIT.CFG"
  "lib/wrapit/state -> ../../var/lib/wrapit"
  "lib/wrapit/wrapit 755"
  "share/doc/wrapit/README.md 644"
  "share/doc/wrapit/changelog.gz 644"
  "share/doc/wrapit/copyright 644"
  "share/doc/wrapit/examples/WRAPIT.CFG 644"
  "share/doc/wrapit/examples/report.txt 644"
  "share/man/man1/wrapit.1.gz 644"
  "share/man/man5/wrapit.cfg.5.gz 644"
)
expected+=("bin/pktdump 755" "share/man/man1/pktdump.1.gz 644")
installed=$(cd "$root" && find . ! -type d \( -type l -printf '%P -> %l\n' -o -printf '%P %m\n' \) | sort)
wanted=$(printf "${prefix#/}/%s\n" "${expected[@]}" | sort)
diff <(echo "$wanted") <(echo "$installed") >"$tmp/diff" ||
  fail "installed files (< wanted, > installed):"$'\n'"$(cat "$tmp/diff")"
odd_dirs=$(find "$root" -type d ! -perm 755 ! -path "$p/etc/wrapit")
[ -z "$odd_dirs" ] || fail "folders without mode 755: $odd_dirs"
# The configuration's folder, which the runs lock, is closed to other users.
[ "$(stat -c '%a %g' "$p/etc/wrapit")" = "750 $(stat -c %g "$p/etc/wrapit/WRAPIT.CFG")" ] ||
  fail "etc/wrapit is $(stat -c '%a %g' "$p/etc/wrapit"), WRAPIT.CFG's group $(stat -c %g "$p/etc/wrapit/WRAPIT.CFG")"
echo "every file in its place, with its mode"

# The installed configuration sends nothing: every setting is commented out.
settings=$(grep -v '^[[:space:]]*\(;\|$\)' "$p/etc/wrapit/WRAPIT.CFG" || true)
[ -z "$settings" ] || fail "the installed WRAPIT.CFG has settings: $settings"
grep -q '^;AKA ' "$p/etc/wrapit/WRAPIT.CFG" || fail "the installed WRAPIT.CFG lacks the sample's settings"

# The pages carry this install's paths.
for page in "$p"/share/man/man*/*.gz; do
  gzip -t "$page" || fail "$page is not a sound gzip file"
done
# grep reads the whole page: with -q it would stop at the line, and zcat,
# writing on, end by SIGPIPE, which pipefail counts as a failure.
zcat "$p/share/man/man1/wrapit.1.gz" | grep "^\.Pa $prefix/etc/wrapit/WRAPIT.CFG" >/dev/null ||
  fail "wrapit.1 does not name $prefix/etc/wrapit/WRAPIT.CFG"

work=$tmp/work out=$tmp/out
mkdir -p "$work" "$out"
write_report "$work/report.txt"
run() { (cd "$work" && "$p/bin/wrapit" "$@") >"$tmp/run.log" 2>&1; }

# As installed: no output directory, so the run is refused.
status=0
run -t2:280/1 -ireport.txt -sInstalled || status=$?
[ "$status" = 1 ] || fail "a run with the configuration as installed ended with $status"
grep -q 'No target directory specified' "$tmp/run.log" || fail "as installed: $(cat "$tmp/run.log")"

# Filled in, the run reads it through the two links.
fill_config "$p/etc/wrapit/WRAPIT.CFG" "$out"
run -t2:280/1 -ireport.txt -sInstalled || fail "the run ended with $?: $(cat "$tmp/run.log")"
packets=("$out"/*)
[ ${#packets[@]} = 1 ] || fail "the output directory holds ${packets[*]}"
grep -qx "Processing ${packets[0]} for 2:280/1.0" "$tmp/run.log" || fail "run: $(cat "$tmp/run.log")"
check_packet "${packets[0]}"
echo "the installed wrapit read the installed configuration and wrote ${packets[0]##*/}"
[ -f "$p/var/lib/wrapit/WRAPIT.SER" ] || fail "the run kept no serial record in $prefix/var/lib/wrapit"
check_with_pktdump "$p/bin/pktdump" "${packets[0]}"

# A missing configuration, behind the link that stays.
mv "$p/etc/wrapit/WRAPIT.CFG" "$tmp/kept.cfg"
status=0
run -t2:280/1 -ireport.txt || status=$?
mv "$tmp/kept.cfg" "$p/etc/wrapit/WRAPIT.CFG"
[ "$status" = 1 ] || fail "a run without its configuration ended with $status"
grep -qx 'WRAPIT.CFG: File not found' "$tmp/run.log" || fail "without configuration: $(cat "$tmp/run.log")"

# Installing again never replaces the configuration. Its folder, left open
# to every user by an older install (0755), is closed to them and takes the
# group the sysop gave WRAPIT.CFG, where the installing user may give it
# (root, or one of the user's other groups). In a staging tree every folder
# is the install's own: 0750.
group=$(stat -c %g "$p/etc/wrapit/WRAPIT.CFG")
if [ "$(id -u)" = 0 ]; then
  group=4242
else
  for g in $(id -G); do [ "$g" != "$group" ] && group=$g && break; done
fi
chgrp "$group" "$p/etc/wrapit/WRAPIT.CFG"
chmod 0755 "$p/etc/wrapit"
cp -p "$p/etc/wrapit/WRAPIT.CFG" "$tmp/filled.cfg"
DESTDIR=$root "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  fail "second install: $(cat "$tmp/install.log")"
cmp -s "$tmp/filled.cfg" "$p/etc/wrapit/WRAPIT.CFG" || fail "the second install replaced WRAPIT.CFG"
grep -q "Keeping: $p/etc/wrapit/WRAPIT.CFG" "$tmp/install.log" || fail "the second install did not say it kept WRAPIT.CFG"
[ "$(stat -c '%a %g' "$p/etc/wrapit")" = "750 $group" ] ||
  fail "after the second install etc/wrapit is $(stat -c '%a %g' "$p/etc/wrapit"), not 750 $group"
echo "a second install kept the filled-in configuration, and closed its folder to other users"

# Straight into a prefix, no staging tree: a configuration folder that is
# there already keeps what its owner and group may do (here 0770), loses
# what other users may, and takes WRAPIT.CFG's group.
direct=$tmp/direct
(umask 077 && "$cmake" --install "$build" --prefix "$direct") >"$tmp/install.log" ||
  fail "install into $direct: $(cat "$tmp/install.log")"
[ "$(stat -c %a "$direct/etc/wrapit")" = 750 ] || fail "$direct/etc/wrapit is $(stat -c %a "$direct/etc/wrapit")"
chgrp "$group" "$direct/etc/wrapit/WRAPIT.CFG"
chmod 0777 "$direct/etc/wrapit"
"$cmake" --install "$build" --prefix "$direct" >"$tmp/install.log" ||
  fail "second install into $direct: $(cat "$tmp/install.log")"
[ "$(stat -c '%a %g' "$direct/etc/wrapit")" = "770 $group" ] ||
  fail "after the second install $direct/etc/wrapit is $(stat -c '%a %g' "$direct/etc/wrapit"), not 770 $group"
echo "an install over a configuration folder closed it to other users and gave it WRAPIT.CFG's group"
