// One palette of the built-in color script: 256 evaluations of its "color" block with the HSV
// conversion, the work a script that uses time does on every frame.
#include <benchmark/benchmark.h>

#include "layers/color/color_script.h"
#include "library/script_library.h"
#include "platform/platform.h"
#include "script/reader.h"
#include "script/script.h"

namespace {

void BM_PaletteOfTheBuiltInColorScript(benchmark::State& state) {
  SetInternalSource(BuiltinScriptText(ScriptKind::Color));
  Script* script = CompileScript(nullptr);
  if (script == nullptr) {
    state.SkipWithError("the built-in color script does not compile");
    return;
  }
  PlatformUseVirtualClock(0);
  BindColorScript(script);
  Palette palette{};
  for (auto _ : state) {
    PlatformAdvanceVirtualTick(16);
    ComputePalette(script, &palette, 0);
    benchmark::DoNotOptimize(palette.entries[128]);
  }
  // One item is one evaluation of the color block.
  state.SetItemsProcessed(state.iterations() * 256);
  PlatformUseRealClock();
  FreeScript(script);
}
BENCHMARK(BM_PaletteOfTheBuiltInColorScript);

}  // namespace
