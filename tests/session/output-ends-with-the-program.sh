#!/bin/bash
# A program of the session that uses the desktop and writes to a pipe: once
# it has ended, its reader sees the end of the pipe, also while another
# program keeps the desktop in use for much longer. Were the desktop's own
# process started by the first program, it would hold that program's error
# output open until the desktop closed.
#   output-ends-with-the-program.sh <wine-run.sh> <session_desktop.exe>
set -uo pipefail
run=$1
holder=$2
# The first program holds the desktop 3 s; the second starts 1 s later and
# holds it 40 s.
began=$(date +%s)
( "$run" "$holder" 3 2>&1 | cat > /dev/null ) &
reader=$!
sleep 1
"$run" "$holder" 40 >/dev/null 2>&1 &
other=$!
wait "$reader"
ended=$(date +%s)
kill "$other" 2>/dev/null
wait "$other" 2>/dev/null
took=$((ended - began))
echo "the first program's output ended after $took s"
# The first program takes 3 s and a start; the desktop would hold its output
# until the second has ended, 41 s in.
if [ "$took" -ge 25 ]; then
  echo "FAIL: its output stayed open while the other program used the desktop"
  exit 1
fi
