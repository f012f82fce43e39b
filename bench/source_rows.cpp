// source_rows.cpp - what the figures are of: the device builds' sizes
// against their promise, and the commits measured.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

// The stripped size a device build is promised (scripts/check-device-binary).
constexpr long kDeviceLimit = 40960;

// The first line |argv| prints; empty when it printed none.
std::string first_line_of(const std::vector<std::string>& argv) {
  char scratch[] = "/tmp/privlog-bench-out.XXXXXX";
  int fd = mkstemp(scratch);
  if (fd < 0) return "";
  // Only the name is needed from here on: the child's output goes to the file by its path.
  close(fd);
  Spawn s;
  s.argv = argv;
  s.env = env_with({});
  s.out = scratch;
  run(s);
  std::string line;
  if (FILE* f = fopen(scratch, "re")) {
    char buf[512];
    // At most 511 characters are kept, with the newline if it fits; the newline is dropped below.
    if (fgets(buf, sizeof(buf), f)) line = buf;
    fclose(f);
  }
  unlink(scratch);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string last_commit(const char* path) {
  std::vector<std::string> argv{"/usr/bin/git", "-C", BENCH_SOURCE_DIR "/..", "log", "-1", "--format=%h %s"};
  // The "--" makes git read |path| as a path and never as a revision; a null |path| asks for the
  // newest commit of the whole tree.
  if (path) argv.insert(argv.end(), {"--", path});
  return first_line_of(argv);
}

}  // namespace

std::vector<Row> device_binary_rows(const Options& o) {
  std::vector<Row> rows;
  if (o.device_binaries.empty())
    return {{"device binary", "not measured: no device build given (make android-check)", "", "", "", ""}};
  for (const std::string& bin : o.device_binaries) {
    // The path goes in as $0, not pasted into the script, so spaces or quotes in it are not parsed
    // by the shell.
    std::string cpu = first_line_of({"/bin/sh", "-c", "readelf -h \"$0\" | sed -n 's/^ *Machine: *//p'", bin});
    struct stat st;
    if (stat(bin.c_str(), &st) != 0) {
      rows.push_back({"device binary", "not built: " + bin, "", "", "", ""});
      continue;
    }
    long size = static_cast<long>(st.st_size);
    // A build of 30720 B shows "0.75x" and meets the limit; exactly 40960 B shows "1.00x" and
    // still meets it.
    rows.push_back({fmt("device binary (%s)", cpu.c_str()), fmt("%ld B", size), fmt("limit: %ld B", kDeviceLimit),
                    ratio(static_cast<double>(size), static_cast<double>(kDeviceLimit)), "",
                    target(o, fmt("≤ %ld B", kDeviceLimit), size <= kDeviceLimit)});
  }
  return rows;
}

// An empty answer for the tree means git printed nothing, so the copy path's commit is left out
// too.
std::string source_note() {
  std::string tree = last_commit(nullptr), copies = last_commit("src/files");
  if (tree.empty()) return "Figures of a tree outside git.\n";
  return "Figures of " + tree + ";\nthe copy path (src/files/) as of " + copies + ".\n";
}

}  // namespace bench
