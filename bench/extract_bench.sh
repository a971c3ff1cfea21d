#!/usr/bin/env bash
# Extraction speed beside the peers. Makes a fixed data set (200 MiB in 50
# files: text, structured binary records, random bytes, runs of zeros, from a
# seed), packs it as deflate, traditional encryption and AES-256 archives, and
# extracts each into a tmpfs folder with zipextract, bsdtar, 7z (one thread),
# Info-ZIP unzip and the floor program (zlib inflate + CRC-32, plus our cipher
# kernel).
#
# Every round runs every tool once per mode, in a fresh shuffled order, pinned
# to one core (taskset) where there is one, so that the load of a busy machine
# falls on all tools alike. Per mode it prints the median wall and CPU time
# (user + system) of each tool with their spreads (lowest-highest), peak
# memory, and the medians and spreads of the per-round ratios: zipextract
# against the fastest peer of the same round, and against the floor of the
# same round. CPU time leaves out the waits for a core other programs hold.
# Goal: zipextract at most 0.95x the fastest peer and at most 1.05x the floor
# in every mode.
#
#   bench/extract_bench.sh            (after a release build in build-release,
#                                      or DBC_BUILD=<build folder>)
#   ROUNDS=11 MODES="aes" bench/extract_bench.sh   (more rounds, some modes only)
#   CPU=3 bench/extract_bench.sh      (pin to core 3; CPU=none to not pin)
#   DATA=<folder> bench/extract_bench.sh   (keep the data set and archives there
#                                      and reuse them on the next run)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${DBC_BUILD:-$ROOT/build-release}"
ZIPEXTRACT="$BUILD/bin/zipextract"
FLOOR="$BUILD/bench/extract_floor"
for exe in "$ZIPEXTRACT" "$FLOOR"; do
  [ -x "$exe" ] || { echo "missing $exe: build the release configuration first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }
for tool in bsdtar 7z unzip zip python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (see scripts/common.sh)" >&2; exit 1; }
done
PW=41260375
ROUNDS="${ROUNDS:-9}"

if [ -w /dev/shm ]; then BASE=/dev/shm; else BASE="${TMPDIR:-/tmp}"; fi
WORK="$(mktemp -d "$BASE/extract-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
DATA="${DATA:-$WORK/data}"
mkdir -p "$DATA"

# The core to pin to: the last one this shell may run on, unless CPU says.
if [ -z "${CPU:-}" ]; then
  if command -v taskset >/dev/null; then
    CPU=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
  else
    CPU=none
  fi
fi

if [ ! -f "$DATA/aes.zip" ]; then
  echo "data set: $DATA/src"
  rm -rf "$DATA/src" "$DATA"/*.zip
  python3 - "$DATA/src" <<'PY'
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
  (cd "$DATA/src" && zip -q -r "$DATA/deflate.zip" . && zip -q -r -P "$PW" "$DATA/zipcrypto.zip" .)
  (cd "$DATA/src" && 7z a -tzip -mm=Deflate -mem=AES256 -p"$PW" "$DATA/aes.zip" . >/dev/null)
fi

echo "rounds: $ROUNDS, pinned to core: $CPU"
python3 - "$DATA" "$WORK/out" "$ROUNDS" "$CPU" "$ZIPEXTRACT" "$FLOOR" "$PW" "${MODES:-plain zipcrypto aes}" <<'PY'
import filecmp, os, random, resource, shutil, statistics, subprocess, sys, time

data, out, rounds, cpu, zipextract, floor, pw, modes = sys.argv[1:]
rounds, modes = int(rounds), modes.split()
peak_file = out + ".peak"
archives = {"plain": "deflate.zip", "zipcrypto": "zipcrypto.zip", "aes": "aes.zip"}

def commands(mode, archive):
    pwopt = [] if mode == "plain" else ["--passphrase", pw]
    tools = {
        "floor": [floor, mode, pw, archive, out],
        "zipextract": [zipextract, "--password", pw, "--overwrite", "always", archive, out, "*"],
        "bsdtar": ["bsdtar", "-xf", archive, "-C", out] + pwopt,
        "7z": ["7z", "x", "-y", "-mmt=1", "-p" + pw, "-o" + out, archive],
    }
    if mode != "aes":  # Info-ZIP unzip reads no AES entries
        tools["unzip"] = ["unzip", "-qq", "-o", "-P", pw, archive, "-d", out]
    return tools

def same_tree(a, b):
    c = filecmp.dircmp(a, b)
    if c.left_only or c.right_only or c.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, c.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in c.common_dirs)

def run(cmd):
    """Wall seconds, CPU seconds and peak resident KiB of one run into a fresh folder."""
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    os.sync()
    if cpu != "none":
        cmd = ["taskset", "-c", cpu] + cmd  # taskset execs the tool: same process
    # GNU time forks from a small process, so the peak is the tool's own.
    cmd = ["/usr/bin/time", "-f", "%M", "-o", peak_file] + cmd
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    code = subprocess.call(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    if code != 0 or not same_tree(os.path.join(data, "src"), out):
        sys.exit(f"!! {cmd}: failed or made output that differs from the source")
    with open(peak_file) as f:
        return wall, used, int(f.read().split()[-1])

rng = random.Random()
results = {}
kinds = ("wall", "cpu")
for mode in modes:
    tools = commands(mode, os.path.join(data, archives[mode]))
    results[mode] = {"mem": {t: 0 for t in tools}}
    for k in kinds:
        results[mode][k] = {t: [] for t in tools}
        results[mode][k + " peer"] = []
        results[mode][k + " floor"] = []
for r in range(rounds):
    order = list(modes)
    rng.shuffle(order)
    for mode in order:
        tools = commands(mode, os.path.join(data, archives[mode]))
        names = list(tools)
        rng.shuffle(names)
        res, this = results[mode], {"wall": {}, "cpu": {}}
        for t in names:
            this["wall"][t], this["cpu"][t], mem = run(tools[t])
            res["mem"][t] = max(res["mem"][t], mem)
        peers = [t for t in tools if t not in ("floor", "zipextract")]
        for k in kinds:
            for t in names:
                res[k][t].append(this[k][t])
            res[k + " peer"].append(this[k]["zipextract"] / min(this[k][p] for p in peers))
            res[k + " floor"].append(this[k]["zipextract"] / this[k]["floor"])
    print(f"round {r + 1} of {rounds} done", file=sys.stderr)

def spread(values):
    return f"{min(values):.3f}-{max(values):.3f}"

print(f"\n{'mode':<10} {'tool':<11} {'wall s':>7} {'spread':>12} {'cpu s':>7} {'spread':>12} {'peak MiB':>9}")
for mode in modes:
    res = results[mode]
    for t in res["wall"]:
        w, c = res["wall"][t], res["cpu"][t]
        print(f"{mode:<10} {t:<11} {statistics.median(w):7.3f} {spread(w):>12} {statistics.median(c):7.3f} "
              f"{spread(c):>12} {res['mem'][t] / 1024:9.1f}")
print("\nzipextract against the fastest peer and the floor of the same round (median, lowest-highest):")
print(f"{'mode':<10} {'time':<5} {'/ fastest peer':>14} {'spread':>12} {'/ floor':>8} {'spread':>12}")
for mode in modes:
    res = results[mode]
    for k in kinds:
        p, f = res[k + " peer"], res[k + " floor"]
        print(f"{mode:<10} {k:<5} {statistics.median(p):14.3f} {spread(p):>12} {statistics.median(f):8.3f} "
              f"{spread(f):>12}")
print("\ngoal: zipextract / fastest peer <= 0.95 and / floor <= 1.05 in every mode (medians of wall time;\n"
      "cpu time, which leaves out waits for a busy core, tells the same where the machine is shared)")
PY
