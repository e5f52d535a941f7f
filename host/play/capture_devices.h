// The capture sources a user can choose from, by the names SDL opens them by (PulseAudio's
// descriptions, "Monitor of Built-in Audio") and, where a PulseAudio server is there, by
// PulseAudio's own names ("speakers.monitor").
#pragma once

#include <string>
#include <vector>

struct CaptureDevice {
  std::string name;       // SDL's name, which opens it
  std::string pulseName;  // PulseAudio's name; empty where unknown
  bool isDefault = false;
};

// SDL's capture devices, with PulseAudio's names and default where the server tells them.
std::vector<CaptureDevice> ListCaptureChoices();

// The device that the user's text names: a PulseAudio name exactly, else a name compared without
// regard to case, else the one name (or PulseAudio name) the text begins, again without regard to
// case. False with *error set when none or several match.
bool MatchCaptureDevice(const std::string& given, const std::vector<CaptureDevice>& devices,
                        std::string* name, std::string* error);

// The line --list-devices prints for a device: "NAME  [PULSE NAME] (default)".
std::string CaptureDeviceLine(const CaptureDevice& device);

// Where the source last chosen in the window (key I) is remembered: "capture.txt" beside the
// settings file.
std::string RememberedCapturePath(const std::string& settingsPath);
std::string LoadRememberedCapture(const std::string& path);
bool SaveRememberedCapture(const std::string& path, const std::string& name, std::string* error);
