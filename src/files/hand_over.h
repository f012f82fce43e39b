// hand_over.h - the log copy app's user name and each copy's hand-over
// line.
#pragma once

#include <cstddef>

// The cached user name of the log copy app: at most 8 characters.
constexpr size_t kOwnerNameSize = 10;

// Fills the cached user name of the log copy app from a listing of its
// data directory; a word that cannot be a user's name is refused, logged,
// and leaves the name as it was.
void getLogCopyServiceUserIdName();
// The cached name, for a copy child to give back to its parent, and the
// parent keeping it, so that later children need no listing of their own.
void cached_owner_name(char (&name)[kOwnerNameSize]);
void remember_owner_name(const char* name);

// The copies are written by a child that is the app's user, so each is
// the app's from its creation and there is nothing left to change: no
// chown runs (it could only be a no-op or fail).  What the app and its
// readers of the log have always been shown stays: the user name, looked
// up (until it begins with 'u') at a batch's first copy, and one
// "copyFile111 cmd=chown ..." line for each copy.
class HandOver {
 public:
  // Logs the hand-over line of |desPath|.
  void add(const char* desPath);

 private:
  bool begun_ = false;
};
