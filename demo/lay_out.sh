#!/usr/bin/env bash
# Lays the sample medium out as a CD: the catalog, instructions and samples from
# demo/medium, the drawn logos and icons, and the built programs copied in:
#   demo/lay_out.sh <Windows build tree> <medium folder to make>
set -euo pipefail
win=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

need() { [ -f "$1" ] || { echo "lay-out: missing $1 (build it first)" >&2; exit 1; }; }
for f in setup/setup.exe relay/relay.exe tools/wrapped_setup/wrapped_setup.exe \
         tools/installers/standin_plain.exe tools/installers/standin_1_2_3_4.exe torvik32/Torvik32.dll; do
  need "$win/$f"
done

rm -rf "$out"
mkdir -p "$out"
cp -r "$here/medium/." "$out/"
python3 "$here/make_medium_art.py" "$out"

cp "$win/setup/setup.exe" "$out/SHELL/SETUP.EXE"
# each product's own set-up program, and the programs that they "install"
for product in CORVEX TORVIK ADDRIMP TOUR; do
  cp "$win/tools/installers/standin_plain.exe" "$out/$product/SETUP.EXE"
done
mkdir -p "$out/ADDRIMP/PROGRAM" "$out/DIRSVC/PROGRAM"
cp "$win/tools/installers/standin_1_2_3_4.exe" "$out/ADDRIMP/PROGRAM/ADDRIMP.EXE"
cp "$win/tools/installers/standin_1_2_3_4.exe" "$out/DIRSVC/PROGRAM/DIRSVC.EXE"
# Directory Services: relay in front of the product's own set-up
cp "$win/relay/relay.exe" "$out/DIRSVC/RELAY.EXE"
cp "$win/tools/wrapped_setup/wrapped_setup.exe" "$out/DIRSVC/SETUP.EXE"
# the plug-in, LZ-compressed (SZDD) under its own name, as the disc carries it
mkdir -p "$out/TORVIK/PLUGIN"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$win/torvik32/Torvik32.dll" "$work/TORVIK32.DLL"
(cd "$work" && mscompress TORVIK32.DLL)
cp "$work/TORVIK32.DLL_" "$out/TORVIK/PLUGIN/TORVIK32.DLL"
