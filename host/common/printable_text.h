// Text the tools print on the terminal (file and script names, error messages, script output)
// made safe to print: a control character in a file name could otherwise recolour the terminal,
// move its cursor or rewrite what it shows.
#pragma once

#include <string>

// The text with its control characters shown as escapes: \n, \r and \t by name, other C0
// characters, DEL and the C1 characters (in their UTF-8 form) as \xNN or \u00NN, and bytes that
// are not UTF-8 as \xNN. Everything else, other languages' letters included, stays as it is, so a
// name with a newline is shown on one line as what it really is.
std::string PrintableText(const std::string& text);
