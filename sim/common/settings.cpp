// settings.cpp - the simulated device's sizes and capture rate.
#include "common/settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"

namespace sim {

// Keeps the device's settings as "key=value" lines in one file under the root. Loading starts from
// the struct's defaults and overwrites a field for each key it knows, so the last of two equal
// keys wins; saving rewrites the whole file.
Settings load_settings(const std::string& root) {
  Settings s;
  File f(fdopen_owned(open_under(root, kSettingsFile, O_RDONLY), "r"));
  if (!f) return s;
  char line[128];
  while (fgets(line, sizeof(line), f.get())) {
    char* eq = strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    std::string value(eq + 1, strcspn(eq + 1, "\n"));
    if (strcmp(line, "fs") == 0) s.fs = value;
    if (strcmp(line, "tools") == 0) s.tools = value;
    char* end = nullptr;
    long long v = strtoll(eq + 1, &end, 10);
    // The text keys must be stored before this: "fs=ext4" has no leading digits and goes no
    // further, and "rate_kbps=-5" leaves the rate as it was.
    if (end == eq + 1 || v < 0) continue;
    if (strcmp(line, "logger_mb") == 0) s.logger_mb = v;
    if (strcmp(line, "data_free_mb") == 0) s.data_free_mb = v;
    if (strcmp(line, "rate_kbps") == 0) s.rate_kbps = v;
    if (strcmp(line, "init_start_delay_ms") == 0) s.init_start_delay_ms = v;
  }
  return s;
}

bool save_settings(const std::string& root, const Settings& s) {
  File f(fdopen_owned(open_under(root, kSettingsFile, O_WRONLY | O_CREAT | O_TRUNC, 0644), "w"));
  if (!f) return false;
  fprintf(f.get(), "logger_mb=%lld\ndata_free_mb=%lld\nrate_kbps=%lld\ninit_start_delay_ms=%lld\nfs=%s\ntools=%s\n",
          static_cast<long long>(s.logger_mb), static_cast<long long>(s.data_free_mb),
          static_cast<long long>(s.rate_kbps), static_cast<long long>(s.init_start_delay_ms), s.fs.c_str(),
          s.tools.c_str());
  // The output is buffered, so a failed write may first show when the stream closes.
  return f.close();
}

}  // namespace sim
