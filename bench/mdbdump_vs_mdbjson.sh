#!/usr/bin/env bash
# mdbdump against mdb-json (mdbtools) on a created 100,000-row table with the
# columns of the old layout's "kechen": whole processes side by side, wall time
# (best of 15 rounds in which the two take turns), processor time and peak resident memory, and the same for an empty table of
# the same shape. Goals: mdbdump at least 5x faster than mdb-json, and its peak
# memory above the empty run's by less than twice the file size.
# Runs from scripts/bench (DBC_BUILD set), or alone: bash bench/mdbdump_vs_mdbjson.sh
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${DBC_BUILD:-$ROOT/build-release}"
ROWS="${ROWS:-100000}"
if [ ! -x "$BUILD/bin/mdbdump" ] || [ ! -x "$BUILD/bench/make_bench_table" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target mdbdump make_bench_table >/dev/null
fi
command -v mdb-json >/dev/null || { echo "mdb-json (mdbtools) is not installed"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (Debian package time) is not installed"; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
db="$tmp/kechen.mdb"
"$BUILD/bench/make_bench_table" "$db" "$ROWS"
size=$(stat -c %s "$db")

# run_us COMMAND...: wall time of one run in microseconds (output to a file).
run_us() {
  local start end
  rm -f "$tmp/out"  # so that no run pays for dropping the previous run's output
  start=$(date +%s%N)
  LC_ALL=C "$@" >"$tmp/out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

# resources COMMAND...: PEAK_KB and CPU_MS (user + system) of one run under /usr/bin/time.
resources() {
  local user sys
  LC_ALL=C /usr/bin/time -f "%M %U %S" -o "$tmp/rss" "$@" >"$tmp/out"
  read -r PEAK_KB user sys < <(tail -1 "$tmp/rss")
  CPU_MS=$(echo "($user + $sys) * 1000" | bc -l)
}

# The two programs take turns, 15 rounds, so that both meet the same load on a
# shared machine; each keeps its best wall time.
best() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
ours_us="" theirs_us="" empty_us="" empty_theirs_us=""
for _ in $(seq 15); do
  ours_us=$(best "$ours_us" "$(run_us "$BUILD/bin/mdbdump" "$db" kechen)")
  theirs_us=$(best "$theirs_us" "$(run_us mdb-json "$db" kechen)")
  empty_us=$(best "$empty_us" "$(run_us "$BUILD/bin/mdbdump" "$db" kechenempty)")
  empty_theirs_us=$(best "$empty_theirs_us" "$(run_us mdb-json "$db" kechenempty)")
done
resources "$BUILD/bin/mdbdump" "$db" kechen
ours_kb=$PEAK_KB ours_cpu=$CPU_MS
cp "$tmp/out" "$tmp/ours.json"
resources mdb-json "$db" kechen
theirs_kb=$PEAK_KB theirs_cpu=$CPU_MS
cp "$tmp/out" "$tmp/theirs.json"
resources "$BUILD/bin/mdbdump" "$db" kechenempty
empty_kb=$PEAK_KB empty_cpu=$CPU_MS
resources mdb-json "$db" kechenempty
empty_theirs_kb=$PEAK_KB empty_theirs_cpu=$CPU_MS

if cmp -s "$tmp/ours.json" "$tmp/theirs.json"; then same="identical"; else same="DIFFERENT"; fi
lines=$(wc -l <"$tmp/ours.json")
echo "table kechen: $ROWS rows, file $size bytes; outputs $same ($lines lines)"
printf '%-28s %12s %16s %14s\n' "run" "wall (ms)" "user+sys (ms)" "peak RSS (KB)"
printf '%-28s %12.1f %16.0f %14d\n' "mdbdump FILE kechen" "$(echo "$ours_us/1000" | bc -l)" "$ours_cpu" "$ours_kb"
printf '%-28s %12.1f %16.0f %14d\n' "mdb-json FILE kechen" "$(echo "$theirs_us/1000" | bc -l)" "$theirs_cpu" "$theirs_kb"
printf '%-28s %12.1f %16.0f %14d\n' "mdbdump (empty table)" "$(echo "$empty_us/1000" | bc -l)" "$empty_cpu" "$empty_kb"
printf '%-28s %12.1f %16.0f %14d\n' "mdb-json (empty table)" "$(echo "$empty_theirs_us/1000" | bc -l)" "$empty_theirs_cpu" \
  "$empty_theirs_kb"
speedup=$(echo "$theirs_us/$ours_us" | bc -l)
extra_kb=$((ours_kb - empty_kb))
limit_kb=$((2 * size / 1024))
printf 'speed: mdbdump is %.1fx faster than mdb-json (goal: at least 5x) %s\n' "$speedup" \
  "$(echo "$speedup >= 5" | bc -l | sed 's/1/MET/;s/0/NOT MET/')"
printf 'memory: %d KB above the empty run; goal below twice the file size, %d KB: %s\n' "$extra_kb" "$limit_kb" \
  "$([ "$extra_kb" -lt "$limit_kb" ] && echo MET || echo "NOT MET")"
