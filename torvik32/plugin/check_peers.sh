#!/bin/sh
# Runs unzip's and 7-Zip's own tests over every Zip archive the plug-in's attach
# test left in the folder given.
set -eu
dir=$1
found=0
for zip in "$dir"/*.zip; do
  [ -f "$zip" ] || continue
  found=1
  unzip -t "$zip"
  7z t "$zip" >/dev/null
  echo "7z: $zip ok"
done
[ "$found" = 1 ] || { echo "no Zip attachment in $dir"; exit 1; }
