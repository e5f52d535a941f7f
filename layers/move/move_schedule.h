// The move step of a frame: the move schedule, and the picture moved through the move maps.
#pragma once

// Step 5 of a frame.
void ApplyMoveMap();

void ResetMoveState();
