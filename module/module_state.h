// Puts every subsystem's module-wide state back to its state at load, so that tests can start
// from a freshly loaded module. The module itself never calls it.
#pragma once

void ResetModuleState();

// Whether StartModule has run since load.
extern int startedOnce;
