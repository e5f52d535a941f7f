// The editor's way in: a script text of one kind is compiled as the module compiles a library
// file, and only a script that compiles is taken into use. The errors go back to the page as
// lines "LINE:MESSAGE", the line as the compiler counted it.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/script_library.h"
#include "script/errors.h"
#include "script/script.h"
#include "web/glue/live_keys.h"

namespace {

// The editor's scripts are written here before they are compiled; the compiler reads files.
constexpr char kEditorFolder[] = "/editor";

struct EditorErrors {
  std::string text;  // one "LINE:MESSAGE" line per compile error
};
EditorErrors editorErrors;

void HearCompileError(const ScriptErrorReport& report, void* context) {
  if (report.kind != ScriptErrorKind::Compile) return;
  auto* errors = static_cast<EditorErrors*>(context);
  errors->text +=
      std::to_string(report.line) + ":" + (report.message != nullptr ? report.message : "") + "\n";
}

bool WriteWholeFile(const std::string& path, const char* text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t length = std::strlen(text);
  const bool written = std::fwrite(text, 1, length, file) == length;
  return std::fclose(file) == 0 && written;
}

// The name must be a plain file name: it becomes a file of the editor's folder.
bool PlainFileName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.' || std::strlen(name) > 200) return false;
  return std::strpbrk(name, "/\\") == nullptr;
}

}  // namespace

extern "C" {

// Compiles text as a script of the kind named name and, when it compiles, takes it into use on
// the coming frame, the kind locked on it. Returns "" on success, else the compile errors; the
// running script stays.
EMSCRIPTEN_KEEPALIVE const char* ravlo_set_script(int32_t kind, const char* name,
                                                  const char* text) {
  editorErrors.text.clear();
  if (kind < 0 || kind >= kScriptKindCount || text == nullptr || !PlainFileName(name)) {
    editorErrors.text = "0:the script needs a kind and a plain file name\n";
    return editorErrors.text.c_str();
  }
  std::string path = std::string(kEditorFolder) + "/" + name;
  if (!WriteWholeFile(path, text)) {
    editorErrors.text = "0:the script could not be written to the in-memory file system\n";
    return editorErrors.text.c_str();
  }
  SetScriptErrorHook(HearCompileError, &editorErrors);
  Script* script = CompileScript(path.c_str());
  SetScriptErrorHook(nullptr, nullptr);
  std::remove(path.c_str());
  if (script == nullptr) {
    if (editorErrors.text.empty()) editorErrors.text = "0:the script does not compile\n";
    return editorErrors.text.c_str();
  }
  if (!LiveUse(static_cast<ScriptKind>(kind), script, name)) {
    editorErrors.text = "0:the library holds no more scripts of this kind\n";
    return editorErrors.text.c_str();
  }
  return "";
}

}  // extern "C"
