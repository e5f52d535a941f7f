// What the 32-bit Windows target must hold to at compile time. The host reads the module record
// directly, so it must be exactly ten 32-bit words in the host's order: version, name, required
// data, then the seven entry points. And doubles must be computed in SSE2 registers, as on x86-64,
// not in the x87 unit's wider ones, so that the pictures are the same bit for bit on both.
#include <cstddef>

#include "module/module_record.h"

#if defined(__i386__)
#if !defined(__SSE2_MATH__)
#error "the 32-bit build needs -msse2 -mfpmath=sse"
#endif
static_assert(sizeof(void*) == 4, "the Windows module is built for 32-bit x86");
static_assert(sizeof(ModuleRecord) == 10 * 4, "ModuleRecord is ten 32-bit words");
static_assert(offsetof(ModuleRecord, version) == 0 * 4, "word 1: version");
static_assert(offsetof(ModuleRecord, name) == 1 * 4, "word 2: name");
static_assert(offsetof(ModuleRecord, requiredData) == 2 * 4, "word 3: requiredData");
static_assert(offsetof(ModuleRecord, StartModule) == 3 * 4, "word 4: StartModule");
static_assert(offsetof(ModuleRecord, RenderFrame) == 4 * 4, "word 5: RenderFrame");
static_assert(offsetof(ModuleRecord, WriteSettings) == 5 * 4, "word 6: WriteSettings");
static_assert(offsetof(ModuleRecord, ReadSettings) == 6 * 4, "word 7: ReadSettings");
static_assert(offsetof(ModuleRecord, StopModule) == 7 * 4, "word 8: StopModule");
static_assert(offsetof(ModuleRecord, OnClick) == 8 * 4, "word 9: OnClick");
static_assert(offsetof(ModuleRecord, SetHostQuery) == 9 * 4, "word 10: SetHostQuery");
static_assert(sizeof(HostQueryTable) == 3 * 4 && offsetof(HostQueryTable, LookupString) == 4 &&
                  offsetof(HostQueryTable, ReleaseString) == 8,
              "the host's table of operations: LookupString is entry 1, ReleaseString entry 2");
#endif
