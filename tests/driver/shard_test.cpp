// Sharded comparisons: every (first shard, second shard) pair run with -Y and the statistics
// that -U prints, then merged with -u, must give the bytes of one run on the whole inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "seeds/seed_patterns.h"
#include "support/test_support.h"

namespace {

struct shard {
  std::string path;
  int first_record;  // index in the whole input of its first record with letters
};

struct sharded_inputs {
  std::string first, second;                 // the whole inputs
  std::vector<shard> first_shards, second_shards;
  int first_records, second_records;
};

// Records with similarities on both strands, repeats (several alignments per pair), an empty
// record and a record too short for the seeds (a shard of its own).
const sharded_inputs& inputs() {
  static const sharded_inputs in = [] {
    gen::splitmix64 g(301);
    std::vector<std::string> p;
    for (int i = 0; i < 5; ++i) p.push_back(gen::random_dna(g, 300 + 60 * i));
    auto m = [&g](const std::string& s) { return gen::mutate(g, s, 70, 8); };
    const std::string f0 = gen::fasta_record("f0", m(p[0]) + gen::random_dna(g, 90) + m(p[2]));
    const std::string f1 = ">f1 empty\n";
    const std::string f2 = gen::fasta_record("f2", gen::random_dna(g, 100) + m(p[1]) + m(p[3]));
    const std::string f3 = gen::fasta_record("f3 tiny", "ACGTAC");
    const std::string f4 = gen::fasta_record("f4", m(p[4]) + m(p[0]) + gen::random_dna(g, 50));
    const std::string s0 = gen::fasta_record("s0", gen::random_dna(g, 200) + m(p[0]) +
                                                       gen::reverse_complement(m(p[1])));
    const std::string s1 = gen::fasta_record("s1", m(p[2]) + gen::random_dna(g, 150) + m(p[0]) +
                                                       gen::reverse_complement(m(p[4])));
    const std::string s2 = gen::fasta_record("s2", m(p[3]).substr(0, 200));
    const std::string s3 = gen::fasta_record(
        "s3", gen::reverse_complement(m(p[3])) + m(p[4]) + gen::reverse_complement(m(p[0])));
    sharded_inputs r;
    r.first = temp_file("shard_first.fa", f0 + f1 + f2 + f3 + f4);
    r.second = temp_file("shard_second.fa", s0 + s1 + s2 + s3);
    r.first_shards = {{temp_file("shard_a0.fa", f0), 0},
                      {temp_file("shard_a1.fa", f1 + f2), 1},
                      {temp_file("shard_a2.fa", f3), 2},
                      {temp_file("shard_a3.fa", f4), 3}};
    r.first_records = 4;
    r.second_records = 4;
    r.second_shards = {{temp_file("shard_b0.fa", s0 + s1), 0},
                       {temp_file("shard_b1.fa", s2), 2},
                       {temp_file("shard_b2.fa", s3), 3}};
    return r;
  }();
  return in;
}

// Runs of spaces and newlines give no empty words, and the newline that ends the output adds none.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  for (char c : line) {
    if (c == ' ' || c == '\n') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

// Takes its first list by value, so the caller's options stay unchanged and calls can be nested to
// build a command line.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The statistics options that -U prints for the whole inputs.
std::vector<std::string> whole_statistics(const std::vector<std::string>& options,
                                          const sharded_inputs& in = inputs()) {
  const run_result r = run_drav(with(with(options, {"-U"}), {in.first, in.second}));
  EXPECT_EQ(r.status, 0) << r.err;
  return split_words(r.out);
}

// Runs every pair in keyed form; returns the keyed outputs, first shard by first shard. plot:
// each shard also draws its dot plot (and so carries its blocks).
std::vector<std::string> write_shards(const std::vector<std::string>& options,
                                      const std::string& tag, const sharded_inputs& in = inputs(),
                                      bool plot = false) {
  const std::vector<std::string> stats = whole_statistics(options, in);
  std::vector<std::string> outs;
  for (const shard& a : in.first_shards) {
    for (const shard& b : in.second_shards) {
      const std::string out = temp_dir() + "/" + tag + "_" + std::to_string(a.first_record) + "_" +
                              std::to_string(b.first_record) + ".keyed";
      const std::string ids = std::to_string(a.first_record) + "," +
                              std::to_string(b.first_record) + "," +
                              std::to_string(in.first_records) + "," +
                              std::to_string(in.second_records);
      std::vector<std::string> args = with(options, stats);
      if (plot) args = with(args, {"-D", out + ".svg"});
      const run_result r = run_drav(with(args, {"-Y", ids, "-o", out, a.path, b.path}));
      EXPECT_EQ(r.status, 0) << r.err;
      outs.push_back(out);
    }
  }
  return outs;
}

std::string list_of(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += n + "\n";
  return list;
}

// Runs every pair in keyed form and returns the merge's result.
run_result sharded_run(const std::vector<std::string>& options, const std::string& tag,
                       const sharded_inputs& in = inputs()) {
  return run_drav({"-u", temp_file(tag + ".list", list_of(write_shards(options, tag, in)))});
}

// Part of the merge's warning. It must be absent where the output is compared with one run, and
// present in the test that passes the limit.
const char kLimitWarning[] = "reaches the -O limit";

struct merge_case {
  std::vector<std::string> options;
};

class ShardMerge : public testing::TestWithParam<merge_case> {};

// Runs the whole inputs once, then every pair of shards with the same options, and compares the
// standard output of the merge with that of the single run byte for byte.
TEST_P(ShardMerge, GivesTheBytesOfOneRun) {
  const std::vector<std::string>& options = GetParam().options;
  const sharded_inputs& in = inputs();
  const run_result single = run_drav(with(options, {in.first, in.second}));
  ASSERT_EQ(single.status, 0) << single.err;
  std::string tag = "merge";
  // The options make the tag unique to the case: "-d", "3" gives "merge-d3".
  for (const std::string& o : options) tag += o;
  const run_result merged = sharded_run(options, tag);
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err.find(kLimitWarning), std::string::npos) << merged.err;
  EXPECT_EQ(merged.out, single.out);
  // Alignments from several pairs on both strands, or the case shows little.
  EXPECT_GT(std::count(single.out.begin(), single.out.end(), '\n'), 5);
}

// Varies one thing at a time: first the output format with the default order, then the -s order,
// mostly with format 3, then strand, threshold, masking and statistics options.
std::vector<merge_case> merge_cases() {
  std::vector<merge_case> cases;
  for (const char* d : {"0", "1", "2", "3", "4", "5", "paf", "maf", "bed", "psl"})
    cases.push_back({{"-d", d}});
  cases.push_back({{"-d", "maf", "-s", "80"}});
  for (const char* s : {"0", "1", "3", "4", "5", "6", "7", "8", "10", "14", "23", "25", "30",
                        "38", "40", "46", "50", "54", "60", "63", "71", "80", "87"})
    cases.push_back({{"-d", "3", "-s", s}});
  cases.push_back({{"-d", "4", "-s", "41"}});  // track lines on a grouped order
  cases.push_back({{"-d", "5", "-s", "0"}});   // track lines where chunk1 alternates
  cases.push_back({{"-d", "3", "-r", "0"}});
  cases.push_back({{"-d", "3", "-r", "1"}});
  cases.push_back({{"-d", "0", "-E", "0.001"}});
  cases.push_back({{"-d", "2", "-l", "-c", "1"}});
  // Gapped statistics as -g reports them: the length correction works on the whole inputs.
  cases.push_back({{"-d", "2", "-L", "0.1487,0.0618,0.92,-13.3"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShardMerge, testing::ValuesIn(merge_cases()),
                         [](const testing::TestParamInfo<merge_case>& info) {
                           // GoogleTest wants unique names without punctuation, so only letters
                           // and digits are kept: "-d", "3", "-s", "10" becomes "d3s10". A new
                           // case must still differ from the others after this.
                           std::string name;
                           for (const std::string& o : info.param.options)
                             for (char c : o)
                               if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// A merge given the whole inputs draws the dot plot of one run from shards that carry their
// blocks; the records and the -O cut are those of the merge without -D.
TEST(ShardMerge, DrawsTheDotPlotOfOneRun) {
  const sharded_inputs& in = inputs();
  const std::vector<std::vector<std::string>> cases = {
      {"-d", "3"}, {"-d", "psl", "-s", "40"}, {"-d", "paf", "-O", "4"}};
  int n = 0;
  for (const std::vector<std::string>& options : cases) {
    const std::string tag = "plot" + std::to_string(n++);
    SCOPED_TRACE(tag);
    const std::string single_svg = temp_dir() + "/" + tag + "_single.svg";
    const std::string merged_svg = temp_dir() + "/" + tag + "_merged.svg";
    const run_result single = run_drav(with(options, {"-D", single_svg, in.first, in.second}));
    ASSERT_EQ(single.status, 0) << single.err;
    const std::vector<std::string> set = write_shards(options, tag, in, true);
    const std::string list = temp_file(tag + ".list", list_of(set));
    const run_result merged = run_drav({"-u", list, "-D", merged_svg, in.first, in.second});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, single.out);
    EXPECT_EQ(run_drav({"-u", list}).out, single.out);
    const std::string svg = read_file(single_svg);
    EXPECT_GT(std::count(svg.begin(), svg.end(), '\n'), 30);  // alignments drawn
    EXPECT_EQ(read_file(merged_svg), svg);
  }
  // The blocks stay out of the shards written without -D.
  EXPECT_EQ(read_file(write_shards({"-d", "3"}, "noplot")[0]).find("blocks"), std::string::npos);
  // Wrong files for the axes, shards without blocks, no files: refused, the plot left empty.
  const std::vector<std::string> plotted = write_shards({"-d", "3"}, "plotx", in, true);
  const std::string list = temp_file("plotx.list", list_of(plotted));
  const std::string bare = temp_file("plotbare.list", list_of(write_shards({"-d", "3"}, "plotbare")));
  const std::string svg = temp_dir() + "/plotx.svg";
  struct refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const refusal cases2[] = {
      {{"-u", list, "-D", svg}, "give the two files that the shards were cut from"},
      {{"-u", list, "-D", svg, in.second, in.first}, "-D plots a merge over the files"},
      {{"-u", list, "-D", svg, in.first_shards[0].path, in.second}, "holds 1 records"},
      {{"-u", bare, "-D", svg, in.first, in.second}, "holds no alignment blocks to plot"},
      {{"-u", list, "-D", plotted[1], in.first, in.second}, "Can't create dot plot file"},
  };
  for (const refusal& c : cases2) {
    SCOPED_TRACE(c.message);
    const run_result r = run_drav(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_NE(read_file(plotted[1]).find("blocks="), std::string::npos);  // never emptied
}

TEST(ShardMerge, WarnsWhenOneRunWouldPassTheUngappedLimit) {
  const sharded_inputs& in = inputs();
  const run_result single = run_drav({"-d", "3", "-O", "2", in.first, in.second});
  ASSERT_EQ(single.status, 0);
  // Shows that two alignments are few enough for one run to hit the limit; otherwise the merge
  // would have nothing to warn about.
  ASSERT_NE(single.err.find("-O limit reached"), std::string::npos) << single.err;
  const run_result merged = sharded_run({"-d", "3", "-O", "2"}, "limit");
  EXPECT_EQ(merged.status, 0);
  EXPECT_NE(merged.err.find(kLimitWarning), std::string::npos) << merged.err;
  // The -O cut of the records still applies to the merged list.
  EXPECT_LE(std::count(merged.out.begin(), merged.out.end(), '\n'), 3);
}

// Unrelated random records: many chance candidates score below the ungapped threshold, where
// they cannot raise it, and a few above.
const sharded_inputs& random_inputs() {
  static const sharded_inputs in = [] {
    gen::splitmix64 g(29);
    std::string first, second;
    sharded_inputs r;
    for (int i = 0; i < 2; ++i) {
      const std::string a = gen::fasta_record("a" + std::to_string(i), gen::random_dna(g, 20000));
      const std::string b = gen::fasta_record("b" + std::to_string(i), gen::random_dna(g, 20000));
      r.first_shards.push_back({temp_file("random_a" + std::to_string(i) + ".fa", a), i});
      r.second_shards.push_back({temp_file("random_b" + std::to_string(i) + ".fa", b), i});
      first += a;
      second += b;
    }
    r.first = temp_file("random_first.fa", first);
    r.second = temp_file("random_second.fa", second);
    r.first_records = 2;
    r.second_records = 2;
    return r;
  }();
  return in;
}

// The merge warns for exactly the limits at which one run raises its threshold (here up to
// about 100; the counts of all bit lengths pass 180).
TEST(ShardMerge, WarnsOnlyWhereOneRunRaisesItsThreshold) {
  const sharded_inputs& in = random_inputs();
  int raising = 0, quiet = 0;
  for (const char* limit : {"40", "120", "180", "1000"}) {
    const run_result single = run_drav({"-d", "3", "-O", limit, in.first, in.second});
    ASSERT_EQ(single.status, 0);
    const bool raises = single.err.find("-O limit reached") != std::string::npos;
    const run_result merged = sharded_run({"-d", "3", "-O", limit}, std::string("limit") + limit, in);
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.err.find(kLimitWarning) != std::string::npos, raises) << "-O " << limit;
    if (!raises) {
      EXPECT_EQ(merged.out, single.out) << "-O " << limit;
    }
    ++(raises ? raising : quiet);
  }
  EXPECT_GT(raising, 0);
  EXPECT_GT(quiet, 0);
}

TEST(ShardRun, SeedFamilyOfAutoFollowsTheWholeInputs) {
  const sharded_inputs& in = inputs();
  const seed_family* whole = choose_seed_family(1e9, 1e9);
  ASSERT_NE(whole, choose_seed_family(3000, 3000));
  std::vector<std::string> stats = whole_statistics({});
  stats[1] = "1000000000,1000000000";  // -z of inputs of 1 Gbp
  const run_result r = run_drav(with(stats, {"-p", "auto", "-Y", "0,0,4,4", "-o",
                                             temp_dir() + "/auto.keyed", in.first_shards[0].path,
                                             in.second_shards[0].path}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("seed family = \"" + std::string(whole->name) + "\" (chosen by auto)"),
            std::string::npos)
      << r.err;
}

TEST(ShardStatistics, PrintsSizesAndSymmetricBaseCounts) {
  // Sizes exclude the letters before the first header; every letter counts in the bases.
  const std::string a = temp_file("stats_a.fa", "AAC\n>x\nACGTN\n>y\n\n>z\nggg\n");
  const std::string b = temp_file("stats_b.fa", ">b\nTTTTTTTTTTTTTTTTTTTTC\n");
  run_result r = run_drav({"-U", a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  // Sizes: ACGTN and ggg give 8, the N included. Bases: the first file has A 3, C 2, G 4, T 1, and
  // each base is added to its complement, so A and T get 4, C and G get 6. In the second, 20 T and
  // one C give 20,1,1,20.
  EXPECT_EQ(r.out, "-z 8,21 -Z 4,6,6,4,20,1,1,20\n");
  EXPECT_EQ(r.err.find("* Error"), std::string::npos);
  // One file stands for both inputs; "-" is standard input.
  r = run_drav({"-U", b});
  EXPECT_EQ(r.out, "-z 21,21 -Z 20,1,1,20,20,1,1,20\n");
  // The second argument of run_drav is fed to standard input, so the same text must give the same
  // figures as the named file.
  r = run_drav({"-U", a, "-"}, read_file(b));
  EXPECT_EQ(r.out, "-z 8,21 -Z 4,6,6,4,20,1,1,20\n");
  // A first file whose only record is too short for the seeds is refused as one run refuses it.
  const std::string tiny = temp_file("stats_tiny.fa", ">t\nACGT\n");
  r = run_drav({"-U", tiny, b});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("first file is too small"), std::string::npos) << r.err;
}

// -z and -Z must be possible for what a run loads: -z at least its letters, -Z counted on both
// strands and not all zero. The values -U prints pass; each row breaks one of them.
TEST(ShardStatistics, ImpossibleWholeInputStatisticsAreRefused) {
  const sharded_inputs& in = inputs();
  const std::vector<std::string> stats = whole_statistics({});  // -z m,n -Z 8 counts
  ASSERT_EQ(stats.size(), 4u);
  ASSERT_EQ(run_drav(with(stats, {"-d", "3", in.first, in.second})).status, 0);
  std::vector<long long> z;
  for (std::size_t at = 0; at < stats[3].size();) {
    const std::size_t comma = stats[3].find(',', at);
    z.push_back(std::stoll(stats[3].substr(at, comma - at)));
    at = comma == std::string::npos ? stats[3].size() : comma + 1;
  }
  // The counts with some of them replaced.
  auto counts = [&z](std::vector<std::pair<int, long long>> edits) {
    std::vector<long long> c = z;
    for (const auto& [index, value] : edits) c[index] = value;
    std::string out;
    for (long long v : c) out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
  };
  struct row {
    std::string z_option, composition;
    const char* message;
  };
  const row rows[] = {
      {"1,1", stats[3], "-z 1 is fewer letters than the"},
      {stats[1], counts({{0, z[0] + 2}}), "A must equal its T"},
      {stats[1], counts({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), "gives no base of the first input"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.z_option + " " + r.composition);
    const run_result res = run_drav({"-z", r.z_option, "-Z", r.composition, "-d", "3", in.first, in.second});
    EXPECT_EQ(res.status, 1);
    EXPECT_NE(res.err.find(r.message), std::string::npos) << res.err;
  }
}

TEST(ShardErrors, RefusalsEndWithStatusOne) {
  const sharded_inputs& in = inputs();
  const std::vector<std::string> stats = whole_statistics({});
  const std::string a = in.first_shards[0].path, b = in.second_shards[0].path;
  const std::string k2 = temp_dir() + "/err_d2.keyed", k3 = temp_dir() + "/err_d3.keyed";
  ASSERT_EQ(run_drav(with(stats, {"-d", "2", "-Y", "0,0,4,4", "-o", k2, a, b})).status, 0);
  ASSERT_EQ(run_drav(with(stats, {"-d", "3", "-Y", "0,0,4,4", "-o", k3, a, b})).status, 0);
  std::string keyed = read_file(k3);
  const std::string cut = temp_file("err_cut.keyed", keyed.substr(0, keyed.size() - 5));
  struct refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const refusal cases[] = {
      {{"-Y", "0,0,4,4", a, b}, "-Y needs the statistics of the whole inputs"},
      {with(stats, {"-Y", "0,0,4,4", a}), "-Y needs two files"},
      {with(stats, {"-s", "72", "-Y", "0,0,4,4", a, b}), "mutual information"},
      {with(stats, {"-d", "sam", "-Y", "0,0,4,4", a, b}), "numbered formats"},
      {with(stats, {"-d", "blast7", "-Y", "0,0,4,4", a, b}), "numbered formats"},
      {with(stats, {"-S", "1", "-Y", "0,0,4,4", a, b}), "-Y cannot be used with -S"},
      {with(stats, {"-Y", "4,0,4,4", a, b}), "beyond its record count"},
      {{"-U", "-S", "1", in.first, in.second}, "-U measures whole inputs"},
      {{"-u", temp_file("err_list1", k3 + "\n"), a}, "give them in its list file"},
      {{"-U", "-u", temp_file("err_list2", k3 + "\n")}, "-u cannot be combined"},
      {{"-u", temp_file("err_list3", k3 + "\n" + a + "\n")}, "is not a keyed shard output"},
      {{"-u", temp_file("err_list4", cut + "\n")}, "damaged or truncated"},
      {{"-u", temp_file("err_list5", k3 + "\n" + k2 + "\n")}, "other -d, -s or -O values"},
      {{"-u", temp_dir() + "/no_such.list"}, "Can't open file"},
      {{"-u", k3, "-o", k3}, "Can't create output file"},  // the list is an input
  };
  for (const refusal& c : cases) {
    std::string shown;
    for (const auto& s : c.args) shown += s + " ";
    SCOPED_TRACE(shown);
    const run_result r = run_drav(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Each row replaces, adds or drops shards of a complete set; every changed set is refused with a
// message that names the shard (or the missing records) and the reason.
TEST(ShardErrors, MergeRefusesSetsThatAreNotOneWholeRun) {
  const std::vector<std::string> set = write_shards({"-d", "3"}, "whole");
  ASSERT_EQ(set.size(), 12u);
  // A shard with alignments, so that cutting and editing reach its records.
  std::size_t full = 0;
  for (; full < set.size(); ++full) {
    const std::string t = read_file(set[full]);
    if (std::count(t.begin(), t.end(), '\n') >= 5) break;
  }
  ASSERT_LT(full, set.size());
  const std::string text = read_file(set[full]);
  const std::size_t end_line = text.rfind("#end ");
  const std::size_t first_key = text.find('\n', text.find("\ncounts") + 1) + 1;
  const std::size_t key_end = text.find('\n', first_key);
  auto edited = [&](const std::string& tag, const std::string& bytes) {
    std::vector<std::string> s = set;
    s[full] = temp_file("edit_" + tag + ".keyed", bytes);
    return s;
  };
  std::string flipped = text;
  flipped[key_end + 3] ^= 1;  // a byte of a record
  std::string header_overflow = text;
  header_overflow.replace(header_overflow.find("records=") + 8, 1, "99999999999,");
  std::string count_overflow = text;
  count_overflow.replace(count_overflow.find("\ncounts ") + 8, 1, "99999999999");
  std::string old_header = "#drav-keyed d=3 s=70 O=1000000 records1=4\n" + text.substr(text.find('\n') + 1);
  const std::string other_run = temp_dir() + "/whole_other.keyed";
  {
    const sharded_inputs& in = inputs();
    const run_result r = run_drav(with(whole_statistics({}), {"-d", "3", "-M", "0", "-Y", "0,0,4,4", "-o",
                                                             other_run, in.first_shards[0].path,
                                                             in.second_shards[0].path}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::vector<std::string> missing = set, twice = set, copied = set, other = set;
  missing.erase(missing.begin() + 5);
  twice.push_back(set[3]);
  copied.push_back(temp_file("whole_copy.keyed", read_file(set[3])));
  other[0] = other_run;
  struct row {
    const char* what;
    std::vector<std::string> shards;
    std::vector<std::string> message;  // every part must be in the error
  };
  const row rows[] = {
      {"missing", missing, {"first-input record 1 with second-input record 3", "a shard is missing"}},
      {"listed twice", twice, {set[3], "listed twice"}},
      {"a copy", copied, {"overlaps", set[3]}},
      {"another run", other, {other_run, "other options, statistics or inputs"}},
      {"cut at a record", edited("cut", text.substr(0, end_line)), {"edit_cut.keyed", "end line is missing"}},
      {"cut in a record", edited("cutin", text.substr(0, key_end + 4)), {"edit_cutin.keyed", "ends inside a record"}},
      {"end line only", edited("noend", text.substr(0, end_line) + "#end 1 0000000000000000\n"), {"edit_noend.keyed", "counts other alignments"}},
      {"changed byte", edited("flip", flipped), {"edit_flip.keyed", "checksum does not match"}},
      {"junk after a key", edited("junk", text.substr(0, key_end) + "x" + text.substr(key_end)), {"edit_junk.keyed", "key line is not well formed"}},
      {"junk after the end", edited("tail", text + "x"), {"edit_tail.keyed", "bytes follow it"}},
      {"overflowing count", edited("overflow", header_overflow), {"edit_overflow.keyed", "first line is not a keyed shard header"}},
      {"overflowing candidate count", edited("counts", count_overflow), {"edit_counts.keyed", "candidate counts are not numbers"}},
      {"old format", edited("old", old_header), {"edit_old.keyed", "older drav"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const run_result m = run_drav({"-u", temp_file("whole.list", list_of(r.shards))});
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.out, "");
    for (const std::string& part : r.message)
      EXPECT_NE(m.err.find(part), std::string::npos) << m.err;
  }
}

// -d, -s and -O on a merge: only as the shards recorded them; other options are refused;
// no output may name a shard, and -o and -D not the same file.
TEST(ShardErrors, MergeOptionsAndOutputs) {
  const std::vector<std::string> set = write_shards({"-d", "3", "-s", "40"}, "opts");
  const std::string list = temp_file("opts.list", list_of(set));
  const run_result plain = run_drav({"-u", list});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(run_drav({"-u", list, "-d", "3", "-s", "40", "-O", "1000000"}).out, plain.out);
  const std::string shard = read_file(set[2]);
  const std::string out = temp_dir() + "/opts_out.txt";
  struct refusal {
    std::vector<std::string> args;
    const char* message;
  };
  const refusal cases[] = {
      {{"-u", list, "-d", "2"}, "-d 2 differs from the -d 3"},
      {{"-u", list, "-s", "70"}, "-s 70 differs from the -s 40"},
      {{"-u", list, "-O", "5"}, "-O 5 differs"},
      {{"-u", list, "-E", "1"}, "-E cannot be given to a merge"},
      {{"-u", list, "-o", set[2]}, "Can't create output file"},
      {{"-u", list, "-D", set[2]}, "-D"},
      {{"-o", out, "-D", out, set[0]}, "Can't create dot plot file"},
      {{"-D", out, "-o", out, set[0]}, "Can't create output file"},
      // Compared as names: none of them exists yet, and one is spelled another way.
      {{"-y", temp_dir() + "/./opts_out.txt", "-o", out, set[0]}, "Can't create output file"},
      // Relative names (in the folder the test runs in) of which nothing exists.
      {{"-o", "opts_rel.txt", "-D", "./opts_rel.txt", set[0]}, "Can't create dot plot file"},
      {{"-u", "/dev/zero"}, "holds a NUL byte"},
      {{"-u", temp_file("opts_zero.list", "/dev/zero\n")}, "is not a keyed shard output"},
      {{"-u", temp_file("opts_empty.list", "\n")}, "lists no keyed shard output"},
  };
  for (const refusal& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const run_result r = run_drav(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(set[2]), shard);  // never emptied by an output naming it

  // A list read from standard input (once): an -o file that exists takes the merge, and an -o
  // naming one of the list's shards is refused with the shard left whole.
  const std::string existing = temp_file("opts_existing.txt", "old");
  const run_result piped = run_drav({"-u", "/dev/stdin", "-o", existing}, list_of(set));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(read_file(existing), plain.out);
  const run_result onto = run_drav({"-u", "/dev/stdin", "-o", set[2]}, list_of(set));
  EXPECT_EQ(onto.status, 1);
  EXPECT_NE(onto.err.find("Can't create output file"), std::string::npos) << onto.err;
  EXPECT_EQ(read_file(set[2]), shard);
}

}  // namespace
