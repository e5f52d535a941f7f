// The module as the element runs it. The module keeps its state module-wide, one picture per
// process, so one element at a time holds it: a second element in the same process fails to start
// with an error saying so, instead of drawing into the first one's picture. Each element that
// takes the module up starts it afresh, as a newly loaded module, so that every pipeline's frames
// are those of ravlo-render from the same start tick.
#pragma once

#include <string>

#include "host/common/host_query.h"
#include "host/common/script_notices.h"
#include "module/module_record.h"

// What an element asks of the module when it starts it; empty texts take the tools' defaults.
struct ModuleStartOptions {
  std::string scripts;   // the scripts folder; empty: the shipped library with the user's scripts
  std::string settings;  // the settings file; empty: the user's settings file of the tools
  uint32_t startTick = 0;
};

struct ElementModule {
  const void* holder = nullptr;  // the element that started it
  ModuleRecord* record = nullptr;
  std::string work;  // a private temporary folder: the joined script library, a settings stand-in
  std::string settingsPath;
  std::string scriptsOrigin;  // where the scripts came from, for the debug log
  HostTitles titles;
  ScriptNoticeLog notices;
};

// Takes the module for the element and starts it: chooses the scripts by the tools' rule (without
// the current folder, which in a player is no place for scripts), reads the settings and hands
// over the query object. False with *error set for the user when another element holds the module
// or the start fails; then nothing is held.
bool StartElementModule(ElementModule* module, const void* holder,
                        const ModuleStartOptions& options, std::string* error);
// Stops the module and lets another element take it.
void StopElementModule(ElementModule* module);

// The folder of the shipped library as the plugin file finds it (empty when none).
std::string PluginShippedScripts();
