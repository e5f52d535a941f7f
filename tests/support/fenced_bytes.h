// Bytes that end where an inaccessible page begins, so that any access past them faults: for the
// tests that hold a vector kernel to the rows it was given.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

class FencedBytes {
 public:
  explicit FencedBytes(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    inner_ = (bytes + page - 1) / page * page;
    base_ =
        mmap(nullptr, inner_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(static_cast<uint8_t*>(base_) + inner_, page, PROT_NONE), 0);
    end_ = static_cast<uint8_t*>(base_) + inner_;
  }
  ~FencedBytes() { munmap(base_, inner_ + static_cast<size_t>(sysconf(_SC_PAGESIZE))); }
  FencedBytes(const FencedBytes&) = delete;
  FencedBytes& operator=(const FencedBytes&) = delete;
  uint8_t* end() const { return end_; }

 private:
  size_t inner_ = 0;
  void* base_ = nullptr;
  uint8_t* end_ = nullptr;
};
