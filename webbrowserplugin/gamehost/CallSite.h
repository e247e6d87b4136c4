// Whether a place in machine code can be a return address: the place just
// after a call instruction. x86 code calls relative to the next instruction
// (E8), or through a register or memory operand (FF /2, and the far form
// FF /3), in the same encodings for 32 and 64 bits; prefixes come before the
// opcode and do not change the instruction's end. Free of Windows headers.
#pragma once

#include <cstddef>

// place points just past the bytes to look at, of which available (up to
// the start of the code it lies in) may be read.
bool FollowsCall(const unsigned char* place, size_t available);
