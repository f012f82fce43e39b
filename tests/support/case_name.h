// How parameterised test cases are named: by the `name` member of their
// parameter.  Every INSTANTIATE_TEST_SUITE_P passes CaseName() as its
// fourth argument, so a case reads e.g. Cases/DfLine.Reads/four_digit_total,
// the name is the same in every build (never printed parameter bytes, which
// hold pointers), and `--gtest_filter` or `ctest -R` can run it alone.
// GoogleTest refuses a name that is empty, repeated or not [A-Za-z0-9_].
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace testing_support
