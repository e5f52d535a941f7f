// The language server's framing on a pair of file descriptors: each message is a header block
// ("Content-Length: N", a blank line) and N bytes of JSON, as the protocol has it.
#pragma once

#include <string>

// A message body larger than this is read past and dropped: a script of many thousand lines is
// still far below it, and a client that sends more is broken or hostile.
constexpr size_t kLargestMessageBytes = 64u << 20;
// The header block of a message is a line or two; more than this is no header.
constexpr size_t kLargestHeaderBytes = 8192;

struct LspInput {
  int fd = 0;
  std::string buffer;   // bytes read and not yet taken
  size_t dropping = 0;  // bytes still to read past of a body that was too large
  bool closed = false;  // the other end closed the pipe, or reading failed
};

enum class LspRead {
  kMessage,   // *body holds the message
  kTimeout,   // nothing complete arrived within the time given
  kClosed,    // the input ended
  kTooLarge,  // a body above kLargestMessageBytes, dropped
  kBadHeader  // a header block without a usable Content-Length, dropped
};

// Waits at most timeoutMs (negative: without limit) for the next message.
LspRead ReadLspMessage(LspInput& input, int timeoutMs, std::string* body);

// Writes one message; false when the other end is gone.
bool WriteLspMessage(int fd, const std::string& body);
