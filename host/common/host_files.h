// File-system helpers of the host tools.
#pragma once

#include <string>
#include <vector>

// The path made absolute against the given folder (unchanged when it is absolute already).
std::string AbsolutePath(const std::string& path, const std::string& base);
std::string CurrentDirectory();
std::string ParentFolder(const std::string& path);  // "." for a bare name
std::string BaseName(const std::string& path);

bool IsFolder(const std::string& path);
// The names in a folder, without "." and "..", in the order the system lists them; empty when it
// cannot be listed.
std::vector<std::string> FolderEntryNames(const std::string& folder);

// The folder a path names, with every link resolved, as the real path of its nearest folder that
// exists followed by the rest of the path (which the run would create). "." and ".." in the rest
// are taken as written, since those folders must be made before anything lands in them.
std::string RealFolder(const std::string& path);
// Where a file written under this path lands when it is written under a temporary name and renamed
// into place: the real folder of the path and the path's own last name. A link as that last name
// is replaced, not written through, so only the folders are resolved; two outputs with the same
// place would replace each other.
std::string OutputPlace(const std::string& path);

// Creates the folder and any missing parents. False with *error set on failure.
bool MakeFolders(const std::string& path, std::string* error);
// A fresh private folder under $TMPDIR (or /tmp), empty on failure.
std::string MakeTemporaryFolder(const char* prefix);
// Writes the file in one step: a temporary file in the same folder, flushed to the disk and then
// renamed over the old one, so that a crash leaves either the old or the new contents. A link is
// written through to the file it names. False with *error set.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error);
// Removes a folder with everything in it.
void RemoveTree(const std::string& path);

// The full path of a program found in $PATH, empty when there is none.
std::string FindProgram(const char* name);
// The path of the running program itself.
std::string SelfPath();
