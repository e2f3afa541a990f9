#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
set -euo pipefail
packages=(build-essential cmake pkg-config git
          libgtest-dev libgmock-dev googletest libbenchmark-dev
          libsdl2-dev libncurses-dev libpng-dev zlib1g-dev libfreetype-dev fonts-hack xfonts-base xfonts-terminus pcf2bdf console-setup-linux
          faketime xvfb time mairix tmux)
packages+=(python3)  # the outgoing files are checked with Python's email parser
packages+=(clang libclang-rt-dev)  # the fuzz targets (libFuzzer comes with clang's runtime)
packages+=(clang-format)  # the code's one style, checked by scripts/test.sh
# tvksync's transport programs, and the servers its road test starts (msmtp-mta before inn2,
# so that INN's need of a mail transport does not bring in a mail server daemon).
packages+=(fetchmail slrnpull msmtp msmtp-mta inn2 dovecot-pop3d dovecot-imapd python3-aiosmtpd)
packages+=(man-db)  # the manual pages are checked as lintian reads them
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"; then
    # inn2's set-up stops when this host's name has no domain: give INN one and finish it.
    [ -f /etc/news/inn.conf ] && $SUDO sed -i 's/^#* *domain:.*/domain: localdomain/' /etc/news/inn.conf
    DEBIAN_FRONTEND=noninteractive $SUDO dpkg --configure -a
  fi
fi
