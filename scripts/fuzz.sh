#!/usr/bin/env bash
# Long fuzz runs with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer: scripts/fuzz.sh <target> [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
target=${1:?target name, e.g. zip_reader_fuzz}
seconds=${2:-300}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_LIBFUZZER=ON >/dev/null
cmake --build build/fuzz -j2 --target "$target"
# new inputs go to the working corpus in the build tree; the committed seeds
# (torvik32/tests/fuzz/corpus/<target>/) and the fixtures are only read
mkdir -p build/fuzz/corpus/"$target"
seeds=(torvik32/tests/fixtures)
[ -d torvik32/tests/fuzz/corpus/"$target" ] && seeds+=(torvik32/tests/fuzz/corpus/"$target")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
exec build/fuzz/torvik32/tests/fuzz/"$target" -max_total_time="$seconds" -max_len=65536 \
  -artifact_prefix=build/fuzz/"$target"- -print_final_stats=1 \
  build/fuzz/corpus/"$target" "${seeds[@]}"
