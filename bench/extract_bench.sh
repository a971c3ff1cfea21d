#!/usr/bin/env bash
# Extraction speed beside the peers. Makes a fixed data set (200 MiB in 50
# files: text, structured binary records, random bytes, runs of zeros, from a
# seed), packs it as deflate, traditional encryption and AES-256 archives, and
# extracts each into a tmpfs folder with zipextract, bsdtar, 7z (one thread),
# Info-ZIP unzip and the floor program (zlib inflate + CRC-32, plus our cipher
# kernel). Reports the best of three wall times, the ratios to the fastest peer
# and to the floor, and peak memory.
# Goal: no slower than the fastest peer in each mode, within 10% of the floor.
#
#   bench/extract_bench.sh            (after a release build in build-release,
#                                      or DBC_BUILD=<build folder>)
#   RUNS=5 MODES="aes" bench/extract_bench.sh   (more runs, some modes only)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DBC_BUILD:-$ROOT/build-release}"
ZIPEXTRACT="$BUILD/bin/zipextract"
FLOOR="$BUILD/bench/extract_floor"
for exe in "$ZIPEXTRACT" "$FLOOR"; do
  [ -x "$exe" ] || { echo "missing $exe: build the release configuration first" >&2; exit 1; }
done
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }
PW=41260375
RUNS="${RUNS:-3}"

if [ -w /dev/shm ]; then BASE=/dev/shm; else BASE="${TMPDIR:-/tmp}"; fi
WORK="$(mktemp -d "$BASE/extract-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

echo "data set: $WORK/src"
python3 - "$WORK/src" <<'PY'
import os, random, struct, sys
out = sys.argv[1]
os.makedirs(out)
rng = random.Random(20240517)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(5000)]
size = 4 << 20
kinds = ["text"] * 20 + ["records"] * 15 + ["random"] * 10 + ["zeros"] * 5
for i, kind in enumerate(kinds):
    path = os.path.join(out, f"{kind}-{i:02d}.{'txt' if kind == 'text' else 'bin'}")
    if kind == "text":
        parts, n = [], 0
        while n < size:
            line = " ".join(rng.choices(words, k=rng.randint(5, 15))) + "\n"
            parts.append(line)
            n += len(line)
        data = "".join(parts).encode()[:size]
    elif kind == "records":
        rec = bytearray()
        key = 0
        while len(rec) < size:
            key += rng.randint(1, 3)
            rec += struct.pack("<IHHd16s", key, rng.randint(0, 40), rng.randint(1, 7), rng.random() * 100,
                               rng.choice(words).encode().ljust(16, b"\0"))
        data = bytes(rec[:size])
    elif kind == "random":
        data = rng.randbytes(size)
    else:
        data = bytearray(size)
        for _ in range(64):
            at = rng.randrange(size)
            data[at:at + 64] = rng.randbytes(64)
        data = bytes(data[:size])
    with open(path, "wb") as f:
        f.write(data)
PY

echo "packing"
(cd "$WORK/src" && zip -q -r "$WORK/deflate.zip" . && zip -q -r -P "$PW" "$WORK/zipcrypto.zip" .)
(cd "$WORK/src" && 7z a -tzip -mm=Deflate -mem=AES256 -p"$PW" "$WORK/aes.zip" . >/dev/null)

# best_of CMD...: runs it RUNS times into a fresh $WORK/out; prints "seconds peak_kib".
best_of() {
  local best="" peak=0
  for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/out" && mkdir "$WORK/out"
    sync
    local line
    line=$("$TIME" -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
    local t=${line% *} m=${line#* }
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  echo "$best $peak"
}

check_output() {
  # Every run must have produced the whole data set.
  diff -rq "$WORK/src" "$WORK/out" >/dev/null || { echo "  !! $1: output differs from the source" >&2; return 1; }
}

printf "\n%-10s %-11s %9s %10s %10s %9s\n" mode tool "wall s" "vs peer" "vs floor" "peak MiB"
for mode in ${MODES:-plain zipcrypto aes}; do
  case $mode in
    plain) archive="$WORK/deflate.zip"; pwopt=(); ;;
    zipcrypto) archive="$WORK/zipcrypto.zip"; pwopt=(--passphrase "$PW"); ;;
    aes) archive="$WORK/aes.zip"; pwopt=(--passphrase "$PW"); ;;
  esac
  declare -A wall=() mem=()
  read -r wall[floor] mem[floor] < <(best_of "$FLOOR" "$mode" "$PW" "$archive" "$WORK/out")
  check_output floor
  read -r wall[zipextract] mem[zipextract] < <(best_of "$ZIPEXTRACT" --password "$PW" --overwrite always "$archive" "$WORK/out" '*')
  check_output zipextract
  read -r wall[bsdtar] mem[bsdtar] < <(best_of bsdtar -xf "$archive" -C "$WORK/out" "${pwopt[@]}")
  check_output bsdtar
  read -r wall[7z] mem[7z] < <(best_of 7z x -y -mmt=1 -p"$PW" -o"$WORK/out" "$archive")
  check_output 7z
  peers=(bsdtar 7z)
  if [ "$mode" != aes ]; then  # Info-ZIP unzip reads no AES entries
    read -r wall[unzip] mem[unzip] < <(best_of unzip -qq -o -P "$PW" "$archive" -d "$WORK/out")
    check_output unzip
    peers+=(unzip)
  fi
  fastest=""
  for p in "${peers[@]}"; do
    if [ -z "$fastest" ] || awk "BEGIN{exit !(${wall[$p]} < ${wall[$fastest]})}"; then fastest=$p; fi
  done
  for tool in floor zipextract "${peers[@]}"; do
    printf "%-10s %-11s %9s %10s %10s %9s\n" "$mode" "$tool" "${wall[$tool]}" \
      "$(awk "BEGIN{printf \"%.2f\", ${wall[$tool]} / ${wall[$fastest]}}")" \
      "$(awk "BEGIN{printf \"%.2f\", ${wall[$tool]} / ${wall[floor]}}")" \
      "$(awk "BEGIN{printf \"%.1f\", ${mem[$tool]} / 1024}")"
  done
  unset wall mem
done
echo
echo "goal: zipextract 'vs peer' <= 1.00 and 'vs floor' <= 1.10 in every mode"
