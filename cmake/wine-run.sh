#!/usr/bin/env bash
# Runs a Windows program under Wine with a prefix kept inside the build tree.
# The prefix is created once; a virtual display is used when none is set.
set -u
exe=$1; shift
build=${TV_WINE_BUILD_DIR:-}
if [ -z "$build" ]; then
  # the program lives somewhere below the build tree; find the tree by its cache file
  d=$(cd "$(dirname "$exe")" && pwd)
  while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  build=$d
fi
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.ready" ]; then
    mkdir -p "$WINEPREFIX"
    WINEARCH=win32 wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w  # let the set-up finish, so no test shares its display-less session
    touch "$WINEPREFIX/.ready"
  fi
  # Wine draws the title-bar buttons with its own Marlett font (Debian's fonts-wine),
  # which a new prefix does not pick up by itself: without it they read "0 1 r"
  fonts=$WINEPREFIX/drive_c/windows/Fonts
  [ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts/" 2>/dev/null || true
) 9>"$build/.wineprefix.lock"

# Wine's helper processes (server, services) outlive the program and inherit its
# output: send the program's output through a file so that whoever reads our
# output sees it end when the program ends.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" wine "$exe" "$@" </dev/null >"$out" 2>&1
else
  wine "$exe" "$@" </dev/null >"$out" 2>&1
fi
rc=$?
cat "$out"
exit $rc
