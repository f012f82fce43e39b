// table.cpp - the one results table of the benchmarks, and the machine it
// ran on.
#include "table.h"

#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>

namespace bench {

std::string fmt(const char* f, ...) {
  va_list ap;
  va_start(ap, f);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, f, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&out[0], out.size(), f, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string ratio(double ours, double floor) {
  if (!(floor > 0)) return "n/a";
  return fmt("%.2fx", ours / floor);
}

namespace {

// Display width: the table's few non-ASCII signs take one column each.
size_t width(const std::string& s) {
  size_t w = 0;
  for (unsigned char c : s) w += (c & 0xC0) != 0x80;
  return w;
}

std::string pad(const std::string& s, size_t w) { return s + std::string(w - std::min(w, width(s)), ' '); }

// A "|" inside a cell would end it in Markdown.
std::string cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string render(const std::vector<Row>& rows) {
  std::vector<Row> all = {{"what", "ours", "floor", "ratio", "target"}};
  for (const Row& r : rows) all.push_back({cell(r.what), cell(r.ours), cell(r.floor), cell(r.ratio), cell(r.target)});
  size_t w[5] = {};
  for (const Row& r : all) {
    const std::string* c[5] = {&r.what, &r.ours, &r.floor, &r.ratio, &r.target};
    for (int i = 0; i < 5; ++i) w[i] = std::max(w[i], width(*c[i]));
  }
  std::string out;
  for (size_t k = 0; k < all.size(); ++k) {
    const Row& r = all[k];
    const std::string* c[5] = {&r.what, &r.ours, &r.floor, &r.ratio, &r.target};
    out += "|";
    for (int i = 0; i < 5; ++i) out += " " + pad(*c[i], w[i]) + " |";
    out += "\n";
    if (k == 0) {
      out += "|";
      for (int i = 0; i < 5; ++i) out += std::string(w[i] + 2, '-') + "|";
      out += "\n";
    }
  }
  return out;
}

std::string machine() {
  std::string cpu = "unknown";
  if (FILE* f = fopen("/proc/cpuinfo", "re")) {
    char line[512];
    while (fgets(line, sizeof(line), f)) {
      if (strncmp(line, "model name", 10) != 0) continue;
      const char* colon = strchr(line, ':');
      if (!colon) continue;
      cpu = colon + 1;
      cpu.erase(0, cpu.find_first_not_of(" \t"));
      cpu.erase(cpu.find_last_not_of(" \t\n") + 1);
      break;
    }
    fclose(f);
  }
  utsname u{};
  uname(&u);
  // As nproc counts: the CPUs this process may run on.
  cpu_set_t set;
  long n = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return fmt("- nproc: %ld\n- CPU: %s\n- kernel: %s %s (%s)\n", n, cpu.c_str(), u.sysname, u.release,
             u.machine);
}

}  // namespace bench
