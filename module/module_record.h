// What the host sees of the module: the record that QueryModule hands out, the host's audio record
// and the host's query object. Their layouts are interfaces with the host.
#pragma once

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

extern "C" ModuleRecord* RAVLO_CDECL QueryModule();

// The authors' credit, shown after "ravlo :: " in the record's name and in the start-up splash.
#define RAVLO_CREDIT "music in motion, by the Ravlo developers"
extern const char kModuleCredit[];
