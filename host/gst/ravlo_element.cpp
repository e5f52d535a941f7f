// The element's GObject side: its pads, properties and state changes. The stream side (events,
// caps, frames) is element_stream.cpp.
#include "host/gst/ravlo_element.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <new>

#include "host/common/flash_guard.h"
#include "host/common/option_values.h"
#include "host/gst/element_state.h"

G_DEFINE_TYPE(GstRavlo, gst_ravlo, GST_TYPE_AUDIO_VISUALIZER)

// GST_DEBUG=ravlo:4 shows where the element found its scripts and settings.
GST_DEBUG_CATEGORY_STATIC(ravloDebug);
#define GST_CAT_DEFAULT ravloDebug

namespace {

enum {
  kPropertyNone,
  kPropertyScripts,
  kPropertySettings,
  kPropertyStartTick,
  kPropertyRenderSize,
  kPropertyFlashGuard
};

// The module's pixels are 32-bit words 0x00RRGGBB: BGRx bytes on a little-endian machine.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define RAVLO_VIDEO_FORMAT "BGRx"
#else
#define RAVLO_VIDEO_FORMAT "xRGB"
#endif
// Sides up to the tools' largest (option_values.h); the area is checked when the size is known.
// The first structure makes 640x480 at 30 frames a second the size chosen when downstream leaves
// it open, instead of the base class's own default.
#define RAVLO_SIDES "(int) [ 1, 16384 ]"
const char kSourceCaps[] = "video/x-raw, format=" RAVLO_VIDEO_FORMAT
                           ", width=640, height=480, framerate=30/1; "
                           "video/x-raw, format=" RAVLO_VIDEO_FORMAT ", width=" RAVLO_SIDES
                           ", height=" RAVLO_SIDES ", framerate=(fraction) [ 1/1, 1000/1 ]";
const char kSinkCaps[] = "audio/x-raw, format=(string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(
    F32) " }, layout=interleaved, channels=(int) [ 1, 2 ], rate=(int) [ 1000, 384000 ]";

GstStaticPadTemplate sourceTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(kSourceCaps));
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(kSinkCaps));

const char kScriptsBlurb[] =
    "Folder holding the script folders Moves, Color, WaveForm and Particle. Unset: the shipped "
    "script library joined with your own scripts in $XDG_DATA_HOME/ravlo (~/.local/share/ravlo), "
    "as ravlo-render and ravlo-play find them";
const char kSettingsBlurb[] =
    "Settings file. Unset: the file ravlo-render and ravlo-play use, "
    "$XDG_CONFIG_HOME/ravlo/ravlo.ini (~/.config/ravlo/ravlo.ini), made with the defaults on "
    "first use";
const char kStartTickBlurb[] =
    "First value of the module's millisecond clock, which also seeds its random choices. The "
    "clock then follows the stream's running time, so the same song, size, frame rate and start "
    "tick give the same frames as ravlo-render --start-tick";
const char kRenderSizeBlurb[] =
    "WIDTHxHEIGHT the module renders at, scaled (Lanczos) to the output size. Unset or \"auto\": "
    "the output size divided by the smallest whole number that brings it within 640x480 pixels "
    "(1920x1080 renders at 640x360), as ravlo-render --render-size, because the module's "
    "one-pixel lines and trails look thin and dark at HD sizes";

const char kFlashGuardBlurb[] =
    "Soften a frame that would flash more than 3 times in a second (the rule for viewers "
    "sensitive to flashing) toward the one before; every other frame passes as the module renders "
    "it. False, or the settings file's key \"Flash Guard (True-False)=False\" in [ravlo-host], "
    "turns it off";

void InstallProperties(GObjectClass* objectClass) {
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                              GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      objectClass, kPropertyScripts,
      g_param_spec_string("scripts", "Scripts folder", kScriptsBlurb, nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropertySettings,
      g_param_spec_string("settings", "Settings file", kSettingsBlurb, nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropertyStartTick,
      g_param_spec_uint("start-tick", "Start tick", kStartTickBlurb, 0, G_MAXUINT32, 0, flags));
  g_object_class_install_property(
      objectClass, kPropertyRenderSize,
      g_param_spec_string("render-size", "Render size", kRenderSizeBlurb, nullptr, flags));
  g_object_class_install_property(
      objectClass, kPropertyFlashGuard,
      g_param_spec_boolean("flash-guard", "Flash guard", kFlashGuardBlurb, TRUE, flags));
}

std::string* TextProperty(ElementProperties* p, guint id) {
  if (id == kPropertyScripts) return &p->scripts;
  if (id == kPropertySettings) return &p->settings;
  if (id == kPropertyRenderSize) return &p->renderSize;
  return nullptr;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  RavloElementState* state = GST_RAVLO(object)->state;
  std::lock_guard<std::mutex> guard(state->propertiesLock);
  if (id == kPropertyStartTick) {
    state->properties.startTick = g_value_get_uint(value);
  } else if (id == kPropertyFlashGuard) {
    state->properties.flashGuard = g_value_get_boolean(value) != FALSE;
  } else if (std::string* text = TextProperty(&state->properties, id)) {
    const char* given = g_value_get_string(value);
    *text = given != nullptr ? given : "";
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
  RavloElementState* state = GST_RAVLO(object)->state;
  std::lock_guard<std::mutex> guard(state->propertiesLock);
  if (id == kPropertyStartTick) {
    g_value_set_uint(value, state->properties.startTick);
  } else if (id == kPropertyFlashGuard) {
    g_value_set_boolean(value, state->properties.flashGuard ? TRUE : FALSE);
  } else if (std::string* text = TextProperty(&state->properties, id)) {
    g_value_set_string(value, text->empty() ? nullptr : text->c_str());
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
  }
}

// The render-size property as a size; 0x0 for the default rule. False with *error set.
bool ReadRenderSize(const std::string& text, RenderSize* size, std::string* error) {
  *size = {0, 0};
  if (text.empty() || text == "auto") return true;
  if (ParseFrameSize(text.c_str(), &size->width, &size->height) &&
      static_cast<long long>(size->width) * size->height <= kLargestArea)
    return true;
  *error = "bad render-size \"" + text +
           "\": give WIDTHxHEIGHT, each side 1 to 16384 and at most 8192x8192 pixels in all, or "
           "auto";
  return false;
}

// Starts the module with the properties as they are now; posts an element error and returns
// false when a value is bad or the module cannot start.
bool StartElement(GstRavlo* self) {
  RavloElementState* state = self->state;
  ElementProperties properties;
  {
    std::lock_guard<std::mutex> guard(state->propertiesLock);
    properties = state->properties;
  }
  std::string error;
  ModuleStartOptions options = {properties.scripts, properties.settings, properties.startTick};
  if (ReadRenderSize(properties.renderSize, &state->givenRenderSize, &error) &&
      StartElementModule(&state->module, self, options, &error)) {
    GST_INFO_OBJECT(self, "scripts: %s; settings: %s", state->module.scriptsOrigin.c_str(),
                    state->module.settingsPath.c_str());
    ResetStreamState(state);
    ResetStreamClock(&state->clock, properties.startTick);
    state->picture.guard.on =
        properties.flashGuard && FlashGuardSetting(state->module.settingsPath.c_str());
    return true;
  }
  GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.c_str()), (nullptr));
  return false;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  GstRavlo* self = GST_RAVLO(element);
  if (transition == GST_STATE_CHANGE_NULL_TO_READY && !StartElement(self))
    return GST_STATE_CHANGE_FAILURE;
  // A new stream after READY goes on with the module's clock where it was.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) ReanchorStreamClock(&self->state->clock);
  GstStateChangeReturn result =
      GST_ELEMENT_CLASS(gst_ravlo_parent_class)->change_state(element, transition);
  // A stream stopped halfway leaves nothing for the next one (its last frames are not made).
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) ResetStreamState(self->state);
  if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
    StopElementModule(&self->state->module);
    FreeStreamState(self->state);
  }
  return result;
}

void Finalize(GObject* object) {
  GstRavlo* self = GST_RAVLO(object);
  StopElementModule(&self->state->module);
  FreeStreamState(self->state);
  FreeAudioPieces(&self->state->pieces);
  delete self->state;
  self->state = nullptr;
  G_OBJECT_CLASS(gst_ravlo_parent_class)->finalize(object);
}

}  // namespace

static void gst_ravlo_class_init(GstRavloClass* klass) {
  GST_DEBUG_CATEGORY_INIT(ravloDebug, "ravlo", 0, "Ravlo music visualisation");
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  GstAudioVisualizerClass* visualizerClass = GST_AUDIO_VISUALIZER_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;
  InstallProperties(objectClass);
  gst_element_class_add_static_pad_template(elementClass, &sourceTemplate);
  gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
  gst_element_class_set_static_metadata(
      elementClass, "Ravlo", "Visualization",
      "Ravlo's music visualisation: a picture that drifts through a displacement field and "
      "darkens, with waveforms and particles drawn into it, driven by small scripts",
      "The Ravlo developers <ravlo@users.invalid>");
  elementClass->change_state = ChangeState;
  visualizerClass->setup = RavloSetup;
  visualizerClass->render = RavloRender;
}

// The base class handles the sink pad's events and audio; the element sees the events first for
// the stream's segment, flushes, tags and end, and cuts the audio into pieces of one frame each
// (element_stream.cpp), then hands them on; the latency it reports gains the piece it waits for.
static void gst_ravlo_init(GstRavlo* self) {
  self->state = new (std::nothrow) RavloElementState();
  g_assert(self->state != nullptr);
  GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
  self->state->baseSinkEvent = GST_PAD_EVENTFUNC(sink);
  self->state->baseSinkChain = GST_PAD_CHAINFUNC(sink);
  gst_pad_set_event_function(sink, RavloSinkEvent);
  gst_pad_set_chain_function(sink, RavloSinkChain);
  InitAudioPieces(&self->state->pieces);
  gst_object_unref(sink);
  GstPad* source = gst_element_get_static_pad(GST_ELEMENT(self), "src");
  self->state->baseSourceQuery = GST_PAD_QUERYFUNC(source);
  gst_pad_set_query_function(source, RavloSourceQuery);
  gst_object_unref(source);
  // The module draws every pixel of each frame itself; the base class's shading of the frame
  // before would only cost a copy of the frame.
  g_object_set(self, "shader", GST_AUDIO_VISUALIZER_SHADER_NONE, nullptr);
}

gboolean RegisterRavloElement(GstPlugin* plugin) {
  return gst_element_register(plugin, "ravlo", GST_RANK_NONE, GST_TYPE_RAVLO);
}
