#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds a C program against
# the installed files: once through pkg-config, once through find_package.
set -euo pipefail
build=$1
cmake=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for f in bin/torvik bin/torvik_tool lib/libtorvik32.so include/torvik32.h \
         lib/pkgconfig/torvik32.pc lib/cmake/torvik32/torvik32Config.cmake; do
  [[ -e $prefix/$f ]] || { echo "not installed: $f" >&2; exit 1; }
done
"$prefix/bin/torvik" version

echo "payload" >"$work/input.txt"
export LD_LIBRARY_PATH=$prefix/lib

# pkg-config
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c99 -Wall -Werror -o "$work/by-pkg-config" "$here/consumer.c" $(pkg-config --cflags --libs torvik32)
out=$("$work/by-pkg-config" "$work/input.txt" "$work/a.zip")
[[ $out == "Zip 1 "* ]] || { echo "unexpected: $out" >&2; exit 1; }

# find_package
"$cmake" -S "$here" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/consumer" >/dev/null
out=$("$work/consumer/consumer" "$work/input.txt" "$work/b.zip")
[[ $out == "Zip 1 "* ]] || { echo "unexpected: $out" >&2; exit 1; }
unzip -tq "$work/b.zip"
echo "installed engine used from C both ways"
