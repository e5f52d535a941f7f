// Opening a script file named from outside (a command line, a watched folder) without ever
// waiting on it: a FIFO, a device or a folder in a script's place is refused at once, as the
// module's library scan leaves them out, rather than holding the run up on an open or a read
// that never returns.
#pragma once

#include <cstdio>
#include <string>

#include "script/script.h"

// The file open for reading when it is a regular file; null with *why set (the reason, for "cannot
// open PATH: WHY") otherwise. The open itself never blocks, and the file checked is the one opened.
FILE* OpenRegularFile(const std::string& path, std::string* why);

// Compiles the script file opened so, naming its source path in compile errors. Null when it
// cannot be opened (*why set) or does not compile (*why empty: the compiler has reported it).
Script* CompileScriptFile(const std::string& path, std::string* why);
