// The module file's version resource, read back as Windows' file properties and installers read
// it: through the version API of version.dll, loaded at run time so that the host's imports stay
// Windows' core DLLs. The expected texts are the build's own (the project version, LICENSE's
// copyright line).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/win32/host_checks.h"

namespace {

using SizeFunction = DWORD(WINAPI*)(LPCSTR, LPDWORD);
using InfoFunction = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
using QueryFunction = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);

// The three entry points are the ANSI variants, so the char module path and query strings pass
// through without conversion. LoadVersionApi fills them and the other functions borrow them by
// reference.
struct VersionApi {
  SizeFunction size;
  InfoFunction info;
  QueryFunction query;
};

// Succeeds only when the DLL loads and all three exports resolve. The library handle is not freed
// on success, which keeps the pointers in api callable after the return.
bool LoadVersionApi(VersionApi* api) {
  HMODULE library = LoadLibraryA("version.dll");
  if (library == nullptr) return false;
  // Going through void* lets the generic procedure pointer become a differently typed one without
  // a compiler warning about mismatched function types.
  api->size = reinterpret_cast<SizeFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoSizeA")));
  api->info = reinterpret_cast<InfoFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "GetFileVersionInfoA")));
  api->query = reinterpret_cast<QueryFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "VerQueryValueA")));
  return api->size != nullptr && api->info != nullptr && api->query != nullptr;
}

// A text of the US English, Unicode string table, or empty.
std::string StringValue(const VersionApi& api, const std::vector<char>& block, const char* name) {
  char path[128];
  // For FileVersion the query becomes \StringFileInfo\040904B0\FileVersion: hex 0409 is the
  // language, 04B0 is code page 1200.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  void* value = nullptr;
  UINT length = 0;
  // A missing entry and an empty one both come back as an empty string, which CheckStrings counts
  // as a failure.
  if (!api.query(block.data(), path, &value, &length) || value == nullptr || length == 0)
    return std::string();
  // The query yields a pointer into block, so the text is copied, up to its terminating zero.
  return std::string(static_cast<const char*>(value));
}

void CheckFixedInfo(const VersionApi& api, const std::vector<char>& block) {
  void* value = nullptr;
  UINT length = 0;
  // The root path "\" selects the fixed record. The length test keeps a shorter value from being
  // read as a whole structure.
  const bool found =
      api.query(block.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO);
  const VS_FIXEDFILEINFO* fixed = found ? static_cast<const VS_FIXEDFILEINFO*>(value) : nullptr;
  // Without a fixed record these texts stay "none", so the version checks below still run and
  // print something readable.
  char fileVersion[64] = "none", productVersion[64] = "none";
  if (fixed != nullptr) {
    // Each 32-bit half packs two 16-bit parts: MS 0x00010002 with LS 0x00030000 gives "1.2.3". The
    // fourth part, the low word of LS, is left out of the comparison.
    std::snprintf(fileVersion, sizeof fileVersion, "%lu.%lu.%lu",
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)));
    std::snprintf(productVersion, sizeof productVersion, "%lu.%lu.%lu",
                  static_cast<unsigned long>(HIWORD(fixed->dwProductVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwProductVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwProductVersionLS)));
  }
  Check(fixed != nullptr && fixed->dwSignature == 0xFEEF04BD, "the resource has its fixed record",
        "not found");
  Check(std::strcmp(fileVersion, RAVLO_VERSION) == 0, "its file version is the project version",
        "%s, not %s", fileVersion, RAVLO_VERSION);
  Check(std::strcmp(productVersion, RAVLO_VERSION) == 0,
        "its product version is the project version", "%s, not %s", productVersion, RAVLO_VERSION);
  Check(fixed != nullptr && fixed->dwFileType == VFT_DLL, "it names the file a DLL", "type %lu",
        fixed != nullptr ? static_cast<unsigned long>(fixed->dwFileType) : 0ul);
}

void CheckStrings(const VersionApi& api, const std::vector<char>& block) {
  struct Expected {
    const char* name;
    const char* text;  // null: any text but an empty one
  };
  const Expected expected[] = {
      {"FileVersion", RAVLO_VERSION},    {"ProductVersion", RAVLO_VERSION},
      {"ProductName", "Ravlo"},          {"LegalCopyright", RAVLO_COPYRIGHT},
      {"OriginalFilename", "ravlo.svp"}, {"FileDescription", nullptr}};
  for (const Expected& e : expected) {
    const std::string value = StringValue(api, block, e.name);
    char name[96];
    std::snprintf(name, sizeof name, "its %s text", e.name);
    // With an expected text the match must be exact; FileDescription, whose text is null, passes
    // with anything non-empty.
    const bool good = e.text != nullptr ? value == e.text : !value.empty();
    Check(good, name, "\"%s\", expected \"%s\"", value.c_str(),
          e.text != nullptr ? e.text : "a text");
  }
}

}  // namespace

int RunVersionChecks(const char* modulePath) {
  // Zeroed first, so that query is still null at the test below when version.dll did not load.
  VersionApi api{};
  Check(LoadVersionApi(&api), "version.dll's API is there", "not loaded");
  if (api.query == nullptr) return 1;
  DWORD ignored = 0;
  const DWORD size = api.size(modulePath, &ignored);
  Check(size > 0, "the module file has a version resource", "error %lu",
        static_cast<unsigned long>(GetLastError()));
  if (size == 0) return 1;
  // The queries return pointers into this buffer, so it has to outlive both check functions.
  std::vector<char> block(size);
  Check(api.info(modulePath, 0, size, block.data()) != 0, "the version resource reads", "error %lu",
        static_cast<unsigned long>(GetLastError()));
  CheckFixedInfo(api, block);
  CheckStrings(api, block);
  // The helpers return nothing; their failures reach the exit status through CheckFailures.
  return CheckFailures() == 0 ? 0 : 1;
}
