#!/usr/bin/env bash
# The whole conversion of the large synthetic school (bench/whole_conversion.h)
# natively and as the 32-bit Windows program under wine, on the same files,
# one after the other in this run: the median of each phase and the ratio of
# the totals. Goal: under wine within 2x of native.
#
#   bench/windows_conversion.sh     (from scripts/bench, or alone; RUNS=<n>, default 5;
#                                    DBC_BUILD=<native release build folder>)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/windows.sh"
BUILD="${DBC_BUILD:-$ROOT/build-release}"
RUNS="${RUNS:-5}"
if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "skipped: needs wine and mingw-w64 (scripts/build-windows and scripts/test-windows install them)"
  exit 0
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target whole_conversion_run >/dev/null
cmake -S "$ROOT" -B "$ROOT/build-win" -G Ninja "${WINDOWS_OPTIONS[@]}" >/dev/null
cmake --build "$ROOT/build-win" -j "$JOBS" --target whole_conversion_run >/dev/null
export WINEPREFIX="$ROOT/build-win/wine" WINEDEBUG=-all
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$BUILD/bench/whole_conversion_run" --make "$work/files" "$ROOT/resources/zel_template_schema.txt"
native="$("$BUILD/bench/whole_conversion_run" "$work/files" "$RUNS")"
windows="$(wine "$ROOT/build-win/bench/whole_conversion_run.exe" "Z:$work/files" "$RUNS" | tr -d '\r')"
echo "native:  $native"
echo "wine:    $windows"
ratio="$(awk -v a="$windows" -v b="$native" 'BEGIN { split(a, w, " "); split(b, n, " "); printf "%.2f", w[2] / n[2] }')"
echo "ratio (wine / native, total): ${ratio}x (goal: within 2x)"
