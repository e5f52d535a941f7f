// The module's one export. Compiled into the module file itself (and into ravlo_entry for hosts
// and tests that link the module statically).
#include "module/module_record.h"

extern ModuleRecord moduleRecord;

#if defined(_WIN32)
#define RAVLO_EXPORT __declspec(dllexport)
#else
#define RAVLO_EXPORT __attribute__((visibility("default")))
#endif

extern "C" RAVLO_EXPORT ModuleRecord* RAVLO_CDECL QueryModule() { return &moduleRecord; }
