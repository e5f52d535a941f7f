// The native side of the browser tests' bit comparison of move blocks:
//   ravlo_move_block_bits SCRIPT   prints the lines of PrintMoveBlockBits (move_block_bits.h)
#include <cstdio>

#include "tests/web/move_block_bits.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ravlo_move_block_bits SCRIPT\n");
    return 2;
  }
  return PrintMoveBlockBits(argv[1], stdout) ? 0 : 1;
}
