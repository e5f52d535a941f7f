// A digest of the elementary functions over a fixed sweep of arguments, one line per function:
// ours and the C library's. The Windows test program and the native hash run print the same lines,
// and tests/win32/run.sh compares them: ours must agree bit for bit, the C libraries' need not.
#pragma once

#include <cstdio>

void PrintFunctionDigests(FILE* out);
