// device_files.cpp - the simulator's own files in a device root.
#include "devsim/device_files.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"

namespace devsim {

void append_event(const std::string& root, const std::string& line) {
  sim::Fd fd = sim::open_under(root, kEventsFile, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!fd) return;
  std::string text = line + "\n";
  ssize_t w = write(fd.get(), text.data(), text.size());
  (void)w;  // the events are a record for people and tests, never a decision
}

bool replace_file(const std::string& host_path, const std::string& text) {
  std::string tmp = host_path + ".tmp" + std::to_string(getpid());
  // A name left over (or planted) is taken away, not written through.
  unlink(tmp.c_str());
  sim::Fd fd = sim::open_leaf(tmp, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!fd) return false;
  bool ok = write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fd.close() && ok;
  if (!ok || rename(tmp.c_str(), host_path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string read_text(const std::string& host_path) {
  sim::Fd fd = sim::open_leaf(host_path, O_RDONLY);
  std::string out;
  if (fd) sim::read_fd(fd.get(), &out);
  return out;
}

double time_scale_from_env() {
  // The same reading as privlog's: anything unparsable is 1.
  const char* s = getenv("PRIVLOG_TIME_SCALE");
  if (!s || !*s) return 1.0;
  char* end = nullptr;
  double v = strtod(s, &end);
  if (end == s || *end != '\0' || !isfinite(v) || v <= 0) return 1.0;
  return v;
}

}  // namespace devsim
