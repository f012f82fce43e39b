// table.h - the one results table of the benchmarks, and the machine it
// ran on.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string what, ours, floor, ratio, target;
};

// A Markdown table with padded columns, readable as text too.
std::string render(const std::vector<Row>& rows);
// nproc, CPU model and kernel, one Markdown list.
std::string machine();
// printf into a std::string.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// "1.04x", or "n/a" when the floor is not a positive number.
std::string ratio(double ours, double floor);

}  // namespace bench
