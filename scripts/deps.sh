#!/usr/bin/env bash
# Installs the Debian 12 packages the client and its tests need, only those
# that are missing, and sets up the compiler cache. Sourced by scripts/run,
# scripts/test and scripts/bench.
set -euo pipefail

RZ_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-qpa-plugins libqt6opengl6-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0
  libavcodec-dev libavutil-dev libswscale-dev
  libsdl2-dev libasound2-dev
  libjpeg62-turbo-dev libtiff-dev zlib1g-dev
  fonts-liberation
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev lld llvm
)

rz_install_deps() {
  local missing=()
  for p in "${RZ_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The llvm-symbolizer the sanitizers name a stack's functions with: the
# unversioned one of the package llvm, else the newest versioned one. Prints
# its path; fails when there is none.
rz_symbolizer() {
  local s
  s="$(command -v llvm-symbolizer 2>/dev/null)" && [ -x "$s" ] && { echo "$s"; return 0; }
  s="$(ls /usr/bin/llvm-symbolizer-[0-9]* 2>/dev/null | sort -V | tail -n 1)"
  [ -n "$s" ] && [ -x "$s" ] && { echo "$s"; return 0; }
  return 1
}

# Compiles go through ccache. Its cache lives in the user's cache folder and
# outlives the build folders, so a rerun, or a fresh clone on the same
# machine, recompiles only what changed. Paths are hashed relative to the
# clone (and the build folder's own path is left out of the hash), which is
# what lets a clone in another folder reuse the cache; the price is that debug
# information may name the folder of the clone that compiled a file first.
# Sets RZ_CMAKE_CACHE to the options that give cmake the launcher.
rz_use_ccache() {
  local root="$1"
  RZ_CMAKE_CACHE=()
  if ! command -v ccache >/dev/null 2>&1; then
    return 0
  fi
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
  # The build precompiles its common headers: the cache may keep objects
  # made with them (the header carries no time stamp, see CMakeLists.txt).
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
  RZ_CMAKE_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
