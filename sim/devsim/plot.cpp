// plot.cpp - privlog-devsim plot: the partition's use over device time as
// a plain SVG picture, from the timeline the device recorded.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/device_root.h"
#include "common/file.h"
#include "common/settings.h"
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/partition_seen.h"
#include "common/timeline.h"
#include "platform/bounded.h"

namespace devsim {

namespace {

using sim::duration_text;
using sim::Mark;
using sim::Record;
using sim::RunSummary;

constexpr double kMiB = 1024.0 * 1024.0;
// The monitor rotates once the current pair comes this close to the
// partition's size.
constexpr double kRotationMarginMB = 6;

// A pair line closer to the use than this share of the axis hides in it.
constexpr double kApartFraction = 0.02;

constexpr int kWidth = 1000, kHeight = 540;
constexpr double kDotRadius = 4;
constexpr double kDotApart = 2 * kDotRadius + 1.5;  // centres closer than this overlap
constexpr double kBandMinWidth = 3;  // a rotation shorter than a pixel stays in sight
constexpr double kEndLineHalf = 1.25 + 0.5;  // half the end line's width, and a gap
constexpr int kLegendRow = 20;
constexpr int kLeft = 70, kRight = 30, kTop = 70, kBottom = 130;
constexpr int kPlotW = kWidth - kLeft - kRight, kPlotH = kHeight - kTop - kBottom;

constexpr char kUseColor[] = "#2b6cb0";
constexpr char kPairColor[] = "#805ad5";
constexpr char kSizeColor[] = "#c53030";
constexpr char kLimitColor[] = "#dd6b20";
constexpr char kRotationColor[] = "#718096";
constexpr char kReclaimColor[] = "#e53e3e";
constexpr char kExportColor[] = "#2f855a";
constexpr char kEndColor[] = "#1a202c";
// A white edge around a label keeps it readable across the lines it crosses.
// The levels' labels stand below their lines: above them are the marks of
// the rotations' polls and the exports.
constexpr char kHalo[] = "stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\"";

// The SVG text, one element a line, each formatted into a bounded buffer:
// an element that does not fit is left out rather than cut.
class Svg {
 public:
  __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    bool ok = platform::vbformat(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (ok) text_ += buf;
  }
  void raw(const std::string& s) { text_ += s; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string xml_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// 1, 2 or 5 times a power of ten, giving about |ticks| steps over |range|.
double nice_step(double range, int ticks) {
  if (!(range > 0)) return 1;
  double raw = range / ticks;
  double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * p) return m * p;
  }
  return 10 * p;
}

struct TimeAxis {
  double unit;       // device seconds per axis unit
  const char* name;  // of the unit
};
TimeAxis time_axis(double end) {
  if (end < 120) return {1, "s"};
  if (end < 7200) return {60, "min"};
  return {3600, "h"};
}

class Picture {
 public:
  Picture(double end, double capacity_mb) : end_(std::max(end, 1.0)), top_mb_(capacity_mb * 1.08) {}
  double x(double t) const { return kLeft + t / end_ * kPlotW; }
  double y(double mb) const { return kTop + kPlotH - mb / top_mb_ * kPlotH; }
  double end() const { return end_; }
  double top_mb() const { return top_mb_; }

 private:
  double end_, top_mb_;
};

void draw_axes(Svg& svg, const Picture& p) {
  svg.add("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#f7fafc\" stroke=\"#a0aec0\"/>\n",
          kLeft, kTop, kPlotW, kPlotH);
  double mb_step = nice_step(p.top_mb(), 6);
  for (double mb = 0; mb <= p.top_mb(); mb += mb_step) {
    svg.add("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e2e8f0\"/>\n", kLeft, p.y(mb),
            kLeft + kPlotW, p.y(mb));
    svg.add("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" font-size=\"12\">%g</text>\n", kLeft - 6,
            p.y(mb) + 4, mb);
  }
  svg.add("<text x=\"18\" y=\"%d\" font-size=\"13\" transform=\"rotate(-90 18 %d)\" "
          "text-anchor=\"middle\">MB on /logger</text>\n",
          kTop + kPlotH / 2, kTop + kPlotH / 2);
  TimeAxis axis = time_axis(p.end());
  double t_step = nice_step(p.end() / axis.unit, 10) * axis.unit;
  for (double t = 0; t <= p.end() + t_step / 1000; t += t_step) {
    svg.add("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#a0aec0\"/>\n", p.x(t),
            kTop + kPlotH, p.x(t), kTop + kPlotH + 5);
    svg.add("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-size=\"12\">%g</text>\n", p.x(t),
            kTop + kPlotH + 19, t / axis.unit);
  }
  svg.add("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" font-size=\"13\">device time (%s)</text>\n",
          kLeft + kPlotW / 2, kTop + kPlotH + 38, axis.name);
}

void draw_level(Svg& svg, const Picture& p, double mb, const char* color, const char* dash,
                const std::string& label, const char* cls) {
  svg.add("<line class=\"%s\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\" "
          "stroke-width=\"1.5\" stroke-dasharray=\"%s\"/>\n",
          cls, kLeft, p.y(mb), kLeft + kPlotW, p.y(mb), color, dash);
  svg.add("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" font-size=\"12\" fill=\"%s\" %s>%s</text>\n",
          kLeft + kPlotW - 6, p.y(mb) + 15, color, kHalo, xml_escaped(label).c_str());
}

// The samples as a polyline, or as the outline of the area under them.
void draw_series(Svg& svg, const Picture& p, const std::vector<Record>& uses, bool pair) {
  std::string points;
  if (!pair) points += std::to_string(kLeft) + "," + std::to_string(kTop + kPlotH) + " ";
  char pt[48];
  for (const Record& r : uses) {
    double mb = static_cast<double>(pair ? r.pair : r.used) / kMiB;
    if (platform::bformat(pt, "%.1f,%.1f ", p.x(r.t), p.y(mb))) points += pt;
  }
  if (!pair && !uses.empty() && platform::bformat(pt, "%.1f,%d", p.x(uses.back().t), kTop + kPlotH))
    points += pt;
  if (pair) {
    svg.raw("<polyline class=\"pair\" fill=\"none\" stroke=\"" + std::string(kPairColor) +
            "\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\" points=\"" + points + "\"/>\n");
  } else {
    svg.raw("<polygon class=\"use\" fill=\"" + std::string(kUseColor) + "\" fill-opacity=\"0.25\" stroke=\"" +
            kUseColor + "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n");
  }
}

// Whether the current pair ever stands visibly apart from the whole use
// (older files kept, say); while capture keeps only the current pair the
// two are one shape, and one is drawn.
bool pair_stands_apart(const std::vector<Record>& uses, double top_mb) {
  for (const Record& r : uses) {
    if (static_cast<double>(r.used - r.pair) / kMiB > kApartFraction * top_mb) return true;
  }
  return false;
}

// The partition's use at |t| as the last sample before it shows.
double used_mb_before(const std::vector<Record>& uses, double t) {
  double mb = 0;
  for (const Record& r : uses) {
    if (r.t >= t) break;
    mb = static_cast<double>(r.used) / kMiB;
  }
  return mb;
}

// When the first capture file after |t| appeared: the end of a rotation
// that began at |t| (the services started again); |end| when none did.
double restart_after(const std::vector<Record>& records, double t, double end) {
  for (const Record& r : records) {
    if (r.t > t && r.mark == Mark::New) return r.t;
  }
  return end;
}

void draw_marks(Svg& svg, const Picture& p, const std::vector<Record>& records,
                const std::vector<Record>& uses, const RunSummary& sum) {
  // A rotation is a span: capture stopped at its start, the old pair is
  // reclaimed in it, capture starts again at its end.
  // The monitor's end line is drawn over the bands: a band it would cover
  // (a rotation the boot's end cut short) is kept beside it, to its left.
  const double end_x = sum.monitor_end >= 0 ? p.x(sum.monitor_end) : -1;
  for (const Record& r : records) {
    if (r.mark == Mark::Rotation) {
      double x0 = p.x(r.t), x1 = std::max(p.x(restart_after(records, r.t, p.end())), x0 + kBandMinWidth);
      if (end_x >= 0 && x1 > end_x - kEndLineHalf && x0 < end_x + kEndLineHalf) {
        x1 = end_x - kEndLineHalf;
        x0 = std::min(x0, x1 - kBandMinWidth);
      }
      svg.add("<rect class=\"rotation\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" "
              "fill-opacity=\"0.35\"><title>rotation from %s</title></rect>\n",
              x0, kTop, x1 - x0, kPlotH, kRotationColor, duration_text(r.t).c_str());
    }
  }
  // Exports are moments, not values: they sit on the time axis.
  for (const Record& r : records) {
    if (r.mark != Mark::Export) continue;
    double cx = p.x(r.t), cy = kTop + kPlotH;
    svg.add("<path class=\"export\" d=\"M %.1f %.1f l 6 6 l -6 6 l -6 -6 z\" fill=\"%s\">"
            "<title>export of %s</title></path>\n",
            cx, cy - 6, kExportColor, xml_escaped(r.name).c_str());
  }
  // A dot stands at the use the partition had just before the file went.
  // Dots that would cover one another (the two files of a rotation, taken
  // at once) are stacked upwards, so that each can be counted.
  std::vector<std::pair<double, double>> placed;
  for (const Record& r : sum.reclamations) {
    double cx = p.x(r.t), cy = p.y(used_mb_before(uses, r.t));
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& d : placed) {
        if (std::hypot(d.first - cx, d.second - cy) < kDotApart) {
          cy = d.second - kDotApart;
          moved = true;
        }
      }
    }
    placed.emplace_back(cx, cy);
    svg.add("<circle class=\"reclaim\" cx=\"%.1f\" cy=\"%.1f\" r=\"%g\" stroke=\"%s\" stroke-width=\"1.5\" "
            "fill=\"%s\"><title>%s reclaimed%s</title></circle>\n",
            cx, cy, kDotRadius, kReclaimColor, r.archived ? kReclaimColor : "white",
            xml_escaped(r.name).c_str(), r.archived ? ", copy archived" : ", no copy");
  }
  if (sum.monitor_end >= 0) {
    const char* what = sum.monitor_exit ? "monitor exit" : "monitor stopped with the device";
    svg.add("<line class=\"monitor-end\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\" "
            "stroke-width=\"2.5\"/>\n",
            p.x(sum.monitor_end), kTop - 8, p.x(sum.monitor_end), kTop + kPlotH, kEndColor);
    svg.add("<text x=\"%.1f\" y=\"%d\" text-anchor=\"end\" font-size=\"12\" fill=\"%s\" %s>%s</text>\n",
            p.x(sum.monitor_end) - 4, kTop - 10, kEndColor, kHalo, what);
  }
}

// What the picture shows, so that the legend names only that.
struct Shown {
  bool pair = false;
  bool rotations = false;
  bool archived = false;
  bool unarchived = false;
  bool exports = false;
};

using Shape = char[256];

void draw_legend(Svg& svg, const Shown& shown) {
  int y = kTop + kPlotH + 62;
  int x = kLeft;
  // Each entry's shape is drawn at (x, y); an entry that would pass the
  // right edge starts the next row.
  auto entry = [&](auto shape, const char* cls, const std::string& text) {
    // About 6.5 pixels a character at this size.
    int width = 20 + static_cast<int>(text.size() * 13 / 2);
    if (x > kLeft && x + width > kWidth - kRight) {
      x = kLeft;
      y += kLegendRow;
    }
    Shape buf;
    if (shape(buf)) svg.raw(buf);
    svg.add("<text class=\"%s\" x=\"%d\" y=\"%d\" font-size=\"12\">%s</text>\n", cls, x + 20, y + 4,
            xml_escaped(text).c_str());
    x += width + 18;
  };
  entry([&](Shape& b) {
    return platform::bformat(b, "<rect x=\"%d\" y=\"%d\" width=\"14\" height=\"8\" fill=\"%s\" "
                             "fill-opacity=\"0.25\" stroke=\"%s\"/>\n", x, y - 4, kUseColor, kUseColor);
  }, "legend-use", shown.pair ? "partition use" : "partition use (all of it the current kernlog + mainlog)");
  if (shown.pair)
    entry([&](Shape& b) {
      return platform::bformat(b, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" "
                               "stroke-width=\"1.5\" stroke-dasharray=\"5 3\"/>\n", x, y, x + 14, y, kPairColor);
    }, "legend-pair", "current kernlog + mainlog");
  entry([&](Shape& b) {
    return platform::bformat(b, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" "
                             "stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n", x, y, x + 14, y, kLimitColor);
  }, "legend-limit", "rotation limit: not a cap; the first poll (every 15 s) to find the current pair past it rotates");
  if (shown.rotations)
    entry([&](Shape& b) {
      return platform::bformat(b, "<rect x=\"%d\" y=\"%d\" width=\"8\" height=\"14\" fill=\"%s\" "
                               "fill-opacity=\"0.35\"/>\n", x + 3, y - 7, kRotationColor);
    }, "legend-rotation", "rotation: capture stopped until the new pair starts");
  if (shown.archived)
    entry([&](Shape& b) {
      return platform::bformat(b, "<circle cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"%s\" stroke=\"%s\"/>\n", x + 7, y,
                               kReclaimColor, kReclaimColor);
    }, "legend-archived", "file reclaimed, copy archived: one dot a file, at the use just before it went");
  if (shown.unarchived)
    entry([&](Shape& b) {
      return platform::bformat(b, "<circle cx=\"%d\" cy=\"%d\" r=\"4\" fill=\"white\" stroke=\"%s\"/>\n", x + 7,
                               y, kReclaimColor);
    }, "legend-no-copy", shown.archived ? "file reclaimed, no copy" : "file reclaimed, no copy: one dot a file, at the use just before it went");
  if (shown.exports)
    entry([&](Shape& b) {
      return platform::bformat(b, "<path d=\"M %d %d l 6 6 l -6 6 l -6 -6 z\" fill=\"%s\"/>\n", x + 7, y - 6,
                               kExportColor);
    }, "legend-export", "export");
}

std::string picture(const std::vector<Record>& records, const PartitionSeen& seen) {
  const double capacity_mb = seen.size_mb;
  RunSummary sum = sim::summarize(records);
  std::vector<Record> uses;
  for (const Record& r : records) {
    if (r.mark == Mark::Use) uses.push_back(r);
  }
  Picture p(sum.end, capacity_mb);
  Svg svg;
  svg.add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
          "font-family=\"sans-serif\">\n",
          kWidth, kHeight, kWidth, kHeight);
  svg.add("<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", kWidth, kHeight);
  svg.add("<text x=\"%d\" y=\"24\" font-size=\"16\" font-weight=\"bold\">privlog on the simulated "
          "device: /logger over device time</text>\n",
          kLeft);
  svg.add("<text x=\"%d\" y=\"44\" font-size=\"12\">rotations: %d, reclaimed: %zu (archived: %d), "
          "exported: %d, peak use: %.1f of %.1f MB, logs reach back: %s (%s at the most)</text>\n",
          kLeft, sum.rotations, sum.reclamations.size(), sum.archived, sum.exported,
          static_cast<double>(sum.peak_used) / kMiB, capacity_mb, duration_text(sum.retention).c_str(),
          duration_text(sum.longest_retention).c_str());
  Shown shown;
  shown.pair = pair_stands_apart(uses, p.top_mb());
  shown.rotations = sum.rotations > 0;
  shown.archived = sum.archived > 0;
  shown.unarchived = sum.archived < static_cast<int>(sum.reclamations.size());
  shown.exports = sum.exported > 0;
  draw_axes(svg, p);
  draw_series(svg, p, uses, false);
  if (shown.pair) draw_series(svg, p, uses, true);
  // Marks first: the levels' labels stay on top of the lines they cross.
  draw_marks(svg, p, records, uses, sum);
  char label[96];
  if (platform::bformat(label, seen.box ? "partition size %.1f MB, as df sees the box's file system"
                                        : "partition size %.1f MB",
                        capacity_mb))
    draw_level(svg, p, capacity_mb, kSizeColor, "none", label, "partition-size");
  // Not a cap: the monitor polls, and a poll that finds the pair past it
  // starts a rotation, so use may pass it until then (the legend says so).
  // privlog's own figure where it logged one: df's whole megabytes less
  // its margin.
  const double limit_mb = seen.limit_mb ? *seen.limit_mb : std::floor(capacity_mb) - kRotationMarginMB;
  if (limit_mb > 0 &&
      platform::bformat(label, seen.limit_mb ? "rotation limit %g MB, as privlog logged it" : "rotation limit %g MB",
                        limit_mb))
    draw_level(svg, p, limit_mb, kLimitColor, "6 4", label, "rotation-limit");
  draw_legend(svg, shown);
  svg.raw("</svg>\n");
  return svg.text();
}

}  // namespace

int plot_main(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    fprintf(stderr, "plot: DIR of a device and FILE.svg needed (privlog-devsim plot --help)\n");
    return 2;
  }
  // It writes SVG only; another name would promise another format.
  constexpr char kSuffix[] = ".svg";
  const std::string& out = args[1];
  if (out.size() <= strlen(kSuffix) || out.compare(out.size() - strlen(kSuffix), std::string::npos, kSuffix) != 0) {
    fprintf(stderr, "plot: %s: the picture is SVG, so FILE must end in .svg\n", out.c_str());
    return 2;
  }
  std::string root = device_root("plot", args[0]);
  if (root.empty()) return 1;
  std::vector<Record> records = sim::parse_timeline(read_text(sim::to_host(root, sim::kTimelineFile)));
  if (records.empty()) {
    fprintf(stderr, "plot: %s has recorded nothing yet (boot it first)\n", args[0].c_str());
    return 1;
  }
  std::string svg = picture(records, partition_seen(root));
  sim::File f(fopen(args[1].c_str(), "we"));
  bool ok = f && fwrite(svg.data(), 1, svg.size(), f.get()) == svg.size();
  if (!(ok && f.close())) {
    fprintf(stderr, "plot: cannot write %s\n", args[1].c_str());
    return 1;
  }
  return 0;
}

}  // namespace devsim
