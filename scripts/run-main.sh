#!/usr/bin/env bash
# The main command: installs what is missing, builds the suite, lays the sample
# medium out in build/demo/medium (mounted in Wine as CD drive D:), installs the
# stand-in Corvex mail client in C:\Corvex and registers it, and starts the
# shell's setup.exe from the medium under Wine.
#   With DISPLAY set, you use the real windows; the engine step follows once
#   the shell is closed.
#   Without one, it runs on a virtual display through a guided tour that drives
#   the windows, saving a screenshot of every step in build/demo/screenshots/.
# Last comes the engine at work from the native tool (demo/run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
jobs=${TV_JOBS:-$(nproc)}
demo=$root/build/demo
win=$root/build/win32
shots=$demo/screenshots

say() { printf '%s\n' "$*"; }
fail() { printf 'run-main: FAILED: %s\n' "$*" >&2; exit 1; }

say "== building (native tool, Windows programs)"
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j "$jobs" --target torvik torvik_tool >/dev/null || fail "the native build failed"
cmake -S . -B build/win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/win32 -j "$jobs" --target setup relay wrapped_setup standin_plain standin_1_2_3_4 \
  Torvik32 corvex_mail demo_tour >/dev/null || fail "the Windows build failed"

say "== laying the medium out in build/demo/medium"
bash demo/lay_out.sh "$win" "$demo/medium" || fail "the medium could not be laid out"

# Wine: a prefix of the demo's own, a virtual display when there is none
export WINEPREFIX=$demo/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
tour=
if [ -z "${DISPLAY:-}" ]; then
  tour=1
  for n in $(seq 40 99); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
  done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=$display
  sleep 1
  kill -0 "$xvfb_pid" 2>/dev/null || fail "no virtual display could be started"
  # a desktop colour instead of X's black
  convert -size 8x8 xc:'#2f6f8f' "$demo/desktop.png"
  display -window root "$demo/desktop.png" >/dev/null 2>&1 || true
fi
# a Wine server left from an earlier run would show the windows on its display
wineserver -k 2>/dev/null || true
if [ ! -f "$WINEPREFIX/.ready" ]; then
  say "== creating the Wine prefix (once)"
  mkdir -p "$WINEPREFIX"
  WINEARCH=win32 wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.ready"
fi
# Wine draws the title-bar buttons with its own Marlett font (Debian's fonts-wine),
# which a new prefix does not pick up by itself: without it they read "0 1 r"
fonts=$WINEPREFIX/drive_c/windows/Fonts
[ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts/" 2>/dev/null || true

say "== the machine: disc in drive D:, Corvex in C:\\Corvex"
ln -sfn "$demo/medium" "$WINEPREFIX/dosdevices/d:"
client=$WINEPREFIX/drive_c/Corvex
rm -rf "$client" "$WINEPREFIX/drive_c/Mail"
mkdir -p "$client/PlugIns"
cp "$win/tools/mail_client/Corvex.exe" "$client/Corvex.exe"
# what earlier runs installed goes; the mail client is registered as installed
cat >"$demo/machine.reg" <<'REG'
REGEDIT4

[-HKEY_LOCAL_MACHINE\SOFTWARE\Vantorel\Address Importer]
[-HKEY_LOCAL_MACHINE\SOFTWARE\Vantorel\Directory Services]
[-HKEY_LOCAL_MACHINE\SOFTWARE\Pellane\Torvik Plugin]
[-HKEY_LOCAL_MACHINE\SOFTWARE\Quorand\Glimpex\Wrap]

[HKEY_LOCAL_MACHINE\Software\Wine\Drives]
"d:"="cdrom"

[HKEY_CURRENT_USER\Software\Vantorel\Corvex\CommandLine]
"Current"="C:\\Corvex\\Corvex.exe %1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Vantorel\Corvex]
"InstallDir"="C:\\Corvex"
REG
if [ -n "$tour" ]; then
  # on the virtual display Wine draws the windows' frames itself, in a desktop of its own
  cat >>"$demo/machine.reg" <<'REG'

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Corvex"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Corvex"="1024x768"

[HKEY_CURRENT_USER\Control Panel\Colors]
"Background"="47 111 143"
REG
else
  printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"=-\n' >>"$demo/machine.reg"
fi
wine regedit /S "$(winepath -w "$demo/machine.reg")" </dev/null >/dev/null 2>&1 || fail "the Wine registry could not be prepared"
wineserver -k 2>/dev/null || true  # the next program starts with the settings above

if [ -z "$tour" ]; then
  say "== starting D:\\SHELL\\SETUP.EXE on $DISPLAY: install what you like, then press EXIT"
  (cd "$demo/medium/SHELL" && wine 'D:\SHELL\SETUP.EXE' </dev/null >/dev/null 2>&1) || true
  wineserver -w
else
  say "== guided tour on the virtual display $DISPLAY (screenshots in build/demo/screenshots/)"
  rm -rf "$shots"
  mkdir -p "$shots"
  step=0
  outcome=
  coproc TOUR { cd "$demo/medium/SHELL" && exec wine "$win/tools/demo_tour/demo_tour.exe" \
                  'D:\SHELL\SETUP.EXE' 'C:\Corvex\Corvex.exe' 'D:\samples' 'C:\Mail' 2>"$demo/tour-errors.txt"; }
  tour_pid=$TOUR_PID tour_in=${TOUR[1]}
  while IFS= read -r -t 180 line <&"${TOUR[0]}"; do
    line=${line%$'\r'}
    case $line in
      "SHOT "*)
        rest=${line#SHOT }
        name=${rest%% *}
        caption=${rest#* }
        step=$((step + 1))
        import -window root -display "$DISPLAY" "$shots/$name.png" || fail "no screenshot of step $step"
        printf '  %2d. %s\n      -> %s\n' "$step" "$caption" "build/demo/screenshots/$name.png"
        echo taken >&"$tour_in"
        ;;
      "NOTE "*) printf '      (%s)\n' "${line#NOTE }" ;;
      DONE) outcome=done; break ;;
      "FAIL "*) outcome=${line#FAIL }; break ;;
    esac
  done
  if [ "$outcome" != done ]; then
    import -window root -display "$DISPLAY" "$shots/failed.png" 2>/dev/null || true
    fail "tour step $((step + 1)): ${outcome:-the tour stopped answering} (screen: build/demo/screenshots/failed.png)"
  fi
  # (127: bash has already collected the finished program)
  rc=0
  wait "$tour_pid" 2>/dev/null || rc=$?
  [ "$rc" = 0 ] || [ "$rc" = 127 ] || fail "the tour program ended with code $rc"
fi

say "== the engine at work: the native tool packs, lists and unpacks the samples"
bash demo/run.sh "$root/build/native" || fail "the engine step failed"
say "== done"
