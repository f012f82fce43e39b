// controller_app.h - the controller app's request word and reply file for
// one request run, read and written by one child that is the app's user.
#pragma once

#include <optional>

#include "files/app_owner.h"

// The child starts at the first call and serves every later one of the
// run, so a request costs one child whatever it touches.  When the
// directory or its owner is refused, or the child cannot start, the files
// read as missing and nothing is written.
class ControllerApp {
 public:
  ControllerApp() = default;
  ControllerApp(const ControllerApp&) = delete;
  ControllerApp& operator=(const ControllerApp&) = delete;

  // The request word; 0 when missing.
  int read_ops();
  void clear_ops();
  // The private flag's bytes into result.txt, never more than one integer.
  void reply_flag();
  // |probe|'s size, only into an existing result.txt; |probe| runs (as
  // privlog) only once the reply file was found.
  void reply_size(int (*probe)());

 private:
  // Sends one request (and |fd|) to the child, waiting for nothing.
  bool tell(unsigned op, int value, int fd = -1);
  // Sends a reading request; the child's answer, or nothing.
  std::optional<int> ask(unsigned op);

  std::optional<OwnerChild> child_;
};
