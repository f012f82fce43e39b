// hand_over.h - giving copies to the log copy app's user with one chown.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "platform/shell_quote.h"

// The cached user name of the log copy app: at most 8 characters.
constexpr size_t kOwnerNameSize = 10;

// Fills the cached user name of the log copy app from a listing of its
// data directory.
void getLogCopyServiceUserIdName();
// The cached name, for a copy child to give back to its parent, and the
// parent keeping it, so that later children need no listing of their own.
void cached_owner_name(char (&name)[kOwnerNameSize]);
void remember_owner_name(const char* name);

// One "chown -h USER:USER PATH..." for many copies, so the cost of the
// tool does not grow with the number of files.  The owner is looked up
// (until its name begins with 'u') when the first path is added.
class HandOver {
 public:
  // Large enough for any path that fits a path buffer, quoted.
  static constexpr size_t kQuotedPathSize = platform::quoted_size(platform::kPathSize - 1);
  // Well below the kernel's limit on one argument (the shell's -c text).
  static constexpr size_t kCommandSize = 64 * 1024;

  // Whether one more quoted path of any length still fits.
  bool has_room() const { return len_ + kPrefixMax + 1 + kQuotedPathSize <= sizeof(cmd_); }
  // Adds |desPath|, already quoted, and logs the hand-over line of that
  // copy; false (nothing added) when it does not fit.
  bool add(const char* desPath, const char* quotedDesPath);
  bool empty() const { return count_ == 0; }
  // Runs the command for the paths added so far and begins a new one.
  // True when chown ran and exited 0: every copy it named is the app's.
  bool run();

 private:
  // "chown -h " and the quoted USER:GROUP of two 9-character names.
  static constexpr size_t kPrefixMax = 9 + platform::quoted_size(19);

  bool begin();

  char cmd_[kCommandSize] = {};
  size_t prefix_ = 0, len_ = 0, count_ = 0;
};
