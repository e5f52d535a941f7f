// The frames the browser's speed is measured on, timed the same way in the page and natively: the
// module on the virtual clock with the synthetic audio and the settings of the hash run, frames of
// one size at 60 frames a second of virtual time.
#pragma once

#include <cstdint>

// Starts the module with the scripts of the current folder and renders the frames; returns the
// milliseconds the RenderFrame calls took in all, or -1 when the run could not start. With
// walkOnly the move blocks run by the tree walk, not as compiled code.
double TimeFrames(int32_t width, int32_t height, int32_t frames, const char* settingsPath,
                  bool walkOnly = false);
