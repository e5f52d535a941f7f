/*
 * Splits a byte stream into length-prefixed messages and writes messages out in the same form. The
 * reader searches the buffer first and calls Fill only when no complete message is there, so
 * several messages that arrive in one read come out one call at a time. What has to survive
 * between calls lives in LspInput, so the same object must be passed for as long as the descriptor
 * is read.
 */
#include "host/rembic/lsp_transport.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Reads what is there into the buffer, waiting at most timeoutMs; false on a timeout.
bool Fill(LspInput& input, int timeoutMs) {
  pollfd waiting{input.fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&waiting, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return false;
  char chunk[65536];
  const ssize_t got = ready < 0 ? -1 : read(input.fd, chunk, sizeof chunk);
  // The end of input returns true as well, so that the caller goes round again and reports
  // kClosed, not kTimeout.
  if (got <= 0) {
    input.closed = true;
    return true;
  }
  size_t from = 0;
  if (input.dropping > 0) {
    from = std::min(input.dropping, static_cast<size_t>(got));
    input.dropping -= from;
  }
  input.buffer.append(chunk + from, static_cast<size_t>(got) - from);
  return true;
}

// The Content-Length of a header block, or -1 when it has none that reads as a number.
long long ContentLength(const std::string& headers) {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find("\r\n", at);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(at, end - at);
    at = end + 2;
    if (strncasecmp(line.c_str(), "Content-Length:", 15) != 0) continue;
    const char* digits = line.c_str() + 15;
    while (*digits == ' ') ++digits;
    char* stop = nullptr;
    const long long length = std::strtoll(digits, &stop, 10);
    // Text after the digits spoils the header: "12" gives 12, "12 " and "12;" give -1.
    if (stop == digits || *stop != '\0' || length < 0) return -1;
    return length;
  }
  return -1;
}

}  // namespace

LspRead ReadLspMessage(LspInput& input, int timeoutMs, std::string* body) {
  for (;;) {
    const size_t end = input.buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      const long long length = ContentLength(input.buffer.substr(0, end));
      if (length < 0) {
        input.buffer.erase(0, end + 4);
        return LspRead::kBadHeader;
      }
      const size_t size = static_cast<size_t>(length);
      if (size > kLargestMessageBytes) {
        input.buffer.erase(0, end + 4);
        // With 70,000,000 bytes announced and 1,000 of them buffered, here is 1,000 and 69,999,000
        // are left for Fill to skip.
        const size_t here = std::min(size, input.buffer.size());
        input.buffer.erase(0, here);
        input.dropping = size - here;
        return LspRead::kTooLarge;
      }
      if (input.buffer.size() - end - 4 >= size) {
        *body = input.buffer.substr(end + 4, size);
        input.buffer.erase(0, end + 4 + size);
        return LspRead::kMessage;
      }
    } else if (input.buffer.size() > kLargestHeaderBytes) {
      input.buffer.clear();
      return LspRead::kBadHeader;
    }
    // Tested after the buffer, so complete messages that came before the end are still handed out.
    if (input.closed) return LspRead::kClosed;
    if (!Fill(input, timeoutMs)) return LspRead::kTimeout;
  }
}

bool WriteLspMessage(int fd, const std::string& body) {
  const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  size_t sent = 0;
  // write may take only part of the message, so the loop goes on from sent.
  while (sent < message.size()) {
    const ssize_t wrote = write(fd, message.data() + sent, message.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    sent += static_cast<size_t>(wrote);
  }
  return true;
}
