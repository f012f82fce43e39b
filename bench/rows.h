// rows.h - the benchmarks, each giving its rows of the results table.
#pragma once

#include <string>
#include <vector>

#include "table.h"

namespace bench {

struct Options {
  bool quick = false;  // a very short run that only shows everything works
  int runs = 3;        // each comparison is made this many times
  std::vector<std::string> device_binaries;  // device builds to size
};

// The copy of one large capture file against cp and sync.
std::vector<Row> copy_rows(const Options& o);
// Whole request runs against their C floors, and the size of the command.
std::vector<Row> request_rows(const Options& o);
// The export of capture files against the one-cp script.
std::vector<Row> export_rows(const Options& o);
// A start of capture with one reclamation pass against ls of the partition.
std::vector<Row> start_rows(const Options& o);
// What one poll of the size monitor costs, and its memory over many polls.
std::vector<Row> monitor_rows(const Options& o);
// The stripped size of each device build against the size it is promised.
std::vector<Row> device_binary_rows(const Options& o);
// Which commits the figures are of: the tree's, and its copy path's.
std::string source_note();

// The target column: the target and, in a full run, whether it was met.
// A quick run checks nothing, so it says nothing of it.
inline std::string target(const Options& o, const std::string& what, bool met) {
  if (o.quick) return what;
  return what + (met ? ": met" : ": missed");
}

}  // namespace bench
