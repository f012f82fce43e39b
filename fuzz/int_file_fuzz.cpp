// Fuzzes the integer file reader through the private flag accessor: any
// content gives 0, 1 or -1, judged by the bytes it holds.
#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "files/flags.h"

namespace {
std::string g_root;  // the fuzzing root, removed when the run ends
std::string g_flag;  // host path of /logger/flag in it

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// A run that ends normally (its time or run count is up) leaves no root
// behind; a finding ends the process at once, and its root may stay.
void remove_root() {
  if (!g_root.empty()) nftw(g_root.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string r = std::string(tmp && *tmp ? tmp : "/tmp") + "/privlog-fuzz-XXXXXX";
  if (!mkdtemp(&r[0])) abort();
  g_root = r;
  atexit(remove_root);
  const char* root = g_root.c_str();
  mkdir((r + "/logger").c_str(), 0755);
  mkdir((r + "/dev").c_str(), 0755);
  mkdir((r + "/dev/log").c_str(), 0755);
  // The accessor logs every read; keep the log from growing without end.
  if (symlink("/dev/null", (r + "/dev/log/main").c_str()) != 0) abort();
  setenv("PRIVLOG_ROOT", root, 1);
  g_flag = r + "/logger/flag";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = open(g_flag.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);

  int32_t value = 0;
  memcpy(&value, data, size < 4 ? size : 4);
  int want = static_cast<uint32_t>(value) <= 1 ? value : -1;
  if (read_private_flag() != want) abort();
  return 0;
}
