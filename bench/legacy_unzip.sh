#!/usr/bin/env bash
# Info-ZIP unzip on the legacy-method fixtures, for bench/legacy_decoders_bench:
# `unzip -tqq` (decode and check the CRC of every entry, write nothing) looped
# over each shrink and implode archive; MB/s of output over the whole loop, as
# the in-process benchmark counts it. No Debian tool decodes reduce.
#
#   bench/legacy_unzip.sh    (LOOPS=<n>, default 200; DBC_FIXTURES_DIR)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FIXTURES="${DBC_FIXTURES_DIR:-$ROOT/../shared/fixtures}"
LOOPS="${LOOPS:-200}"
command -v unzip >/dev/null || { echo "unzip not installed" >&2; exit 1; }

for archive in hw-shrink.zip hw-implode-8k-nolit.zip hw-implode-4k-lit.zip; do
  path="$FIXTURES/zip/$archive"
  [ -f "$path" ] || { echo "missing $path" >&2; exit 1; }
  bytes=$(unzip -Zt "$path" | sed -E 's/.* ([0-9]+) bytes uncompressed.*/\1/')
  start=$(date +%s.%N)
  for ((i = 0; i < LOOPS; i++)); do unzip -tqq "$path" >/dev/null; done
  end=$(date +%s.%N)
  python3 -c "import sys; b, n, t = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]); print(f'unzip -t {sys.argv[4]:26} {b * n / t / 1e6:8.1f} MB/s  ({t / n * 1e3:.2f} ms per run)')" \
    "$bytes" "$LOOPS" "$(echo "$end - $start" | bc -l)" "$archive"
done
