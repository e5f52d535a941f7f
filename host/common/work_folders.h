// A run's private work folder under $TMPDIR (or /tmp), which the next run can tell apart from
// one still in use when its run was killed and could not remove it.
#pragma once

#include <string>

// A fresh folder PREFIX-XXXXXX holding the file "owner" with the running process's id; empty on
// failure.
std::string MakeWorkFolder(const char* prefix);

// Removes the work folders of the prefix, of this user, whose owner process is no longer
// running; returns how many. A folder without an owner file (another tool's, or one being made
// right now) is left alone.
int RemoveAbandonedWorkFolders(const char* prefix);
