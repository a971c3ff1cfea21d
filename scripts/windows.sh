# Shared by scripts/build-windows and scripts/test-windows: the Debian
# packages of the Windows build and its tests, and the two builds.
# shellcheck shell=bash
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
JOBS="${DBC_JOBS:-$JOBS}"  # a shared machine may ask for fewer

# The cross compilers (posix threads), zlib for Windows, GoogleTest's
# sources, ImageMagick for the icon and glyphs.
WINDOWS_BUILD_PACKAGES=(
  build-essential cmake ninja-build
  g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest imagemagick
)
# Running the tests: 32-bit wine, a display, Chinese text, the database reader.
WINDOWS_TEST_PACKAGES=(
  wine wine32:i386 xvfb xauth openbox xdotool x11-apps
  locales fonts-noto-cjk mdbtools
)

install_listed() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    # wine32 comes from the i386 architecture.
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
      retry_while_locked as_root dpkg --add-architecture i386
    fi
    retry_while_locked apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# The files the build machine's tools make (template archive, sample backup)
# come from a native build; its bin/ folder is handed to the cross build.
build_host_tools() {
  configure_and_build build-win-host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBC_BUILD_GUI=OFF -DDBC_BUILD_BENCH=OFF
}

# The delivered program is a release build, stripped (src/win32/CMakeLists.txt);
# its tests are built the same way, so they test what is delivered.
WINDOWS_OPTIONS=(
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release
  -DDBC_BUILD_BENCH=ON -DDBC_HOST_BIN_DIR="$ROOT/build-win-host/bin"
)
build_windows() {
  configure_and_build build-win "${WINDOWS_OPTIONS[@]}"
}
