// The one record of the text overlays' module-wide state, and its reset to the state at load.
#include "text/overlays.h"
#include "text/text_state.h"

TextState textState;

// Gives the surfaces' masks, rasters and fonts back before clearing the record, so tests can
// reset as often as they like.
void ResetTextState() {
  ReleaseTextSurfaces();
  textState = TextState{};
}
