// The public API as a program linking libdrav uses it: searches give the command line's bytes
// whatever their order and options, alignment values agree with the records, one index serves
// many threads at once, and an error in a search reaches the caller and leaves the next one
// working.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/generated_inputs.h"
#include "drav/drav.h"
#include "support/test_support.h"

namespace {

// A related pair with alignments on both strands, as files and as the same records in memory.
struct pair_inputs {
  std::vector<drav::sequence> first, second;
  std::string first_path, second_path;
};

const pair_inputs& inputs() {
  static const pair_inputs p = [] {
    gen::splitmix64 g(2612);
    const std::string a = gen::random_dna(g, 20000), b = gen::random_dna(g, 8000);
    pair_inputs r;
    r.first = {{"tA first record", a}, {"tB", b}};
    r.second = {{"qA", gen::mutate(g, a.substr(2000, 12000), 120, 8)},
                {"qB rc", gen::reverse_complement(gen::mutate(g, b, 100, 8))}};
    std::string f1, f2;
    for (const auto& s : r.first) f1 += gen::fasta_record(s.name, s.letters);
    for (const auto& s : r.second) f2 += gen::fasta_record(s.name, s.letters);
    r.first_path = temp_file("api_first.fa", f1);
    r.second_path = temp_file("api_second.fa", f2);
    return r;
  }();
  return p;
}

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> f;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    f.push_back(line.substr(at, tab - at));
  f.push_back(line.substr(at));
  return f;
}

TEST(Api, SearchesInEitherOrderGiveTheCommandLineBytes) {
  const pair_inputs& in = inputs();
  struct run_case {
    const char* name;
    drav::options opts;
    std::vector<std::string> args;  // the same options on the command line
  };
  drav::options paf, light;
  paf.format = "paf";
  light.format = "3";
  light.reverse = 0;
  light.threads = 2;
  light.evalue = 1e-5;
  light.pattern = "w16";
  light.extra = {"-X", "20", "--search-space=90000,50000"};  // options passed as they are
  const std::vector<run_case> cases = {
      {"paf, defaults", paf, {"-d", "paf"}},
      {"-d 3 -r 0 -E 1e-5 -p w16 -P 2 -X 20 -z", light,
       {"-d", "3", "-r", "0", "-E", "1e-5", "-p", "w16", "-P", "2", "-X", "20", "-z", "90000,50000"}},
  };
  std::vector<std::string> wanted;
  for (const run_case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {in.first_path, in.second_path});
    const run_result r = run_drav(args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find('\n'), std::string::npos) << c.name;
    wanted.push_back(r.out);
  }
  ASSERT_NE(wanted[0], wanted[1]);
  const drav::index target(in.first_path);
  for (int order = 0; order < 2; ++order)
    for (int k = 0; k < 2; ++k) {
      const run_case& c = cases[order ? 1 - k : k];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(drav::search(target, in.second_path, c.opts).output, wanted[order ? 1 - k : k]);
    }
  // Records in memory give the bytes of the files that hold them (no format names a file).
  const drav::index in_memory(in.first, paf);
  EXPECT_EQ(drav::search(in_memory, in.second).output, wanted[0]);
  // The options of an index are its searches' defaults.
  EXPECT_EQ(drav::search(in_memory, in.second_path).output, wanted[0]);
}

// The index reads its first input once; options that change what a search makes of it (-R masks
// by the words of both inputs, -l, -S, the strands, the seeds) give the command line's bytes
// all the same, in any order, and leave the index as it was: here indexes built for the
// forward strand alone and with -l, on records with an interspersed repeat and a lower-case
// one.
TEST(Api, SearchesWithOptionsTheIndexWasNotBuiltWithGiveTheCommandLineBytes) {
  gen::splitmix64 g(2626);
  const std::string element = gen::random_dna(g, 300);
  std::string a;
  for (int i = 0; i < 30; ++i)  // copies on both strands
    a += gen::random_dna(g, 400) + gen::mutate(g, i % 2 ? gen::reverse_complement(element) : element, 20, 0);
  const std::string b = gen::random_dna(g, 5000), c = gen::random_dna(g, 3000);
  std::string lower = c;
  for (char& l : lower) l = static_cast<char>(l - 'A' + 'a');
  const std::string first = temp_file("api_repeats.fa", gen::fasta_record("rA", a) + gen::fasta_record("rB", b) +
                                                            gen::fasta_record("rC", lower));
  const std::string second = temp_file(
      "api_repeats_q.fa", gen::fasta_record("qA", gen::mutate(g, a.substr(3000, 6000), 60, 4)) +
                              gen::fasta_record("qB", gen::reverse_complement(gen::mutate(g, b, 60, 4))) +
                              gen::fasta_record("qC", gen::mutate(g, c, 60, 4)));
  struct run_case {
    const char* name;
    std::function<void(drav::options&)> set;
    std::vector<std::string> args;
    bool self = false;  // the first input against itself
  };
  const std::vector<run_case> cases = {
      {"defaults (both strands)", [](drav::options&) {}, {}},
      {"-R", [](drav::options& o) { o.mask_repeats = true; }, {"-R"}},
      {"-r 0", [](drav::options& o) { o.reverse = 0; }, {"-r", "0"}},
      {"-l", [](drav::options& o) { o.lowercase = true; }, {"-l"}},
      {"-r 1", [](drav::options& o) { o.reverse = 1; }, {"-r", "1"}},
      {"-S 2 -p w16", [](drav::options& o) { o.chunk = 2; o.pattern = "w16"; }, {"-S", "2", "-p", "w16"}},
      {"self, -R", [](drav::options& o) { o.mask_repeats = true; }, {"-R"}, true},
      {"self", [](drav::options&) {}, {}, true},
  };
  std::vector<std::string> wanted;
  for (const run_case& c : cases) {
    std::vector<std::string> args = {"-d", "3", "-P", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(first);
    if (!c.self) args.push_back(second);
    const run_result r = run_drav(args);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    wanted.push_back(r.out);
  }
  // Each option changes the records here, or its case shows nothing.
  EXPECT_NE(wanted[1], wanted[0]);
  EXPECT_NE(wanted[3], wanted[0]);
  EXPECT_NE(wanted[6], wanted[7]);
  drav::options light;
  light.format = "3";
  light.threads = 2;
  drav::options forward = light, masked = light;
  forward.reverse = 0;
  masked.lowercase = true;  // its key tables leave the lower-case letters out
  const drav::index forward_only(first, forward), lower_case(first, masked);
  std::remove(first.c_str());  // read once: the searches never open it again
  for (const drav::index* target : {&forward_only, &lower_case})
    for (int order = 0; order < 2; ++order)
      for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::size_t i = order ? cases.size() - 1 - k : k;
        SCOPED_TRACE(std::string(cases[i].name) + (target == &lower_case ? ", index -l" : ", index -r 0"));
        drav::options o = light;
        cases[i].set(o);
        EXPECT_EQ(drav::search(*target, cases[i].self ? drav::input() : drav::input(second), o).output, wanted[i]);
      }
}

// Each alignment value is the PAF record it stands for, field by field.
TEST(Api, AlignmentValuesAreTheRecordsFields) {
  const pair_inputs& in = inputs();
  drav::options paf;
  paf.format = "paf";
  const drav::result r = drav::search(drav::index(in.first_path), in.second_path, paf);
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = r.output.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(r.output.substr(at, nl - at));
  ASSERT_EQ(lines.size(), r.alignments.size());
  bool both_strands[2] = {false, false};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> f = split_fields(lines[i]);
    const drav::alignment& a = r.alignments[i];
    ASSERT_GE(f.size(), 17u);
    EXPECT_EQ(f[0], a.query);
    EXPECT_EQ(f[1], std::to_string(a.query_length));
    EXPECT_EQ(f[2] + "-" + f[3], std::to_string(a.query_start) + "-" + std::to_string(a.query_end));
    EXPECT_EQ(f[4], std::string(1, a.strand));
    EXPECT_EQ(f[5], a.target);
    EXPECT_EQ(f[6], std::to_string(a.target_length));
    EXPECT_EQ(f[7] + "-" + f[8], std::to_string(a.target_start) + "-" + std::to_string(a.target_end));
    EXPECT_EQ(f[9] + "/" + f[10], std::to_string(a.identical) + "/" + std::to_string(a.columns));
    EXPECT_EQ(f[13], "AS:i:" + std::to_string(a.score));
    char ev[64], bs[64];
    std::snprintf(ev, sizeof ev, "ev:f:%.3g", a.evalue);
    std::snprintf(bs, sizeof bs, "bs:f:%.1f", a.bit_score);
    EXPECT_EQ(f[14], ev);
    EXPECT_EQ(f[15], bs);
    EXPECT_EQ(f[16], "cg:Z:" + a.cigar);
    EXPECT_DOUBLE_EQ(a.identity, static_cast<double>(a.identical) / static_cast<double>(a.columns));
    both_strands[a.strand == '-'] = true;
  }
  EXPECT_TRUE(both_strands[0] && both_strands[1]);
  EXPECT_EQ(r.alignments[0].target, "tA");  // the identifier, not the whole header
}

TEST(Api, OneIndexSearchedFromEightThreadsGivesEightEqualResults) {
  const pair_inputs& in = inputs();
  drav::options o;
  o.format = "psl";
  o.threads = 2;
  const drav::index target(in.first, o);
  const std::string alone = drav::search(target, in.second_path).output;
  ASSERT_FALSE(alone.empty());
  std::vector<drav::result> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { results[t] = drav::search(target, in.second); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(results[t].output, alone) << "thread " << t;
    EXPECT_EQ(results[t].alignments.size(), results[0].alignments.size());
  }
}

// Searches side by side with different options, some into -o files, some failing: each gives
// what it gives alone.
TEST(Api, OneIndexSearchedWithDifferentOptionsAtOnceGivesTheBytesOfEachAlone) {
  const pair_inputs& in = inputs();
  const drav::index target(in.first_path);
  drav::options sam, masked, bad;
  sam.format = "sam";
  sam.threads = 1;
  masked.format = "3";
  masked.lowercase = true;
  masked.pattern = "w16";
  masked.reverse = 0;
  bad.format = "paf";
  bad.entropy_min = 7;  // refused
  const std::string want_sam = drav::search(target, in.second_path, sam).output;
  const std::string want_masked = drav::search(target, in.second, masked).output;
  ASSERT_FALSE(want_sam.empty());
  ASSERT_FALSE(want_masked.empty());
  ASSERT_NE(want_sam, want_masked);
  constexpr int kThreads = 9;
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      try {
        if (t % 3 == 0) {
          got[t] = drav::search(target, in.second_path, sam).output;
        } else if (t % 3 == 1) {
          const std::string path = temp_dir() + "/api_side" + std::to_string(t) + ".txt";
          drav::search_to_file(target, in.second, masked, path);
          got[t] = read_file(path);
        } else {
          drav::search(target, in.second_path, bad);
        }
      } catch (const drav::error& e) {
        got[t] = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const std::string want[3] = {want_sam, want_masked,
                                 "* Error : \" \"-e\" is followed by a double outside the range \"\n"};
    EXPECT_EQ(got[t], want[t % 3]);
  }
}

// An error reaches the caller with the command line's text, and the next search works.
TEST(Api, ErrorsReachTheCallerAndTheNextSearchWorks) {
  const pair_inputs& in = inputs();
  const drav::index target(in.first_path);
  const std::string bad = temp_file("api_bad.fa", ">s\nAC#x\n");
  drav::options light;
  light.format = "3";
  const run_result cli = run_drav({"-d", "3", "-X", "101", in.first_path, in.second_path});
  const std::string good = drav::search(target, in.second_path, light).output;
  ASSERT_FALSE(good.empty());

  struct failure_case {
    const char* name;
    std::function<void()> call;
    std::string text;  // what the error's text holds
  };
  drav::options xdrop = light, extra_xdrop = light, own = light;
  xdrop.xdrop = 101;
  extra_xdrop.extra = {"-X", "101"};
  own.extra = {"--output=x.txt"};
  const std::vector<failure_case> cases = {
      {"refused input", [&] { drav::search(target, bad, light); }, "invalid header char '#'"},
      {"unwritable output", [&] { drav::search_to_file(target, in.second_path, light, "/dev/full"); },
       "* Error : \"Can't write output file \"/dev/full\"\" \n"},
      {"option out of range", [&] { drav::search(target, in.second_path, xdrop); }, cli.err},
      {"option checked alone", [&] { xdrop.check(); }, cli.err},
      {"extra option out of range", [&] { drav::search(target, in.second_path, extra_xdrop); }, cli.err},
      {"output among the extra options", [&] { own.check(); },
       "\"--output=x.txt\" is a search's own argument"},
      {"missing index file", [&] { drav::index(temp_dir() + "/none.fa"); }, "Can't open file"},
      {"record with a line break", [&] { drav::search(target, std::vector<drav::sequence>{{"a\nb", "ACGT"}}); },
       "record 1 given in memory"},
  };
  ASSERT_EQ(cli.status, 1);
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const drav::error& e) {
      EXPECT_EQ(e.status(), 1);
      EXPECT_NE(e.text().find(c.text), std::string::npos) << e.text();
      EXPECT_EQ(std::string(e.what()), e.text().substr(0, e.text().find('\n') + 1));
    }
    EXPECT_EQ(drav::search(target, in.second_path, light).output, good);
  }
}

// search_to_file writes what `-o file` writes.
TEST(Api, SearchToFileWritesTheOutputFile) {
  const pair_inputs& in = inputs();
  const std::string api_out = temp_dir() + "/api.sam";
  ASSERT_EQ(run_drav({"-d", "sam", "-o", api_out, in.first_path, in.second_path}).status, 0);
  // As the installed drav on the PATH writes it: the @PG line names the program "drav".
  std::string wanted = read_file(api_out);
  const std::size_t program = wanted.find(std::string("CL:") + DRAV_BINARY + " ");
  ASSERT_NE(program, std::string::npos);
  wanted.replace(program + 3, std::string(DRAV_BINARY).size(), "drav");
  std::remove(api_out.c_str());
  drav::options sam;
  sam.format = "sam";
  drav::search_to_file(drav::index(in.first_path), in.second_path, sam, api_out);
  const std::string got = read_file(api_out);
  auto pg = [](const std::string& sam) { return sam.substr(sam.find("@PG"), sam.find('\n', sam.find("@PG")) - sam.find("@PG")); };
  ASSERT_NE(wanted.find("@PG"), std::string::npos);
  ASSERT_NE(got.find("@PG"), std::string::npos);
  EXPECT_EQ(pg(got), pg(wanted));
  EXPECT_TRUE(got == wanted);  // the whole file (not printed: SAM rows are long)
}

// Resident bytes of this process (/proc/self/statm).
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A process that searches many times keeps its resident size: every search frees the stores
// it loaded (here a 4 Mbp query each time, which a leak would add up to 40 MB).
TEST(Api, ManySearchesKeepTheResidentSizeFlat) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Their allocators hold freed blocks back (AddressSanitizer's quarantine): LeakSanitizer's
  // run of the leak test covers these builds.
  GTEST_SKIP() << "the sanitizers' allocators keep what a run frees";
#endif
  const pair_inputs& in = inputs();
  gen::splitmix64 g(26);
  const std::string query = temp_file("api_big_query.fa", gen::fasta_record("big", gen::random_dna(g, 4000000)));
  drav::options o;
  o.format = "3";
  o.threads = 2;
  const drav::index target(in.first, o);
  const std::string first = drav::search(target, query).output;
  drav::search(target, query);
  const long long before = resident_bytes();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(drav::search(target, query).output, first);
  EXPECT_LT(resident_bytes() - before, 12LL << 20);
}

}  // namespace
