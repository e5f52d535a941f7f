// The song a desktop player plays, read over D-Bus from its media-player interface (MPRIS), for
// the title and artist the module asks its host for while ravlo-play listens to a capture source.
// Everything runs on GLib's default main context, stepped once a frame without waiting.
#pragma once

#include <string>
#include <vector>

struct MprisTitles {
  struct _GDBusConnection* bus = nullptr;
  struct _GCancellable* cancel = nullptr;
  std::string wanted;     // the player to follow (a part of its bus name, any case); empty: any
  std::string following;  // the bus name followed now
  std::string title, artist;
  bool changed = false;   // the title or artist changed since PollMprisTitles last said so
  long long nextAsk = 0;  // g_get_monotonic_time, microseconds
  bool asking = false;    // a round of questions is under way
};

// Connects to the session bus; false with *why set where there is none.
bool StartMprisTitles(MprisTitles* m, const std::string& wanted, std::string* why);
// Once a frame: GLib's pending work, and every second a new round of questions. True when the
// followed player's title or artist changed (or another player is followed now).
bool PollMprisTitles(MprisTitles* m);
void StopMprisTitles(MprisTitles* m);

// Of the players' bus names with their playback status, the one to follow: the first whose name
// holds wanted (case-blind) when it is given, else the first that plays, else the first. Empty
// when there is none (or none matches).
std::string ChooseMprisPlayer(const std::vector<std::pair<std::string, std::string>>& players,
                              const std::string& wanted);
