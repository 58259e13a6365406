// Runs made one after another in one process, as a program that links the library makes them:
// an error (a refused input, an output that cannot be written) reaches the caller as a
// drav_error, and the runs after it give the bytes of command-line runs, whatever their order
// and options.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "engine/run.h"
#include "support/test_support.h"

namespace {

struct in_process_result {
  int status;
  std::string error;  // the drav_error's text
  std::string out;    // the -o file
};

// The run's -o file is out (not read back), or a fresh file of the temporary directory.
in_process_result run_in_process(std::vector<std::string> args, std::string out = "") {
  const bool own_file = out.empty();
  if (own_file) {
    out = temp_dir() + "/in_process.out";
    std::remove(out.c_str());
  }
  args.insert(args.begin(), {"drav", "-o", out});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  in_process_result r{0, "", ""};
  capture_stderr([&] {  // the progress dots and the report
    try {
      r.status = drav_main(static_cast<int>(argv.size() - 1), argv.data());
    } catch (const drav_error& e) {
      r.status = e.status();
      r.error = e.text();
    }
  });
  if (own_file) r.out = read_file(out);
  return r;
}

TEST(InProcessRuns, ErrorsReachTheCallerAndLaterRunsGiveTheCommandLineBytes) {
  gen::splitmix64 g(77);
  const std::string dna = gen::random_dna(g, 30000);
  const std::string a = temp_file("inproc_a.fa", gen::fasta_record("a", dna));
  const std::string b = temp_file("inproc_b.fa", gen::fasta_record("b", gen::mutate(g, dna, 150, 10)));
  const std::string bad = temp_file("inproc_bad.fa", ">s\nAC#x\n");
  const std::vector<std::vector<std::string>> options = {{"-d", "3"}, {"-d", "4", "-r", "0", "-P", "2"}};
  std::vector<std::string> wanted;
  for (const auto& o : options) {
    std::vector<std::string> args = o;
    args.insert(args.end(), {a, b});
    wanted.push_back(run_drav(args).out);
    ASSERT_NE(wanted.back().find('\n'), std::string::npos);
  }

  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order ? "second options first" : "first options first");
    for (int k = 0; k < 2; ++k) {
      const int i = order ? 1 - k : k;
      std::vector<std::string> args = options[i];
      args.insert(args.end(), {a, b});
      const in_process_result r = run_in_process(args);
      EXPECT_EQ(r.status, 0) << r.error;
      EXPECT_EQ(r.out, wanted[i]);
    }
    // A refused second file and an output that cannot be written, between the runs.
    std::vector<std::string> refused = options[order];
    refused.insert(refused.end(), {a, bad});
    const in_process_result r1 = run_in_process(refused);
    EXPECT_EQ(r1.status, 1);
    EXPECT_NE(r1.error.find("invalid header char '#'"), std::string::npos) << r1.error;
    const in_process_result r2 = run_in_process({"-d", "3", a, b}, "/dev/full");
    EXPECT_EQ(r2.status, 1);
    EXPECT_EQ(r2.error, "* Error : \"Can't write output file \"/dev/full\"\" \n");
  }
}

}  // namespace
