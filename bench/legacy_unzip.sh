#!/usr/bin/env bash
# Info-ZIP unzip on the legacy-method fixtures, beside bench/legacy_decoders_bench:
# `unzip -tqq` (decode and check the CRC of every entry, write nothing) over
# each shrink and implode archive, in MB/s of output. No tool writes these
# methods, so to let the decoding outweigh unzip's start-up each archive's
# entries are copied (their compressed data as the encoder wrote it) COPIES
# times into one larger archive. No Debian tool decodes reduce.
#
#   bench/legacy_unzip.sh    (COPIES=<n>, default 40; RUNS=<n>, best of, default 5; DBC_FIXTURES_DIR)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FIXTURES="${DBC_FIXTURES_DIR:-$ROOT/../shared/fixtures}"
COPIES="${COPIES:-40}"
RUNS="${RUNS:-5}"
command -v unzip >/dev/null || { echo "unzip not installed" >&2; exit 1; }
WORK="$(mktemp -d "${TMPDIR:-/tmp}/legacy-unzip.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

for archive in hw-shrink.zip hw-implode-8k-nolit.zip hw-implode-4k-lit.zip; do
  path="$FIXTURES/zip/$archive"
  [ -f "$path" ] || { echo "missing $path" >&2; exit 1; }
  big="$WORK/$archive"
  python3 - "$path" "$big" "$COPIES" <<'PY'
import struct, sys
src, dst, copies = sys.argv[1], sys.argv[2], int(sys.argv[3])
z = open(src, "rb").read()
eocd = z.rfind(b"PK\x05\x06")
count, cd_size, cd_off = struct.unpack_from("<HII", z, eocd + 10)
entries, at = [], cd_off
for _ in range(count):
    f = struct.unpack_from("<4sHHHHHHIIIHHHHHII", z, at)
    nlen, xlen, clen, lho = f[10], f[11], f[12], f[16]
    name = z[at + 46:at + 46 + nlen]
    lnlen, lxlen = struct.unpack_from("<HH", z, lho + 26)
    data_at = lho + 30 + lnlen + lxlen
    entries.append((z[at:at + 46], name, z[lho:lho + 30], z[data_at:data_at + f[8]]))
    at += 46 + nlen + xlen + clen
out, central = bytearray(), bytearray()
for k in range(copies):
    for cd, name, local, data in entries:
        new_name = b"%03d/" % k + name
        offset = len(out)
        out += local[:26] + struct.pack("<HH", len(new_name), 0) + new_name + data
        central += cd[:28] + struct.pack("<HHH", len(new_name), 0, 0) + cd[34:42] + struct.pack("<I", offset) + new_name
n = copies * len(entries)
out += central + b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, n, n, len(central), len(out), 0)
open(dst, "wb").write(out)
PY
  bytes=$(unzip -Zt "$big" | sed -E 's/.* ([0-9]+) bytes uncompressed.*/\1/')
  unzip -tqq "$big" >/dev/null || { echo "unzip rejects $big" >&2; exit 1; }
  best=""
  for ((r = 0; r < RUNS; r++)); do
    start=$(date +%s.%N)
    unzip -tqq "$big" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  python3 -c "import sys; b, t = int(sys.argv[1]), float(sys.argv[2]); print(f'unzip -t {sys.argv[3]:24} x{sys.argv[4]}: {b / t / 1e6:8.1f} MB/s ({b} bytes in {t * 1e3:.1f} ms)')" \
    "$bytes" "$best" "$archive" "$COPIES"
done
