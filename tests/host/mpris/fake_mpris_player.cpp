// A desktop player as the media-player D-Bus interface shows it, for ravlo-play's tests:
//   fake_mpris_player NAME STATUS ARTIST TITLE
// owns org.mpris.MediaPlayer2.NAME on the session bus and answers the Player interface's
// PlaybackStatus and Metadata until it is ended. It prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char kInterfaceXml[] =
    "<node><interface name='org.mpris.MediaPlayer2.Player'>"
    "<property name='PlaybackStatus' type='s' access='read'/>"
    "<property name='Metadata' type='a{sv}' access='read'/>"
    "</interface></node>";

char** arguments;

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                      GError**, gpointer) {
  if (std::string(name) == "PlaybackStatus") return g_variant_new_string(arguments[2]);
  GVariantBuilder metadata;
  g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
  const gchar* artists[] = {arguments[3], nullptr};
  g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  g_variant_builder_add(&metadata, "{sv}", "xesam:title", g_variant_new_string(arguments[4]));
  return g_variant_builder_end(&metadata);
}

void OnBus(GDBusConnection* bus, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {nullptr, GetProperty, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  g_dbus_connection_register_object(bus, "/org/mpris/MediaPlayer2", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
}

void OnName(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  arguments = argv;
  std::string name = std::string("org.mpris.MediaPlayer2.") + argv[1];
  g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, OnBus, OnName,
                 nullptr, nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
