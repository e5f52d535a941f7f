// ALSA's own messages kept off the terminal. Where no sound server runs, SDL falls back to ALSA,
// whose library prints its configuration troubles ("ALSA lib confmisc.c:855:(parse_card) cannot
// find card '0'" and half a dozen more) on standard error for every device it tries; the player
// says in its own words what it could not open. The library is the one SDL itself loads, found by
// its name here, so that the player neither links ALSA nor needs its headers.
#include "host/play/alsa_quiet.h"

#include <dlfcn.h>

namespace {

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* format, ...);
using SetHandler = int (*)(AlsaErrorHandler handler);

void Silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsaMessages() {
  // Kept open for the process's life: SDL's own load of the library then finds this one.
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(Silent);
}
