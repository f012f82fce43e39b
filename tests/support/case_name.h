// How parameterised test cases are named: by the `name` member of their
// parameter.  Every INSTANTIATE_TEST_SUITE_P passes CaseName() as its
// fourth argument, so a case reads e.g. Cases/DfLine.Reads/four_digit_total,
// the name is the same in every build (never printed parameter bytes, which
// hold pointers), and `--gtest_filter` or `ctest -R` can run it alone.
// GoogleTest refuses a name that is empty, repeated or not [A-Za-z0-9_].
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

// A case prints as its name, in --gtest_list_tests and in failure messages,
// not as its bytes: `using testing_support::operator<<;` in the namespace
// of the case structs makes GoogleTest find it.
template <class Case, class = decltype(std::string_view(std::declval<const Case&>().name))>
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << std::string_view(c.name);
}
// The same for cases that call it their label.
template <class Case, class = decltype(std::string_view(std::declval<const Case&>().label)), class = void>
std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << std::string_view(c.label);
}

}  // namespace testing_support
