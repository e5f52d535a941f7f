// Whole move maps filled from each move script of the loaded library, for the timing run and the
// map hashes: the Windows test variant exports these, the native hash program calls them directly,
// so that the same fills are timed and compared on both platforms.
#pragma once

#include <cstdint>

#include "module/module_record.h"

// The move scripts of the library (the built-in one when the folder had none).
int32_t RAVLO_CDECL LibraryMoveScriptCount();
// Fills the whole back map, at the maps' present size, from move script number index, as the
// module fills it over frames: every call of the fill is one frame's work of the script, and the
// calls go on until the map is complete. Call it after frames of the picture size have run, on the
// virtual clock. Returns 0 when there is no such script or nothing could be filled.
int32_t RAVLO_CDECL FillLibraryMoveMap(int32_t index);
// FNV-1a over the back map's entries, row by row, then over the bits of the variables of the
// script that filled it: the map the last fill made and what it left in the cells.
uint64_t RAVLO_CDECL HashBackMoveMap();
