// One offline run of ravlo-render, on the virtual clock.
#pragma once

#include "host/render/render_options.h"

// Renders as the options say; returns the process exit status (0 on success). Errors are printed
// as one line on standard error and leave no half-written file behind.
int RunRender(RenderOptions options);

// From now on SIGINT and SIGTERM only set a flag, so that a run can stop cleanly and remove what
// it has not finished; SIGPIPE is ignored (a failed write reports instead).
void CatchInterrupts();
bool Interrupted();

// Prints one error line for the user, prefixed with the program's name.
void ReportError(const std::string& message);
