#!/usr/bin/env bash
# wrapit: MIT License, see LICENSE.
# The resources of the Windows programs, read back from the built files: a
# version resource with the name, description and version, and a manifest
# that makes paths past 260 characters work where the system allows them.
#
#   windows_resources_test.sh OBJDUMP VERSION EXE...
set -euo pipefail
objdump=$1 version=$2
shift 2
. "$(dirname "$0")/lib.sh"
command -v "$objdump" >/dev/null || skip "no $objdump"

for exe in "$@"; do
  name=$(basename "$exe" .exe)
  table=$("$objdump" -p "$exe") || fail "$objdump -p $exe"
  # The type table of .rsrc: 0x10 is RT_VERSION, 0x18 RT_MANIFEST.
  for type in 0x000010 0x000018; do
    grep -q "Entry: ID: $type," <<<"$table" || fail "$name.exe: no resource of type $type"
  done
  manifest=$(strings "$exe" | sed -n '/<assembly /,/<\/assembly>/p')
  grep -q '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    <<<"$manifest" || fail "$name.exe: no longPathAware in its manifest"
  grep -q "name=\"wrapit.$name\"" <<<"$manifest" || fail "$name.exe: the manifest names another program"
  texts=$(strings -e l "$exe")
  for value in "$name.exe" "$version" "ProductName" "wrapit" "FileDescription" "$name: "; do
    grep -q -F -- "$value" <<<"$texts" || fail "$name.exe: the version resource lacks '$value'"
  done
  echo "$name.exe: version $version, manifest with longPathAware"
done
