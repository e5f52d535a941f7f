// The host's answers to "currentsongtitle" and "currentsongauthor".
#include "host/common/host_query.h"

#include <cstdlib>
#include <cstring>

namespace {
// Answers the module's lookups from a HostTitles whose table pointer InitHostTitles must set
// first, counting each copy handed out and each one released, so that outstanding is zero when all
// have come back.
const HostQueryTable hostQueryTable = {nullptr, HostLookupString, HostReleaseString};

char* CopyText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
}  // namespace

void InitHostTitles(HostTitles* titles, const std::string& title, const std::string& artist) {
  titles->query.table = &hostQueryTable;
  titles->title = title;
  titles->artist = artist;
  titles->outstanding = 0;
}

// Unknown keys have no value: the host answers null, as the module expects.
const char* RAVLO_CDECL HostLookupString(HostQuery* query, const char* key) {
  HostTitles* titles = reinterpret_cast<HostTitles*>(query);
  const std::string* text = nullptr;
  if (key != nullptr && std::strcmp(key, "currentsongtitle") == 0) text = &titles->title;
  if (key != nullptr && std::strcmp(key, "currentsongauthor") == 0) text = &titles->artist;
  if (text == nullptr) return nullptr;
  char* copy = CopyText(*text);
  // A failed allocation is answered with null and not counted, which matches HostReleaseString
  // ignoring null.
  if (copy != nullptr) ++titles->outstanding;
  return copy;
}

// Frees what CopyText allocated with malloc, so the text must come from HostLookupString and be
// released once.
void RAVLO_CDECL HostReleaseString(HostQuery* query, const char* text) {
  if (text == nullptr) return;
  HostTitles* titles = reinterpret_cast<HostTitles*>(query);
  --titles->outstanding;
  std::free(const_cast<char*>(text));
}
