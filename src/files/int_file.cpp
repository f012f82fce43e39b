// int_file.cpp - read and write of the integer files.
#include "files/int_file.h"

#include <fcntl.h>

#include "files/regular_file.h"
#include "platform/platform.h"

IntRead read_int_file(const char* path) {
  IntRead r = {0, -1};
  platform::UniqueFd fd = open_regular(path, O_RDONLY);
  if (!fd) return r;
  // A short file fails here with its bytes already in value: 2 bytes read are not 4, so rc stays
  // -1.
  if (read_up_to(fd.get(), &r.value, sizeof(r.value)) != static_cast<ssize_t>(sizeof(r.value))) {
    // Whole items read: none.
    platform::logE("get_index fail rc=%d  !!\n", 0);
    return r;
  }
  r.rc = 1;
  return r;
}

int write_int_file(const char* path, int32_t bytes, size_t size) {
  platform::UniqueFd fd = open_rewrite(path);
  if (!fd) return -1;
  if (!write_all(fd.get(), &bytes, size)) return -1;
  // Old bytes past |size| go only now, after the new ones are written: a 10-byte file ends at 4.
  return finish_rewrite(fd, static_cast<off_t>(size)) ? 0 : -1;
}
