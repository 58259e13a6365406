#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

TEST(Messages, WarningClosesAnOpenProgressLineOnce) {
  progress_line line;
  line.opened();
  std::string s = capture_stderr([&] {
    print_warning_on(&line, "first");
    print_warning_on(&line, "second %d", 2);
    print_warning_on(nullptr, "third");
  });
  EXPECT_EQ(s, "\n* Warning : \"first\" \n* Warning : \"second 2\" \n* Warning : \"third\" \n");
  // Two runs' lines are apart: closing one leaves the other open.
  progress_line other;
  line.opened();
  other.opened();
  s = capture_stderr([&] {
    print_warning_on(&line, "a");
    print_warning_on(&line, "b");
    print_warning_on(&other, "c");
  });
  EXPECT_EQ(s, "\n* Warning : \"a\" \n* Warning : \"b\" \n\n* Warning : \"c\" \n");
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

  progress_line line;
  line.opened();
  std::string s = capture_stderr([&] { EXPECT_EQ(report_error(error, &line), 1); });
  EXPECT_EQ(s, "\n* Error : \"bad thing\" \n");
  line.opened();
  s = capture_stderr([&] { report_error(alloc, &line); });
  EXPECT_EQ(s, "* Allocation Error :\"feature\", function \"InitFeature()\"\n");
  s = capture_stderr([&] { report_error(error, &line); });  // the allocation error left it open
  EXPECT_EQ(s, "\n* Error : \"bad thing\" \n");
}

}  // namespace
