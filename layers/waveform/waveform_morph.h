// The morph of a waveform fade: the paths of point store 1 (outgoing script) blended point by
// point with those of point store 2 (incoming script).
#pragma once

#include <cstdint>

// Pairs the paths of the two scripts (the script with fewer paths lends its paths again in
// turn) and draws each pair with the weights, which add up to 256.
void MorphWaveforms(int32_t oldPaths, int32_t newPaths, const int32_t* oldNoLines,
                    const int32_t* newNoLines, int32_t oldWeight, int32_t newWeight);
// Draws path oldPath of store 1 blended with path newPath of store 2: as dots, or as segments,
// always with replace, over the indices both paths have filled.
void MorphPath(int32_t oldPath, int32_t newPath, int32_t oldWeight, int32_t newWeight,
               int32_t dots);
