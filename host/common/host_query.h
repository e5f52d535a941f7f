// The host's query object: answers the module's title and artist keys with the texts the host
// was given. Every answer is a fresh copy that the module gives back through ReleaseString.
#pragma once

#include <string>

#include "module/module_record.h"

struct HostTitles {
  HostQuery query;  // first, so that the module's pointer is the object's address
  std::string title;
  std::string artist;
  int outstanding;  // answers handed out and not yet released
};

void InitHostTitles(HostTitles* titles, const std::string& title, const std::string& artist);

// The operations as the module calls them (entries 1 and 2 of the table).
const char* RAVLO_CDECL HostLookupString(HostQuery* query, const char* key);
void RAVLO_CDECL HostReleaseString(HostQuery* query, const char* text);
