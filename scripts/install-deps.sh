#!/usr/bin/env bash
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
pkgs=(cmake ninja-build g++ make git python3 libgtest-dev libgmock-dev googletest libbenchmark-dev
      zlib1g-dev libdeflate-dev
      g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-tools
      wine wine32:i386 fonts-wine xvfb xauth
      zip unzip p7zip-full libarchive-tools arc nomarch ncompress gzip pigz libdeflate-tools mscompress sharutils
      imagemagick clang)
if ! dpkg --print-foreign-architectures | grep -qx i386; then dpkg --add-architecture i386; fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
