// Calls into the module the way a foreign host may: with the stack aligned only to 4 bytes, and
// with a record of how many bytes the callee removed from the stack.
#pragma once

#include <cstdint>

// Calls fn with count 32-bit arguments (args[0] first), pushed right to left, so that at the call
// instruction the stack pointer is misalign bytes (0, 4, 8 or 12) past a 16-byte boundary. *popped
// receives the number of argument bytes the callee removed: 0 for the C convention, where the
// caller cleans the stack; 4 x count for a callee that cleans up itself. Returns the callee's
// result.
extern "C" uint32_t CallMeasuringStack(const void* fn, const uint32_t* args, int32_t count,
                                       int32_t misalign,
                                       int32_t* popped) __asm__("ravlo_call_measuring_stack");
