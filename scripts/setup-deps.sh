#!/usr/bin/env bash
# Installs what building, running and testing Starvane needs on Debian 12.
set -euo pipefail
if [ "$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake pkg-config git ca-certificates \
  qt6-base-dev libqt6svg6 qt6-qpa-plugins libgl-dev libudev-dev libgtest-dev \
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64 \
  clang libclang-rt-14-dev clang-format \
  xvfb xdotool x11-utils imagemagick fonts-dejavu-core \
  tigervnc-standalone-server tigervnc-tools xauth novnc websockify iproute2 chromium \
  python3 socat python3-pyatspi at-spi2-core dbus gpsd gpsd-clients prometheus >/dev/null
# Wine runs the Windows build in the tests; without it that test is skipped.
$SUDO apt-get install -y -qq --no-install-recommends wine64 >/dev/null ||
  echo "setup-deps: wine64 could not be installed; the Windows build's test under Wine is skipped" >&2
