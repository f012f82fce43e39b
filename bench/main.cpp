// main.cpp - privlog-bench: the cost of privlog's work side by side with
// its floor, as one table.
//
// privlog-bench [--quick] [--out FILE]
//   --quick     a very short run that only shows every benchmark works
//   --out FILE  also write the table and the machine to FILE (Markdown)
//   --only NAME run one benchmark: copy, requests, export or monitor
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "rows.h"
#include "table.h"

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
    } else if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      fprintf(stderr, "usage: privlog-bench [--quick] [--out FILE] [--only NAME]\n");
      return 2;
    }
  }

  std::vector<bench::Row> rows;
  using Bench = std::vector<bench::Row> (*)(const bench::Options&);
  const struct {
    const char* name;
    Bench run;
  } kBenches[] = {{"copy", bench::copy_rows},
                  {"requests", bench::request_rows},
                  {"export", bench::export_rows},
                  {"monitor", bench::monitor_rows}};
  for (const auto& b : kBenches) {
    if (!only.empty() && only != b.name) continue;
    fprintf(stderr, "bench: %s...\n", b.name);
    std::vector<bench::Row> r = b.run(o);
    rows.insert(rows.end(), r.begin(), r.end());
  }

  std::string table = bench::render(rows);
  printf("\n%s", table.c_str());
  if (!out.empty()) {
    std::string doc = "# privlog benchmarks\n\n";
    doc += std::string("Written by `make bench")+ (o.quick ? " BENCH_QUICK=1" : "") + "` on " + today() + ".";
    doc += " Every time is a median over repeated runs, and each ratio compares two figures"
           " of the same run (copies and whole runs interleaved with their floor; the monitor's"
           " CPU time per poll from /proc over all its polls, its floor measured after)."
           " The C floors are built as the host privlog is (same options, linked statically),"
           " and the reply's floor does privlog's file work with the same calls: the request"
           " word read, the flag copied into the reply file rewritten in place and then cut"
           " to length (never opened with O_TRUNC), the word cleared the same way; only"
           " privlog's log lines are left out.\n\n";
    doc += table + "\nMachine:\n\n" + bench::machine();
    FILE* f = fopen(out.c_str(), "we");
    if (!f || fputs(doc.c_str(), f) < 0 || fclose(f) != 0) {
      fprintf(stderr, "bench: cannot write %s\n", out.c_str());
      return 1;
    }
    printf("\n(written to %s)\n", out.c_str());
  }
  return 0;
}
