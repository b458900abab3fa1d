#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# The Windows zip, as make package-windows builds it: one folder with
# wrapit.exe (and pktdump.exe), the WRAPIT.CFG that sends nothing yet, the
# empty lock file WRAPIT.LCK, the README and the license; unpacked,
# wrapit.exe finds its WRAPIT.CFG beside it.
#
#   windows_zip_test.sh CMAKE CPACK BUILD_DIR DIR VERSION WINE
set -euo pipefail
cmake=$1 cpack=$2 build=$3 dir=$4 version=$5 wine=$6
. "$(dirname "$0")/lib.sh"

rm -rf "$dir"
mkdir -p "$dir"
(cd "$build" && "$cpack" -G ZIP -B "$dir") >"$dir/cpack.log" 2>&1 || fail "cpack: $(cat "$dir/cpack.log")"
name=wrapit-$version-win64
zip=$dir/$name.zip
[ -f "$zip" ] || fail "no $zip; cpack made: $(ls "$dir")"

expected=("$name/LICENSE.txt" "$name/README.md" "$name/WRAPIT.CFG" "$name/wrapit.exe")
expected+=("$name/pktdump.exe" "$name/WRAPIT.LCK")
listed=$(cd "$dir" && "$cmake" -E tar tf "$zip" | grep -v '/$' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
diff <(echo "$wanted") <(echo "$listed") >"$dir/diff" ||
  fail "zip contents (< wanted, > in the zip):"$'\n'"$(cat "$dir/diff")"
echo "the zip holds ${expected[*]#"$name/"}"

(cd "$dir" && "$cmake" -E tar xf "$zip")
folder=$dir/$name
settings=$(grep -v '^[[:space:]]*\(;\|$\)' "$folder/WRAPIT.CFG" || true)
[ -z "$settings" ] || fail "the zipped WRAPIT.CFG has settings: $settings"
# Lines end in CR LF, as Notepad writes them, and the examples are Windows paths.
bare=$(grep -c -v $'\r$' "$folder/WRAPIT.CFG" || true)
[ "$bare" = 0 ] || fail "the zipped WRAPIT.CFG has $bare lines without CR LF"
grep -q -F ';OUTPUT C:\Fido\inbound' "$folder/WRAPIT.CFG" || fail "the zipped WRAPIT.CFG names no Windows OUTPUT"
[ ! -s "$folder/WRAPIT.LCK" ] || fail "the zipped WRAPIT.LCK is not empty"

# From another working directory: the usage text comes only once WRAPIT.CFG
# beside wrapit.exe has been read.
mkdir -p "$dir/work"
status=0
(cd "$dir/work" && "$wine" "$folder/wrapit.exe" /h) >"$dir/run.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "wrapit.exe /h ended with $status: $(cat "$dir/run.log")"
grep -q '^usage: wrapit' "$dir/run.log" || fail "wrapit.exe /h: $(cat "$dir/run.log")"
echo "unzipped, wrapit.exe reads the WRAPIT.CFG beside it"
