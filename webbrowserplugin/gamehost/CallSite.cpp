#include "CallSite.h"

namespace {

// The length of an FF-opcode instruction from its ModRM byte (and the SIB
// byte that may follow it).
size_t OperandLength(unsigned char modrm, unsigned char sib) {
  const unsigned mod = modrm >> 6;
  const unsigned rm = modrm & 7;
  if (mod == 3) return 2;
  size_t length = 2;
  if (rm == 4) {
    ++length;
    if (mod == 0 && (sib & 7) == 5) length += 4;
  } else if (mod == 0 && rm == 5) {
    length += 4;
  }
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length;
}

}  // namespace

bool FollowsCall(const unsigned char* place, size_t available) {
  constexpr size_t kRelativeCall = 5;
  if (available >= kRelativeCall && place[-static_cast<ptrdiff_t>(kRelativeCall)] == 0xE8) {
    return true;
  }
  // FF /2 and FF /3 take 2 to 7 bytes.
  for (size_t length = 2; length <= 7 && length <= available; ++length) {
    const unsigned char* start = place - length;
    if (start[0] != 0xFF) continue;
    const unsigned reg = (start[1] >> 3) & 7;
    if (reg != 2 && reg != 3) continue;
    if (OperandLength(start[1], length > 2 ? start[2] : 0) == length) return true;
  }
  return false;
}
