# Shared by scripts/run and scripts/test: packages, configure and build.
# shellcheck shell=bash
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"

# Debian packages the build, the program and the tests need.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev fonts-noto-cjk qt6-translations-l10n
  clang-14 libclang-rt-14-dev
  mdbtools
  zip unzip p7zip-full libarchive-tools
  xvfb xauth openbox xdotool x11-utils x11-apps imagemagick
  time
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Another package run (an unattended upgrade, a second build on the same
# machine) may hold the package lock: installs wait for it, up to this many
# seconds, instead of failing.
APT_LOCK_WAIT="${DBC_APT_LOCK_WAIT:-900}"

apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" "$@"
}

# The dpkg lock is waited for by apt itself; the package lists' lock (apt-get
# update) and dpkg's own commands are not, so those retry while the failure
# is a held lock.
retry_while_locked() {
  local err waited=0
  err="$(mktemp)"
  until "$@" 2>"$err"; do
    if ! grep -qi 'lock' "$err" || [ "$waited" -ge "$APT_LOCK_WAIT" ]; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for the package lock held by another package run..."
    sleep 5
    waited=$((waited + 5))
  done
  rm -f "$err"
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  # Node.js may come from elsewhere with its own npm; Debian's only when absent.
  command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    retry_while_locked apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$ROOT/$dir" -j "$JOBS"
}
