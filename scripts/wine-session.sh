#!/bin/bash
# Runs a command inside one Wine session of a build tree: one private Xvfb
# display, the tree's own 32-bit prefix, and one persistent wineserver for
# the whole command, so that each Windows process starts warm.
#   scripts/wine-session.sh <build-dir> <command> [args...]
set -euo pipefail

BUILD=$(cd "$1" && pwd); shift

[ -f "$BUILD/wine-env.sh" ] || { echo "$BUILD is no configured Windows build tree" >&2; exit 1; }
. "$BUILD/wine-env.sh"
# A UTF-8 Unix locale: Wine names a file with letters outside ASCII on the
# Unix side only in one. It also gives the session's programs the ANSI code
# page 1252; tests that need another one run with a locale of their own
# (velmor_add_code_page_runs).
export LC_ALL=C.UTF-8

XVFB_PID=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
  rm -f "$BUILD/.xvfb-display" "$BUILD/.session-desktop"
}
trap cleanup EXIT

# A display number of its own: fixed numbers may be taken by other sessions.
rm -f "$BUILD/.xvfb-display"
exec 3>"$BUILD/.xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$BUILD/.xvfb-display" ] && break
  sleep 0.1
done
[ -s "$BUILD/.xvfb-display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$BUILD/.xvfb-display")

# One persistent server for the whole command. Booting the prefix under it
# also starts Wine's services with their output detached, so that no test
# process hands its pipes to them. A plain boot also creates a missing
# prefix: an explicit "wineboot -i" there would initialise it a second time,
# with a second service manager beside the first, and each program that uses
# COM then waits many seconds in that session.
wineserver -k >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
wineserver -p
"$VELMOR_WINE" wineboot </dev/null >/dev/null 2>&1
# A crashing program must end at once with its exception as its status.
# Wine's default debugger would instead open a crash dialog on the hidden
# display and wait there until the test's time-out; an empty debugger
# command cannot start, so the crash ends the process.
# A 64-bit prefix has the key twice, once for each word size's programs;
# the registry of a new prefix is on disk only once the server saved it.
views=1
[ "$WINEARCH" = win64 ] && views=2
set_views=$(grep -cs '^"Debugger"=""' "$WINEPREFIX/system.reg" || true)
if [ "${set_views:-0}" -lt "$views" ]; then
  AEDEBUG='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  for view in 32 64; do
    "$VELMOR_WINE" reg add "$AEDEBUG" /v Debugger /d '' /f /reg:$view </dev/null >/dev/null 2>&1 || true
  done
fi
# The session's desktop, started before any test program could start it and
# kept until the session ends: the desktop's process inherits the error
# output of the program that starts it (tests/session/SessionDesktop.cpp).
holder="$BUILD/tests/session/session_desktop.exe"
if [ -f "$holder" ]; then
  ready="$BUILD/.session-desktop"
  rm -f "$ready"
  "$VELMOR_WINE" "$holder" </dev/null >"$ready" 2>/dev/null &
  for _ in $(seq 300); do
    grep -qs "desktop held" "$ready" && break
    sleep 0.1
  done
fi
"$@"
