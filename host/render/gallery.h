// ravlo-render --gallery: every script of the library rendered alone, as one contact sheet.
#pragma once

#include "host/render/render_options.h"

// Returns the process exit status.
int RunGallery(RenderOptions options);
