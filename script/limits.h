// The hard limits of the language, each defined once with the reason it exists.
#pragma once

#include <cstdint>

// The reader's line buffer: one line of a file, or the whole internal text, NUL included.
constexpr int kLineBufferSize = 8192;
// A file line is read in pieces of at most this many bytes, NUL included; a longer line arrives
// as several pieces, each counted and cut at "//" as a line of its own.
constexpr int kLineReadSize = 8191;
// The internal text must fit the line buffer with its NUL: at most 8191 characters.
constexpr int kInternalSourceSize = 8192;
// The token buffer: a word of at most 63 characters and its NUL. A longer word is refused with a
// compile error rather than cut, so that two different long names never become one variable.
constexpr int kTokenBufferSize = 64;
// Compile and runtime messages are formatted into this many bytes; longer text is cut.
constexpr int kMessageSize = 1024;
// The compiler and the evaluator both recurse once per nesting level of "(" and "[". Real scripts
// nest a dozen levels; this bound keeps the deepest tree far inside any thread's stack.
constexpr int kMaxNesting = 1000;
// Loop passes ("WHILE" and "LOOP" together) allowed in one evaluation of a block. Real scripts run
// a few thousand passes at most (filling a 4096-element array); a script past this bound would
// freeze the host, so the loop is ended with a runtime error instead.
constexpr int64_t kMaxLoopPasses = 1000000;
// Arrays grow in steps of this many elements, up to this many elements.
constexpr int32_t kArrayGrowth = 32;
constexpr int32_t kArrayMaxElements = 4096;
// Symbols created after a script is compiled (the variables a kind's binding looks up that the
// script never mentions) come from room reserved in the script itself, so that binding a script
// again and again in the frames allocates nothing. The most any kind binds (with the audio
// variables) is about sixty names of a dozen characters; a longer name or a further symbol is
// allocated as at compile time.
constexpr int32_t kReservedSymbols = 96;
constexpr int kReservedNameBytes = 24;
// The first arrays of a script get their whole storage (kArrayMaxElements cells) when the script
// is compiled, so that filling them in the frames allocates nothing; further arrays grow as they
// are used, which bounds what a script of many array names can take at compile time.
constexpr int32_t kPreallocatedArrays = 16;
// The work of one frame (work_budget.h), in built-in steps. An evaluation may take this many
// before its work comes out of the script's pool: the shipped scripts take 1841 at most (a burst
// of fireworks.rps, whose loop sets up its 120 sparks), so a script of the library never touches
// its pool and renders as it always has.
constexpr int64_t kEvaluationSteps = 4096;
// A script's pool for one frame: this many steps per pixel of the picture, and at least the
// second figure for small pictures. A pool about as large as the work of filling a move map of
// the picture keeps a frame of scripts that loop without end within a few times the heaviest
// frame of the library, at any picture size.
constexpr int64_t kFrameStepsPerPixel = 8;
constexpr int64_t kFewestFrameSteps = 65536;
// The pool of a binding's "init" block, which runs once each time a script is taken into use.
constexpr int64_t kBindingSteps = 1 << 22;
// A script out of work on this many frames in a row is taken out of the rotation.
constexpr int32_t kOutOfWorkFrames = 4;
