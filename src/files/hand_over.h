// hand_over.h - giving copies to the log copy app's user with one chown.
#pragma once

#include <cstddef>

#include "platform/grow_buffer.h"
#include "platform/platform.h"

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
// tool does not grow with the number of files: a list grows until one
// more path would take it past the system's limit on a program's
// arguments.  The owner is looked up (until its name begins with 'u')
// when the first path is added.
class HandOver {
 public:
  // Whether |desPath| still fits into this list.
  bool has_room(const char* desPath) const;
  // Adds |desPath| and logs the hand-over line of that copy; false
  // (nothing added) when it does not fit or no memory is left.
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
  // The paths, each with its terminator.
  platform::GrowBuffer text_;
  size_t count_ = 0;
  // What the list may take of the system's limit, set as it begins.
  size_t room_ = 0;
};
