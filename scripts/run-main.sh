#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=${TV_JOBS:-$(nproc)}
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j "$jobs" --target torvik torvik_tool
exec bash demo/run.sh "$root/build/native"
