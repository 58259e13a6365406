// Every run gives back what it allocated, at a normal end and at every kind of error end: in a
// build with LeakSanitizer the binary, whose main() returns after the run, reports no leak.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define DRAV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAV_LEAK_CHECKED 1
#endif
#endif

namespace {

struct run_end {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* message;            // part of the error text (status 1)
  const char* sanitizer_options;  // added to detect_leaks=1
};

TEST(RunEnds, LeaveNoHeapBlockBehind) {
#ifndef DRAV_LEAK_CHECKED
  GTEST_SKIP() << "needs the LeakSanitizer build";
#else
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  const std::string protein = temp_file("leak_protein.fa", ">p\nMKVLAAGIVGLLLAQPEEFSTQWERTYIPASDFGHKLCVNM\n");
  const std::string shard = temp_file("leak_cut_shard.txt", "#drav keyed\n");
  const std::string list = temp_file("leak_list.txt", shard + "\n");
  const std::vector<run_end> ends = {
      {"both strands on four threads", {"-P", "4", a, b}, 0, nullptr, ""},
      {"-O raises and units run again", {"-O", "3", "-P", "4", a, b}, 0, nullptr, ""},
      {"one-to-one set, summary and plot", {"-d", "vcf", "--summary", temp_dir() + "/leak.sum", "-D",
                                            temp_dir() + "/leak.svg", a, b}, 0, nullptr, ""},
      {"gapped statistics", {"-g", "-r", "0", a, b}, 0, nullptr, ""},
      {"second input refused after the first is loaded", {a, protein}, 1, "DNA", ""},
      {"output that cannot be written", {"-o", "/dev/full", a, b}, 1, "Can't write output file", ""},
      {"summary that cannot be written", {"--summary", "/dev/full", a, b}, 1, "Can't write summary file", ""},
      {"damaged shard", {"-u", list}, 1, "keyed shard", ""},
      // The key tables cannot be made: the unit threads fail while others run.
      {"worker threads failing", {"-P", "4", a, b}, 1, "Allocation Error",
       ":allocator_may_return_null=1:max_allocation_size_mb=1"},
  };
  const char* saved = std::getenv("ASAN_OPTIONS");
  const std::string before = saved ? saved : "";
  for (const run_end& e : ends) {
    SCOPED_TRACE(e.what);
    setenv("ASAN_OPTIONS", (std::string("detect_leaks=1") + e.sanitizer_options).c_str(), 1);
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), e.args.begin(), e.args.end());
    const run_result r = run_drav(args);
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, e.status) << r.err;
    if (e.message) {
      EXPECT_NE(r.err.find(e.message), std::string::npos) << r.err;
    }
  }
  if (saved)
    setenv("ASAN_OPTIONS", before.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
#endif
}

}  // namespace
