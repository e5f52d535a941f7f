// Taking up, starting and stopping the module for an element.
#include "host/gst/element_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "host/common/host_files.h"
#include "host/common/option_values.h"
#include "host/common/script_folders.h"
#include "host/common/settings_file.h"
#include "module/module_state.h"
#include "platform/platform.h"

namespace {

// The one module of the process and the element that holds it.
struct ModuleHolder {
  std::mutex lock;
  const void* holder = nullptr;
};
ModuleHolder moduleHolder;

bool TakeModule(const void* holder) {
  std::lock_guard<std::mutex> guard(moduleHolder.lock);
  if (moduleHolder.holder != nullptr && moduleHolder.holder != holder) return false;
  moduleHolder.holder = holder;
  return true;
}

void GiveModuleBack(const void* holder) {
  std::lock_guard<std::mutex> guard(moduleHolder.lock);
  if (moduleHolder.holder == holder) moduleHolder.holder = nullptr;
}

// The module reads its scripts from the current folder while it starts. A player's current folder
// belongs to the player (a pipeline's files may be named relative to it), so the element enters
// the scripts folder only for that call and goes back at once.
bool StartInFolder(ModuleRecord* record, const std::string& folder, std::string* error) {
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || chdir(folder.c_str()) != 0) {
    *error = "cannot use the scripts folder " + folder + ": " + std::strerror(errno);
    if (here >= 0) close(here);
    return false;
  }
  record->StartModule();
  const bool back = fchdir(here) == 0;
  close(here);
  if (!back) *error = std::string("cannot return to the current folder: ") + std::strerror(errno);
  return back;
}

bool ChooseElementScripts(ElementModule* module, const std::string& given, std::string* folder,
                          std::string* error) {
  if (!given.empty() && !IsFolder(given)) {
    *error = "bad scripts \"" + given + "\": it is not a folder";
    return false;
  }
  ScriptChoice choice;
  // The work folder stands for the current one: it holds no scripts, and when nothing else does
  // the module starts there with its built-in scripts.
  if (!ChooseScripts(given, module->work, PluginShippedScripts(), UserScriptsFolder(), module->work,
                     &choice, error))
    return false;
  *folder = choice.folder;
  module->scriptsOrigin = choice.origin + " " + choice.library;
  return true;
}

bool StartTaken(ElementModule* module, const ModuleStartOptions& options, std::string* error) {
  module->work = MakeTemporaryFolder("ravlo-gst");
  if (module->work.empty()) {
    *error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
    return false;
  }
  if (!options.settings.empty() && !CheckSettingsPath(options.settings, error)) {
    *error = "bad settings \"" + options.settings + "\": " + *error;
    return false;
  }
  std::string folder;
  if (!ChooseElementScripts(module, options.scripts, &folder, error)) return false;
  module->settingsPath = !options.settings.empty() ? options.settings : DefaultSettingsPath();
  if (module->settingsPath.empty()) module->settingsPath = module->work + "/ravlo.ini";
  // A fresh module: what an earlier element left in the module-wide state goes.
  ResetModuleState();
  module->notices = ScriptNoticeLog{};
  InstallScriptNoticeLog(&module->notices);
  PlatformUseVirtualClock(options.startTick);
  module->record = QueryModule();
  if (!StartInFolder(module->record, folder, error)) return false;
  LoadModuleSettings(module->record, module->settingsPath);
  module->record->SetHostQuery(&module->titles.query);
  return true;
}

}  // namespace

bool StartElementModule(ElementModule* module, const void* holder,
                        const ModuleStartOptions& options, std::string* error) {
  if (!TakeModule(holder)) {
    *error =
        "another ravlo element in this process is running: the module draws one picture per "
        "process, so a second ravlo element cannot start until the first one stops";
    return false;
  }
  module->holder = holder;
  InitHostTitles(&module->titles, "", "");
  if (StartTaken(module, options, error)) return true;
  StopElementModule(module);
  return false;
}

void StopElementModule(ElementModule* module) {
  if (module->holder == nullptr) return;
  if (module->record != nullptr) {
    module->record->StopModule();
    module->record->SetHostQuery(nullptr);
    PlatformSetWarningHandler(nullptr, nullptr);
    PrintScriptNoticeSummary(module->notices);
  }
  module->record = nullptr;
  RemoveTree(module->work);
  module->work.clear();
  GiveModuleBack(module->holder);
  module->holder = nullptr;
}

#ifndef RAVLO_SHARE_FROM_PLUGIN
#define RAVLO_SHARE_FROM_PLUGIN ""
#endif

// The plugin file itself: the shipped library lies at a fixed place from the folder it is
// installed in, as from the tools' bin folder.
std::string PluginShippedScripts() {
  Dl_info info;
  std::string self;
  if (dladdr(reinterpret_cast<void*>(&PluginShippedScripts), &info) != 0 &&
      info.dli_fname != nullptr)
    self = info.dli_fname;
  return FindShippedScripts(self, RAVLO_SHARE_FROM_PLUGIN, CheckoutScripts());
}
