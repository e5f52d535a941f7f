// The decay table: how much each intensity darkens on every move of the picture.
#include "layers/move/decay_table.h"

#include "layers/move/move_state.h"
#include "platform/random.h"

DecayTable decayTable{};

// Each entry draws its own factor between 0.95 and 0.9999, so every intensity i >= 1 becomes at
// most i - 1 and an undisturbed picture fades to black. The table is drawn once per load; later
// calls keep it (and draw nothing), whatever the buffers' allocation does.
void BuildDecayTable() {
  if (moveState.decayTableBuilt) return;
  moveState.decayTableBuilt = 1;
  for (int i = 0; i < 256; ++i) {
    const int32_t r = NextRandom();
    const double factor = (r % 500) / 10000.0 + 0.95;
    decayTable.entries[i] = static_cast<uint8_t>(static_cast<int32_t>(factor * i));
  }
}
