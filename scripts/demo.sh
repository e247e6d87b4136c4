#!/bin/bash
# The demo: what velmor does, end to end, on this machine.
#
# Installs what is missing, builds the launcher, the publisher, the sample
# game and a small update server, publishes a sample product under the name,
# files and resource groups of the launcher's shipped configuration (the
# launcher itself, the game library, its setting file, three data files),
# serves it from a loopback nginx and the update server, and runs the shipped
# velmor.exe under Wine on a private X display, unchanged: the demo runs in
# private mount and network namespaces whose hosts file names this machine
# for every host of the launcher's configuration, so its built-in update
# servers are the demo's.
# velmor moves itself into its run folder, updates itself and restarts, then
# brings the game's files up to date with its progress bars, shows the login
# page (a stand-in browser registered in the Wine prefix, whose page reports
# the player logged in after a while), loads and steps the sample game and
# runs it in its window. A screenshot of the screen is saved at each
# phase, and one contact sheet shows them all, each labelled with its phase
# and the seconds since velmor started; the folder and the sheet are named at
# the end. The exit code is not 0 when a phase did not happen.
#
#   scripts/demo.sh            everything, from a fresh clone
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}

if [ "${1:-}" = "--inside" ]; then
  shift
elif [ "${1:-}" = "--private" ]; then
  # In the private namespaces: the loopback interface up, and a hosts file
  # that names this machine for every host of the launcher's configuration.
  shift
  . "$ROOT/tests/fixtures/privatesession/loopback-hosts.sh"
  loopback_hosts "$ROOT/launcher/resources/config.xml" "$ROOT/build/demo-private"
  exec "$ROOT/scripts/wine-session.sh" "$1" "$ROOT/scripts/demo.sh" --inside "$1"
else
  "$ROOT/scripts/setup.sh"
  can_run_32bit() {
    [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && /lib/ld-linux.so.2 --version >/dev/null 2>&1
  }
  if can_run_32bit; then TRIPLET=i686-w64-mingw32; TREE=$ROOT/build/i686
  else
    echo "== this machine cannot execute 32-bit x86 code: the demo runs the x86_64 build under wine64"
    TRIPLET=x86_64-w64-mingw32; TREE=$ROOT/build/x86_64
  fi
  PREFIX=$("$ROOT/scripts/build-deps.sh" "$TRIPLET" | tail -n1)
  echo "== build: $TREE"
  cmake -S "$ROOT" -B "$TREE" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-$TRIPLET.cmake" \
        -DVELMOR_DEPS_PREFIX="$PREFIX" >/dev/null
  cmake --build "$TREE" -j "$JOBS" --target velmor publisher game demo_update_server \
        standin_browser_server
  # A prefix of the demo's own: the stand-in browser it registers must not
  # reach the tests, which register theirs inside their own processes.
  export VELMOR_WINEPREFIX=$ROOT/build/demo-wineprefix
  # The shipped launcher runs unchanged, so its built-in servers must be the
  # demo's: everything runs in private mount and network namespaces (only
  # the loopback interface, whose ports are the demo's alone) where its
  # configuration's host names are this machine.
  unshare -mn true 2>/dev/null ||
    { echo "the demo needs private mount and network namespaces (unshare -mn, as root)" >&2; exit 1; }
  exec unshare -mn "$ROOT/scripts/demo.sh" --private "$TREE"
fi

TREE=$1
. "$TREE/wine-env.sh"
WINE=$VELMOR_WINE
. "$ROOT/tests/fixtures/loopback-nginx.sh"
nginx_setup

# The launcher draws its texts, which are Chinese, with the font it asks for
# by no face name and character set 0. Wine answers that request with the
# first family of fontconfig's "sans" list that covers the ANSI character
# set (DejaVu Sans on Debian), which has no Chinese glyphs. A font link from
# that family to Debian's WenQuanYi Micro Hei lets Wine draw the missing
# glyphs from there; it is set in the demo's own prefix, the launcher's
# request stays as it is.
demo_fonts() {
  local face cjk=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
  [ -f "$cjk" ] || { echo "WenQuanYi Micro Hei is missing (fonts-wqy-microhei)" >&2; return 1; }
  face=$(fc-match -f '%{family[0]}' sans 2>/dev/null || true)
  echo "   texts: $face, with Chinese glyphs from WenQuanYi Micro Hei"
  "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v "${face:-DejaVu Sans}" /t REG_MULTI_SZ /d "$(basename "$cjk"),WenQuanYi Micro Hei" /f \
    >/dev/null 2>&1
}
demo_fonts || exit 1

DEMO=$ROOT/build/demo
SHOTS=$DEMO/screenshots
rm -rf "$DEMO"
mkdir -p "$DEMO/resources/data" "$DEMO/www" "$DEMO/run" "$SHOTS"
# What the shipped configuration names: the product, the launcher's file in
# its run folder, and its update servers' port.
PRODUCT=WendRastKulPo_Beta
UPDATER=wendrastkulpo_beta.exe
UPDATE_PORT=9009

echo "== publish the sample product"
cp "$TREE/launcher/velmor.exe" "$DEMO/resources/$UPDATER"
cp "$TREE/tools/samplegame/game.dll" "$DEMO/resources/game.dll"
echo '<FileList/>' > "$DEMO/resources/file_system_file_list.xml"
# Published in case the system lacks them; Wine's own are loaded instead.
for dll in D3DX9_42.dll D3DCompiler_42.dll; do echo "not a library" > "$DEMO/resources/$dll"; done
cat > "$DEMO/resources/samplegame.ini" <<'INI'
init_pending=1
step_ms=400
step.1=0,0,0,0.2
step.2=0,0,0,0.4
step.3=0,0,0,0.6
step.4=0,0,0,0.8
draw=1
INI
for name in world music art; do head -c $((8 * 1024 * 1024)) /dev/urandom > "$DEMO/resources/data/$name.dat"; done
cat > "$DEMO/manifest.txt" <<MANIFEST
product $PRODUCT
serverversion 1
loose $UPDATER 1 0 path=$UPDATER
loose game.dll 1 0 path=game.dll
loose D3DX9_42.dll 1 0 path=D3DX9_42.dll
loose D3DCompiler_42.dll 1 0 path=D3DCompiler_42.dll
file file_system_file_list.xml 1 0
loose samplegame.ini 1 0 path=samplegame.ini
file data/world.dat 1 0
file data/music.dat 1 0
file data/art.dat 1 0
group ui 1
first samplegame.ini
group logic 1
first data/world.dat
group 3d 1
first data/art.dat
group dl_001_preload 1
first data/music.dat
MANIFEST
(cd "$DEMO" && "$WINE" "$TREE/tools/publisher/publisher.exe" manifest.txt resources www) ||
  { echo "the publisher failed" >&2; exit 1; }

echo "== serve it: nginx for downloads, an update server for the product query"
# Served at a modem's pace of today, so that the progress bars are seen to move.
nginx_start "$DEMO/www" "    limit_rate 3m;" || { echo "nginx did not start" >&2; exit 1; }
PORT_FILE=$DEMO/update-server.port
(cd "$DEMO" && exec "$WINE" "$TREE/tools/demoupdateserver/demo_update_server.exe" \
   "$PRODUCT" 1 "http://127.0.0.1:$NGINX_PORT/" update-server.port "$UPDATE_PORT") &
UPDATE_SERVER_PID=$!
for _ in $(seq 200); do [ -s "$PORT_FILE" ] && break; sleep 0.05; done
[ -s "$PORT_FILE" ] || { echo "the update server did not start (is port $UPDATE_PORT taken?)" >&2; exit 1; }
echo "   downloads on 127.0.0.1:$NGINX_PORT, update server on 127.0.0.1:$UPDATE_PORT"

# The shipped program, unchanged, in a download folder. Its run folder, log,
# run state and the sample game's log lie in the product's local data folder
# of the demo's Wine prefix, emptied first.
cp "$TREE/launcher/velmor.exe" "$DEMO/run/velmor.exe"
DATA=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/dorvgame/$PRODUCT
rm -rf "$DATA"

echo "== the login page: the stand-in browser answers the login after a while"
STANDIN=$TREE/tests/fixtures/standinbrowser/standinbrowser.dll
"$WINE" regsvr32 /s "Z:${STANDIN//\//\\}" ||
  { echo "the stand-in browser could not be registered" >&2; exit 1; }
export VELMOR_STANDIN_RESULT="xLogin=success;ServerAddress=127.0.0.1:$NGINX_PORT;Account=demo;ServerIndex=1"
export VELMOR_STANDIN_PENDING="Login=pending"
export VELMOR_STANDIN_POLLS=2500
export VELMOR_STANDIN_COLOR=3366cc
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;standinbrowser=n"

echo "== run velmor.exe on display $DISPLAY"
LOG=$DATA/gameupdater.log
GAME_LOG=$DATA/samplegame.log
(cd "$DEMO/run" && exec "$WINE" velmor.exe) &
VELMOR_PID=$!

stop_all() {
  rm -f "$PORT_FILE"
  wineserver -k >/dev/null 2>&1 || true
  wait "$UPDATE_SERVER_PID" 2>/dev/null || true
  nginx_cleanup
}
trap stop_all EXIT

# Phase name, and the file and text that show it has begun.
PHASES=(
  "01-self-update|$LOG|The launcher itself is out of date."
  "02-restart|$LOG|Started to check the installation."
  "03-resource-update|$LOG|Update phase started."
  "04-update-finished|$LOG|Update finished."
  "05-login-page|$LOG|Waiting for the login."
  "06-logged-in|$LOG|Login detected."
  "07-loading-game|$LOG|The game library is loaded."
  "08-game-running|$GAME_LOG|Activate flag="
)

# Screenshots: the screen at each phase, with the seconds since the launcher
# started, and at the end a contact sheet of them all.
PHASE_TIMES=$SHOTS/phase-times.txt
shot() { import -window root "$1" 2>/dev/null || xwd -root -silent | convert xwd:- "$1"; }
shots_begin() {
  SHOTS_START=$(date +%s%N)
  : > "$PHASE_TIMES"
}
# The screen now, in $DEMO/frame.png, and when it was taken.
take_frame() {
  shot "$DEMO/frame.png"
  FRAME_SECONDS=$(awk -v ns=$(($(date +%s%N) - SHOTS_START)) 'BEGIN { printf "%.1f", ns / 1e9 }')
}
keep_frame() { # phase
  cp "$DEMO/frame.png" "$SHOTS/$1.png"
  echo "$1 $FRAME_SECONDS" >> "$PHASE_TIMES"
}
# One image of every phase's screenshot, cut to what the screen shows around
# the windows and labelled with the phase and its second.
contact_sheet() { # output
  local name seconds tiles=()
  mkdir -p "$DEMO/sheet"
  while read -r name seconds; do
    [ -f "$SHOTS/$name.png" ] || continue
    convert "$SHOTS/$name.png" -trim +repage "$DEMO/sheet/$name.png" || return 1
    tiles+=(-label "$name   $seconds s" "$DEMO/sheet/$name.png")
  done < <(sort "$PHASE_TIMES")
  [ ${#tiles[@]} -gt 0 ] || return 1
  montage "${tiles[@]}" -tile 3x -geometry +16+16 -background '#2b2b2b' -fill white \
          -font "$(fc-match -f '%{file}' sans)" -pointsize 22 -depth 8 "$1"
}

declare -A SEEN
shots_begin
frame=0
deadline=$((SECONDS + 180))
restarted=0
while [ $SECONDS -lt $deadline ]; do
  take_frame
  frame=$((frame + 1))
  # Frames during the resource update show the bars moving.
  if [ -n "${SEEN[03-resource-update]:-}" ] && [ -z "${SEEN[04-update-finished]:-}" ]; then
    cp "$DEMO/frame.png" "$SHOTS/03-resource-update-$(printf %03d $frame).png"
  fi
  for phase in "${PHASES[@]}"; do
    IFS='|' read -r name file text <<<"$phase"
    [ -n "${SEEN[$name]:-}" ] && continue
    # The restarted launcher starts a new log, which says it came after a
    # self-update: the later phases count only there.
    case $name in
      03-*|04-*|05-*|06-*|07-*)
        grep -qa "Started to check the installation." "$LOG" 2>/dev/null || continue ;;
    esac
    if [ -f "$file" ] && grep -qa "$text" "$file"; then
      SEEN[$name]=1
      # The screen once the line is there; the loading bar moves a moment
      # after the game library is loaded.
      case $name in 07-*) sleep 0.3 ;; esac
      take_frame
      keep_frame "$name"
      echo "   phase $name"
    fi
  done
  if [ -n "${SEEN[08-game-running]:-}" ]; then
    sleep 1
    take_frame
    keep_frame 09-game-window
    break
  fi
  sleep 0.3
done

# A first launcher too quick to be caught: its restart shows it updated
# itself.
if [ -z "${SEEN[01-self-update]:-}" ] && [ -n "${SEEN[02-restart]:-}" ]; then
  SEEN[01-self-update]=1
  echo "   phase 01-self-update (seen by its restart; no picture)"
fi
missing=0
for phase in "${PHASES[@]}"; do
  name=${phase%%|*}
  if [ -z "${SEEN[$name]:-}" ]; then echo "phase $name did not happen" >&2; missing=1; fi
done
# The pictures show what the logs say: the skinned window on the screen
# while the resources are updated, the game's red in its window at the end.
has_colour() { # picture colour
  local share
  share=$(convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info: 2>/dev/null || echo 0)
  awk -v s="$share" 'BEGIN { exit !(s > 0.001) }'
}
shows_window() { # picture: more than a tenth of the screen is not black
  local share
  share=$(convert "$1" -fill white +opaque "rgb(0,0,0)" -format '%[fx:mean]' info: 2>/dev/null || echo 0)
  awk -v s="$share" 'BEGIN { exit !(s > 0.1) }'
}
if [ -f "$SHOTS/04-update-finished.png" ] && ! shows_window "$SHOTS/04-update-finished.png"; then
  echo "the update screenshot shows no launcher window" >&2; missing=1
fi
if [ -f "$SHOTS/09-game-window.png" ] && ! has_colour "$SHOTS/09-game-window.png" "rgb(255,0,0)"; then
  echo "the game screenshot shows no game" >&2; missing=1
fi
cp "$LOG" "$SHOTS/gameupdater.log" 2>/dev/null || true
cp "$GAME_LOG" "$SHOTS/samplegame.log" 2>/dev/null || true
echo "== screenshots and logs: $SHOTS"
if contact_sheet "$SHOTS/contact-sheet.png"; then
  echo "== contact sheet: $SHOTS/contact-sheet.png"
else
  echo "the contact sheet could not be made" >&2; missing=1
fi
exit $missing
