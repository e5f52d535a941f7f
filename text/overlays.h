// The text overlays: the start-up splash, the song title and the script names.
#pragma once

#include <cstdint>

#include "module/module_record.h"

// Drawn by the move step while no move map is ready.
void DrawSplash();
// Step 9 of a frame.
void DrawSongTitle();
// Step 10 of a frame.
void DrawScriptNames();

// Asks the host for the title and the artist; when either changed, keeps both and restarts the
// overlay (titleFrames 0). Called by DrawSongTitle on every 52nd frame.
void PollSongTitle();

// SetHostQuery's work: keep the host's query object (null turns the title lookup off).
void StoreHostQuery(HostQuery* query);
// OnClick's work: toggle the script-name display.
void ToggleScriptNames();

// Back to the state at load; gives every text surface's memory back.
void ResetTextState();
