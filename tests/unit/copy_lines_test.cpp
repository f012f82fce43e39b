// The owner cut of an ls -al line, and shell quoting of one word.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "files/owner_field.h"
#include "support/case_name.h"
#include "support/device_lines.h"

using testing_support::CaseName;
using testing_support::ls_al_line;

namespace {

struct OwnerCase {
  const char* name;
  std::string line;
  std::string field, owner;
};

class OwnerField : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerField, FirstNameAfterTheModePaddedToEightAndTrimmedToTheLastDigit) {
  const OwnerCase& c = GetParam();
  ::OwnerField field = owner_field(c.line);
  EXPECT_EQ(field.view(), c.field);
  EXPECT_EQ(trim_owner_name(field.view()), c.owner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerField,
    ::testing::Values(OwnerCase{"app", ls_al_line("u0_a55", "cache"), "u0_a55  ", "u0_a55"},
                      OwnerCase{"letter_last", ls_al_line("u0_a5x", "cache"), "u0_a5x  ", "u0_a5"},
                      OwnerCase{"system", ls_al_line("system", "cache"), "system  ", "sy"},
                      OwnerCase{"eight_characters", ls_al_line("u0_a1234", "cache"), "u0_a1234",
                                "u0_a1234"},
                      OwnerCase{"nine_characters", ls_al_line("u0_a12345", "cache"), "u0_a1234",
                                "u0_a1234"},
                      // The link count stands between the mode and the owner.
                      OwnerCase{"link_count",
                                "drwxrwx--x  3 u0_a55 u0_a55 4096 2024-01-01 00:00 cache\n",
                                "u0_a55  ", "u0_a55"},
                      OwnerCase{"label_and_link_count",
                                "drwxrwx--x. 12 u0_a155 u0_a155 4096 2024-01-01 00:00 cache\n",
                                "u0_a155 ", "u0_a155"},
                      OwnerCase{"line_ends_after_owner", "drwxrwx--x u0_a7\n", "u0_a7   ", "u0_a7"},
                      OwnerCase{"only_numbers", "drwxrwx--x 2 \n", "", ""},
                      OwnerCase{"mode_only", "drwxrwx--x ", "", ""},
                      OwnerCase{"empty", "", "", ""}),
    CaseName());

}  // namespace
