/*
 * Pins the exact text of warnings and errors on standard error, and the exit status 1 of both
 * error functions.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// The flag set here makes the first warning begin with a newline; it is then 0, so the second does
// not.
TEST(Messages, WarningClosesAnOpenProgressLineOnce) {
  gv_line_open = 1;
  std::string s = capture_stderr([] {
    print_warning("first");
    print_warning("second %d", 2);
  });
  EXPECT_EQ(s, "\n* Warning : \"first\" \n* Warning : \"second 2\" \n");
  EXPECT_EQ(gv_line_open.load(), 0);
}

TEST(Messages, ErrorAndAllocationErrorEndWithStatusOne) {
  EXPECT_EXIT(print_error("bad %s", "thing"), testing::ExitedWithCode(1),
              "^\\* Error : \"bad thing\" \n$");
  EXPECT_EXIT(alloc_error("feature", "InitFeature"), testing::ExitedWithCode(1),
              "^\\* Allocation Error :\"feature\", function \"InitFeature\\(\\)\"\n$");
}

}  // namespace
