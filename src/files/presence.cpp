// presence.cpp - whether a directory privlog depends on is there.
#include "files/presence.h"

#include <errno.h>
#include <string.h>

#include "platform/platform.h"

bool means_absent(int err) { return err == ENOENT || err == ENOTDIR; }

bool present_unless_absent(const char* path, const char* who) {
  int err = platform::access_error(path);
  if (err == 0) return true;
  if (means_absent(err)) return false;
  platform::logE("%s access %s failed: %s\n", who, path, strerror(err));
  return true;
}
