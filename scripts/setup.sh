#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
set -euo pipefail
packages=(build-essential cmake pkg-config git
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          libsdl2-dev libpng-dev zlib1g-dev libfreetype-dev fonts-hack xfonts-base xfonts-terminus pcf2bdf console-setup-linux
          faketime xvfb time mairix)
packages+=(clang libclang-rt-dev)  # the fuzz targets (libFuzzer comes with clang's runtime)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
