// hand_over.h - giving copies to the log copy app's user with one chown.
#pragma once

#include <cstddef>

#include "platform/platform.h"

// Fills the cached user name of the log copy app from a listing of its
// data directory.
void getLogCopyServiceUserIdName();

// One "chown -h USER:USER PATH..." for many copies, so the cost of the
// tool does not grow with the number of files.  The owner is looked up
// (until its name begins with 'u') when the first path is added.
class HandOver {
 public:
  // Well below the kernel's limit on one argument list.
  static constexpr size_t kArgBytes = 64 * 1024;
  static constexpr size_t kMaxPaths = 2048;

  // Whether one more path of any length still fits.
  bool has_room() const;
  // Adds |desPath| and logs the hand-over line of that copy; false
  // (nothing added) when it does not fit.
  bool add(const char* desPath);
  bool empty() const { return count_ == 0; }
  // Runs chown for the paths added so far and begins a new list.  True
  // when chown ran and exited 0: every copy it named is the app's.
  bool run();

 private:
  // "chown", "-h" and USER:GROUP before the paths.
  static constexpr size_t kFixedArgs = 3;
  // USER:GROUP of two names of the cached name's size (10 bytes).
  static constexpr size_t kOwnerSize = 2 * 10;

  bool begin();

  char owner_[kOwnerSize] = {};
  char text_[kArgBytes] = {};
  const char* argv_[kFixedArgs + kMaxPaths + 1] = {};
  size_t used_ = 0, count_ = 0;
};
