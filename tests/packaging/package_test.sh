#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# The Debian package, as make package builds it: its name, its control fields,
# its conffile, its changelog and every entry of its file list with mode,
# owner and link target. It stays in DIR for the lintian and dpkg tests.
#
#   package_test.sh CPACK BUILD_DIR DIR VERSION
set -euo pipefail
cpack=$1 build=$2 dir=$3 version=$4
. "$(dirname "$0")/lib.sh"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is missing: not a Debian system"
rm -rf "$dir"
mkdir -p "$dir"
# Under root's hardened umask 077 too, the package's folders come out 0755,
# but the configuration's, which the runs lock: 0750, closed to other users.
(umask 077 && cd "$build" && "$cpack" -G DEB -B "$dir") >"$dir/cpack.log" 2>&1 || fail "cpack: $(cat "$dir/cpack.log")"

arch=$(dpkg --print-architecture)
deb=$dir/wrapit_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$dir")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wrapit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not the build's $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = mail ] || fail "Section: $(field Section)"
grep -q 'libc6 (>= ' <<<"$(field Depends)" || fail "Depends lists no libc6: '$(field Depends)'"
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/wrapit/WRAPIT.CFG ] ||
  fail "conffiles: '$(dpkg-deb -I "$deb" conffiles)'"

# Every entry: type and mode, owner, path, link target.
expected=(
  "drwxr-xr-x root/root ./etc/"
  "drwxr-x--- root/root ./etc/wrapit/"
  "-rw-r----- root/root ./etc/wrapit/WRAPIT.CFG"
  "drwxr-xr-x root/root ./usr/"
  "drwxr-xr-x root/root ./usr/bin/"
  "lrwxrwxrwx root/root ./usr/bin/wrapit -> ../lib/wrapit/wrapit"
  "drwxr-xr-x root/root ./usr/lib/"
  "drwxr-xr-x root/root ./usr/lib/wrapit/"
  "lrwxrwxrwx root/root ./usr/lib/wrapit/WRAPIT.CFG -> /etc/wrapit/WRAPIT.CFG"
  "lrwxrwxrwx root/root ./usr/lib/wrapit/state -> /var/lib/wrapit"
  "-rwxr-xr-x root/root ./usr/lib/wrapit/wrapit"
  "drwxr-xr-x root/root ./usr/share/"
  "drwxr-xr-x root/root ./usr/share/doc/"
  "drwxr-xr-x root/root ./usr/share/doc/wrapit/"
  "-rw-r--r-- root/root ./usr/share/doc/wrapit/README.md"
  "-rw-r--r-- root/root ./usr/share/doc/wrapit/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/doc/wrapit/copyright"
  "drwxr-xr-x root/root ./usr/share/doc/wrapit/examples/"
  "-rw-r--r-- root/root ./usr/share/doc/wrapit/examples/WRAPIT.CFG"
  "-rw-r--r-- root/root ./usr/share/doc/wrapit/examples/report.txt"
  "drwxr-xr-x root/root ./usr/share/man/"
  "drwxr-xr-x root/root ./usr/share/man/man1/"
  "-rw-r--r-- root/root ./usr/share/man/man1/wrapit.1.gz"
  "drwxr-xr-x root/root ./usr/share/man/man5/"
  "-rw-r--r-- root/root ./usr/share/man/man5/wrapit.cfg.5.gz"
  "drwxr-xr-x root/root ./var/"
  "drwxr-xr-x root/root ./var/lib/"
  "drwxr-xr-x root/root ./var/lib/wrapit/"
)
expected+=("-rwxr-xr-x root/root ./usr/bin/pktdump"
           "-rw-r--r-- root/root ./usr/share/man/man1/pktdump.1.gz")
listed=$(dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
diff <(echo "$wanted") <(echo "$listed") >"$dir/diff" ||
  fail "package contents (< wanted, > in the package):"$'\n'"$(cat "$dir/diff")"
echo "every entry of the package in its place, with its mode"

unpacked=$dir/unpacked
dpkg-deb -x "$deb" "$unpacked"
file "$unpacked/usr/lib/wrapit/wrapit" | grep -q ', stripped' || fail "the program is not stripped"
settings=$(grep -v '^[[:space:]]*\(;\|$\)' "$unpacked/etc/wrapit/WRAPIT.CFG" || true)
[ -z "$settings" ] || fail "the packaged WRAPIT.CFG has settings: $settings"
# grep reads the whole page: with -q zcat may end by SIGPIPE (pipefail).
zcat "$unpacked/usr/share/man/man1/wrapit.1.gz" | grep '^\.Pa /etc/wrapit/WRAPIT.CFG' >/dev/null ||
  fail "wrapit.1 in the package does not name /etc/wrapit/WRAPIT.CFG"
zcat "$unpacked/usr/share/doc/wrapit/changelog.gz" >"$dir/changelog"
changed=$(dpkg-parsechangelog -l "$dir/changelog" -S Version)
[ "$changed" = "$version" ] ||
  fail "the changelog's latest entry is $changed, the package $version: add an entry to packaging/changelog"
echo "$deb is sound"
