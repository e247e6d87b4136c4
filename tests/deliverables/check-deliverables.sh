#!/bin/bash
# Checks the deliverables as they ship:
# - each binary carries no debug sections and a debug link to "<file>.debug";
# - the debug file beside it holds the DWARF information, and through the
#   link a code address of the binary (an entry point's) resolves to its
#   function and a line of our sources; a copy of the binary without the
#   debug file beside it resolves nothing, so the answer came from that file;
# - neither plug-in library keeps emulated thread-local storage: a browser
#   loads and unloads them many times in one process, and each loaded copy
#   of the emulation takes a TLS index that it never gives back;
# - neither plug-in library holds the C++ runtime's parts that make a heap
#   block or a semaphore as a loaded copy starts or first uses them and never
#   give them back: the emergency exception pool (the libraries allocate
#   exceptions themselves) and the guard of function-local statics;
# - the launcher's plug-in archive holds exactly the shipped plug-ins, and the
#   launcher carries that archive.
#   check-deliverables.sh <objcopy> <objdump> <nm> <addr2line> <7zz> <python3>
#                         <source dir> <plug-in archive> <binary>:<entry point>...
set -uo pipefail
OBJCOPY=$1 OBJDUMP=$2 NM=$3 ADDR2LINE=$4 SEVEN_ZIP=$5 PYTHON=$6 SOURCE=$7 ARCHIVE=$8
shift 8

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

sections() { "$OBJDUMP" -h "$1" | awk '$1 ~ /^[0-9]+$/ {print $2}'; }

# The address of a global function of the debug file's symbol table; i686
# names carry a leading '_' and a trailing "@<bytes>".
entry_address() { # debug file, function
  "$NM" "$1" | awk -v name="$2" '
    $2 == "T" { symbol = $3; sub(/^_/, "", symbol); sub(/@[0-9]+$/, "", symbol)
                if (symbol == name) { print $1; exit } }'
}

check_binary() { # binary, entry point
  local binary=$1 entry=$2 name debug address answer
  name=$(basename "$binary")
  debug=$binary.debug
  echo "== $name: $(stat -c %s "$binary") bytes, debug file $(stat -c %s "$debug" 2>/dev/null || echo none) bytes"
  if sections "$binary" | grep -q '^\.debug_'; then
    fail "$name still carries debug sections: $(sections "$binary" | grep '^\.debug_' | tr '\n' ' ')"
  fi
  sections "$binary" | grep -qx '\.gnu_debuglink' || fail "$name has no debug link"
  # The link holds the debug file's name up to a 0, then its checksum.
  local linked=
  if "$OBJCOPY" --dump-section .gnu_debuglink="$WORK/link" "$binary" "$WORK/copy" 2>/dev/null; then
    linked=$(tr '\0' '\n' < "$WORK/link" | head -n1)
  fi
  [ "$linked" = "$name.debug" ] || fail "$name links to '$linked', not to $name.debug"
  [ -f "$debug" ] || { fail "$name has no debug file beside it"; return; }
  sections "$debug" | grep -qx '\.debug_info' || fail "$name.debug holds no DWARF information"

  address=$(entry_address "$debug" "$entry")
  [ -n "$address" ] || { fail "$name.debug does not name $entry"; return; }
  answer=$("$ADDR2LINE" -f -C -e "$binary" "0x$address")
  echo "   0x$address: $(echo "$answer" | tr '\n' ' ')"
  echo "$answer" | head -n1 | grep -q "$entry" ||
    fail "$name: 0x$address resolved to '$(echo "$answer" | head -n1)', not to $entry"
  echo "$answer" | sed -n 2p | grep -Eq "^$SOURCE/.+:[1-9][0-9]*" ||
    fail "$name: 0x$address resolved to no line of our sources: $(echo "$answer" | sed -n 2p)"
  mkdir -p "$WORK/alone"
  cp "$binary" "$WORK/alone/$name"
  "$ADDR2LINE" -e "$WORK/alone/$name" "0x$address" | grep -q "^$SOURCE/" &&
    fail "$name: the binary resolves 0x$address without its debug file"
}

# The emulation's helper and its per-variable control blocks, in the symbol
# table of the debug file (the binary itself ships without one).
check_no_emulated_tls() { # plug-in
  local name emulated
  name=$(basename "$1")
  [ -f "$1.debug" ] || return
  emulated=$("$NM" "$1.debug" | awk '{print $NF}' | grep -E '__emutls_(get_address|v\.)' |
             head -n 5 | tr '\n' ' ')
  [ -z "$emulated" ] || fail "$name keeps emulated thread-local storage: $emulated"
}

# The runtime's pool object and its guard function, by name in the debug
# file's symbol table.
check_no_runtime_leftovers() { # plug-in
  local name kept
  name=$(basename "$1")
  [ -f "$1.debug" ] || return
  kept=$("$NM" "$1.debug" | awk '{print $NF}' |
         grep -E '(^_*|\$)(_ZN12_GLOBAL__N_114emergency_poolE|__cxa_guard_acquire)$' | sort -u | tr '\n' ' ')
  [ -z "$kept" ] || fail "$name keeps parts of the C++ runtime that outlive an unload: $kept"
}

plugins=()
for pair in "$@"; do
  check_binary "${pair%:*}" "${pair##*:}"
  case ${pair%:*} in
    *.dll|*.ocx) plugins+=("${pair%:*}"); check_no_emulated_tls "${pair%:*}"
                   check_no_runtime_leftovers "${pair%:*}" ;;
  esac
done

echo "== $(basename "$ARCHIVE"): $(stat -c %s "$ARCHIVE") bytes"
"$SEVEN_ZIP" x -bso0 -bsp0 -o"$WORK/archive" "$ARCHIVE" || fail "the plug-in archive does not unpack"
for plugin in "${plugins[@]}"; do
  cmp -s "$plugin" "$WORK/archive/$(basename "$plugin")" ||
    fail "the archive does not carry the shipped $(basename "$plugin")"
done
[ "$(ls "$WORK/archive" | wc -l)" -eq "${#plugins[@]}" ] ||
  fail "the archive holds more than the plug-ins: $(ls "$WORK/archive" | tr '\n' ' ')"
launcher=${1%:*}
"$PYTHON" -c 'import sys; sys.exit(open(sys.argv[1], "rb").read() not in open(sys.argv[2], "rb").read())' \
  "$ARCHIVE" "$launcher" || fail "$(basename "$launcher") does not carry the plug-in archive"

[ "$failures" -eq 0 ] || exit 1
echo "all deliverables ship stripped, with their debug files"
