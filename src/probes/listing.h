// listing.h - the entries of a directory, in the order ls lists them.
#pragma once

#include <optional>
#include <string_view>

#include "platform/line_reader.h"
#include "platform/platform.h"

// Runs "ls DIR" and hands out the entries that name a file of it; lines
// too long for the line buffer, ".", ".." and names with "/" are skipped.
class Listing {
 public:
  explicit Listing(const char* dir);
  explicit operator bool() const { return static_cast<bool>(ls_); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  // The next entry; nothing at the end of the listing.  The view lives
  // until the next call.
  std::optional<std::string_view> next();
  // Ends the listing: ls's wait status, -1 when it was not started.
  int close() { return ls_.close(); }
  // Ends the listing and logs "WHO ls DIR failed: CAUSE" when ls was not
  // started, failed, or its output could not be read: the caller then saw
  // only part of the directory, or none.
  void close_reporting(const char* who);
  // Whether ls's output could not be read to its end.
  bool output_lost() const;

 private:
  const char* dir_;
  platform::Command ls_;
  LineReader out_;
  char line_[platform::kOutputLineSize];  // read only once gets() filled it
  bool after_piece_ = false;
};
