// Parsers of df, lsof and ls lines, and the in-use list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "probes/df_line.h"
#include "probes/in_use_list.h"
#include "platform/grow_buffer.h"
#include "platform/line_reader.h"
#include "platform/platform.h"
#include "platform/text_view.h"
#include "probes/listing_entry.h"
#include "probes/lsof_line.h"
#include "support/case_name.h"
#include "support/device_lines.h"

using testing_support::CaseName;
using testing_support::lsof_line;
using testing_support::lsof_line_text;
using testing_support::lsof_wide_line;

namespace {

using testing_support::operator<<;  // cases print as their names

struct DfCase {
  const char* name;
  std::string line;
  std::optional<int> total, free;
  std::string total_text, free_text;  // the number as the log line shows it
  char free_unit;                     // the character after the free number
};

class DfLine : public ::testing::TestWithParam<DfCase> {};

TEST_P(DfLine, ReadsSizeAndFreeFieldsByTheirOwnUnits) {
  const DfCase& c = GetParam();
  DfReading total = parse_df_line(c.line, DfField::Size);
  DfReading free = parse_df_line(c.line, DfField::Free);
  EXPECT_EQ(total.mb, c.total);
  EXPECT_EQ(free.mb, c.free);
  EXPECT_EQ(total.text, c.total_text);
  EXPECT_EQ(free.text, c.free_text);
  EXPECT_EQ(free.unit, c.free_unit);
}

// Lines in the device's columns (mount in 20, then each size in 6 with its
// unit letter, two blanks apart: Free's number in 40 to 45), and in others.
INSTANTIATE_TEST_SUITE_P(
    Cases, DfLine,
    ::testing::Values(
        DfCase{"decimals_kept_until_scaled",
               "/logger                  1.5G     1.0M    12.9M  4096\n", 1536, 12, "1.5", "12.9",
               'M'},
        // Each size is scaled by its own letter.
        DfCase{"free_in_M_of_G", "/logger                  1.5G     1.2G   300.0M  4096\n", 1536,
               300, "1.5", "300.0", 'M'},
        DfCase{"free_in_G_of_M", "/logger                500.0M     1.0M     1.5G  4096\n", 500,
               1536, "500.0", "1.5", 'G'},
        // A four-digit free size reaches left of the old free column.
        DfCase{"four_digit_free", "/logger               1023.9M     0.1M  1023.8M  4096\n",
               1023, 1023, "1023.9", "1023.8", 'M'},
        DfCase{"kilobytes_round_down", "/logger               2048.0K     1.0K   500.0K  4096\n",
               2, 0, "2048.0", "500.0", 'K'},
        DfCase{"real_zero", "/data                    0.0M     0.0M     0.0M  4096\n", 0, 0,
               "0.0", "0.0", 'M'},
        DfCase{"long_mount_name", "/mnt/vendor/persist/logger_partition    24.0M   23.0M   1.0M   4096\n",
               24, 1, "24.0", "1.0", 'M'},
        DfCase{"terabytes", "/data                    2.0T     0.8T     1.2T  4096\n", 2097152,
               1258291, "2.0", "1.2", 'T'},
        DfCase{"petabyte", "/data                    1.0P     0.0M     1.0P  4096\n", 1 << 30,
               1 << 30, "1.0", "1.0", 'P'},
        // Counts of 1K blocks, as a df without -h prints them.
        DfCase{"blocks_without_unit", "/dev/block/dm-5   253920     12    253908   1% /logger\n",
               247, 247, "253920", "253908", ' '},
        DfCase{"tabs", "/logger\t24.0M\t23.0M\t1.0M\n", 24, 1, "24.0", "1.0", 'M'},
        DfCase{"other_letter", "/data                    2.0X     1.0X     1.0X  4096\n",
               std::nullopt, std::nullopt, "2.0", "1.0", 'X'},
        DfCase{"more_after_unit", "/data                   2.0Gi     1.0G    1.0MB  4096\n",
               std::nullopt, std::nullopt, "2.0", "1.0", 'M'},
        DfCase{"no_digits", "/logger                  -.-M     x.yM      .5M  4096\n",
               std::nullopt, std::nullopt, "", "", '.'},
        DfCase{"header", "Filesystem               Size     Used     Free   Blksize\n",
               std::nullopt, std::nullopt, "", "", 'F'},
        // A line cut before its Free field is no mount's line.
        DfCase{"short_line", "/logger    1.5G\n", std::nullopt, std::nullopt, "", "", '\0'},
        DfCase{"beyond_int", "/logger  999999999.0G  1.0M  3000000G\n", std::nullopt,
               std::nullopt, "999999999.0", "3000000", 'G'},
        DfCase{"beyond_int64", "/logger  99999999999999999999  1  99999999999.9999999M\n",
               std::nullopt, std::nullopt, "99999999999999999999", "99999999999.9999999", 'M'}),
    CaseName());

TEST(DfLine, KeepsTheKiBOfAFreeSizeBelowAMegabyte) {
  EXPECT_EQ(parse_df_line("/logger  24.0M  23.5M  0.5M  4096\n", DfField::Free).kib, 512);
  EXPECT_EQ(parse_df_line("/dev/block/dm-5  24576  24000  576  98% /logger\n", DfField::Free).kib,
            576);
  EXPECT_EQ(parse_df_line("/logger  1.0T  0  0.1P\n", DfField::Free).kib,
            (int64_t{1} << 40) / 10);
}

struct LsofCase {
  const char* name;
  std::string line;
  LsofLineKind kind;
  std::string pid;  // the second field as read
  int pid_number;
  std::string names;  // where a path is searched; the whole line when unparsed
};

class LsofFields : public ::testing::TestWithParam<LsofCase> {};

TEST_P(LsofFields, PidIsTheSecondFieldNameFollowsTheEighth) {
  const LsofCase& c = GetParam();
  LsofLine line = parse_lsof_line(c.line);
  EXPECT_EQ(line.kind, c.kind);
  EXPECT_EQ(line.pid, c.pid);
  EXPECT_EQ(line.pidNumber, c.pid_number);
  std::string body = c.line.substr(0, c.line.find('\n'));
  EXPECT_EQ(line.name, c.kind == LsofLineKind::kUnparsed ? body : c.names);
}

const char kDenied[] =
    "logcat    54321       root  cwd   unknown                                         "
    "/proc/54321/cwd (readlink: Permission denied)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LsofFields,
    ::testing::Values(
        LsofCase{"held", lsof_line(977, "/logger/kernlog_1"), LsofLineKind::kFile, "977", 977,
                 "/logger/kernlog_1"},
        // Widths grow with the values: each shifts every later column.
        LsofCase{"long_command", lsof_wide_line(31001, "/logger/k", "logger_private_"),
                 LsofLineKind::kFile, "31001", 31001, "/logger/k"},
        LsofCase{"seven_digits", lsof_wide_line(1234567, "/logger/k"), LsofLineKind::kFile, "1234567",
                 1234567, "/logger/k"},
        LsofCase{"tabs", "logcat\t12\tlog\t3w\tREG\t0,43\t0\t2\t/logger/k\n", LsofLineKind::kFile,
                 "12", 12, "/logger/k"},
        LsofCase{"name_with_blanks", lsof_line(5, "/logger/a  b c"), LsofLineKind::kFile, "5", 5,
                 "/logger/a  b c"},
        LsofCase{"no_newline", "sh 7 log 3w REG 0,43 0 2 /logger/k", LsofLineKind::kFile, "7", 7,
                 "/logger/k"},
        // A descriptor lsof could not read names no file, whatever follows.
        LsofCase{"readlink_denied", kDenied, LsofLineKind::kUnreadable, "54321", 0, ""},
        LsofCase{"opendir_denied",
                 "logcat 54321 root NOFD unknown /proc/54321/fd (opendir: Permission denied)\n",
                 LsofLineKind::kUnreadable, "54321", 0, ""},
        // The same words where a file's device stands are a name.
        LsofCase{"denial_as_a_name",
                 "sh 7 log 3w REG 0,43 0 2 /proc/1/fd/3 (readlink: x)\n", LsofLineKind::kFile,
                 "7", 7, "/proc/1/fd/3 (readlink: x)"},
        // Lines whose fields do not parse are searched whole.
        LsofCase{"command_with_blank", lsof_wide_line(2000001, "/logger/k", "a b"),
                 LsofLineKind::kUnparsed, "b", 0, ""},
        LsofCase{"letters", lsof_line_text("  abc ", "/logger/a"), LsofLineKind::kUnparsed, "abc",
                 0, ""},
        LsofCase{"negative", "logcat -12 root 4u REG 253,0 0 0 /logger/a\n",
                 LsofLineKind::kUnparsed, "-12", 0, ""},
        LsofCase{"zero", "logcat 0 root 4u REG 253,0 0 0 /logger/a\n", LsofLineKind::kUnparsed,
                 "0", 0, ""},
        LsofCase{"ten_digits", "logcat 1234567890 root 4u REG 253,0 0 0 /x\n",
                 LsofLineKind::kUnparsed, "1234567890", 0, ""},
        LsofCase{"no_name", "logcat 12 root 4u REG 253,0 0 0   \n", LsofLineKind::kUnparsed, "12",
                 0, ""},
        LsofCase{"header", testing_support::lsof_header_line(), LsofLineKind::kUnparsed, "PID", 0,
                 ""},
        LsofCase{"short_line", "logcat\n", LsofLineKind::kUnparsed, "", 0, ""},
        LsofCase{"empty", "", LsofLineKind::kUnparsed, "", 0, ""}),
    CaseName());

// As a fixed-string grep, but in the name alone: a longer path held counts
// for a shorter one it begins with; a denied line names nothing.
TEST(LsofFields, NamesAPathAsGrepWouldWithinTheName) {
  const std::string text = lsof_line(5, "/logger/kernlog_10");
  LsofLine held = parse_lsof_line(text);  // views into |text|
  EXPECT_TRUE(lsof_line_names(held, "/logger/kernlog_10"));
  EXPECT_TRUE(lsof_line_names(held, "/logger/kernlog_1"));
  EXPECT_TRUE(lsof_line_names(held, "kernlog_10"));
  EXPECT_FALSE(lsof_line_names(held, "/logger/kernlog_2"));
  EXPECT_FALSE(lsof_line_names(held, "logcat"));  // the command is no name
  EXPECT_FALSE(lsof_line_names(held, ""));
  EXPECT_FALSE(lsof_line_names(parse_lsof_line(kDenied), "/proc/54321/cwd"));
  EXPECT_TRUE(lsof_line_names(parse_lsof_line(lsof_wide_line(1, "/logger/k", "a b")), "/logger/k"));
}

// The descriptor a file line names, which the kill checks before it
// signals; a name held otherwise than by a descriptor gives none.
TEST(LsofFields, DescriptorFromTheFdField) {
  const std::pair<const char*, int> cases[] = {{"3w", 3},   {"10r", 10}, {"251u", 251}, {"4", 4},
                                               {"cwd", -1}, {"txt", -1}, {"mem", -1},  {"3a4", -1},
                                               {"12345678901", -1}};
  for (const auto& [fd, want] : cases) {
    std::string text = std::string("logcat 12 log ") + fd + " REG 0,43 0 2 /logger/k\n";
    EXPECT_EQ(parse_lsof_line(text).fd, want) << fd;
  }
}

TEST(LsofName, FromColumn81AtMost40WithoutTheNewline) {
  std::string long_name = "/logger/" + std::string(50, 'k');
  // On the device's lines the field begins with the blank before the name.
  EXPECT_EQ(lsof_name_field(lsof_line(1, "/logger/kernlog_1")), " /logger/kernlog_1");
  EXPECT_EQ(lsof_name_field(lsof_line(1, long_name)), " " + long_name.substr(0, 39));
  EXPECT_EQ(lsof_name_field(std::string(81, ' ') + "\n"), "");
  EXPECT_EQ(lsof_name_field(std::string(81, ' ') + "x\n"), "x");
  EXPECT_EQ(lsof_name_field("short\n"), "");
  // A piece of a longer line has no newline; its last character is dropped.
  EXPECT_EQ(lsof_name_field(std::string(81, ' ') + "ab"), "a");
}

// Only output that begins with lsof's header comes from a working lsof.
TEST(LsofHeader, TheFirstLineOfEveryLsof) {
  EXPECT_TRUE(lsof_is_header("COMMAND     PID   TID TASKCMD   USER   FD      TYPE DEVICE SIZE/OFF NODE NAME\n"));
  EXPECT_TRUE(lsof_is_header("COMMAND     PID    USER   FD      TYPE    DEVICE  SIZE/OFF      NODE NAME\n"));
  EXPECT_TRUE(lsof_is_header(testing_support::lsof_header_line()));
  EXPECT_FALSE(lsof_is_header(lsof_line(1, "/logger/kernlog_1")));
  EXPECT_FALSE(lsof_is_header(" COMMAND PID\n"));
  EXPECT_FALSE(lsof_is_header("COMMAND\n"));
  EXPECT_FALSE(lsof_is_header(""));
}

// As a fixed-string grep: anywhere in the line, a longer path held counts
// for a shorter one it begins with, the newline is no part of the line.
TEST(LsofMentions, ThePathAnywhereInTheLine) {
  std::string line = lsof_line(5, "/logger/kernlog_10");
  EXPECT_TRUE(lsof_line_mentions(line, "/logger/kernlog_10"));
  EXPECT_TRUE(lsof_line_mentions(line, "/logger/kernlog_1"));
  EXPECT_FALSE(lsof_line_mentions(line, "/logger/kernlog_2"));
  EXPECT_FALSE(lsof_line_mentions(line, "/logger/kernlog_10\n"));
  EXPECT_FALSE(lsof_line_mentions(line, ""));
  EXPECT_TRUE(lsof_line_mentions(std::string("a\0b /logger/x", 14), "/logger/x"));
}

// A descriptor that reads back |text|, as a tool's output would.
int text_fd(const std::string& text) {
  int fd = memfd_create("lines", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::vector<std::string> read_lines(const std::string& text, bool* overlong) {
  int fd = text_fd(text);
  std::vector<std::string> out;
  LineReader lines(fd);
  while (auto l = lines.next()) out.emplace_back(*l);
  *overlong = lines.overlong();
  EXPECT_TRUE(lines.clean_end());
  close(fd);
  return out;
}

// Whole lines, NUL bytes kept, the last one without its newline; a line
// too long to hold is dropped and reported, not cut into others.
TEST(LineReader, WholeLinesAndOverlongOnesReported) {
  bool overlong = false;
  std::string nul("b\0c\n", 4);
  std::string big(LineReader::kLineMax + 10, 'x');
  std::vector<std::string> want = {"a\n", nul, "/logger/kernlog_1\n", "last"};
  EXPECT_EQ(read_lines("a\n" + nul + big + "\n/logger/kernlog_1\nlast", &overlong), want);
  EXPECT_TRUE(overlong);
  // An overlong last line without its newline leaves no piece of it.
  EXPECT_EQ(read_lines("a\n" + big, &overlong), std::vector<std::string>{"a\n"});
  EXPECT_TRUE(overlong);
  // Many lines across the buffer's refills.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += lsof_line(i, "/logger/kernlog_" + std::to_string(i));
  std::vector<std::string> lines = read_lines(many, &overlong);
  ASSERT_EQ(lines.size(), 5000u);
  EXPECT_EQ(lines[4321], lsof_line(4321, "/logger/kernlog_4321"));
  EXPECT_FALSE(overlong);
  EXPECT_TRUE(read_lines("", &overlong).empty());
  // A line that fills the buffer exactly, newline included, after another
  // line: whole once the buffer is refilled from its start; one byte more
  // and it is dropped.
  for (size_t size : {LineReader::kLineMax - 1, LineReader::kLineMax, LineReader::kLineMax + 1}) {
    std::string line(size - 1, 'y');
    line += '\n';
    bool fits = size <= LineReader::kLineMax;
    std::vector<std::string> got = read_lines("a\n" + line + "z\n", &overlong);
    std::vector<std::string> expected = {"a\n"};
    if (fits) expected.push_back(line);
    expected.push_back("z\n");
    EXPECT_EQ(got, expected) << size;
    EXPECT_EQ(overlong, !fits) << size;
  }
}

// gets() and peek() read as fgets() and getc() read the same bytes: pieces
// of at most 254 characters, cut after a newline, NUL bytes in them.
TEST(LineReader, GetsAndPeekReadAsStdioDoes) {
  const std::string cases[] = {
      "", "a\nb\n", "no newline", std::string(254, 'n') + "\nnext\n", std::string(600, 'l') + "\n",
      std::string("nul\0inside\nafter\n", 18), "\n\n",
  };
  for (const std::string& text : cases) {
    std::string copy = text;
    FILE* in = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "r");
    ASSERT_TRUE(in);
    int fd = text_fd(text);
    LineReader lines(fd);
    for (;;) {
      char want[platform::kOutputLineSize], got[platform::kOutputLineSize];
      bool more = fgets(want, sizeof(want), in) != nullptr;
      ASSERT_EQ(lines.gets(got, sizeof(got)), more) << text;
      if (!more) break;
      EXPECT_EQ(memcmp(want, got, strlen(want) + 1), 0) << text;
      int c = getc(in);
      if (c != EOF) ungetc(c, in);
      EXPECT_EQ(lines.peek(), c == EOF ? -1 : c) << text;
    }
    EXPECT_EQ(lines.peek(), -1);
    EXPECT_TRUE(lines.clean_end());
    fclose(in);
    close(fd);
  }
}

// A read that fails ends the output as unclean; no descriptor is an end.
TEST(LineReader, ReadErrorIsNoCleanEnd) {
  int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  LineReader failing(dir);
  EXPECT_FALSE(failing.next());
  EXPECT_TRUE(failing.failed());
  EXPECT_FALSE(failing.clean_end());
  close(dir);
  LineReader none(-1);
  EXPECT_FALSE(none.next());
  EXPECT_FALSE(none.failed());
  EXPECT_TRUE(none.clean_end());
}

// The one search of a text in another answers as string_view::find does,
// at either end, across NUL bytes and with a partial match before the
// real one.
TEST(Contains, AgreesWithFind) {
  using std::string_view;
  const std::pair<string_view, string_view> cases[] = {
      {"", ""}, {"abc", ""}, {"", "a"}, {"abc", "abc"}, {"abc", "abcd"}, {"aab", "ab"},
      {"abcd", "cd"}, {"abcd", "ab"}, {"kernlo", "kernlog"}, {"a_kernlog_1", "kernlog"},
      {string_view("a\0b", 3), string_view("\0b", 2)}, {string_view("a\0b", 3), "ab"},
      {"mainmainlog", "mainlog"}, {"x", "y"},
  };
  for (const auto& [text, part] : cases) {
    EXPECT_EQ(contains(text, part), text.find(part) != string_view::npos)
        << std::string(text) << " / " << std::string(part);
  }
}

// The character search, the order and the equality answer as the
// library's find, < and == do: from a start, past the end, at a NUL, and
// with bytes above 0x7f (which sort after ASCII, as unsigned bytes).
TEST(TextOrder, FindCharOrderAndEqualityAgreeWithTheLibrary) {
  using std::string_view;
  const string_view texts[] = {"", "a", "ab", "abc", "b", string_view("a\0b", 3), "\xe9", "z",
                               "kernlog_2", "kernlog_10"};
  for (string_view a : texts) {
    for (char c : {'a', 'b', '\0', '\xe9'}) {
      for (size_t from : {size_t{0}, size_t{1}, size_t{5}}) {
        EXPECT_EQ(find_char(a, c, from), a.find(c, from)) << std::string(a) << " " << int(c) << " " << from;
      }
    }
    for (string_view b : texts) {
      EXPECT_EQ(sorts_before(a, b), a < b) << std::string(a) << " / " << std::string(b);
      EXPECT_EQ(same_view(a, b), a == b) << std::string(a) << " / " << std::string(b);
    }
    const std::string c(a);
    EXPECT_EQ(same_text(c.c_str(), "ab"), c == "ab") << c;
  }
}

// What was appended stays, in order, through the buffer's growth; clear()
// empties it for a fresh start.
TEST(GrowBuffer, KeepsEveryByteThroughItsGrowth) {
  platform::GrowBuffer b;
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string piece = "/logger/kernlog_" + std::to_string(i) + '\0';
    ASSERT_TRUE(b.append(piece.data(), piece.size()));
    want += piece;
  }
  ASSERT_EQ(b.size(), want.size());
  EXPECT_EQ(std::string(b.data(), b.size()), want);
  b.clear();
  EXPECT_EQ(b.size(), 0u);
  ASSERT_TRUE(b.append("x", 1));
  EXPECT_EQ(std::string(b.data(), b.size()), "x");
}

TEST(InUseList, TwelveDistinctFieldsJoinedAndSearchedByContainment) {
  InUseList list;
  EXPECT_FALSE(list.add(""));  // an empty field always occurs already
  for (int i = 1; i <= 13; ++i) {
    std::string field = "/logger/kernlog_" + std::to_string(100 + i);
    EXPECT_EQ(list.add(field), i <= 12) << field;
    EXPECT_FALSE(list.add(field));  // the same file again counts once
  }
  EXPECT_TRUE(list.full());
  EXPECT_TRUE(list.contains("kernlog_112"));
  EXPECT_FALSE(list.contains("kernlog_113"));
  EXPECT_TRUE(list.contains("kernlog_11"));  // kernlog_110 held
  // No separator: a name can match across two fields.
  EXPECT_TRUE(list.contains("101/logger/kern"));
  EXPECT_EQ(std::string(list.c_str()).size(), 12u * 19u);
}

TEST(InUseList, FieldIsCutAt40) {
  InUseList list;
  std::string name(45, 'k');
  EXPECT_TRUE(list.add(name));
  EXPECT_TRUE(list.contains(name.substr(0, 40)));
  EXPECT_FALSE(list.contains(name));
}

struct EntryCase {
  const char* name;
  std::string piece;
  bool after_piece;
  std::optional<std::string> entry;
};

class ListingEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ListingEntry, OnlyWholeLinesNamingAFile) {
  const EntryCase& c = GetParam();
  auto entry = listing_entry(c.piece, c.after_piece);
  EXPECT_EQ(entry ? std::optional<std::string>(std::string(*entry)) : std::nullopt, c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListingEntry,
    ::testing::Values(EntryCase{"plain", "kernlog_1\n", false, "kernlog_1"},
                      EntryCase{"substitution", "kernlog_$(touch x)\n", false,
                                "kernlog_$(touch x)"},
                      EntryCase{"dot", ".\n", false, std::nullopt},
                      EntryCase{"dot_dot", "..\n", false, std::nullopt},
                      EntryCase{"empty_line", "\n", false, std::nullopt},
                      EntryCase{"parent_path", "../kernlog\n", false, std::nullopt},
                      EntryCase{"absolute_path", "/logger/kernlog_1\n", false, std::nullopt},
                      // The pieces of a line longer than the buffer, first and last.
                      EntryCase{"long_line_head", std::string(254, 'k'), false, std::nullopt},
                      EntryCase{"long_line_tail", "kernlog_tail\n", true, std::nullopt},
                      // A last line without its newline would lose a character.
                      EntryCase{"no_newline", "kernlog_2", false, std::nullopt}),
    CaseName());

}  // namespace
