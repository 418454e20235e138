#!/usr/bin/env bash
# Times the deflate compressor of the working tree (B) against that of a git
# revision (A) in one process, in alternation, with zlib beside them, and
# checks that both write the same bytes. On a shared machine two separate
# runs can differ by 10%; pairs timed in one process hold to about 3%.
#
#   bench/deflate_ab.sh [revision (default HEAD)] [rounds (default 7)] [level (default 6)] [corpus MB (default 8)]
#
# Exits 1 when the outputs differ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
rounds=${2:-7}
level=${3:-6}
mb=${4:-8}
cxx=${CXX:-c++}
flags="-O3 -DNDEBUG -std=c++20"

work=$(mktemp -d /tmp/tv_deflate_ab.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a/zip" "$work/a/codec"
for f in zip/deflate.cpp zip/deflate_trees.cpp zip/deflate_internal.h zip/deflate.h codec/byte_stream.h \
  codec/deflate_tables.h; do
  git -C "$root" show "$rev:torvik32/$f" >"$work/a/$f"
done

# side NAME SOURCE_ROOT: the compressor of one tree, its namespace renamed
side() {
  local name=$1 src=$2
  for f in "$root/bench/ab/deflate_ab_side.cpp" "$src/zip/deflate.cpp" "$src/zip/deflate_trees.cpp"; do
    $cxx $flags -Dtorvik=tv_ab_$name -DAB_ENTRY=ab_side_$name -I"$src" -c "$f" \
      -o "$work/$name-$(basename "$f" .cpp).o"
  done
}
side a "$work/a"
side b "$root/torvik32"
$cxx $flags -I"$root/bench/support" "$root/bench/ab/deflate_ab.cpp" "$root/bench/support/bench_harness.cpp" \
  "$work"/a-*.o "$work"/b-*.o -lz -o "$work/deflate_ab"
echo "A: $rev ($(git -C "$root" rev-parse --short "$rev")), B: the working tree; level $level, $mb MB, best of $rounds"
"$work/deflate_ab" "$root/torvik32/tests/fixtures" "$rounds" "$level" "$mb"
