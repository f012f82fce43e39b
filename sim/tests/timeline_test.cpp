// timeline_test.cpp - the device's timeline: its records, the marks
// privlog's log lines make, what a run adds up to, the readable log, and
// the picture of a real run.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>

#include <string>
#include <vector>

#include "common/readable_log.h"
#include "common/timeline.h"
#include "device.h"
#include "support/long_test.h"

namespace {

using sim::Mark;
using sim::Record;

// Leaves the byte counts at the defaults of Record; use() below fills them in for the one kind of
// record that needs them.
Record rec(double t, Mark m, const std::string& name = "", bool archived = false) {
  Record r;
  r.t = t;
  r.mark = m;
  r.name = name;
  r.archived = archived;
  return r;
}

// Both amounts are in bytes. A pair of 0 suits the tests that look only at how full the partition
// is.
Record use(double t, int64_t used, int64_t pair = 0) {
  Record r = rec(t, Mark::Use);
  r.used = used;
  r.pair = pair;
  return r;
}

TEST(Timeline, RecordsRoundTripAndOddLinesAreRefused) {
  // The name "kernlog_a b" holds a space, so a name has to run to the end of its line and not stop
  // at the next blank.
  for (const Record& r : {use(12.5, 7340032, 4096), rec(0, Mark::Boot), rec(3, Mark::Rotation),
                          rec(4.25, Mark::Gone, "kernlog_a b", true), rec(5, Mark::Gone, "mainlog_1"),
                          rec(6, Mark::Export, "kernlog_2"), rec(7, Mark::BootEnd)}) {
    std::string line = sim::format_record(r);
    ASSERT_EQ(line.back(), '\n');
    std::optional<Record> back = sim::parse_record(line);
    ASSERT_TRUE(back) << line;
    // Comparing the text written again covers every field the format holds, the byte counts
    // included, without listing them.
    EXPECT_EQ(sim::format_record(*back), line);
    EXPECT_EQ(back->name, r.name);
    EXPECT_EQ(back->archived, r.archived);
  }
  // Each line breaks one rule: a time is a number and not negative, "use" takes exactly two
  // numbers, "gone" needs the word on archiving before the name, and "new" and "reclaim" need a
  // name.
  for (const char* bad : {"", "x use 1 2", "-1 boot", "1 boot extra", "1 nosuch", "1 use 5",
                          "1 use 5 6 7", "1 use five 6", "1 gone kernlog_1", "1 gone maybe kernlog_1",
                          "1 new", "1 reclaim"}) {
    EXPECT_FALSE(sim::parse_record(bad)) << bad;
  }
  // A last line still being written is not read.
  EXPECT_EQ(sim::parse_timeline("0.000 boot\n1.000 rotation\n2.0 rot").size(), 2u);
}

// The lines end in a backslash and an "n" as two characters, as the log holds them, so a name has
// to stop before that pair. The folder is dropped too: "/logger/kernlog_1" gives "kernlog_1",
// while a path outside /logger gives no mark at all.
TEST(Timeline, MarksComeFromPrivlogsOwnLines) {
  struct Case {
    const char* line;
    std::optional<Mark> mark;
    const char* name;
  } cases[] = {
      {"12-21 00:20:21.377  9221  9221 E logger  : freeLoggerPartitionSpace name=/logger/kernlog_1\\n",
       Mark::Reclaim, "kernlog_1"},
      {"12-21 00:20:21.377  9221  9221 E logger  : copy_all_log_to_sdcard srcPath=/logger/mainlog_2, "
       "desPath=/data/data/com.kestronvel.logcopyservice/mainlog_2\\n",
       Mark::Export, "mainlog_2"},
      {"12-21 00:20:21.387  9221  9221 E logger  : startMonitor exit , size is over than 5M, and kill "
       "logcat service",
       Mark::MonitorExit, ""},
      // A name left empty by an export that could not build its paths.
      {"12-21 00:20:21.377  9221  9221 E logger  : copy_all_log_to_sdcard srcPath=, desPath=\\n",
       std::nullopt, ""},
      {"12-21 00:20:21.377  9221  9221 E logger  : freeLoggerPartitionSpace name=/data/x\\n",
       std::nullopt, ""},
      {"12-21 00:20:21.250  9221  9221 E logger  : startMonitor size=0, freeSize=6\\n", std::nullopt, ""},
      {"no separator at all", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<Record> r = sim::mark_of_message(sim::logcat_message(c.line));
    // Fatal, because the lines below dereference both optionals; once the two agree, a case
    // without a mark can simply be skipped.
    ASSERT_EQ(r.has_value(), c.mark.has_value()) << c.line;
    if (!r) continue;
    EXPECT_EQ(r->mark, *c.mark) << c.line;
    EXPECT_EQ(r->name, c.name) << c.line;
  }
}

// A limit counts only when it is positive, fits in 64 bits and is followed by the rest of the
// message. 7340032 is 7 MB; the twenty nines exceed an int64_t and must give nothing, not a
// clamped value. Without the comma after it, a number may have lost digits, so it is refused as
// well.
TEST(Timeline, RotationLimitIsWhatAPollLogged) {
  const struct {
    const char* message;
    std::optional<int64_t> limit;
  } cases[] = {
      {"totalSize=7340032, size=123\\n", 7340032},
      {"totalSize=-1, size=0\\n", std::nullopt},  // the size was not read
      {"totalSize=0, size=0\\n", std::nullopt},
      {"totalSize=, size=0\\n", std::nullopt},
      {"totalSize=99999999999999999999, size=0\\n", std::nullopt},
      {"totalSize=7340032", std::nullopt},  // cut off
      {"startMonitor size=1, freeSize=6\\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::rotation_limit_of_message(c.message), c.limit) << c.message;
}

TEST(Timeline, SummaryTellsReclamationsFromExportsAndHowFarBackTheLogsGo) {
  constexpr int64_t M = 1024 * 1024;
  std::vector<Record> run = {
      rec(0, Mark::Boot),
      rec(0, Mark::New, "kernlog_0"),  // on the partition before the boot
      use(0, 1 * M),
      rec(10, Mark::New, "kernlog_1"),
      rec(10, Mark::New, "mainlog_1"),
      use(50, 11 * M, 10 * M),
      rec(60, Mark::Rotation),
      rec(61, Mark::Reclaim, "kernlog_0"),
      rec(61, Mark::Gone, "kernlog_0", true),
      rec(62, Mark::New, "kernlog_2"),
      rec(62, Mark::New, "mainlog_2"),
      // Named while held, kept, and later taken by an export: the export's.
      rec(70, Mark::Reclaim, "mainlog_1"),
      rec(80, Mark::Gone, "mainlog_1", true),
      rec(80, Mark::Export, "mainlog_1"),
      // Exported while held, reclaimed after the next rotation.
      rec(80, Mark::Export, "kernlog_2"),
      rec(90, Mark::Rotation),
      rec(91, Mark::Reclaim, "kernlog_1"),
      rec(91, Mark::Gone, "kernlog_1", false),
      rec(91, Mark::Reclaim, "kernlog_2"),
      rec(91, Mark::Gone, "kernlog_2", true),
      rec(92, Mark::New, "kernlog_3"),
      rec(95, Mark::Stop),
      rec(100, Mark::BootEnd),
      rec(100, Mark::Shutdown),
  };
  sim::RunSummary s = sim::summarize(run);
  EXPECT_EQ(s.end, 100);
  EXPECT_EQ(s.rotations, 2);
  EXPECT_EQ(s.stops, 1);
  // The run holds four Reclaim marks but only three count: mainlog_1 was named at 70, stayed, and
  // went at 80 together with its Export. The check is fatal because the next lines index the list.
  ASSERT_EQ(s.reclamations.size(), 3u);
  EXPECT_EQ(s.reclamations[0].name, "kernlog_0");
  EXPECT_EQ(s.reclamations[1].name, "kernlog_1");
  EXPECT_EQ(s.reclamations[2].name, "kernlog_2");
  // kernlog_0 and kernlog_2 were reclaimed with a copy kept. kernlog_1 had none, and mainlog_1,
  // though gone with a copy too, belongs to the exports.
  EXPECT_EQ(s.archived, 2);
  // mainlog_1 and kernlog_2: an export counts even when the file stays and is reclaimed later, so
  // kernlog_2 is in both totals.
  EXPECT_EQ(s.exported, 2);
  EXPECT_EQ(s.peak_used, 11 * M);
  EXPECT_EQ(s.retention, 38);  // mainlog_2, opened at 62, is the oldest left
  // The other files went younger: kernlog_0 at 61 and mainlog_1 at 70, having been opened at 10.
  EXPECT_EQ(s.longest_retention, 81);  // kernlog_1 (10) just before it went at 91
  EXPECT_FALSE(s.monitor_exit);
  // With no MonitorExit record in the run, the monitor is taken to have lasted until the boot
  // ended at 100.
  EXPECT_EQ(s.monitor_end, 100);
}

// Continuation lines are indented by 14, the width of the time and its two blanks, and keep the
// message's own blanks after that. In the second case the first path ends at column 68; the
// second, 35 long, would pass 80 and moves down whole. An escaped backslash before an "n" gives a
// backslash and a plain "n", not a break, and a final escaped break adds no empty line.
TEST(ReadableLog, OneEntryWithItsBreaksAndNoCutPath) {
  const std::string head = "12-21 00:20:21.377  9221  9221 E logger  : ";
  const std::string a = "/logger/kernlog_20261221-002015.544", b = "/logger/mainlog_20261221-002015.544";
  struct Case {
    std::string msg;
    size_t width;
    std::string want;
  } cases[] = {
      {"startMonitor size=0, freeSize=6\\n", 80, "00:20:21.377  startMonitor size=0, freeSize=6\n"},
      {"findOldestFileName tag=kernlog, ret=\\n    usingFileName= " + a + " " + b + "\\n", 80,
       "00:20:21.377  findOldestFileName tag=kernlog, ret=\n"
       "                  usingFileName= " + a + "\n"
       "              " + b + "\n"},
      // A word longer than the room stands whole on its own line.
      {"x " + a + b, 30, "00:20:21.377  x\n              " + a + b + "\n"},
      {"a\\\\nb", 80, "00:20:21.377  a\\nb\n"},
      {"ret=    6.1, size=6", 80, "00:20:21.377  ret=    6.1, size=6\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::readable_entry(head + c.msg + "\n", c.width), c.want) << c.msg;
  }
}

// The devsim's picture of a real run: it parses as XML and shows each mark
// the run recorded.
TEST(Plot, PictureOfARunParsesAndHoldsItsMarks) {
  using simtest::Device;
  testing_support::long_test_starts(
      "a device run with a rotation, reclamations and an export, then its picture");
  Device dev({"--logger-mb", "12", "--rate-kbps", "8"});
  // Read anew on each call, since the file grows while the device runs.
  auto timeline = [&] { return sim::parse_timeline(simtest::slurp(dev.path("/dev/sim/timeline"))); };
  {
    // The inner block ends the boot before the timeline is read for good, so the records counted
    // below are the ones the picture is drawn from.
    simtest::Boot boot(dev, 0.01);
    // The export is asked for only once there is a capture file for it to take.
    ASSERT_TRUE(simtest::wait_until([&] { return !dev.capture_files().empty(); }, 60));
    ASSERT_EQ(dev.devsim({"request", dev.root(), "export"}).status, 0);
    ASSERT_TRUE(simtest::wait_until([&] { return !sim::summarize(timeline()).reclamations.empty(); }, 120))
        << simtest::slurp(dev.path("/dev/sim/timeline"));
    EXPECT_EQ(boot.stop(), 0);
  }
  std::vector<Record> records = timeline();
  sim::RunSummary sum = sim::summarize(records);
  // Without these a run in which nothing happened would pass, as zero marks in the picture would
  // match zero in the summary.
  ASSERT_GE(sum.rotations, 1);
  ASSERT_GE(sum.exported, 1);
  ASSERT_GE(sum.monitor_end, 0);

  std::string svg_path = dev.path("/plot.svg");
  simtest::Outcome r = dev.devsim({"plot", dev.root(), svg_path});
  ASSERT_EQ(r.status, 0) << r.err;
  // With --noout xmllint prints no document, and its exit status tells whether the file is
  // well-formed.
  simtest::Outcome lint = simtest::run({"/usr/bin/xmllint", "--noout", svg_path});
  EXPECT_EQ(lint.status, 0) << lint.err;

  std::string svg = simtest::slurp(svg_path);
  auto count = [&](const std::string& part) {
    int n = 0;
    for (size_t at = svg.find(part); at != std::string::npos; at = svg.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"rotation\""), sum.rotations);
  EXPECT_EQ(count("class=\"reclaim\""), static_cast<int>(sum.reclamations.size()));
  EXPECT_EQ(count("class=\"export\""), sum.exported);
  // The fixed parts are expected exactly once, so one drawn twice fails as surely as one left out.
  EXPECT_EQ(count("class=\"monitor-end\""), 1);
  EXPECT_EQ(count("class=\"partition-size\""), 1);
  EXPECT_EQ(count("class=\"rotation-limit\""), 1);
  EXPECT_EQ(count("class=\"use\""), 1);
  // The legend names what the picture shows, and only that.
  EXPECT_EQ(count("class=\"legend-no-copy\""),
            sum.archived < static_cast<int>(sum.reclamations.size()) ? 1 : 0);
  // A legend entry depends on whether there is anything of its kind, not on how many: two archived
  // files still give one entry.
  EXPECT_EQ(count("class=\"legend-archived\""), sum.archived > 0 ? 1 : 0);
  EXPECT_EQ(count("class=\"legend-pair\""), count("class=\"pair\""));
  // The limit privlog logged: df's 12 MB less its 6 MB margin.
  EXPECT_EQ(count("rotation limit 6 MB, as privlog logged it"), 1);

}

// A rotation's two files reclaimed at one moment, and a rotation the
// boot's end cut short, right under the monitor's end line.
TEST(Plot, DotsStayCountableAndNoBandHidesUnderTheEndLine) {
  constexpr int64_t M = 1024 * 1024;
  // This device is never booted: its timeline is written by hand, which puts the marks at exact
  // times that a real run would not repeat.
  simtest::Device dev;
  std::string timeline;
  for (const Record& r : {rec(0, Mark::Boot), use(0, 0), use(500, 11 * M), rec(500, Mark::Rotation),
                          rec(501, Mark::Reclaim, "kernlog_1"), rec(501, Mark::Reclaim, "mainlog_1"),
                          rec(501, Mark::Gone, "kernlog_1", true), rec(501, Mark::Gone, "mainlog_1", true),
                          rec(502, Mark::New, "kernlog_2"), use(999, 11 * M), rec(999.5, Mark::Rotation),
                          rec(1000, Mark::BootEnd), rec(1000, Mark::Shutdown)})
    timeline += sim::format_record(r) + "\n";
  // Both reclamations fall at 501, so placed by time alone their dots would coincide. The last
  // rotation starts at 999.5 of 1000 seconds, which leaves its band almost no width of its own.
  simtest::spit(dev.path("/dev/sim/timeline"), timeline);
  std::string svg_path = dev.path("/plot.svg");
  simtest::Outcome r = dev.devsim({"plot", dev.root(), svg_path});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = simtest::slurp(svg_path);
  // Every dot can be counted: none covers another.
  std::vector<std::pair<double, double>> dots;
  const std::string dot = "<circle class=\"reclaim\" ";
  for (size_t at = svg.find(dot); at != std::string::npos; at = svg.find(dot, at + 1)) {
    double cx = 0, cy = 0;
    // The scan starts right after the class, so cx and cy must be the next attributes, in that
    // order.
    ASSERT_EQ(sscanf(svg.c_str() + at + dot.size(), "cx=\"%lf\" cy=\"%lf\"", &cx, &cy), 2);
    // Each dot is measured against all those before it, so every pair is compared once. The
    // distance is straight-line, so dots may be moved apart in either direction.
    for (const auto& d : dots) EXPECT_GE(std::hypot(d.first - cx, d.second - cy), 8.0) << cx << "," << cy;
    dots.emplace_back(cx, cy);
  }
  // No rotation band hides under the monitor's end line (2.5 wide).
  double end_x = 0;
  const std::string end = "class=\"monitor-end\" x1=\"";
  ASSERT_EQ(sscanf(svg.c_str() + svg.find(end) + end.size(), "%lf", &end_x), 1);
  const std::string band = "<rect class=\"rotation\" x=\"";
  for (size_t at = svg.find(band); at != std::string::npos; at = svg.find(band, at + 1)) {
    double x = 0, width = 0;
    // The y value is read and thrown away, and scanf does not count such a field, hence 2 and not
    // 3. It has to be a whole number for the scan to reach the width.
    ASSERT_EQ(sscanf(svg.c_str() + at + band.size(), "%lf\" y=\"%*d\" width=\"%lf", &x, &width), 2);
    EXPECT_GE(width, 3.0);
    // The line covers 1.25 on each side of its centre. With the centre at 900, a band from 899 to
    // 901 would be hidden, while one from 898 to 901 shows on the left.
    EXPECT_TRUE(x < end_x - 1.25 || x + width > end_x + 1.25) << x << "+" << width << " under " << end_x;
  }
  // Guards the loop above, which checks nothing if no dot is found: one dot for kernlog_1 and one
  // for mainlog_1.
  EXPECT_EQ(dots.size(), 2u);
}

}  // namespace
