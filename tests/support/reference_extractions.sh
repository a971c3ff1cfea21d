#!/usr/bin/env bash
# Run on the build machine for the Windows build's tests, whose programs
# cannot start the build machine's readers: what unzip and 7z extract from
# each zip fixture, in OUT/unzip/NAME/ and OUT/7z/NAME/ (NAME relative to the
# fixtures' zip/ folder). A reader that is missing leaves its folder out, and
# the tests that need it skip saying so. With the build machine's own
# extract_io test program (HOST_EXTRACT_IO_TEST), also the archives its tools
# make at test time, with what 7z and unzip extract from them, in OUT/made/.
#   reference_extractions.sh FIXTURES OUT PASSWORD [HOST_EXTRACT_IO_TEST]
set -u
fixtures="$1" out="$2" password="$3" host_test="${4:-}"
rm -rf "$out"
mkdir -p "$out"
if [ -n "$host_test" ] && [ -x "$host_test" ]; then
  DBC_KEEP_MADE_ARCHIVES="$out/made" "$host_test" --gtest_filter='Tools/MadeArchives.*' >/dev/null 2>&1 || true
fi
[ -d "$fixtures/zip" ] || { touch "$out/made"; exit 0; }
while IFS= read -r -d '' f; do
  name="${f#"$fixtures/zip/"}"
  if command -v unzip >/dev/null; then
    mkdir -p "$out/unzip/$name"
    unzip -qq -o -P "$password" "$f" -d "$out/unzip/$name" </dev/null >/dev/null 2>&1 || true
  fi
  if command -v 7z >/dev/null; then
    mkdir -p "$out/7z/$name" "$(dirname "$out/7z-list/$name")"
    7z x -y -p"$password" "-o$out/7z/$name" "$f" </dev/null >/dev/null 2>&1 || true
    7z l -slt -ba "$f" </dev/null >"$out/7z-list/$name.txt" 2>/dev/null || true
  fi
done < <(find "$fixtures/zip" -name '*.zip' -print0)
touch "$out/made"
