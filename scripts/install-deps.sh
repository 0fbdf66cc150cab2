#!/usr/bin/env bash
# Installs everything the converter needs to build, run and be tested on a
# fresh Debian 12 machine.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang-format
  # interface
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Arial's metrics, which the dialog layouts were drawn for
  fonts-liberation
  # media: the ffmpeg program drives conversions, libavformat inspects files
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev
  # event log, screen time-outs
  libsystemd-dev systemd libx11-dev libxext-dev
  # opening folders, help pages and links through the desktop's opener
  xdg-utils
  # tests: a virtual X server with a window manager and a notification area
  libgtest-dev googletest xvfb xauth x11-xserver-utils openbox trayer xdotool
  # a strict JSON parser for the command line's --json output
  nlohmann-json3-dev
  # a comma-decimal locale, so the tests that numbers ignore the locale run
  locales
  # packaging and its checks
  file dpkg-dev desktop-file-utils appstream lintian
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
else
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# German writes 29.97 as 29,97: the locale tests need one such locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "No de_DE.UTF-8 locale; the locale tests will be skipped."
fi
