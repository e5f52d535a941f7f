// The instruction sets the module's vector kernels (and the machine code of move blocks) may use,
// as this processor and system offer them. Each kernel file asks here before it is chosen; the
// answer is found once for all of them.
#pragma once

#include <cstdint>

enum class ProcessorFeature : int32_t {
  Sse2,
  Sse41,
  Avx2,
  Avx512F,
  Avx512Bw,
  Avx512Vl,
  Avx512Vbmi
};

// False for every feature on a processor that is not x86, or with a compiler that cannot ask.
bool ProcessorHas(ProcessorFeature feature);
