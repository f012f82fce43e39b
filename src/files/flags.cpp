// flags.cpp - accessors of the integer files, each bound to its path.
//
// Each file counts only as a regular file at its own path: a link planted
// there is neither read, nor written through, nor taken for the file.  The
// controller app's files are read and written by a child that is the app's
// user (files/app_owner.h); the flags on the partition by privlog itself.
#include "files/flags.h"

#include <stdint.h>

#include "files/app_owner.h"
#include "files/controller_app.h"
#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/platform.h"

namespace {

struct FlagRead {
  int32_t exists = 0;
  int32_t value = 0;
  int32_t rc = -1;
};

void read_here(const char* path, FlagRead* r) {
  r->exists = regular_file_exists(path);
  if (r->exists) {
    IntRead got = read_int_file(path);
    r->value = got.value;
    r->rc = got.rc;
  }
}

int judge_flag(const FlagRead& r) {
  if (!r.exists) return -1;
  // Both flag readers share this text.
  platform::logE("read_private_flag flag=%d, rc=%d", r.value, r.rc);
  return static_cast<uint32_t>(r.value) <= 1 ? r.value : -1;
}

struct IntWrite {
  const char* path;
  int32_t value;
};

void write_here(void* arg, void* result) {
  const IntWrite* w = static_cast<const IntWrite*>(arg);
  *static_cast<int32_t*>(result) = write_int_file(w->path, w->value);
}

// Writes |value| into |path| of the controller app's directory as the app.
void write_controller_int(const char* path, int32_t value) {
  IntWrite w = {path, value};
  int32_t rc = -1;
  run_as_owner(paths::kControllerDir, write_here, &w, &rc, sizeof(rc));
}

void read_here_as_owner(void* arg, void* result) {
  read_here(static_cast<const char*>(arg), static_cast<FlagRead*>(result));
}

// Reads |path| of the controller app's directory as the app; reads as
// missing when the directory or its owner is refused.
FlagRead read_controller_int(const char* path) {
  FlagRead r;
  if (!run_as_owner(paths::kControllerDir, read_here_as_owner, const_cast<char*>(path), &r, sizeof(r)))
    r = FlagRead();
  return r;
}

}  // namespace

int read_private_flag() {
  FlagRead r;
  read_here(paths::kPrivateFlag, &r);
  return judge_flag(r);
}

int read_app_flag() { return judge_flag(read_controller_int(paths::kAppFlag)); }

void write_flag(int flag) {
  platform::logE("write_flag flag=%d", flag);
  write_int_file(paths::kPrivateFlag, flag);
}

void write_app_flag(int flag) {
  // The writers share the text too.
  platform::logE("write_flag flag=%d", flag);
  write_controller_int(paths::kAppFlag, flag);
}

// Existence alone, as access(F_OK) sees it: anything at the path (a
// directory too) means a boot has been seen, a dangling link does not.
// Only its read and write refuse links and odd files.
int isFirstBoot() { return platform::exists(paths::kBootFlag) ? 0 : 1; }

void write_boot_flag() {
  write_int_file(paths::kBootFlag, 1);
}

int read_ops() { return ControllerApp().read_ops(); }

void clear_ops() { ControllerApp().clear_ops(); }
