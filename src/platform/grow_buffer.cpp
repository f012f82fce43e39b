// grow_buffer.cpp - bytes that grow as they are appended.
#include "platform/grow_buffer.h"

#include <string.h>
#include <sys/mman.h>

#include "platform/direct_calls.h"

namespace platform {

namespace {

constexpr size_t kFirstCapacity = 64 * 1024;

}  // namespace

GrowBuffer::~GrowBuffer() { clear(); }

bool GrowBuffer::append(const void* bytes, size_t n) {
  if (n > capacity_ - size_) {
    size_t want = capacity_ ? capacity_ : kFirstCapacity;
    while (want - size_ < n) {
      if (want > static_cast<size_t>(-1) / 2) return false;
      want *= 2;
    }
    void* p = direct_map_anonymous(want);
    if (p == MAP_FAILED) return false;
    // Moved by a copy, not mremap: one import fewer, and the bytes held
    // (a batch's results and names) stay small beside a copy of files.
    if (data_) {
      memcpy(p, data_, size_);
      direct_munmap(data_, capacity_);
    }
    data_ = static_cast<char*>(p);
    capacity_ = want;
  }
  memcpy(data_ + size_, bytes, n);
  size_ += n;
  return true;
}

void GrowBuffer::clear() {
  if (data_) direct_munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace platform
