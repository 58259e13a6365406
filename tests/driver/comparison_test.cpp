// Genome comparison on a planted pair: a generated genome and a copy with known SNPs, indels,
// an inversion and a relocation. The one-to-one set (-1), the summary (-y) and the VCF
// (-d vcf) must find every variant and every breakpoint at its exact position; bcftools, when
// installed (always under DRAV_REQUIRE_READERS), must accept the VCF.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

std::vector<std::string> lines(const std::string& s) { return split(s, '\n'); }

char complement(char c) { return c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A'; }

// A block of the reference [begin, end), copied into the query on a strand.
struct block {
  long begin, end;
  bool reverse;
};

struct planted {
  std::string ref, query;
  std::string ref_file, query_file;
  std::set<std::string> vcf;  // "pos ref alt", 1-based, as the VCF must hold them
  long snps = 0, insertions = 0, insertion_bases = 0, deletions = 0, deletion_bases = 0;
  std::vector<long> breaks;  // 1-based last reference base before each breakpoint
  std::set<std::string> blocks;  // "t_begin-t_end<strand>q_begin-q_end" of each block, 0-based
};

// Reference blocks A B C D E1 E2, in the query as A, B reversed (the inversion), C, E1, D,
// E2 (D relocated after E1). Variants sit at least 150 bases from block ends; each indel in a
// context where it cannot shift, so that its left-aligned place is where it was put. The bases
// on both sides of every junction differ from what the neighbouring block brings there, so
// that no alignment runs past a breakpoint by chance.
const planted& make_planted() {
  static const planted p = [] {
    planted r;
    gen::splitmix64 g(2501);
    std::string ref = gen::random_dna(g, 30000);
    const std::vector<block> order = {{0, 8000, false},      {8000, 11000, true},
                                      {11000, 20000, false}, {23000, 26000, false},
                                      {20000, 23000, false}, {26000, 30000, false}};
    const std::vector<long> block_ends = {8000, 11000, 20000, 23000, 26000};
    // Edits on the reference's coordinates: SNPs every 397 bases inside blocks, a deletion and
    // an insertion in some blocks.
    std::map<long, char> snp;
    struct indel {
      long pos;         // deletion: first deleted base; insertion: base it goes before
      std::string ins;  // empty for a deletion
      long len;
    };
    std::vector<indel> indels = {{4001, "", 3}, {9501, "", 2}, {15001, "GT", 0}, {28001, "CAA", 0}};
    auto near_end = [&](long x) {
      for (long e : std::vector<long>{0, 8000, 11000, 20000, 23000, 26000, 30000})
        if (std::labs(x - e) < 150) return true;
      return false;
    };
    auto near_indel = [&](long x) {
      for (const indel& d : indels)
        if (std::labs(x - d.pos) < 10) return true;
      return false;
    };
    for (long x = 200; x < 30000; x += 397)
      if (!near_end(x) && !near_indel(x)) snp[x] = 0;
    const std::string bases = "ACGT";
    // Contexts in which no indel can shift.
    for (const indel& d : indels) {
      if (d.ins.empty()) {
        while (ref[d.pos - 1] == ref[d.pos + d.len - 1]) ref[d.pos - 1] = bases[g.below(4)];
        while (ref[d.pos + d.len] == ref[d.pos]) ref[d.pos + d.len] = bases[g.below(4)];
      } else {
        while (ref[d.pos - 1] == d.ins.back()) ref[d.pos - 1] = bases[g.below(4)];
        while (ref[d.pos] == d.ins.front()) ref[d.pos] = bases[g.below(4)];
      }
    }
    auto build = [&](const std::string& R) {
      std::string q;
      for (const block& b : order) {
        std::string piece;
        for (long x = b.begin; x < b.end; ++x) {
          bool deleted = false;
          for (const indel& d : indels) {
            if (!d.ins.empty() && d.pos == x) piece += d.ins;
            if (d.ins.empty() && x >= d.pos && x < d.pos + d.len) deleted = true;
          }
          if (deleted) continue;
          auto s = snp.find(x);
          piece += s == snp.end() ? R[x] : s->second;
        }
        q += b.reverse ? gen::reverse_complement(piece) : piece;
      }
      return q;
    };
    for (auto& [x, alt] : snp) alt = bases[(bases.find(ref[x]) + 1 + g.below(3)) % 4];
    // Junction flanks: 8 bases on each side of each junction of the query differ from the
    // reference bases the alignment ending there would pair them with.
    for (int round = 0; round < 50; ++round) {
      const std::string q = build(ref);
      bool changed = false;
      // Query block bounds.
      std::vector<std::pair<long, long>> qspan;
      long at = 0;
      for (const block& b : order) {
        long n = b.end - b.begin;
        for (const indel& d : indels)
          if (d.pos >= b.begin && d.pos < b.end) n += d.ins.empty() ? -d.len : static_cast<long>(d.ins.size());
        qspan.push_back({at, at + n});
        at += n;
      }
      for (std::size_t k = 0; k < order.size(); ++k) {
        const block& b = order[k];
        const auto [qs, qe] = qspan[k];
        for (long i = 0; i < 8; ++i) {
          // Right side in the query (after the block), left side (before it).
          if (qe + i < static_cast<long>(q.size())) {
            const long x = b.reverse ? b.begin - 1 - i : b.end + i;
            if (x >= 0 && x < 30000) {
              const char want = b.reverse ? complement(ref[x]) : ref[x];
              if (want == q[qe + i]) ref[x] = bases[g.below(4)], changed = true;
            }
          }
          if (qs - 1 - i >= 0) {
            const long x = b.reverse ? b.end + i : b.begin - 1 - i;
            if (x >= 0 && x < 30000) {
              const char want = b.reverse ? complement(ref[x]) : ref[x];
              if (want == q[qs - 1 - i]) ref[x] = bases[g.below(4)], changed = true;
            }
          }
        }
      }
      if (!changed) break;
    }
    for (auto& [x, alt] : snp)
      if (alt == ref[x]) alt = bases[(bases.find(ref[x]) + 1) % 4];
    r.ref = ref;
    r.query = build(ref);
    for (const auto& [x, alt] : snp) {
      r.vcf.insert(std::to_string(x + 1) + " " + ref[x] + " " + alt);
      ++r.snps;
    }
    for (const indel& d : indels) {
      if (d.ins.empty()) {
        r.vcf.insert(std::to_string(d.pos) + " " + ref.substr(d.pos - 1, d.len + 1) + " " + ref[d.pos - 1]);
        ++r.deletions;
        r.deletion_bases += d.len;
      } else {
        r.vcf.insert(std::to_string(d.pos) + " " + ref[d.pos - 1] + " " + ref[d.pos - 1] + d.ins);
        ++r.insertions;
        r.insertion_bases += static_cast<long>(d.ins.size());
      }
    }
    r.breaks = block_ends;
    long at = 0;
    for (const block& b : order) {
      long n = b.end - b.begin;
      for (const indel& d : indels)
        if (d.pos >= b.begin && d.pos < b.end) n += d.ins.empty() ? -d.len : static_cast<long>(d.ins.size());
      r.blocks.insert(std::to_string(b.begin) + "-" + std::to_string(b.end) + (b.reverse ? "-" : "+") +
                      std::to_string(at) + "-" + std::to_string(at + n));
      at += n;
    }
    r.ref_file = temp_file("planted_ref.fa", gen::fasta_record("ref", r.ref));
    r.query_file = temp_file("planted_query.fa", gen::fasta_record("copy", r.query));
    return r;
  }();
  return p;
}

run_result run_ok(std::vector<std::string> args) {
  const planted& p = make_planted();
  args.insert(args.begin(), "-q");
  args.push_back(p.ref_file);
  args.push_back(p.query_file);
  run_result r = run_drav(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

TEST(Comparison, OneToOneSetHoldsEachPlantedBlockExactly) {
  const planted& p = make_planted();
  const run_result r = run_ok({"-1", "-d", "paf"});
  // target begin, end, strand -> query begin, end
  std::set<std::string> got;
  for (const std::string& l : lines(r.out)) {
    const std::vector<std::string> f = split(l, '\t');
    ASSERT_GE(f.size(), 12u) << l;
    got.insert(f[7] + "-" + f[8] + f[4] + f[2] + "-" + f[3]);
    EXPECT_NE(l.find("\ttp:A:P\t"), std::string::npos) << l;
  }
  EXPECT_EQ(got, p.blocks) << r.out;
}

TEST(Comparison, VcfHoldsEveryPlantedVariantAtItsPlace) {
  const planted& p = make_planted();
  const run_result r = run_ok({"-d", "vcf"});
  std::set<std::string> got;
  for (const std::string& l : lines(r.out)) {
    if (l.rfind("##contig", 0) == 0) {
      EXPECT_EQ(l, "##contig=<ID=ref,length=30000>");
    }
    if (l.empty() || l[0] == '#') continue;
    const std::vector<std::string> f = split(l, '\t');
    ASSERT_EQ(f.size(), 10u) << l;
    EXPECT_EQ(f[0], "ref");
    EXPECT_EQ(f[9], "1");
    EXPECT_NE(f[7].find("QNAME=copy;QPOS="), std::string::npos) << l;
    got.insert(f[1] + " " + f[3] + " " + f[4]);
  }
  EXPECT_EQ(got, p.vcf);
  // Records are sorted by position.
  long last = 0;
  for (const std::string& l : lines(r.out)) {
    if (l.empty() || l[0] == '#') continue;
    const long pos = std::atol(split(l, '\t')[1].c_str());
    EXPECT_LE(last, pos);
    last = pos;
  }
}

TEST(Comparison, SummaryCountsVariantsAndBreakpoints) {
  const planted& p = make_planted();
  const std::string tsv = temp_dir() + "/planted.tsv", text = temp_dir() + "/planted.txt";
  run_ok({"-y", tsv, "-d", "3"});
  const std::vector<std::string> rows = lines(read_file(tsv));
  ASSERT_EQ(rows.size(), 3u) << read_file(tsv);
  EXPECT_EQ(rows[0],
            "first\tsecond\tfirst_length\tsecond_length\tfirst_aligned\tsecond_aligned\t"
            "aligned_columns\tidentity\tsnps\tinsertions\tinsertion_bases\tdeletions\t"
            "deletion_bases\tbreakpoints");
  const std::vector<std::string> pair = split(rows[1], '\t'), total = split(rows[2], '\t');
  EXPECT_EQ(pair[0] + pair[1], "refcopy");
  EXPECT_EQ(total[0] + total[1], "**");
  for (const std::vector<std::string>& f : {pair, total}) {
    ASSERT_EQ(f.size(), 14u);
    EXPECT_EQ(f[2] + " " + f[3] + " " + f[4] + " " + f[5], "30000 30000 30000 30000");
    EXPECT_EQ(std::atol(f[8].c_str()), p.snps);
    EXPECT_EQ(std::atol(f[9].c_str()), p.insertions);
    EXPECT_EQ(std::atol(f[10].c_str()), p.insertion_bases);
    EXPECT_EQ(std::atol(f[11].c_str()), p.deletions);
    EXPECT_EQ(std::atol(f[12].c_str()), p.deletion_bases);
    EXPECT_EQ(std::atol(f[13].c_str()), static_cast<long>(p.breaks.size()));
    const long columns = std::atol(f[6].c_str());
    EXPECT_EQ(columns, 30000 + p.insertion_bases);
    char want[32];
    std::snprintf(want, sizeof want, "%.4f",
                  100.0 * static_cast<double>(columns - p.snps - p.insertion_bases - p.deletion_bases) /
                      static_cast<double>(columns));
    EXPECT_EQ(f[7], want);
  }
  // The text report lists each breakpoint: kind, record, last base before, first after.
  run_ok({"-y", text, "-d", "3"});
  const std::string report = read_file(text);
  const std::vector<std::string> kinds = {"inversion", "inversion", "relocation", "relocation",
                                          "relocation"};
  for (std::size_t k = 0; k < p.breaks.size(); ++k) {
    const std::string line = kinds[k] + "\tref\t" + std::to_string(p.breaks[k]) + "\t" +
                             std::to_string(p.breaks[k] + 1) + "\t";
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  EXPECT_NE(report.find("5  (3 relocations, 2 inversions, 0 translocations)"), std::string::npos)
      << report;
}

// The summary comes from the one-to-one set whether or not the output keeps it, and all
// outputs are the same at every thread count.
TEST(Comparison, SameResultWithOrWithoutOneToOneAndAtEveryThreadCount) {
  std::string first;
  for (const char* threads : {"1", "3", "8"}) {
    for (bool keep : {false, true}) {
      const std::string tsv = temp_dir() + "/same_" + threads + (keep ? "k" : "") + ".tsv";
      std::vector<std::string> args = {"-P", threads, "-y", tsv, "-d", "vcf"};
      if (keep) args.insert(args.begin(), "-1");
      const run_result r = run_ok(args);
      const std::string all = r.out + read_file(tsv);
      if (first.empty()) first = all;
      EXPECT_EQ(all, first) << "-P " << threads << (keep ? " -1" : "");
    }
  }
}

// Every format, the dot plot and the sort modes work on the one-to-one set: the same six
// alignments whatever the order.
TEST(Comparison, EveryFormatAndSortModeWorksOnTheOneToOneSet) {
  for (const char* display : {"0", "1", "2", "3", "4", "5", "paf", "sam", "bam", "maf", "blast6",
                              "blast7", "bed", "psl"}) {
    SCOPED_TRACE(display);
    const std::string plot = temp_dir() + "/o2o_" + display + ".svg";
    const run_result r = run_ok({"-1", "-d", display, "-D", plot});
    EXPECT_FALSE(r.out.empty());
    EXPECT_NE(read_file(plot).find("<svg"), std::string::npos);
  }
  std::multiset<std::string> reference;
  for (const char* sort : {"0", "4", "5", "6", "14", "25", "38", "40", "50", "64", "70", "80"}) {
    SCOPED_TRACE(sort);
    const run_result r = run_ok({"-1", "-d", "3", "-s", sort});
    std::vector<std::string> l = lines(r.out);
    std::multiset<std::string> set(l.begin() + 1, l.end());  // the header line aside
    EXPECT_EQ(set.size(), 6u);
    if (reference.empty()) reference = set;
    EXPECT_EQ(set, reference);
  }
}

// A repeat: the query holds P Q, then a diverged copy of Q followed by R. The second copy's
// alignment (Q'' R against the reference's Q R) overlaps the first on the reference: only its
// R part is kept, cut at a gap-free segment.
TEST(Comparison, OverlappingAlignmentIsCutToItsFreePart) {
  gen::splitmix64 g(2502);
  const std::string P = gen::random_dna(g, 3000), Q = gen::random_dna(g, 3000),
                    R = gen::random_dna(g, 3000);
  const std::string ref = temp_file("cut_ref.fa", gen::fasta_record("ref", P + Q + R));
  const std::string query = temp_file(
      "cut_query.fa", gen::fasta_record("copy", P + Q + gen::random_dna(g, 2000) +
                                                    gen::mutate(g, Q, 60, 0) + R));
  for (bool keep : {false, true}) {
    std::vector<std::string> args = {"-q", "-d", "paf", ref, query};
    if (keep) args.insert(args.begin(), "-1");
    const run_result r = run_drav(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::pair<long, long>> t, q;
    for (const std::string& l : lines(r.out)) {
      const std::vector<std::string> f = split(l, '\t');
      t.push_back({std::atol(f[7].c_str()), std::atol(f[8].c_str())});
      q.push_back({std::atol(f[2].c_str()), std::atol(f[3].c_str())});
    }
    // Without -1 both copies of Q align to the reference's Q.
    auto overlapping = [](std::vector<std::pair<long, long>> v) {
      std::sort(v.begin(), v.end());
      for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i].first < v[i - 1].second) return true;
      return false;
    };
    EXPECT_EQ(overlapping(t), !keep) << r.out;
    EXPECT_FALSE(keep && overlapping(q)) << r.out;
    if (!keep) continue;
    ASSERT_EQ(t.size(), 2u) << r.out;
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t[0], (std::pair<long, long>{0, 6000}));
    EXPECT_GE(t[1].first, 6000);
    EXPECT_LT(t[1].first, 6100);
    EXPECT_EQ(t[1].second, 9000);
  }
}

// The reference's Q has two copies in the query, between unrelated stretches, so that each
// aligns alone. When the second copy is about as close as the first, the SNPs of Q are
// ambiguous (FILTER ambiguous, left out of the summary's count) while those of P and R pass;
// when it is far more diverged, the kept copy's pairing is not in doubt. Either way both
// copies count in the query's aligned bases, though the one-to-one set holds one.
TEST(Comparison, SnpsOfAnEquallyGoodRepeatCopyAreAmbiguous) {
  struct copy_case {
    uint32_t second_copy_subst;  // per thousand
    bool ambiguous;
  };
  for (const copy_case c : {copy_case{12, true}, copy_case{120, false}}) {
    gen::splitmix64 g(2503);
    const std::string P = gen::random_dna(g, 3000), Q = gen::random_dna(g, 2000),
                      R = gen::random_dna(g, 3000);
    const std::string ref = temp_file("copies_ref.fa",
                                      gen::fasta_record("ref", P + gen::random_dna(g, 1000) + Q +
                                                                   gen::random_dna(g, 1000) + R));
    const std::string query = temp_file(
        "copies_query.fa",
        gen::fasta_record("copy", gen::mutate(g, P, 10, 0) + gen::random_dna(g, 1000) +
                                      gen::mutate(g, Q, 10, 0) + gen::random_dna(g, 1000) +
                                      gen::mutate(g, Q, c.second_copy_subst, 0) +
                                      gen::random_dna(g, 1000) + gen::mutate(g, R, 10, 0)));
    const std::string tsv = temp_dir() + "/copies.tsv";
    const run_result r = run_drav({"-q", "-d", "vcf", "-y", tsv, ref, query});
    ASSERT_EQ(r.status, 0) << r.err;
    const long q_begin = 4000, q_end = 6000;  // Q on the reference
    long passed = 0, in_q = 0, flagged_in_q = 0, flagged_elsewhere = 0;
    for (const std::string& l : lines(r.out)) {
      if (l.empty() || l[0] == '#') continue;
      const std::vector<std::string> f = split(l, '\t');
      const long pos = std::atol(f[1].c_str()) - 1;
      const bool in = pos >= q_begin && pos < q_end, flagged = f[6] == "ambiguous";
      EXPECT_TRUE(flagged || f[6] == "PASS") << l;
      in_q += in;
      flagged_in_q += in && flagged;
      flagged_elsewhere += !in && flagged;
      passed += !flagged;
    }
    EXPECT_GT(in_q, 5) << r.out;
    EXPECT_EQ(flagged_in_q, c.ambiguous ? in_q : 0) << r.out;
    EXPECT_EQ(flagged_elsewhere, 0) << r.out;
    const std::vector<std::string> rows = lines(read_file(tsv));
    ASSERT_GE(rows.size(), 2u);
    const std::vector<std::string> total = split(rows.back(), '\t');
    EXPECT_EQ(std::atol(total[8].c_str()), passed) << read_file(tsv);
    EXPECT_NEAR(std::atol(total[4].c_str()), 8000, 20) << read_file(tsv);   // P Q R
    EXPECT_NEAR(std::atol(total[5].c_str()), 10000, 20) << read_file(tsv);  // P, both Q, R
  }
}

// A B T against A X' B T' with X' a diverged copy of a short stretch X between two identical
// anchors and T' a diverged tail: the one-to-one alignment runs through X' (its flanks place
// it, and its SNPs pass) and stops where T' begins, though windows of a hundred pairs that
// reach into B hide both; what the VCF holds of T' is FILTERed diverged.
TEST(Comparison, DivergedStretchStaysBetweenAnchorsAndGoesAtAnEnd) {
  gen::splitmix64 g(2503);
  const std::string A = gen::random_dna(g, 3000), X = gen::random_dna(g, 60),
                    B = gen::random_dna(g, 3000), T = gen::random_dna(g, 60);
  const std::string ref = temp_file(
      "diverged_ref.fa", gen::fasta_record("ref", A + X + B + T + gen::random_dna(g, 500)));
  const std::string query =
      temp_file("diverged_query.fa",
                gen::fasta_record("copy", A + gen::mutate(g, X, 400, 0) + B +
                                              gen::mutate(g, T, 450, 0) + gen::random_dna(g, 500)));
  const run_result r = run_drav({"-q", "-1", "-d", "paf", ref, query});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> l = lines(r.out);
  ASSERT_EQ(l.size(), 1u) << r.out;
  const std::vector<std::string> f = split(l[0], '\t');
  const long tail = static_cast<long>(A.size() + X.size() + B.size());
  EXPECT_EQ(f[7], "0");
  EXPECT_GE(std::atol(f[8].c_str()), tail) << l[0];
  EXPECT_LE(std::atol(f[8].c_str()), tail + 10) << l[0];
  const run_result v = run_drav({"-q", "-d", "vcf", ref, query});
  ASSERT_EQ(v.status, 0) << v.err;
  long in_x = 0, in_t = 0;
  for (const std::string& s : lines(v.out)) {
    if (s.empty() || s[0] == '#') continue;
    const std::vector<std::string> f = split(s, '\t');
    const long pos = std::atol(f[1].c_str());
    in_x += pos > static_cast<long>(A.size()) && pos <= static_cast<long>(A.size() + X.size()) && f[6] == "PASS";
    in_t += pos > tail + 10 && f[6] != "diverged";
  }
  EXPECT_GE(in_x, 10) << v.out;
  EXPECT_EQ(in_t, 0) << v.out;
}

// Records of the VCF: position, FILTER.
std::vector<std::pair<long, std::string>> vcf_filters(const std::string& out) {
  std::vector<std::pair<long, std::string>> v;
  for (const std::string& l : lines(out)) {
    if (l.empty() || l[0] == '#') continue;
    const std::vector<std::string> f = split(l, '\t');
    v.push_back({std::atol(f[1].c_str()), f[6]});
  }
  return v;
}

long summary_snps(const std::string& tsv) {
  const std::vector<std::string> rows = lines(read_file(tsv));
  return rows.size() < 2 ? -1 : std::atol(split(rows.back(), '\t')[8].c_str());
}

// A X B against A X' B with X' a 28 %-diverged copy of a stretch too long to stay between
// its anchors: the one-to-one set holds A and B, the VCF also holds X's SNPs FILTERed
// diverged (none of them where a PASS record is), and the summary counts only the others.
TEST(Comparison, SnpsOfALongDivergedStretchAreFilteredDiverged) {
  gen::splitmix64 g(2504);
  const std::string A = gen::random_dna(g, 4000), X = gen::random_dna(g, 500),
                    B = gen::random_dna(g, 4000);
  const std::string ref = temp_file("island_ref.fa", gen::fasta_record("ref", A + X + B));
  const std::string query = temp_file(
      "island_query.fa", gen::fasta_record("copy", gen::mutate(g, A, 10, 0) + gen::mutate(g, X, 280, 0) +
                                                       gen::mutate(g, B, 10, 0)));
  const std::string tsv = temp_dir() + "/island.tsv";
  const run_result r = run_drav({"-q", "-d", "vcf", "-y", tsv, ref, query});
  ASSERT_EQ(r.status, 0) << r.err;
  const long x_begin = static_cast<long>(A.size()), x_end = x_begin + static_cast<long>(X.size());
  long diverged_in_x = 0, passed = 0;
  std::set<long> positions;
  for (const auto& [pos, filter] : vcf_filters(r.out)) {
    EXPECT_TRUE(positions.insert(pos).second) << pos;
    if (filter == "diverged") {
      EXPECT_GT(pos, x_begin - 100) << pos;
      EXPECT_LE(pos, x_end + 100) << pos;
      diverged_in_x += pos > x_begin && pos <= x_end;
    } else {
      EXPECT_EQ(filter, "PASS") << pos;
      ++passed;
    }
  }
  EXPECT_GT(diverged_in_x, 60) << r.out;
  EXPECT_GT(passed, 50) << r.out;
  EXPECT_EQ(summary_snps(tsv), passed) << read_file(tsv);
  const run_result paf = run_drav({"-q", "-1", "-d", "paf", ref, query});
  ASSERT_EQ(paf.status, 0) << paf.err;
  for (const std::string& l : lines(paf.out)) {
    const std::vector<std::string> f = split(l, '\t');
    const long b = std::atol(f[7].c_str()), e = std::atol(f[8].c_str());
    EXPECT_TRUE(e <= x_begin + 100 || b >= x_end - 100) << l;
  }
}

// P Q R against P' Q' R' with P' and R' close copies and Q' a 15 %-diverged one: the SNPs of
// Q' are in an alignment more than 10 points below the set's identity and are FILTERed
// low_identity; the summary still counts them, as substitutions of the set.
TEST(Comparison, SnpsOfAFarLessIdenticalAlignmentAreLowIdentity) {
  gen::splitmix64 g(2505);
  const std::string P = gen::random_dna(g, 10000), Q = gen::random_dna(g, 3000),
                    R = gen::random_dna(g, 10000);
  const std::string gap1 = gen::random_dna(g, 1000), gap2 = gen::random_dna(g, 1000);
  const std::string ref = temp_file("low_ref.fa", gen::fasta_record("ref", P + gap1 + Q + gap2 + R));
  const std::string query = temp_file(
      "low_query.fa",
      gen::fasta_record("copy", gen::mutate(g, P, 5, 0) + gen::random_dna(g, 1000) + gen::mutate(g, Q, 150, 0) +
                                    gen::random_dna(g, 1000) + gen::mutate(g, R, 5, 0)));
  const std::string tsv = temp_dir() + "/low.tsv";
  const run_result r = run_drav({"-q", "-d", "vcf", "-y", tsv, ref, query});
  ASSERT_EQ(r.status, 0) << r.err;
  const long q_begin = 11000, q_end = 14000;
  long low = 0, passed = 0;
  for (const auto& [pos, filter] : vcf_filters(r.out)) {
    const bool in_q = pos > q_begin && pos <= q_end;
    if (filter == "low_identity") {
      EXPECT_TRUE(in_q) << pos;
      ++low;
    } else if (filter == "PASS") {
      EXPECT_FALSE(in_q) << pos;
      ++passed;
    }
  }
  EXPECT_GT(low, 300) << r.out;
  EXPECT_GT(passed, 60) << r.out;
  EXPECT_EQ(summary_snps(tsv), low + passed) << read_file(tsv);
}

// P S R against P' S' R' S, S' an 8 %-diverged copy of S and S an exact one elsewhere: the
// one-to-one set keeps P' S' R' (the far higher score), but around the SNPs of S' the exact
// copy pairs S more identically, so they are FILTERed repeat; those of P' and R' pass, and
// the summary counts both.
TEST(Comparison, SnpsThatAnotherCopyPairsMoreIdenticallyAreRepeat) {
  gen::splitmix64 g(2506);
  const std::string P = gen::random_dna(g, 3000), S = gen::random_dna(g, 400), R = gen::random_dna(g, 3000);
  const std::string ref = temp_file("repeat_ref.fa", gen::fasta_record("ref", P + S + R));
  const std::string query = temp_file(
      "repeat_query.fa", gen::fasta_record("copy", gen::mutate(g, P, 10, 0) + gen::mutate(g, S, 80, 0) +
                                                       gen::mutate(g, R, 10, 0) + gen::random_dna(g, 1000) + S));
  const std::string tsv = temp_dir() + "/repeat.tsv";
  const run_result r = run_drav({"-q", "-d", "vcf", "-y", tsv, ref, query});
  ASSERT_EQ(r.status, 0) << r.err;
  const long s_begin = static_cast<long>(P.size()), s_end = s_begin + static_cast<long>(S.size());
  long repeat = 0, passed = 0;
  for (const auto& [pos, filter] : vcf_filters(r.out)) {
    if (pos > s_begin + 60 && pos <= s_end - 60) {
      EXPECT_EQ(filter, "repeat") << pos;
    } else if (pos <= s_begin - 120 || pos > s_end + 120) {
      EXPECT_EQ(filter, "PASS") << pos;
    }
    repeat += filter == "repeat";
    passed += filter == "PASS";
  }
  EXPECT_GT(repeat, 15) << r.out;
  EXPECT_GT(passed, 30) << r.out;
  EXPECT_EQ(summary_snps(tsv), repeat + passed) << read_file(tsv);
}

TEST(Comparison, RefusedWithShardsAndMerges) {
  const planted& p = make_planted();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-1", "-u", p.ref_file},
        std::vector<std::string>{"-y", temp_dir() + "/s.txt", "-Y", "0,0,1,1", p.ref_file, p.query_file}}) {
    const run_result r = run_drav(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be combined with -Y or -u"), std::string::npos) << r.err;
  }
}

// bcftools reads the VCF, finds no REF mismatch against the first file, and counts the
// planted SNPs and indels.
TEST(Comparison, BcftoolsAcceptsTheVcf) {
  if (std::system("command -v bcftools >/dev/null 2>&1") != 0) {
    if (std::getenv("DRAV_REQUIRE_READERS")) FAIL() << "bcftools not found";
    GTEST_SKIP() << "bcftools not found (scripts/install-deps.sh test installs it)";
  }
  const planted& p = make_planted();
  const std::string dir = temp_dir();
  const run_result r = run_ok({"-d", "vcf"});
  const std::string vcf = temp_file("planted.vcf", r.out);
  const std::string ref = temp_file("planted_ref_copy.fa", read_file(p.ref_file));
  auto sh = [](const std::string& cmd) {
    std::string out;
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int w = pclose(f);
    return std::make_pair(WIFEXITED(w) ? WEXITSTATUS(w) : 1, out);
  };
  auto view = sh("bcftools view -H " + vcf + " | wc -l");
  EXPECT_EQ(view.first, 0) << view.second;
  EXPECT_EQ(std::atol(view.second.c_str()), static_cast<long>(p.vcf.size())) << view.second;
  auto norm = sh("bcftools norm --check-ref e -f " + ref + " -o /dev/null " + vcf);
  EXPECT_EQ(norm.first, 0) << norm.second;
  EXPECT_EQ(norm.second.find("REF_MISMATCH"), std::string::npos) << norm.second;
  // norm reports how many records it realigned: none, they are left-aligned already.
  const std::size_t counts = norm.second.find("realigned");
  ASSERT_NE(counts, std::string::npos) << norm.second;
  const std::size_t tab = norm.second.find('\t', counts);
  EXPECT_EQ(norm.second.compare(tab + 1, std::to_string(p.vcf.size()).size() + 6,
                                std::to_string(p.vcf.size()) + "/0/0/0"),
            0)
      << norm.second;
  auto stats = sh("bcftools stats " + vcf);
  EXPECT_EQ(stats.first, 0) << stats.second;
  EXPECT_NE(stats.second.find("number of SNPs:\t" + std::to_string(p.snps)), std::string::npos)
      << stats.second;
  EXPECT_NE(stats.second.find("number of indels:\t" + std::to_string(p.insertions + p.deletions)),
            std::string::npos)
      << stats.second;
}

}  // namespace
