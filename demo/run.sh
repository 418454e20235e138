#!/usr/bin/env bash
# The main job: the engine at work on the sample medium. The sample attachments
# are packed into a Zip and a Torvik archive, listed, unpacked again, and the
# unpacked files are compared with the originals.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/tools/torvik"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" version
cp -r "$here/medium/samples" "$work/samples"
echo "sample folder:"
(cd "$work/samples" && find . -type f | sort | sed 's/^/  /')
for format in ${TV_DEMO_FORMATS:-zip trv}; do
  archive="$work/samples.$format"
  echo
  echo "== packing into $(basename "$archive")"
  "$tool" pack -q -f "$format" "$archive" "$work/samples"
  echo "== listing"
  "$tool" list "$archive"
  echo "== testing"
  "$tool" test -q "$archive"
  echo "== unpacking into out-$format/"
  mkdir -p "$work/out-$format"
  "$tool" unpack -q -C "$work/out-$format" "$archive"
  if diff -r "$work/samples" "$work/out-$format/samples" >/dev/null; then
    echo "== unpacked files are identical to the originals"
  else
    echo "== unpacked files differ from the originals" >&2
    exit 1
  fi
done
