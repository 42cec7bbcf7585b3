#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Fenmora needs.
# Quick when everything is already there: it asks dpkg first and calls apt-get only for what is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libheif-dev libde265-dev liblcms2-dev libgs-common libspng-dev libwebp-dev webp zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-format
  xvfb xdotool x11-utils x11-apps imagemagick fonts-dejavu-core fonts-dejavu-extra
  desktop-file-utils appstream dpkg-dev groff-base lintian
  parallel python3
  fuse3 fusefat exfat-fuse exfatprogs dosfstools strace
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
