/*
 * Checks the exact text of warnings and errors on stderr. Warnings return, so their output is
 * captured through a temporary file; errors exit, so they run as death tests.
 */
#include "driver/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <string>

namespace {

// Captures what a call writes on stderr.
template <class F>
std::string capture_stderr(F f) {
  // Text still buffered from before must reach the real stderr, not the capture.
  std::fflush(stderr);
  FILE* tmp = std::tmpfile();
  int saved = dup(fileno(stderr));
  dup2(fileno(tmp), fileno(stderr));
  f();
  std::fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  // The duplicated descriptor shares its file offset with tmp, so the writes left it at the end.
  std::rewind(tmp);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) s.append(buf, n);
  std::fclose(tmp);
  return s;
}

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
