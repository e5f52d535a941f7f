// The vector kernels as the 32-bit build compiles them (eight vector registers), held to the
// portable loops under Wine: on this machine the frames take the widest kernel, so the others
// run here only.
#pragma once

void CheckPaletteKernels();
void CheckMoveKernels();
void CheckStampKernels();
