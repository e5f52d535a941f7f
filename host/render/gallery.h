// ravlo-render --gallery: every script of the library rendered alone, as one contact sheet.
#pragma once

#include "host/render/render_options.h"

// Returns the process exit status.
int RunGallery(RenderOptions options);

// ravlo-render --react: the reaction figures of every script alone and of the whole library,
// printed as a table. Returns the process exit status.
int RunReact(RenderOptions options);
