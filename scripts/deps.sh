#!/usr/bin/env bash
# Installs the Debian 12 packages the client and its tests need, only those
# that are missing. Sourced by scripts/run and scripts/test.
set -euo pipefail

RZ_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins
  libavcodec-dev libavutil-dev libswscale-dev
  libsdl2-dev libasound2-dev
  libjpeg62-turbo-dev libtiff-dev zlib1g-dev
  fonts-liberation
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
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
