// grow_buffer.h - bytes that grow as they are appended, without the C++
// runtime: an anonymous mapping, copied into a larger one as it grows.
#pragma once

#include <cstddef>

namespace platform {

class GrowBuffer {
 public:
  GrowBuffer() = default;
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer();

  // Appends |n| bytes; false (nothing appended) when no memory is left.
  // Pointers into the buffer are valid only until the next append.
  bool append(const void* bytes, size_t n);
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // Empties the buffer and gives its memory back.
  void clear();

 private:
  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace platform
