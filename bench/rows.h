// rows.h - the benchmarks, each giving its rows of the results table.
#pragma once

#include <vector>

#include "table.h"

namespace bench {

struct Options {
  bool quick = false;  // a very short run that only shows everything works
};

// copyFile of a capture file against cp.
std::vector<Row> copy_rows(const Options& o);
// Whole request runs against their floors, and the size of the command.
std::vector<Row> request_rows(const Options& o);
// The export of capture files against a shell script doing its steps.
std::vector<Row> export_rows(const Options& o);
// What one poll of the size monitor costs, and its memory over many polls.
std::vector<Row> monitor_rows(const Options& o);

// "met" or "missed", for the target column.
inline const char* verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace bench
