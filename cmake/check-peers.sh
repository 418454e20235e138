#!/usr/bin/env bash
# The peer programs that tests and benchmarks run: a missing one fails here by
# name, so no test can pass only because its peer was absent.
missing=()
for p in "$@"; do
  command -v "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing peer programs: ${missing[*]} (scripts/install-deps.sh installs them)" >&2
  exit 1
fi
echo "peers present: $*"
