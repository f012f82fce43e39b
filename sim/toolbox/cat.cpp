// cat.cpp - cat PATH...: the files' bytes on standard output.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"
#include "toolbox/tools.h"

namespace toolbox {

namespace {

bool copy_out(FILE* in) {
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), in)) > 0) {
    if (fwrite(buf, 1, n, stdout) != n) return false;
  }
  return !ferror(in);
}

}  // namespace

int cat_main(int argc, char** argv, const std::string& root) {
  if (argc < 2) return copy_out(stdin) ? 0 : 1;
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    // A device path is opened beneath the device's root with no link
    // followed: privlog may run this as root on a folder device.
    sim::Fd fd = argv[i][0] == '/' ? sim::open_under(root, argv[i], O_RDONLY) : sim::open_leaf(argv[i], O_RDONLY);
    sim::File f(sim::fdopen_owned(std::move(fd), "r"));
    if (!f || !copy_out(f.get())) {
      fprintf(stderr, "cat: %s: %s\n", argv[i], strerror(errno));
      rc = 1;
    }
  }
  return fflush(stdout) == 0 ? rc : 1;
}

}  // namespace toolbox
