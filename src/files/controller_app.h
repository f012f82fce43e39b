// controller_app.h - the controller app's request word and reply file for
// one request run, read and written by one child that is the app's user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/app_owner.h"

// The child starts at the first call and serves every later one of the
// run, so a request costs one child whatever it touches.  When the
// directory or its owner is refused, or the child cannot start, the files
// read as missing and nothing is written.
//
// A child started for the request word sends it as it starts, unasked;
// the writes are kept and sent together (before the next reading, or as
// the run ends), so a run that asks nothing more costs one message each
// way.
class ControllerApp {
 public:
  ControllerApp() = default;
  ~ControllerApp();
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

  // A write or reading for the child: |size| bytes of |bytes| (at most one
  // integer's).  Each is filled whole where it is kept, so packets of them
  // are not zeroed first.
  struct Request {
    uint32_t op;
    uint32_t size;
    int32_t bytes;
  };
  // Requests sent in one packet at most.
  static constexpr size_t kBatch = 4;
  // One packet of requests; the child ends after one marked last, without
  // waiting for the channel's end.  Kept whole in the object, so a send
  // builds no copy of it.
  struct Packet {
    uint32_t count = 0;
    uint32_t last = 0;
    Request req[kBatch];
  };

 private:
  // Starts the child at the first call; |forOps|: for the request word.
  bool started(bool forOps = false);
  // Keeps a write of the first |size| bytes of |bytes| for the next packet
  // (by value: no caller keeps a variable in memory for it).
  void tell(uint32_t op, int32_t bytes, size_t size);
  // Sends what is kept, with |last| when the child is to end after it.
  bool send(bool last);
  // Sends what is kept and a reading request; the child's answer, or nothing.
  std::optional<int> ask(uint32_t op);

  std::optional<OwnerChild> child_;
  std::optional<int32_t> ops_;  // nothing when not read or not received
  Packet kept_;
  // Where the child's answers and the flag's bytes are read into.
  int32_t answer_ = 0;
};
