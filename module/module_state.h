// The module's state is module-wide: one record per subsystem (settings, frameGeometry,
// intensityBuffers, scriptState, scriptLists, moveState, colorState, waveformSchedule,
// particleSchedule, textState and the rest), each defined once in its subsystem and declared
// extern in its header. That is enough because a host calls every entry point from one thread,
// one call at a time, and a loaded library is one module instance: there is nothing to share and
// nothing to lock. The worker pool's threads only ever fill disjoint parts of a picture or a map
// while the host's call waits for them.
//
// A record's state at load is written once, in its definition: a field with a value other than
// zero at load has a default member initialiser, every other field loads as zero. A record's
// reset gives back what the record owns and then assigns a fresh record (free, then x = X{}), so
// the two can never disagree. A new record joins ResetModuleState below.
#pragma once

// Puts every subsystem's module-wide state back to its state at load, so that tests, and a host
// that starts the module more than once in one process (the GStreamer element), can start from a
// freshly loaded module. The module itself never calls it.
void ResetModuleState();

// Whether StartModule has run since load.
extern int startedOnce;
