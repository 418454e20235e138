#!/usr/bin/env bash
# Long fuzz runs with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer: scripts/fuzz.sh <target> [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target=${1:?target name, e.g. zip_reader_fuzz}
seconds=${2:-300}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_LIBFUZZER=ON >/dev/null
cmake --build build/fuzz --target "$target"
mkdir -p build/fuzz/corpus/"$target"
exec build/fuzz/torvik32/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=65536 \
  build/fuzz/corpus/"$target" torvik32/tests/fixtures
