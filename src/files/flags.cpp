// flags.cpp - accessors of the integer files, each bound to its path.
//
// Files in the controller app's directory are opened without following a
// link at the path: that app can write there, privlog runs as root.
#include "files/flags.h"

#include <stdint.h>

#include "files/int_file.h"
#include "files/paths.h"
#include "platform/platform.h"

namespace {

int read_flag_file(const char* path, Links links) {
  int32_t value = 0;
  if (!platform::exists(path)) return -1;
  int rc = read_int_file(path, &value, sizeof(value), links);
  // Both flag readers share this text.
  platform::logE("read_private_flag flag=%d, rc=%d", value, rc);
  return static_cast<uint32_t>(value) <= 1 ? value : -1;
}

void write_flag_file(const char* path, int flag, Links links) {
  platform::logE("write_flag flag=%d", flag);
  int32_t value = flag;
  write_int_file(path, &value, sizeof(value), links);
}

}  // namespace

int read_private_flag() { return read_flag_file(paths::kPrivateFlag, Links::Follow); }

int read_app_flag() { return read_flag_file(paths::kAppFlag, Links::NoFollow); }

void write_flag(int flag) { write_flag_file(paths::kPrivateFlag, flag, Links::Follow); }

void write_app_flag(int flag) { write_flag_file(paths::kAppFlag, flag, Links::NoFollow); }

int isFirstBoot() { return platform::exists(paths::kBootFlag) ? 0 : 1; }

void write_boot_flag() {
  int32_t one = 1;
  write_int_file(paths::kBootFlag, &one, sizeof(one));
}

int read_ops() {
  int32_t value = 0;
  read_int_file(paths::kOpsFile, &value, sizeof(value), Links::NoFollow);
  return value;
}

void clear_ops() {
  int32_t zero = 0;
  write_int_file(paths::kOpsFile, &zero, sizeof(zero), Links::NoFollow);
}
