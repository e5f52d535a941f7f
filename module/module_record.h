// What the host sees of the module: the record that QueryModule hands out, the host's audio record
// and the host's query object. Their layouts are interfaces with the host.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry points and host operations use the C calling convention, where the caller cleans the
// stack, so that OnClick can ignore whatever arguments a host passes.
#if defined(_WIN32) && defined(__i386__)
#define RAVLO_CDECL __attribute__((cdecl))
#else
#define RAVLO_CDECL
#endif

// The host's record of the current audio, 1540 bytes; the first four belong to the host.
struct AudioFrame {
  uint8_t hostWord[4];
  int8_t leftWave[512];
  int8_t rightWave[512];
  int8_t leftSpectrum[256];
  int8_t rightSpectrum[256];
};
static_assert(sizeof(AudioFrame) == 1540, "AudioFrame is 1540 bytes");

// The host's query object: its first word points to the host's table of operations, and each
// operation takes the object itself as its first argument. Entry 0 and entries past 2 are unused.
struct HostQuery;
using LookupStringOperation = const char*(RAVLO_CDECL*)(HostQuery* query, const char* key);
using ReleaseStringOperation = void(RAVLO_CDECL*)(HostQuery* query, const char* text);
struct HostQueryTable {
  void* entry0;
  LookupStringOperation LookupString;    // entry 1
  ReleaseStringOperation ReleaseString;  // entry 2
};
struct HostQuery {
  const HostQueryTable* table;
};

struct ModuleRecord {
  int32_t version;
  const char* name;
  int32_t requiredData;
  int32_t(RAVLO_CDECL* StartModule)();
  int32_t(RAVLO_CDECL* RenderFrame)(uint32_t* frame, int32_t width, int32_t height, int32_t pitch,
                                    const AudioFrame* audio);
  int32_t(RAVLO_CDECL* WriteSettings)(const char* path);
  int32_t(RAVLO_CDECL* ReadSettings)(const char* path);
  int32_t(RAVLO_CDECL* StopModule)();
  int32_t(RAVLO_CDECL* OnClick)();
  int32_t(RAVLO_CDECL* SetHostQuery)(HostQuery* query);
};

// The 32-bit host reads the record directly: exactly ten 32-bit words in its order (version, name,
// required data, then the seven entry points), and its query table three words.
#if defined(__i386__)
static_assert(sizeof(void*) == 4, "the 32-bit module is built for 32-bit x86");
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

extern "C" ModuleRecord* RAVLO_CDECL QueryModule();

// The authors' credit, shown after "ravlo :: " in the record's name and in the start-up splash.
#define RAVLO_CREDIT "music in motion, by the Ravlo developers"
extern const char kModuleCredit[];
