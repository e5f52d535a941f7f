// A guard around one PulseAudio call that SDL 2.26 makes from its device-watching thread.
//
// When a sink or source of the PulseAudio server changes, SDL asks the server for its defaults
// (pa_context_get_server_info) and copies the default sink's and source's names with SDL_strdup.
// A server whose last sink (or source) has gone away has no default, and answers with a null name,
// which SDL_strdup hands to strlen: the whole player dies on its own thread, out of reach of
// anything it could do with the device (the removal itself is handled on the main thread). This
// happens when a user unplugs the only output while a song plays, and at the start against a
// server with nothing to play into.
//
// The player defines the function itself, so that SDL's reference to it binds here (the program's
// own definitions come before those of the libraries it loads); this one calls the library's and
// gives the caller's callback an empty name in place of a null one. SDL then takes "" as the
// default's name, which it only reports and never opens: the default device is opened by asking
// for none in particular. Nothing is allocated: each distinct callback gets a slot of its own with
// a forwarder, and a caller beyond the slots gets the library's call unchanged.
#include <dlfcn.h>
#include <pulse/introspect.h>

#include <atomic>

namespace {

// SDL passes one callback; a few slots leave room for another caller in the process.
constexpr int kCallbackSlots = 4;
std::atomic<pa_server_info_cb_t> callbacks[kCallbackSlots];

void ForwardWithNames(pa_server_info_cb_t callback, pa_context* context, const pa_server_info* info,
                      void* userdata) {
  if (info == nullptr) {  // a failed request is passed on as it came
    callback(context, info, userdata);
    return;
  }
  pa_server_info named = *info;
  if (named.default_sink_name == nullptr) named.default_sink_name = "";
  if (named.default_source_name == nullptr) named.default_source_name = "";
  callback(context, &named, userdata);
}

template <int Slot>
void Forwarder(pa_context* context, const pa_server_info* info, void* userdata) {
  ForwardWithNames(callbacks[Slot].load(std::memory_order_acquire), context, info, userdata);
}

const pa_server_info_cb_t kForwarders[] = {Forwarder<0>, Forwarder<1>, Forwarder<2>, Forwarder<3>};
static_assert(sizeof kForwarders / sizeof kForwarders[0] == kCallbackSlots);

// The forwarder of callback's slot, claiming a free slot for a new callback; null when every
// slot holds another callback.
pa_server_info_cb_t ForwarderFor(pa_server_info_cb_t callback) {
  for (int slot = 0; slot < kCallbackSlots; ++slot) {
    pa_server_info_cb_t held = nullptr;
    if (callbacks[slot].compare_exchange_strong(held, callback, std::memory_order_acq_rel) ||
        held == callback)
      return kForwarders[slot];
  }
  return nullptr;
}

}  // namespace

extern "C" pa_operation* pa_context_get_server_info(pa_context* context,
                                                    pa_server_info_cb_t callback, void* userdata) {
  using Call = pa_operation* (*)(pa_context*, pa_server_info_cb_t, void*);
  static const Call library =
      reinterpret_cast<Call>(dlsym(RTLD_NEXT, "pa_context_get_server_info"));
  if (library == nullptr) return nullptr;
  pa_server_info_cb_t forwarder = callback != nullptr ? ForwarderFor(callback) : nullptr;
  return library(context, forwarder != nullptr ? forwarder : callback, userdata);
}
