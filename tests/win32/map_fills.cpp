/*
 * Fills the shared back move map from one library script in a single call, and reduces the outcome
 * to one 64-bit number. The fill binds the chosen script, rewinds the build progress in moveState
 * and calls ComputeMapRows until it reports an end. The hash reads that same map and the script
 * still held in currentScript, so it must come after the fill it is to describe.
 */
#include "tests/win32/map_fills.h"

#include <climits>

#include "layers/move/move_map.h"
#include "layers/move/move_state.h"
#include "library/script_library.h"

int32_t RAVLO_CDECL LibraryMoveScriptCount() {
  return scriptLists[static_cast<int>(ScriptKind::Move)].count;
}

// A script that runs out of work before its map is complete gives up after this many frames'
// work (the shipped scripts need one).
constexpr int32_t kMostFillFrames = 1000;

int32_t RAVLO_CDECL FillLibraryMoveMap(int32_t index) {
  const ScriptList& list = scriptLists[static_cast<int>(ScriptKind::Move)];
  if (index < 0 || index >= list.count || moveState.maps.back == nullptr) return 0;
  MapBuildState& build = moveState.maps.build;
  build.currentScript = list.scripts[index];
  BindMoveScript(build.currentScript);
  // Progress outlives a call, so without this reset the fill would carry on where the previous
  // build stopped.
  build.rowsDone = 0;
  build.resumeColumn = 0;
  build.lastRow = -1;
  for (int32_t frame = 0; frame < kMostFillFrames; ++frame) {
    // INT_MAX lifts the row limit. Zero means the map is still unfinished, and a negative result
    // ends the fill as a failure.
    const int result = ComputeMapRows(INT_MAX);
    if (result != 0) return result > 0 ? 1 : 0;
  }
  return 0;
}

uint64_t RAVLO_CDECL HashBackMoveMap() {
  const MoveMaps& m = moveState.maps;
  uint64_t hash = 14695981039346656037ull;
  if (m.back == nullptr || m.mapWidth <= 0 || m.mapHeight <= 0) return hash;
  const auto* bytes = reinterpret_cast<const unsigned char*>(m.back);
  const size_t count =
      sizeof(MoveMapEntry) * static_cast<size_t>(m.mapWidth) * static_cast<size_t>(m.mapHeight);
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  const Script* script = m.build.currentScript;
  if (script == nullptr) return hash;
  const auto* cells = reinterpret_cast<const unsigned char*>(script->variables);
  const size_t cellBytes = sizeof(double) * static_cast<size_t>(script->variableCount);
  for (size_t i = 0; i < cellBytes; ++i) hash = (hash ^ cells[i]) * 1099511628211ull;
  return hash;
}
