// The GStreamer element "ravlo": Ravlo's picture for a pipeline's audio, on GstAudioVisualizer,
// which buffers the audio, negotiates the formats and drops late frames (QoS) for it.
#pragma once

#include <gst/gst.h>
#include <gst/pbutils/gstaudiovisualizer.h>

struct RavloElementState;  // the element's own C++ state (element_state.h)

struct GstRavlo {
  GstAudioVisualizer parent;
  RavloElementState* state;
};

struct GstRavloClass {
  GstAudioVisualizerClass parentClass;
};

GType gst_ravlo_get_type();
#define GST_TYPE_RAVLO (gst_ravlo_get_type())
#define GST_RAVLO(object) (G_TYPE_CHECK_INSTANCE_CAST((object), GST_TYPE_RAVLO, GstRavlo))

// Registers the element with the plugin.
gboolean RegisterRavloElement(GstPlugin* plugin);
