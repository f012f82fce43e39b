// Local time from time zone files: offsets checked against the C library
// reading the same file, and dates against gmtime_r.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/tzif.h"

namespace {

using platform::civil_time;
using platform::tzif_offset;

// One local time type record: seconds east of UTC and the daylight saving flag. block() writes it
// as six bytes, so int32_t matches the width of the offset on disk.
struct Type {
  int32_t utoff;
  bool dst;
};

void put32(std::string& s, uint32_t v) {
  // Most significant byte first, as the format requires. The cast keeps the low eight bits of each
  // shift, so 3600 (0x0E10) becomes 00 00 0E 10.
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

// One data block with its header: times of |time_size| bytes.
std::string block(char version, const std::vector<int64_t>& times, const std::vector<uint8_t>& idx,
                  const std::vector<Type>& types, int time_size, uint32_t leaps) {
  std::string s = "TZif";
  s.push_back(version);
  s.append(15, '\0');
  // The order is fixed by the format: UT/local flags, standard/wall flags, leap seconds,
  // transitions, types, name bytes. With the 20 bytes above, this makes a 44-byte header. The
  // final 4 must match the name bytes appended below.
  for (uint32_t n : {0u, 0u, leaps, static_cast<uint32_t>(times.size()), static_cast<uint32_t>(types.size()), 4u})
    put32(s, n);
  for (int64_t t : times) {
    // The high word goes first. With 4-byte times only the low word is written, so a time must fit
    // in 32 signed bits to survive in the first block.
    if (time_size == 8) put32(s, static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32));
    put32(s, static_cast<uint32_t>(t));
  }
  for (uint8_t i : idx) s.push_back(static_cast<char>(i));
  for (size_t i = 0; i < types.size(); ++i) {
    put32(s, static_cast<uint32_t>(types[i].utoff));
    s.push_back(types[i].dst ? 1 : 0);
    // Index into the name bytes: every type shares the one name at 0.
    s.push_back(0);
  }
  // The length 4 takes in the terminating NUL, which the name count includes.
  s.append("ZZZ", 4);
  // A leap record is a time plus a 4-byte correction, hence time_size + 4; its contents stay zero.
  for (uint32_t i = 0; i < leaps; ++i) s.append(static_cast<size_t>(time_size) + 4, '\0');
  return s;
}

// A version 2 file: the same data in both blocks, then the footer.
std::string zone(const std::vector<int64_t>& times, const std::vector<uint8_t>& idx,
                 const std::vector<Type>& types, const std::string& footer, uint32_t leaps = 0) {
  return block('2', times, idx, types, 4, leaps) + block('2', times, idx, types, 8, leaps) + "\n" + footer +
         "\n";
}

const int64_t kSpring = 1711846800;  // 2024-03-31 01:00 UTC
const int64_t kAutumn = 1729990800;  // 2024-10-27 01:00 UTC
const std::vector<Type> kCet{{3600, false}, {7200, true}};

// The offset the C library gives at |t| with |file| as the zone.
long libc_offset(const std::string& file, int64_t t) {
  // Must be a writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/privlog-tzif.XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(fd);
  // The leading colon makes the C library read the rest as a file path rather than as a POSIX rule
  // string.
  setenv("TZ", (std::string(":") + path).c_str(), 1);
  // localtime_r need not reread TZ itself, so tzset has to load the zone first, while the file
  // still exists.
  tzset();
  time_t when = static_cast<time_t>(t);
  struct tm tm = {};
  localtime_r(&when, &tm);
  unsetenv("TZ");
  tzset();
  unlink(path);
  return tm.tm_gmtoff;
}

struct OffsetCase {
  const char* what;
  std::string file;
  int64_t t;
  bool own;  // answered here, not left to the C library
};

TEST(TzifOffset, AgreesWithTheCLibraryOrLeavesItToIt) {
  // POSIX offsets count west as positive, so CET-1 is 3600 seconds east. The rule's changes, 02:00
  // CET and 03:00 CEST, both fall at 01:00 UTC, in line with kSpring and kAutumn.
  const std::string cet_rule = zone({kSpring, kAutumn}, {1, 0}, kCet, "CET-1CEST,M3.5.0,M10.5.0/3");
  const std::vector<OffsetCase> cases = {
      {"utc", zone({}, {}, {{0, false}}, "UTC0"), 1700000000, true},
      {"fixed east, angle name", zone({}, {}, {{10800, false}}, "<+03>-3"), 1700000000, true},
      {"fixed west with minutes", zone({}, {}, {{-12600, false}}, "NST3:30"), 1700000000, true},
      {"no footer text: type 0", zone({}, {}, {{19800, false}}, ""), 1700000000, true},
      {"before the first transition", cet_rule, kSpring - 1, true},
      {"summer", cet_rule, kSpring + 86400, true},
      {"at a transition: the new type", cet_rule, kSpring, true},
      {"past the last: the footer's rule", cet_rule, kAutumn + 86400, false},
      {"past the last: a plain footer", zone({kSpring}, {1}, {{3600, false}, {32400, false}}, "JST-9"),
       kSpring + 86400, true},
      {"far past", zone({}, {}, {{0, false}}, "UTC0"), -2208988800, true},
  };
  for (const OffsetCase& c : cases) {
    std::optional<int32_t> ours = tzif_offset(c.file, c.t);
    // Checks who answers, so a missing value in a case marked own fails here even though the
    // comparison below is skipped.
    EXPECT_EQ(ours.has_value(), c.own) << c.what;
    if (ours) {
      EXPECT_EQ(*ours, libc_offset(c.file, c.t)) << c.what;
    }
  }
}

TEST(TzifOffset, VersionOneFileHasNoFooter) {
  std::string v1 = block('\0', {kSpring, kAutumn}, {1, 0}, kCet, 4, 0);
  EXPECT_EQ(tzif_offset(v1, kSpring + 86400), 7200);
  // Past the last transition, with no footer to consult, the last type stays in force.
  EXPECT_EQ(tzif_offset(v1, kAutumn + 86400), 3600);
}

TEST(TzifOffset, FilesItCannotTrustAreLeftToTheCLibrary) {
  const std::string good = zone({kSpring, kAutumn}, {1, 0}, kCet, "CET-1");
  // Proves that the undamaged file is answered at the same instant, so each refusal below comes
  // from the defect introduced.
  ASSERT_TRUE(tzif_offset(good, kAutumn + 1));
  std::string bad_magic = good;
  bad_magic[0] = 'X';
  // The good file is a 70-byte first block, a 78-byte second and a 7-byte footer, 155 in all. The
  // first cut keeps 97 bytes, leaving the first block whole; the second drops only the closing
  // newline. In the out-of-range case, index 2 points past the two types 0 and 1.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"bad magic", bad_magic},
      {"cut in its data", good.substr(0, good.size() / 2 + 20)},
      {"cut in its footer", good.substr(0, good.size() - 1)},
      {"leap seconds", zone({kSpring}, {1}, kCet, "CET-1", 1)},
      {"type out of range", zone({kSpring}, {2}, kCet, "CET-1")},
      {"no types", zone({}, {}, {}, "CET-1")},
      {"unsorted", zone({kAutumn, kSpring}, {1, 0}, kCet, "CET-1")},
      {"footer with a trailing word", zone({}, {}, {{0, false}}, "UTC0 x")},
  };
  for (const auto& [what, file] : cases) EXPECT_FALSE(tzif_offset(file, kAutumn + 1)) << what;
}

TEST(CivilTime, MatchesGmtime) {
  // Edges: the epoch and the second before it, the first and last second of 29 February 2000, the
  // end of 2099, the start of 1900 and the end of 9999.
  std::vector<int64_t> times = {0, -1, 951782400, 951868799, 4102444799, -2208988800, 253402300799};
  // The extra 3607 seconds move the time of day on by 1:00:07 at each step, so the sweep varies
  // hours, minutes and seconds as well as dates, from before 1970 to about 2170.
  for (int64_t t = -86400LL * 800; t < 86400LL * 366 * 200; t += 86400LL * 37 + 3607) times.push_back(t);
  for (int64_t t : times) {
    time_t when = static_cast<time_t>(t);
    struct tm g = {};
    gmtime_r(&when, &g);
    platform::CivilTime c = civil_time(t);
    // struct tm counts years from 1900 and months from 0, while CivilTime holds the calendar
    // numbers.
    ASSERT_EQ(c.year, g.tm_year + 1900) << t;
    ASSERT_EQ(c.month, g.tm_mon + 1) << t;
    ASSERT_EQ(c.day, g.tm_mday) << t;
    ASSERT_EQ(c.hour, g.tm_hour) << t;
    ASSERT_EQ(c.minute, g.tm_min) << t;
    ASSERT_EQ(c.second, g.tm_sec) << t;
  }
}

}  // namespace
