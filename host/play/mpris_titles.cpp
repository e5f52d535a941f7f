/*
 * Follows one desktop player's song by asking in rounds over D-Bus, without making the frame wait
 * for answers. PollMprisTitles starts a round by asking for the bus's names; each callback then
 * sends the next question, player by player, until FinishRound stores the song and frees the
 * round. The asking flag keeps a second round from starting meanwhile. The callbacks run as the
 * GLib main context is stepped and write through a plain pointer to MprisTitles, which must
 * therefore stay at its address until StopMprisTitles returns.
 */
#include "host/play/mpris_titles.h"

#include <gio/gio.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

const char kPlayerPrefix[] = "org.mpris.MediaPlayer2.";
const char kPlayerPath[] = "/org/mpris/MediaPlayer2";
const char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// The players are asked again this often: a song change shows within a second, as the module
// asks its host only every 52 frames anyway.
constexpr gint64 kAskInterval = G_USEC_PER_SEC;
// A player that has not answered by then is left out of this round.
constexpr int kCallTimeoutMs = 500;

struct PlayerAnswer {
  std::string name, status, title, artist;
};

// One round of questions: the bus's names, then every player's properties.
struct Round {
  MprisTitles* m;
  std::vector<PlayerAnswer> players;
  // Also tells whose turn it is: players.size() - pending is the place of the player being asked,
  // so with three players the values 3, 2 and 1 mean places 0, 1 and 2.
  int pending = 0;
};

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A key that is missing or has another type than the one asked for leaves its field empty.
void ReadMetadata(GVariant* metadata, PlayerAnswer* p) {
  if (GVariant* t = g_variant_lookup_value(metadata, "xesam:title", G_VARIANT_TYPE_STRING)) {
    p->title = g_variant_get_string(t, nullptr);
    g_variant_unref(t);
  }
  if (GVariant* a = g_variant_lookup_value(metadata, "xesam:artist", G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize n = 0;
    // Only the array is allocated here; its strings belong to a, so they are copied before a is
    // released. Two artists "A" and "B" become "A, B".
    const gchar** names = g_variant_get_strv(a, &n);
    for (gsize i = 0; i < n; ++i) p->artist += (i ? ", " : "") + std::string(names[i]);
    g_free(names);
    g_variant_unref(a);
  }
}

// The round is over: the player to follow is chosen and its song taken.
void FinishRound(Round* round) {
  MprisTitles* m = round->m;
  std::vector<std::pair<std::string, std::string>> statuses;
  for (const PlayerAnswer& p : round->players) statuses.push_back({p.name, p.status});
  std::string chosen = ChooseMprisPlayer(statuses, m->wanted);
  // With no player to follow, chosen is empty and equals no name, so the last song stays as it
  // was.
  for (const PlayerAnswer& p : round->players) {
    if (p.name != chosen) continue;
    // Compared before the fields are overwritten; a change of player counts even when the song is
    // the same.
    if (p.name != m->following || p.title != m->title || p.artist != m->artist) m->changed = true;
    m->following = p.name;
    m->title = p.title;
    m->artist = p.artist;
  }
  m->asking = false;
  // Counted from the end of the round, so slow players put the next round off.
  m->nextAsk = g_get_monotonic_time() + kAskInterval;
  delete round;
}

void AskPlayer(Round* round, size_t index);

void OnProperties(GObject* source, GAsyncResult* result, gpointer data) {
  Round* round = static_cast<Round*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // The player's place in the round was made before the call: its answer goes there.
  PlayerAnswer* p = &round->players[round->players.size() - static_cast<size_t>(round->pending)];
  // After a timeout, an error or a cancel there is no reply: the status and texts stay empty, but
  // the steps below still run, so that the round comes to its end.
  if (reply != nullptr) {
    GVariant* props = g_variant_get_child_value(reply, 0);
    if (GVariant* s = g_variant_lookup_value(props, "PlaybackStatus", G_VARIANT_TYPE_STRING)) {
      p->status = g_variant_get_string(s, nullptr);
      g_variant_unref(s);
    }
    if (GVariant* md = g_variant_lookup_value(props, "Metadata", G_VARIANT_TYPE_VARDICT)) {
      ReadMetadata(md, p);
      g_variant_unref(md);
    }
    g_variant_unref(props);
    g_variant_unref(reply);
  }
  if (--round->pending == 0)
    FinishRound(round);
  else
    AskPlayer(round, round->players.size() - static_cast<size_t>(round->pending));
}

void AskPlayer(Round* round, size_t index) {
  g_dbus_connection_call(round->m->bus, round->players[index].name.c_str(), kPlayerPath,
                         "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", kPlayerInterface), G_VARIANT_TYPE("(a{sv})"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, round->m->cancel, OnProperties,
                         round);
}

void OnNames(GObject* source, GAsyncResult* result, gpointer data) {
  Round* round = static_cast<Round*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply != nullptr) {
    GVariantIter* names = nullptr;
    const gchar* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (g_variant_iter_loop(names, "&s", &name))
      if (g_str_has_prefix(name, kPlayerPrefix)) round->players.push_back({name, "", "", ""});
    g_variant_iter_free(names);
    g_variant_unref(reply);
  }
  // The order of the bus's list is not relied on: sorting keeps the choice steady from round to
  // round when several players would do.
  std::sort(round->players.begin(), round->players.end(),
            [](const PlayerAnswer& a, const PlayerAnswer& b) { return a.name < b.name; });
  // Also the way out when the names could not be read; otherwise asking would stay true and no
  // further round would start.
  if (round->players.empty()) return FinishRound(round);
  // Asked one after the other, so that each answer knows its place.
  round->pending = static_cast<int>(round->players.size());
  AskPlayer(round, 0);
}

}  // namespace

std::string ChooseMprisPlayer(const std::vector<std::pair<std::string, std::string>>& players,
                              const std::string& wanted) {
  for (const auto& [name, status] : players)
    if (!wanted.empty() && Lowered(name).find(Lowered(wanted)) != std::string::npos) return name;
  // A wanted player that is not there is not replaced by another one.
  if (!wanted.empty()) return "";
  for (const auto& [name, status] : players)
    if (status == "Playing") return name;
  return players.empty() ? "" : players.front().first;
}

bool StartMprisTitles(MprisTitles* m, const std::string& wanted, std::string* why) {
  GError* error = nullptr;
  m->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (m->bus == nullptr) {
    *why = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return false;
  }
  m->cancel = g_cancellable_new();
  m->wanted = wanted;
  return true;
}

bool PollMprisTitles(MprisTitles* m) {
  // Lets the call be made every frame even when StartMprisTitles found no bus.
  if (m->bus == nullptr) return false;
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // nextAsk begins at 0, so the first call asks at once; the answers are taken in as the context
  // is stepped by later calls.
  if (!m->asking && g_get_monotonic_time() >= m->nextAsk) {
    m->asking = true;
    g_dbus_connection_call(m->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, m->cancel, OnNames,
                           new Round{m, {}, 0});
  }
  bool changed = m->changed;
  m->changed = false;
  return changed;
}

void StopMprisTitles(MprisTitles* m) {
  if (m->cancel != nullptr) {
    // Cancelling does not drop the callback: the call under way ends with an error, and the
    // questions that follow it fail through the same cancellable, until FinishRound frees the
    // round and clears asking. Releasing the bus or resetting m earlier would leave the round
    // using them.
    g_cancellable_cancel(m->cancel);
    while (m->asking) g_main_context_iteration(nullptr, TRUE);  // the cancelled round ends
    g_object_unref(m->cancel);
  }
  if (m->bus != nullptr) g_object_unref(m->bus);
  *m = MprisTitles{};
}
