// Whole runs give the same bytes with every kernel set this machine can run, forced through
// DRAV_DISABLE_CPU_FEATURES: the example pair, a self comparison and a generated pair with
// mutated and reverse-complemented copies (many bridges and gapped extensions).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "align/kernel_set.h"
#include "core/cpu_features.h"
#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

// What DRAV_DISABLE_CPU_FEATURES holds to run with a set of the given name.
std::string disabling(const std::string& set) {
  if (set == "scalar") return "sse4.1";
  if (set == "sse4.1") return "avx2";
  return "";
}

run_result run_with(const std::string& set, const std::vector<std::string>& args) {
  setenv("DRAV_DISABLE_CPU_FEATURES", disabling(set).c_str(), 1);
  run_result r = run_drav(args);
  unsetenv("DRAV_DISABLE_CPU_FEATURES");
  return r;
}

TEST(KernelSetsRun, EverySetGivesTheSameBytes) {
  gen::splitmix64 g(26);
  const std::string element = gen::random_dna(g, 3000);
  std::string a, b;
  for (int i = 0; i < 12; ++i) {
    a += gen::random_dna(g, 4000) + gen::mutate(g, element, 150, 40);
    const std::string piece = gen::mutate(g, a.substr(a.size() - 6000, 5000), 250, 60);
    b += gen::random_dna(g, 700) + (i % 2 ? gen::reverse_complement(piece) : piece);
  }
  const std::string first = temp_file("sets_first.fa", gen::fasta_record("first", a));
  const std::string second = temp_file("sets_second.fa", gen::fasta_record("second", b));
  const std::string ex1 = source_path("examples/dwv.fa"), ex2 = source_path("examples/vdv1.fa");
  const std::vector<std::vector<std::string>> runs = {
      {"-q", "-d", "1", ex1, ex2}, {"-q", "-d", "maf", ex1}, {"-q", "-d", "paf", first, second}};
  const std::vector<const kernel_set*> sets = usable_kernel_sets(probe_cpu());
  if (sets.size() == 1) GTEST_SKIP() << "only the scalar set runs on this machine";
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    const run_result ref = run_with("scalar", args);
    ASSERT_EQ(ref.status, 0) << ref.err;
    ASSERT_GT(ref.out.size(), 1000u);
    for (std::size_t s = 1; s < sets.size(); ++s) {
      const run_result r = run_with(sets[s]->name, args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == ref.out) << sets[s]->name << " differs from the scalar set";
    }
  }
}

TEST(KernelSetsRun, UnknownFeatureNameEndsTheRun) {
  setenv("DRAV_DISABLE_CPU_FEATURES", "avx9", 1);
  const run_result r = run_drav({"-q", source_path("examples/dwv.fa")});
  unsetenv("DRAV_DISABLE_CPU_FEATURES");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("* Error : \"DRAV_DISABLE_CPU_FEATURES: unknown feature avx9"),
            std::string::npos)
      << r.err;
}

}  // namespace
