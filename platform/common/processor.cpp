// Finding the processor's instruction sets once, for every kernel file (processor.h).
#include "platform/processor.h"

namespace {

uint32_t Bit(ProcessorFeature feature) { return 1u << static_cast<int32_t>(feature); }

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// __builtin_cpu_init first: in a DLL the library's own initialiser may not have run yet. The
// checks include the system's support for the AVX and AVX-512 register state. The compiler asks
// for each name as a literal, so each feature has its line.
uint32_t FindFeatures() {
  __builtin_cpu_init();
  uint32_t features = 0;
  if (__builtin_cpu_supports("sse2")) features |= Bit(ProcessorFeature::Sse2);
  if (__builtin_cpu_supports("sse4.1")) features |= Bit(ProcessorFeature::Sse41);
  if (__builtin_cpu_supports("avx2")) features |= Bit(ProcessorFeature::Avx2);
  if (__builtin_cpu_supports("avx512f")) features |= Bit(ProcessorFeature::Avx512F);
  if (__builtin_cpu_supports("avx512bw")) features |= Bit(ProcessorFeature::Avx512Bw);
  if (__builtin_cpu_supports("avx512vl")) features |= Bit(ProcessorFeature::Avx512Vl);
  if (__builtin_cpu_supports("avx512vbmi")) features |= Bit(ProcessorFeature::Avx512Vbmi);
  return features;
}
#else
uint32_t FindFeatures() { return 0; }
#endif

}  // namespace

bool ProcessorHas(ProcessorFeature feature) {
  static const uint32_t features = FindFeatures();
  return (features & Bit(feature)) != 0;
}
