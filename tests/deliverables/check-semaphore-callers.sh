#!/bin/bash
# Checks who calls CreateSemaphoreW in the plug-in libraries as they are
# linked, dependencies and all.
#
# Each plug-in library defines its own import slot for CreateSemaphoreW
# (webbrowserplugin/gamehost/RuntimeSemaphores.cpp): every semaphore made
# through it is recorded and closed as the library unloads. That is meant
# for one semaphore only, the lock of the unwinder's frame registry
# (libgcc's unwind-dw2-fde.c: init_object_mutex, that is the win32 thread
# model's __gthread_mutex_init_function, inlined into the registry's
# functions), which the unwinder makes and never closes. Any other caller,
# ours or a statically linked dependency's, may close its semaphore itself,
# and the unload would close that handle a second time, by then perhaps
# another module's. So every instruction that names the slot must lie in the
# registry's own code: the linked section that defines
# __register_frame_info_bases. A thunk (a function that only jumps through
# the slot) counts by its callers.
#
# A name in our sources says too little: a mutex of the C++ runtime that
# one of our headers sets up reaches the slot through libgcc's
# __gthr_win32_mutex_init_function, without the name in our code, and a
# dependency calls it from code we never read. The linked code shows them
# all, in the build of each tree.
#
# The binaries ship stripped: the code is read from the binary, the symbols
# from the debug file its debug link names.
#   check-semaphore-callers.sh <build tree> <binary, relative to the tree>...
# The binutils are the tree's own, from its CMake cache, so that the tests
# of one tree (i686 or x86_64) also check the other's plug-ins beside it.
# A tree that is not configured is skipped (exit 77).
set -uo pipefail
TREE=$1
shift
[ -f "$TREE/CMakeCache.txt" ] || { echo "$TREE is not configured: not checked"; exit 77; }
TREE=$(cd "$TREE" && pwd)
tool() { sed -n "s/^VELMOR_$1:[A-Z]*=//p" "$TREE/CMakeCache.txt"; }
OBJCOPY=$(tool OBJCOPY) OBJDUMP=$(tool OBJDUMP) NM=$(tool NM)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# "address<TAB>instruction" of each instruction that names one of the
# addresses (hex, leading zeros or not, with or without 0x).
references() { # disassembly, address...
  local code=$1
  shift
  awk -v wanted="$*" '
    function bare(a) { sub(/^0x/, "", a); sub(/^0+/, "", a); return a }
    BEGIN { n = split(wanted, list, " "); for (i = 1; i <= n; i++) want[bare(list[i])] = 1 }
    /^ *[0-9a-f]+:\t/ {
      address = $0; sub(/:.*/, "", address); sub(/^ +/, "", address)
      instruction = $0; sub(/^[^\t]*\t/, "", instruction)
      n = split(instruction, token, /[^0-9a-fx]+/)
      for (i = 1; i <= n; i++) if (bare(token[i]) in want) { print address "\t" instruction; break }
    }' "$code"
}

check() { # binary
  local binary=$1 name link debug slot symbols
  name=$(basename "$binary")
  [ -f "$binary" ] || { fail "$name is not built: $binary"; return; }
  link=
  if "$OBJCOPY" --dump-section .gnu_debuglink="$WORK/link" "$binary" "$WORK/copy" 2>/dev/null; then
    link=$(tr '\0' '\n' < "$WORK/link" | head -n1)
  fi
  debug=$(dirname "$binary")/$link
  [ -n "$link" ] && [ -f "$debug" ] || { fail "$name: no debug file through its debug link"; return; }

  # Addresses as 16 hex digits, so that they sort as text. Text symbols
  # only: named functions, and the section symbols (".text", ".text$...")
  # that start each linked object's code, functions without a symbol of
  # their own (static ones of a stripped archive) included.
  symbols=$WORK/symbols
  "$NM" -n -C "$debug" | awk '
    NF >= 3 && $2 ~ /^[tTW]$/ {
      name = $0; sub(/^[^ ]+ [^ ]+ /, "", name)
      print substr("0000000000000000", 1, 16 - length($1)) $1 "\t" (name ~ /^\./ ? 0 : 1) "\t" name
    }' > "$symbols"
  slot=$("$NM" "$debug" | awk '$3 ~ /^__imp__?CreateSemaphoreW(@16)?$/ {print $1; exit}')
  if [ -z "$slot" ]; then
    echo "== $name: no CreateSemaphoreW slot"
    return
  fi
  "$OBJDUMP" -d --no-show-raw-insn "$binary" > "$WORK/code" || { fail "$name: cannot disassemble"; return; }

  # The instructions that name the slot; a jump through it at a function's
  # first byte makes that function a thunk, whose callers count instead.
  references "$WORK/code" "$slot" > "$WORK/slot" || { fail "$name: cannot read its code"; return; }
  local address instruction function thunks= sites=$WORK/sites
  local -A thunk
  : > "$sites"
  while IFS=$'\t' read -r address instruction; do
    function=
    [[ $instruction =~ ^(rex\.W\ )?jmp\ +\* ]] &&
      function=$(awk -F'\t' -v a="$address" '$2 == 1 && $1 ~ "^0*" a "$" {print $3; exit}' "$symbols")
    if [ -n "$function" ]; then
      thunks+=" $address" thunk[$address]=$function
    else
      printf '%s\t\n' "$address" >> "$sites"
    fi
  done < "$WORK/slot"
  for address in $thunks; do
    references "$WORK/code" "$address" > "$WORK/thunk" || { fail "$name: cannot read its code"; return; }
    # A thunk that no code calls may be called through a pointer kept in
    # data, which is not followed: then it counts as a caller itself.
    if [ -s "$WORK/thunk" ]; then
      awk -F'\t' -v note="through the thunk ${thunk[$address]} at 0x$address" '{print $1 "\t" note}' \
        "$WORK/thunk" >> "$sites"
    else
      printf '%s\t%s\n' "$address" "a thunk that no code calls" >> "$sites"
    fi
  done

  # Each site gets the last named function before it within its linked
  # section (the section symbol starts it); the section is the registry's
  # when it defines __register_frame_info_bases.
  local found outside
  found=$(awk -F'\t' '{print substr("0000000000000000", 1, 16 - length($1)) $1 "\t2\t" $2}' "$sites" |
          sort -t$'\t' -k1,1 -k2,2n - "$symbols" | awk -F'\t' '
    function flush(   i, where) {
      for (i = 0; i < count; i++) {
        where = function_of[i]
        if (where == "") where = first != "" ? "no symbol, before " first : "no symbol, at 0x" start
        print (registry ? "registry" : "elsewhere") "\t" site[i] "\t" where "\t" note[i]
      }
      count = 0
    }
    $2 == 0 { flush(); start = $1; sub(/^0+/, "", start); current = ""; first = ""; registry = 0 }
    $2 == 1 { current = $3; if (first == "") first = $3
              if ($3 == "__register_frame_info_bases") registry = 1 }
    $2 == 2 { address = $1; sub(/^0+/, "", address)
              site[count] = "0x" address; note[count] = $3; function_of[count++] = current }
    END { flush() }') || { fail "$name: cannot attribute the call sites"; return; }

  echo "== $name ($("$OBJDUMP" -f "$binary" | sed -n 's/.*file format //p')): CreateSemaphoreW's slot" \
       "at 0x$(sed "s/^0*//" <<< "$slot"), $(grep -c . <<< "$found") call site(s), $(grep -c '^registry' <<< "$found")" \
       "in the unwinder's frame registry"
  awk -F'\t' 'NF {print "   " $2 " " $3 ($4 != "" ? ", " $4 : "") " (" $1 ")"}' <<< "$found"
  outside=$(awk -F'\t' '$1 == "elsewhere" {printf "%s%s at %s%s", sep, $3, $2, ($4 != "" ? " " $4 : ""); sep = "; "}' <<< "$found")
  [ -z "$outside" ] ||
    fail "$name: functions outside the unwinder's frame registry make semaphores through the library's" \
         "recording CreateSemaphoreW slot, and its unload would close those too: $outside"
}

for binary in "$@"; do
  check "$TREE/$binary"
done
[ "$failures" -eq 0 ] || exit 1
echo "only the unwinder's frame registry makes semaphores through the slot"
