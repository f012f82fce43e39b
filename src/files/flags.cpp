// flags.cpp - accessors of the integer files, each bound to its path.
//
// Each file counts only as a regular file at its own path: a link planted
// there is neither read, nor written through, nor taken for the file.
// privlog runs as root; the controller app can write its directory.
#include "files/flags.h"

#include <stdint.h>

#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/platform.h"

namespace {

int read_flag_file(const char* path) {
  int32_t value = 0;
  if (!regular_file_exists(path)) return -1;
  int rc = read_int_file(path, &value, sizeof(value));
  // Both flag readers share this text.
  platform::logE("read_private_flag flag=%d, rc=%d", value, rc);
  return static_cast<uint32_t>(value) <= 1 ? value : -1;
}

void write_flag_file(const char* path, int flag) {
  platform::logE("write_flag flag=%d", flag);
  int32_t value = flag;
  write_int_file(path, &value, sizeof(value));
}

}  // namespace

int read_private_flag() { return read_flag_file(paths::kPrivateFlag); }

int read_app_flag() { return read_flag_file(paths::kAppFlag); }

void write_flag(int flag) { write_flag_file(paths::kPrivateFlag, flag); }

void write_app_flag(int flag) { write_flag_file(paths::kAppFlag, flag); }

int isFirstBoot() { return regular_file_exists(paths::kBootFlag) ? 0 : 1; }

void write_boot_flag() {
  int32_t one = 1;
  write_int_file(paths::kBootFlag, &one, sizeof(one));
}

int read_ops() {
  int32_t value = 0;
  read_int_file(paths::kOpsFile, &value, sizeof(value));
  return value;
}

void clear_ops() {
  int32_t zero = 0;
  write_int_file(paths::kOpsFile, &zero, sizeof(zero));
}
