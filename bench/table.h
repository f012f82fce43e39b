// table.h - the one results table of the benchmarks, and the machine it
// ran on.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string what, ours, floor, ratio, procs, target;
};

// A Markdown table with padded columns, readable as text too.
std::string render(const std::vector<Row>& rows);
struct Options;
// What the table's columns and floors are, as text under it.
std::string legend(const Options& o);
// nproc, CPU model and kernel, one Markdown list.
std::string machine();
// printf into a std::string.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// "1.04x", or "n/a" when the floor is not a positive number.
std::string ratio(double ours, double floor);
// The median of several runs' ratios and their spread: "1.04x (1.01-1.06)".
std::string ratio_spread(std::vector<double> ratios);
// The median of |v| (0 when empty).
double median_of(std::vector<double> v);

}  // namespace bench
