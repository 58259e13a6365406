#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(Messages, WarningClosesAnOpenProgressLineOnce) {
  gv_line_open = 1;
  std::string s = capture_stderr([] {
    print_warning("first");
    print_warning("second %d", 2);
  });
  EXPECT_EQ(s, "\n* Warning : \"first\" \n* Warning : \"second 2\" \n");
  EXPECT_EQ(gv_line_open.load(), 0);
}

// Errors are thrown with their exact text and written only by the command line, which closes
// an open progress line first for the errors that ask it to (the allocation error never did).
TEST(Messages, ErrorsAreThrownWithTheirTextAndStatusOne) {
  auto thrown = [](auto f) {
    try {
      f();
    } catch (const drav_error& e) {
      return e;
    }
    return drav_error(-1, "not thrown");
  };
  const drav_error error = thrown([] { print_error("bad %s", "thing"); });
  EXPECT_EQ(error.status(), 1);
  EXPECT_EQ(error.text(), "* Error : \"bad thing\" \n");
  const drav_error alloc = thrown([] { alloc_error("feature", "InitFeature"); });
  EXPECT_EQ(alloc.status(), 1);
  EXPECT_EQ(alloc.text(), "* Allocation Error :\"feature\", function \"InitFeature()\"\n");

  gv_line_open = 1;
  std::string s = capture_stderr([&] { EXPECT_EQ(report_error(error), 1); });
  EXPECT_EQ(s, "\n* Error : \"bad thing\" \n");
  gv_line_open = 1;
  s = capture_stderr([&] { report_error(alloc); });
  EXPECT_EQ(s, "* Allocation Error :\"feature\", function \"InitFeature()\"\n");
  gv_line_open = 0;
}

}  // namespace
