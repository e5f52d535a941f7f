// The user's switch that turns the machine code of move blocks off (platform.h).
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool PlatformMachineCodeSwitchedOff() {
  const char* value = std::getenv(kMachineCodeSwitch);
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}
