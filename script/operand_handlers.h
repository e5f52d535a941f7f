// Handlers chosen by the kinds of their operands. A call whose operands are numbers,
// variables or calls gets, at compile time, a handler that reads each operand the one way its
// kind needs, without the general operand switch. Each behaves exactly like the general handler
// of its built-in for that operand count. They read the operands from right behind the node,
// where the compiler moves them when the call is complete.
#pragma once

#include "script/script.h"

// The operand-kind handler for node, or null when the general one is to be used.
Handler OperandKindHandler(const CallNode* node);

// The handler of a block's body: like "DECLARE", and it starts the block's loop-pass count.
Handler BlockHandler(const CallNode* body);
