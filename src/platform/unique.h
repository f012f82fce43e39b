// unique.h - owners for descriptors and stdio streams.
#pragma once

#include <stdio.h>
#include <unistd.h>

namespace platform {

// An owner of one word is passed and returned in a register, as the word
// itself would be (clang's attribute; other compilers pass it in memory).
// A function whose only local in memory would be such an owner then
// carries no stack guard.
#if defined(__clang__)
#define PRIVLOG_TRIVIAL_ABI [[clang::trivial_abi]]
#else
#define PRIVLOG_TRIVIAL_ABI
#endif

// Its closing members are always inlined: a call would take the owner's
// address, and so put it, and a stack guard, in the caller's frame.
class PRIVLOG_TRIVIAL_ABI UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  __attribute__((always_inline)) UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  __attribute__((always_inline)) ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  __attribute__((always_inline)) void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close itself succeeded, which is
  // where a delayed write error shows up.
  __attribute__((always_inline)) bool close() {
    int fd = release();
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(FILE* f) : f_(f) {}
  UniqueFile(UniqueFile&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  UniqueFile& operator=(UniqueFile&& o) noexcept {
    if (this != &o) {
      reset();
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  ~UniqueFile() { reset(); }

  FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  void reset() {
    if (f_) fclose(f_);
    f_ = nullptr;
  }
  // fclose now; true when the final flush and the close succeeded.
  bool close() {
    FILE* f = f_;
    f_ = nullptr;
    return f == nullptr || fclose(f) == 0;
  }

 private:
  FILE* f_ = nullptr;
};

}  // namespace platform
