// One offline run of ravlo-render, on the virtual clock.
#pragma once

#include "host/render/render_options.h"

// Renders as the options say; returns the process exit status (0 on success). Errors are printed
// as one line on standard error and leave no half-written file behind.
int RunRender(RenderOptions options);

// Prints one error line for the user, prefixed with the program's name.
void ReportError(const std::string& message);
