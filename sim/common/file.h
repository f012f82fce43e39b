// file.h - owners for the simulator's stdio streams and descriptors.
#pragma once

#include <stdio.h>
#include <unistd.h>

namespace sim {

class File {
 public:
  explicit File(FILE* f = nullptr) : f_(f) {}
  File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      reset();
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { reset(); }
  FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  void reset() {
    if (f_) fclose(f_);
    f_ = nullptr;
  }
  // true when the final flush and the close succeeded.
  bool close() {
    FILE* f = f_;
    f_ = nullptr;
    return f == nullptr || fclose(f) == 0;
  }

 private:
  FILE* f_;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace sim
