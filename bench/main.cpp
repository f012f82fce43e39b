// main.cpp - privlog-bench: the cost of privlog's work side by side with
// its floor, as one table.
//
// privlog-bench [--quick] [--out FILE] [--only NAME]
//   --quick     a very short run that only shows every benchmark works
//               (one run each, nothing checked against its target)
//   --out FILE  also write the table and the machine to FILE (Markdown)
//   --only NAME run one benchmark: copy, requests, export, start, monitor
//               or binary
//   --device-binary FILE  a device build to size (make android-check
//               builds them); any number of them
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "rows.h"
#include "table.h"
#include "temp_root.h"

namespace {

std::string today() {
  time_t t = time(nullptr);
  tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Options o;
  std::string out, only;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--quick") == 0) {
      o.quick = true;
      o.runs = 1;
    } else if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (strcmp(argv[i], "--device-binary") == 0 && i + 1 < argc) {
      o.device_binaries.push_back(argv[++i]);
    } else {
      fprintf(stderr, "usage: privlog-bench [--quick] [--out FILE] [--only NAME] [--device-binary FILE]...\n");
      return 2;
    }
  }

  // Every device folder of the run lives in it, and goes with the run,
  // a SIGINT or SIGTERM included.
  bench::TempRoot temp;
  if (!temp.ok()) {
    fprintf(stderr, "bench: cannot make a temporary folder for the devices\n");
    return 1;
  }
  std::vector<bench::Row> rows;
  using Bench = std::vector<bench::Row> (*)(const bench::Options&);
  const struct {
    const char* name;
    Bench run;
  } kBenches[] = {{"copy", bench::copy_rows},
                  {"requests", bench::request_rows},
                  {"export", bench::export_rows},
                  {"start", bench::start_rows},
                  {"monitor", bench::monitor_rows},
                  {"binary", bench::device_binary_rows}};
  for (const auto& b : kBenches) {
    if (!only.empty() && only != b.name) continue;
    fprintf(stderr, "bench: %s...\n", b.name);
    std::vector<bench::Row> r = b.run(o);
    rows.insert(rows.end(), r.begin(), r.end());
  }

  std::string table = bench::render(rows);
  printf("\n%s\n%s", table.c_str(), bench::legend(o).c_str());
  if (!out.empty()) {
    std::string doc = "# privlog benchmarks\n\n";
    doc += std::string("Written by `") + (o.quick ? "make bench BENCH_QUICK=1" : "make bench-results") + "` on " +
           today() + ".\n\n";
    doc += bench::source_note() + "\n";
    doc += bench::legend(o);
    doc += "\n";
    doc += table + "\nMachine:\n\n" + bench::machine();
    // What the misses are made of, kept by hand beside the bench.
    if (FILE* notes = fopen(BENCH_SOURCE_DIR "/misses.md", "re")) {
      char line[512];
      while (fgets(line, sizeof(line), notes)) doc += line;
      fclose(notes);
    }
    FILE* f = fopen(out.c_str(), "we");
    if (!f || fputs(doc.c_str(), f) < 0 || fclose(f) != 0) {
      fprintf(stderr, "bench: cannot write %s\n", out.c_str());
      return 1;
    }
    printf("\n(written to %s)\n", out.c_str());
  }
  return 0;
}
