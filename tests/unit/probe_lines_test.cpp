// Parsers of df, lsof and ls lines, and the in-use list.
#include <gtest/gtest.h>

#include <stdio.h>

#include <optional>
#include <string>
#include <vector>

#include "probes/df_line.h"
#include "probes/in_use_list.h"
#include "probes/line_reader.h"
#include "probes/listing_entry.h"
#include "probes/lsof_line.h"
#include "support/device_lines.h"

using testing_support::df_line;
using testing_support::lsof_line;
using testing_support::lsof_line_text;

namespace {

// A line whose character |at| starts |text|, blanks before it.
std::string at(size_t column, const std::string& text) { return std::string(column, ' ') + text; }

struct DfCase {
  const char* name;
  std::string line;
  std::optional<int> total, free;
  char total_unit, free_unit;  // after the number, else after the column
};

class DfLine : public ::testing::TestWithParam<DfCase> {};

TEST_P(DfLine, ReadsEachSizeByItsOwnUnit) {
  const DfCase& c = GetParam();
  DfReading total = parse_df_line(c.line, kDfTotalColumn);
  DfReading free = parse_df_line(c.line, kDfFreeColumn);
  EXPECT_EQ(total.mb, c.total);
  EXPECT_EQ(free.mb, c.free);
  EXPECT_EQ(total.unit, c.total_unit);
  EXPECT_EQ(free.unit, c.free_unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DfLine,
    ::testing::Values(
        DfCase{"decimals_kept_until_scaled", df_line("/logger", "1.5G", "1.0M", "12.9M"), 1536,
               12, 'G', 'M'},
        DfCase{"four_digit_total", df_line("/logger", "1023.9M", "0.0M", "1023.9M"), 1023, 1023,
               'M', 'M'},
        // Each free size is scaled by its own letter, not the total's.
        DfCase{"free_in_M_of_G", df_line("/logger", "1.5G", "1.2G", "300.0M"), 1536, 300, 'G',
               'M'},
        DfCase{"free_in_G_of_M", df_line("/logger", "500.0M", "1.0M", "1.5G"), 500, 1536, 'M',
               'G'},
        DfCase{"kilobytes_round_down", df_line("/logger", "2048.0K", "1.0K", "500.0K"), 2, 0,
               'K', 'K'},
        DfCase{"real_zero", df_line("/data", "0.0M", "0.0M", "0.0M"), 0, 0, 'M', 'M'},
        DfCase{"other_letter", df_line("/data", "2.0T", "1.0T", "1.0T"), std::nullopt,
               std::nullopt, 'T', 'T'},
        DfCase{"missing_unit", at(22, "   1.5   ") + at(10, "   3.0\n"), std::nullopt,
               std::nullopt, ' ', '\n'},
        DfCase{"short_line", "/logger    1.5G\n", std::nullopt, std::nullopt, '\0', '\0'},
        DfCase{"line_ends_in_total", at(22, "   1.5G\n"), 1536, std::nullopt, 'G', '\0'},
        // Digits left of a column belong to another field.
        DfCase{"digits_before_columns", at(21, "91023.9M") + at(11, "7 300.0M\n"), 1023, 300, 'M',
               'M'},
        // A number that begins past the free column is not the free size.
        DfCase{"digits_after_free_column", at(22, "   1.0M") + at(17, "12.0M\n"), 1, std::nullopt,
               'M', '1'},
        DfCase{"no_digits", at(22, "   -.-M") + at(13, "   x.yM\n"), std::nullopt,
               std::nullopt, 'M', '.'},
        DfCase{"beyond_int", at(22, "999999999.0G\n"), std::nullopt, std::nullopt, 'G', '\0'}),
    [](const ::testing::TestParamInfo<DfCase>& i) { return std::string(i.param.name); });

TEST(DfLine, NumberTextIsTheColumnUpToTheUnit) {
  std::string line = df_line("/logger", "1.5G", "1.0M", "300.0M");
  EXPECT_EQ(parse_df_line(line, kDfTotalColumn).text, "   1.5");
  EXPECT_EQ(parse_df_line(line, kDfFreeColumn).text, "  300.0");
}

struct PidCase {
  std::string line;
  int pid;
};

class LsofPid : public ::testing::TestWithParam<PidCase> {};

TEST_P(LsofPid, ReadsColumnsNineToFourteen) {
  EXPECT_EQ(parse_pid(lsof_pid_text(GetParam().line)), GetParam().pid);
}

INSTANTIATE_TEST_SUITE_P(Cases, LsofPid,
                         ::testing::Values(PidCase{lsof_line(977, "/logger/kernlog_1"), 977},
                                           PidCase{lsof_line(32767, "/logger/a"), 32767},
                                           PidCase{lsof_line_text("   977", "/logger/a"), 977},
                                           PidCase{lsof_line_text("      ", "/logger/a"), 0},
                                           PidCase{lsof_line_text("  abc ", "/logger/a"), 0},
                                           PidCase{lsof_line_text("  12 3", "/logger/a"), 12},
                                           // Digits past column 14 are not the pid's.
                                           PidCase{"logcat       " + std::string(" 4567"), 4},
                                           PidCase{"logcat\n", 0}, PidCase{"", 0}));

TEST(LsofName, FromColumn81AtMost40WithoutTheNewline) {
  std::string long_name = "/logger/" + std::string(50, 'k');
  EXPECT_EQ(lsof_name_field(lsof_line(1, "/logger/kernlog_1")), "/logger/kernlog_1");
  EXPECT_EQ(lsof_name_field(lsof_line(1, long_name)), long_name.substr(0, 40));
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

std::vector<std::string> read_lines(const std::string& text, bool* overlong) {
  std::string copy = text;
  FILE* in = fmemopen(&copy[0], copy.size(), "r");
  std::vector<std::string> out;
  LineReader lines(in);
  while (auto l = lines.next()) out.emplace_back(*l);
  *overlong = lines.overlong();
  EXPECT_TRUE(lines.clean_end());
  fclose(in);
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
  // Many lines across the buffer's refills.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += lsof_line(i, "/logger/kernlog_" + std::to_string(i));
  std::vector<std::string> lines = read_lines(many, &overlong);
  ASSERT_EQ(lines.size(), 5000u);
  EXPECT_EQ(lines[4321], lsof_line(4321, "/logger/kernlog_4321"));
  EXPECT_FALSE(overlong);
  EXPECT_TRUE(read_lines("", &overlong).empty());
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
    ::testing::Values(EntryCase{"kernlog_1\n", false, "kernlog_1"},
                      EntryCase{"kernlog_$(touch x)\n", false, "kernlog_$(touch x)"},
                      EntryCase{".\n", false, std::nullopt}, EntryCase{"..\n", false, std::nullopt},
                      EntryCase{"\n", false, std::nullopt},
                      EntryCase{"../kernlog\n", false, std::nullopt},
                      EntryCase{"/logger/kernlog_1\n", false, std::nullopt},
                      // The pieces of a line longer than the buffer, first and last.
                      EntryCase{std::string(254, 'k'), false, std::nullopt},
                      EntryCase{"kernlog_tail\n", true, std::nullopt},
                      // A last line without its newline would lose a character.
                      EntryCase{"kernlog_2", false, std::nullopt}));

}  // namespace
