// "rembic lsp": the language server for editors, over JSON-RPC on a pair of file descriptors
// (standard input and output). It answers with the checker's own texts as diagnostics (the
// probe's a moment after the last change), hover help from the documents, completion, go to
// definition of a script's variables and arrays, and the blocks as document symbols.
#pragma once

#include <cstddef>

// How long the server waits after the last change of a document before it probes it: running the
// script for every key typed would make typing lag, and a probe of half-typed text helps no one.
constexpr int kProbeDelayMs = 400;
// A document larger than this is not checked (it gets one diagnostic that says so): the largest
// shipped script is a few kilobytes, and the checker's name suggestions grow with the square of
// the number of names.
constexpr size_t kLargestCheckedDocument = 1u << 20;

// Serves until the client sends "exit" or closes its end; returns the process's exit status: 0
// after "shutdown" then "exit", 1 otherwise, as the protocol asks.
int RunLanguageServer(int inputFd, int outputFd);
