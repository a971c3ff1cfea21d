#!/usr/bin/env bash
# Run on the build machine for the Windows build's tests, which cannot start
# its unzip: the work database of the built template archive and the database
# of the sample backup, as unzip reads them, in OUT/Zel.ds/Zel.tmp and
# OUT/sample.lzt/info.dll. Nothing there when unzip is missing (the tests
# that need them then say so).
#   built_entries.sh BIN OUT PASSWORD
set -u
bin="$1" out="$2" password="$3"
rm -rf "$out"
mkdir -p "$out/Zel.ds" "$out/sample.lzt"
if command -v unzip >/dev/null; then
  unzip -p -P "$password" "$bin/Zel.ds" Zel.tmp >"$out/Zel.ds/Zel.tmp" || rm -f "$out/Zel.ds/Zel.tmp"
  unzip -p -P "$password" "$bin/sample.lzt" info.dll >"$out/sample.lzt/info.dll" || rm -f "$out/sample.lzt/info.dll"
fi
touch "$out/made"
