// replies.cpp - the replies privlog writes into the controller app's
// result.txt, written by a child that is the app's user.
#include "files/replies.h"

#include <sys/stat.h>

#include "files/app_owner.h"
#include "files/copy.h"
#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"

namespace {

struct FlagSource {
  int fd;
  struct stat st;
};

void copy_flag(void* arg, void* result) {
  const FlagSource* src = static_cast<const FlagSource*>(arg);
  *static_cast<int32_t*>(result) =
      copy_head(src->fd, src->st, paths::kResultFile, sizeof(int32_t)) ? 1 : 0;
}

// The child's half of a size reply: whether result.txt is there, then the
// size to write into it.
int serve_size(int channel, void*) {
  int32_t exists = regular_file_exists(paths::kResultFile);
  if (!send_packet(channel, &exists, sizeof(exists))) return 1;
  if (!exists) return 0;
  int32_t size = 0;
  if (recv_packet(channel, &size, sizeof(size)) != static_cast<ssize_t>(sizeof(size))) return 1;
  return write_int_file(paths::kResultFile, &size, sizeof(size)) == 0 ? 0 : 1;
}

}  // namespace

void reply_private_flag() {
  // The flag is read here, on the partition; the child only writes.
  FlagSource src;
  platform::UniqueFd fd = open_source(paths::kPrivateFlag, &src.st);
  if (!fd) return;
  src.fd = fd.get();
  int32_t copied = 0;
  run_as_owner(paths::kControllerDir, copy_flag, &src, &copied, sizeof(copied));
}

void reply_size(int (*probe)()) {
  OwnerChild child(paths::kControllerDir, serve_size, nullptr);
  int32_t exists = 0;
  if (!child || recv_packet(child.channel(), &exists, sizeof(exists)) != static_cast<ssize_t>(sizeof(exists)) ||
      !exists)
    return;
  int32_t size = probe();
  send_packet(child.channel(), &size, sizeof(size));
  child.finish();
}
