// The plugin file libgstravlo.so: GStreamer finds the element "ravlo" in it.
#include <gst/gst.h>

// The package name GST_PLUGIN_DEFINE records for the plugin.
#define PACKAGE "ravlo"

#include "host/gst/ravlo_element.h"

namespace {
gboolean InitPlugin(GstPlugin* plugin) { return RegisterRavloElement(plugin); }
}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ravlo, "Ravlo music visualisation",
                  InitPlugin, RAVLO_VERSION, "MIT/X11", "ravlo", "https://ravlo.users.invalid/")
