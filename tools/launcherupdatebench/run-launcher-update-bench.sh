#!/bin/bash
# Serves the update benchmark's product (published once into its cache) from
# loopback nginx and times velmor's update phase against the library's own
# update of everything, rounds alternating (launcher_update_bench).
#   tools/launcherupdatebench/run-launcher-update-bench.sh <Windows build dir> [rounds]
# It times velmor_test.exe, the launcher's test flavour, which takes the
# benchmark's configuration from a file beside it; VELMOR_EXE names another
# build of that flavour.
# Run it inside scripts/wine-session.sh: velmor draws its window on the
# session's display.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)
ROUNDS=${2:-3}
BENCH=$BUILD/tools/launcherupdatebench/launcher_update_bench.exe
PUBLISHER=$BUILD/tools/publisher/publisher.exe
VELMOR=${VELMOR_EXE:-$BUILD/launcher/velmor_test.exe}
for exe in "$BENCH" "$PUBLISHER" "$VELMOR"; do
  [ -x "$exe" ] || { echo "build $(basename "$exe") first" >&2; exit 1; }
done
. "$HERE/../../tests/fixtures/loopback-nginx.sh"
nginx_setup
. "$BUILD/wine-env.sh"
. "$HERE/../updatebench/bench-product.sh"
bench_product

nginx_start "$CACHE/tree"
mkdir -p "$NGINX_WORK/run"
"$VELMOR_WINE" "$BENCH" "Z:${VELMOR//\//\\}" "http://127.0.0.1:$NGINX_PORT" \
  "Z:${CACHE//\//\\}\\manifest.txt" "Z:${NGINX_WORK//\//\\}\\run" "$ROUNDS" | tr -d '\r'
