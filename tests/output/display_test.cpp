// Record formats of display_list on hand-made stores: a 100-base chunk "c1" and a 50-base chunk
// "c2" in the first file, a 200-base chunk "q1" in the second. Lambda = ln 2 and K = 1 make the
// bit score equal the score and E = m n 2^-score.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "align/ma.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "core/threads.h"
#include "support/test_stores.h"
#include "output/alignment_record.h"
#include "output/display.h"
#include "output/formats.h"
#include "output/reconstruct.h"
#include "output/writer.h"
#include "scoring/matrix.h"
#include "sequence/alphabet.h"

namespace {

// Turns each letter into its index in kAlphabet. A letter that kAlphabet lacks gives npos, which
// the cast cuts to 255, so test sequences must stay within that alphabet.
std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string(kAlphabet).find(c)));
  return v;
}

// A linear congruential generator with unsigned wraparound: the same n and seed give the same
// bases in each run. The base is picked by bits 16 and 17 of the state.
std::string pattern(int n, unsigned seed) {
  std::string s;
  for (int i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s += "ACGT"[(seed >> 16) & 3];
  }
  return s;
}

// Owns the memory that its sequence_store points into. A copy's store would still point at the
// vectors of the source object, so the fixture builds its holders in place.
struct store_holder {
  sequence_store store{};
  std::vector<std::uint8_t> data;
  std::vector<char*> names;
  std::vector<int> sizes, starts;
  std::vector<std::string> name_text;

  store_holder(std::vector<std::string> chunk_names, std::vector<std::string> chunks)
      : name_text(std::move(chunk_names)) {
    for (std::size_t i = 0; i < chunks.size(); i++) {
      // The chunks lie end to end without a separator: for c1 and c2 the starts are 0 and 100, the
      // sizes 100 and 50.
      starts.push_back(static_cast<int>(data.size()));
      sizes.push_back(static_cast<int>(chunks[i].size()));
      auto c = codes(chunks[i]);
      data.insert(data.end(), c.begin(), c.end());
      names.push_back(name_text[i].data());
    }
    // The pointers are taken after the loop because growing the vectors may move their contents.
    // Nothing may be added to them afterwards.
    store.data = data.data();
    store.size = static_cast<int>(data.size());
    store.nbchunks = static_cast<int>(chunks.size());
    store.chunkname = names.data();
    store.chunksize = sizes.data();
    store.chunkstart = starts.data();
  }
};

class Display : public testing::Test {
 protected:
  // c1 holds "ACgtaCNGTA" at 10..19: three lower case letters and one N.
  std::string c1 = pattern(10, 1) + "ACgtaCNGTA" + pattern(80, 2);
  std::string c2 = pattern(50, 3);
  std::string q1 = pattern(100, 4) + "GCgtaCNGTA" + pattern(90, 5);  // one transition, A/G
  // Members are initialised in the order of declaration, so c1, c2 and q1 must stay above the two
  // holders that copy them.
  store_holder first{{"c1", "c2"}, {c1, c2}};
  store_holder second{{"q1"}, {q1}};
  std::vector<std::uint8_t> rev;
  std::vector<MA*> made;
  run_options options;
  derived_values derived;

  void SetUp() override {
    // With these values a score of 20 between 150 and 200 bases gives E = 150 * 200 / 2^20 =
    // 0.0286102, the number in the expected records.
    derived.lambda = 0.6931471805599453;
    derived.K = 1.0;
    derived.delta = 2;
    rev.resize(first.data.size());
    // Each chunk is reverse-complemented within its own span, so chunk starts are the same on both
    // strands. Position 10 of c1 lands at 0 + 100 - 1 - 10 = 89, which is why the range 10..20
    // becomes 80..90 in reverse().
    for (int c = 0; c < first.store.nbchunks; c++) {
      int start = first.starts[c], size = first.sizes[c];
      for (int p = 0; p < size; p++)
        rev[start + size - 1 - p] = code_complement[first.data[start + p]];
    }
    g_store1 = &first.store;
    g_store2 = &second.store;
  }

  // Walks made rather than the next links, so linked and unlinked alignments are each released
  // once. Just the head tuple of an alignment is freed here; a test that adds further tuples must
  // free them itself.
  void TearDown() override {
    for (MA* a : made) {
      std::free(a->tuples);
      delete a;
    }
    g_store1 = g_store2 = nullptr;
  }

  // A gapless alignment of one tuple with one transition at its first column.
  MA* make(int chunk1, int left1, int right1, int left2, int right2, int reverse) {
    MA* a = new MA{};
    // The tuple holds the end in the second sequence, the offset between the two sequences and the
    // length. For forward() that is 110, 90 and 10, so the block starts at 110 - 10 = 100 in q1
    // and at 100 - 90 = 10 in c1.
    a->tuples = static_cast<tuple*>(std::malloc(sizeof(tuple)));
    *a->tuples = tuple{nullptr, right2, right2 - right1, right2 - left2};
    a->left1 = left1;
    a->right1 = right1;
    a->left2 = left2;
    a->right2 = right2;
    a->score = 20;
    a->entropy = 1.5f;
    // The counts are set by hand, not derived from the bases. One mutation in 10 columns yields
    // the 90.00 % identity of the expected records.
    a->stats[kMutCodon1] = 1;
    a->stats[kTs] = 1;
    a->chunk1 = chunk1;
    a->chunk2 = 0;
    a->reverse = static_cast<std::int8_t>(reverse);
    made.push_back(a);
    return a;
  }
  // Coordinates are 0-based and half-open: 10, 20 is printed as 11-20 in the formats that count
  // from 1.
  MA* forward() { return make(0, 10, 20, 100, 110, 0); }
  MA* reverse() { return make(0, 80, 90, 100, 110, 1); }  // the same bases on the other strand

  // Chains the alignments in the given order and returns the head, or null for an empty list. The
  // last next is left as it was, so it must still be null from make().
  static MA* link(std::vector<MA*> list) {
    for (std::size_t i = 0; i + 1 < list.size(); i++) list[i]->next = list[i + 1];
    return list.empty() ? nullptr : list[0];
  }

  // Built anew for each call, so options that a test changes beforehand take effect. It
  // dereferences the global stores and therefore works only between SetUp and TearDown.
  result_context context() const {
    return {options, derived, *g_store1, *g_store2, rev.data(), derived.matrix.rows, derived.tri_pair_freq};
  }

  // Writes the list into a memory sink and returns the text. The mode stays set in options
  // afterwards. With a budget of four threads, the exact comparisons also check that records come
  // out in list order.
  std::string render(int mode, const MA* head) {
    options.display = mode;
    output_sink out;
    thread_budget threads(4);
    display_list(out, context(), head, &threads);
    return out.bytes();
  }
};

TEST_F(Display, EmptyListWritesOnlyTheHeaders) {
  EXPECT_EQ(render(0, nullptr), "");
  EXPECT_EQ(render(1, nullptr), "");
  EXPECT_EQ(render(2, nullptr),
            "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap "
            "openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
  EXPECT_EQ(render(3, nullptr),
            "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
            "score\te-value\n");
  EXPECT_EQ(render(4, nullptr),
            "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
            "score\te-value\t%identity\n");
  EXPECT_EQ(render(5, nullptr), "");
}

// Bases 11..20 of c1 against 101..110 of q1, found on each strand; m = 150 (every chunk).
TEST_F(Display, EveryFormatForwardAndReverse) {
  // Strand shows differently by mode: 0 swaps the c1 pair, 2 swaps the q1 pair, 3 and 4 change
  // just the strand mark. Mode 5 keeps 10 and 20 but gives the block start on the reverse strand,
  // 80. Mode 1 has its own test below.
  struct {
    int mode;
    const char* fwd;
    const char* rev;
  } cases[] = {
      {0, "*(11-20)(101-110) Ev: 0.0286102 s: 10/10 f\n",
       "*(20-11)(101-110) Ev: 0.0286102 s: 10/10 r\n"},
      {2, "c1\tq1\t90.00\t10\t1\t0\t11\t20\t101\t110\t0.029\t20\n",
       "c1\tq1\t90.00\t10\t1\t0\t11\t20\t110\t101\t0.029\t20\n"},
      {3, "11\t20\t101\t110\t10\t10\tf\t20\t0.0286102\n",
       "11\t20\t101\t110\t10\t10\tr\t20\t0.0286102\n"},
      {4, "track name=\"c1\" description=\"empty\"\nc1\t10\t20\t+\t100\t110\t20\t0.029\t90.00\n",
       "track name=\"c1\" description=\"empty\"\nc1\t10\t20\t-\t100\t110\t20\t0.029\t90.00\n"},
      // lower case and N are counted on the processed strand: the same 3 and 1 both ways
      {5,
       "track name=\"c1\" description=\"empty\"\n"
       "9\t1\t3\t1\t0\t0\t0\t0\t+\tc1\t150\t10\t20\tq1\t200\t100\t110\t1\t10,\t10,\t100,\n",
       "track name=\"c1\" description=\"empty\"\n"
       "9\t1\t3\t1\t0\t0\t0\t0\t-\tc1\t150\t10\t20\tq1\t200\t100\t110\t1\t10,\t80,\t100,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The output for a null list serves as the expected prefix; it is empty for modes 0 and 5.
    std::string header = render(c.mode, nullptr);
    EXPECT_EQ(render(c.mode, forward()), header + c.fwd);
    EXPECT_EQ(render(c.mode, reverse()), header + c.rev);
  }
}

TEST_F(Display, FullRecordLeadLines) {
  // The value after the triplet counts is the multinomial probability: for 1, 0, 0 it is 1! / 3 =
  // 3.33e-01.
  const std::string lead =
      "* \"c1\" (100 bp) / \"q1\" (200 bp)\n"
      "* score = 20 : bitscore = 20.00\n"
      "* mutations per triplet 1, 0, 0 (3.33e-01) | ts : 1 tv : 0 | entropy : 1.5\n\n";
  std::string fwd = render(1, forward());
  std::string rev = render(1, reverse());
  const std::string fwd_lead = "*(11-20)(101-110) Ev: 0.0286102 s: 10/10 f\n" + lead;
  const std::string rev_lead = "*(20-11)(101-110) Ev: 0.0286102 s: 10/10 r\n" + lead;
  EXPECT_EQ(fwd.substr(0, fwd_lead.size()), fwd_lead);
  EXPECT_EQ(rev.substr(0, rev_lead.size()), rev_lead);
  EXPECT_GT(fwd.size(), fwd_lead.size());  // the alignment text follows

  // (1, 1, 1) prints 2/9 as a single-precision value with two decimals.
  MA* a = forward();
  a->stats[kMutCodon1 + 1] = a->stats[kMutCodon1 + 2] = 1;
  EXPECT_NE(render(1, a).find("triplet 1, 1, 1 (2.22e-01)"), std::string::npos);
  // Hundreds of mutations stay a finite probability: 900!/(300!^3 3^900).
  a->stats[kMutCodon1] = a->stats[kMutCodon1 + 1] = a->stats[kMutCodon1 + 2] = 300;
  EXPECT_NE(render(1, a).find("triplet 300, 300, 300 (9.18e-04)"), std::string::npos)
      << render(1, a);
}

// With -S a chunk, m is that chunk's size: the E-value and PSL column 11 change.
TEST_F(Display, SelectedChunkSizesTheSearchSpace) {
  // Selects c1, so this option counts chunks from 1 while chunk1 in an alignment counts from 0.
  // The search space shrinks to 100 * 200, and E to 20000 / 2^20 = 0.0190735.
  options.chunk = 1;
  EXPECT_EQ(render(0, forward()), "*(11-20)(101-110) Ev: 0.0190735 s: 10/10 f\n");
  EXPECT_NE(render(5, forward()).find("\tc1\t100\t10\t20\t"), std::string::npos);
}

TEST_F(Display, RecordLimit) {
  std::vector<MA*> ten;
  // Each alignment is shifted by one base, so the printed coordinates tell which ones were
  // written. They overlap, yet the limit alone decides where the output stops.
  for (int i = 0; i < 10; i++) ten.push_back(make(0, i, i + 10, 100 + i, 110 + i, 0));
  options.ungapped_limit = 3;
  EXPECT_EQ(render(0, link(ten)),
            "*(1-10)(101-110) Ev: 0.0286102 s: 10/10 f\n"
            "*(2-11)(102-111) Ev: 0.0286102 s: 10/10 f\n"
            "*(3-12)(103-112) Ev: 0.0286102 s: 10/10 f\n");
}

// Chunks 0, 0, 1, 0: a track line before the first, the third and the fourth record.
TEST_F(Display, TrackLineAtEachChunkChange) {
  MA* head = link({make(0, 10, 20, 100, 110, 0), make(0, 30, 40, 120, 130, 0),
                   make(1, 5, 15, 10, 20, 0), make(0, 50, 60, 140, 150, 0)});
  for (int mode : {4, 5}) {
    SCOPED_TRACE(mode);
    std::string out = render(mode, head);
    std::vector<std::string> firsts;
    if (mode == 4) out.erase(0, out.find('\n') + 1);  // the header
    // Collects the text of each line up to its first tab. A track line has no tab and is kept
    // whole. The step relies on a newline at the end of each line, since npos + 1 would wrap to 0
    // and restart the loop.
    for (std::size_t p = 0; p < out.size(); p = out.find('\n', p) + 1)
      firsts.push_back(out.substr(p, out.find_first_of("\t\n", p) - p));
    std::vector<std::string> expected = {"track name=\"c1\" description=\"empty\"", "c1", "c1",
                                         "track name=\"c2\" description=\"empty\"", "c2",
                                         "track name=\"c1\" description=\"empty\"", "c1"};
    // PSL records begin with the match count, 10 columns less one mutation = 9, where mode 4 has
    // the chunk name; the track lines are the same.
    if (mode == 5) expected = {expected[0], "9", "9", expected[3], "9", expected[5], "9"};
    EXPECT_EQ(firsts, expected);
  }
}

TEST_F(Display, GaplessPerfectAlignmentIsFullIdentity) {
  MA* a = forward();
  // The bases still differ by the A/G pair. Clearing the counts is enough to reach 100.00, so this
  // format takes identity from the stats.
  a->stats[kMutCodon1] = a->stats[kTs] = 0;
  EXPECT_EQ(render(2, a), render(2, nullptr) + "c1\tq1\t100.00\t10\t0\t0\t11\t20\t101\t110\t0.029\t20\n");
}

// Splits at each tab and keeps empty fields, so n tabs give n + 1 fields and an empty line gives
// one empty field.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> f;
  for (std::size_t p = 0;; ) {
    const std::size_t t = line.find('\t', p);
    f.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
    if (t == std::string::npos) return f;
    p = t + 1;
  }
}

// The alignments as values hold what the PAF and BLAST records of the same list write, field
// by field: both strands and a gapped alignment (two tuples, the region between re-aligned).
TEST_F(Display, RecordsHoldWhatTheNamedFormatsWrite) {
  // make() lays one tuple over the whole range; it is replaced by two blocks that leave c1 20..30
  // and q1 110..122 between them, 10 bases against 12.
  MA* gapped = make(0, 10, 38, 100, 130, 0);
  *gapped->tuples = tuple{nullptr, 110, 90, 10};  // c1 10..20 with q1 100..110
  auto* second_tuple = static_cast<tuple*>(std::malloc(sizeof(tuple)));
  *second_tuple = tuple{nullptr, 130, 92, 8};      // c1 30..38 with q1 122..130
  gapped->tuples->next = second_tuple;
  MA* head = link({forward(), reverse(), gapped});
  const std::vector<alignment_record> records = alignment_records(context(), head);
  ASSERT_EQ(records.size(), 3u);
  const std::string paf = render(kDisplayPaf, head), blast = render(kDisplayBlast6, head);
  // The two offsets move in step, one line per record in each text, so neither format may print a
  // header here.
  std::size_t p = 0, b = 0;
  auto fmt = [](const char* f, double x) {
    char text[64];
    std::snprintf(text, sizeof text, f, x);
    return std::string(text);
  };
  for (const alignment_record& r : records) {
    SCOPED_TRACE(r.target_begin);
    const std::size_t pe = paf.find('\n', p), be = blast.find('\n', b);
    const std::vector<std::string> f = tab_fields(paf.substr(p, pe - p));
    const std::vector<std::string> g = tab_fields(blast.substr(b, be - b));
    p = pe + 1, b = be + 1;
    // PAF columns 11, 17 and 18, counted from 0, are covered by this size check but not compared.
    ASSERT_EQ(f.size(), 19u);
    EXPECT_EQ(f[0], r.query_name);
    EXPECT_EQ(f[1], std::to_string(r.query_size));
    EXPECT_EQ(f[2], std::to_string(r.query_begin));
    EXPECT_EQ(f[3], std::to_string(r.query_end));
    EXPECT_EQ(f[4], std::string(1, r.strand));
    EXPECT_EQ(f[5], r.target_name);
    EXPECT_EQ(f[6], std::to_string(r.target_size));
    EXPECT_EQ(f[7], std::to_string(r.target_begin));
    EXPECT_EQ(f[8], std::to_string(r.target_end));
    EXPECT_EQ(f[9], std::to_string(r.identical()));
    EXPECT_EQ(f[10], std::to_string(r.columns()));
    EXPECT_EQ(f[12], "NM:i:" + std::to_string(r.edit_distance()));
    EXPECT_EQ(f[13], "AS:i:" + std::to_string(r.score));
    EXPECT_EQ(f[14], "ev:f:" + fmt("%.3g", r.evalue));
    EXPECT_EQ(f[15], "bs:f:" + fmt("%.1f", r.bit_score));
    EXPECT_EQ(f[16], "cg:Z:" + r.cigar);
    EXPECT_EQ(g[2], fmt("%.3f", r.identity));
    EXPECT_EQ(g[5], std::to_string(r.gap_opens));
  }
  EXPECT_EQ(records[0].cigar, "1X5=1X3=");  // the transition A/G, then the N pair: no match
  EXPECT_EQ(records[0].n_count, 1);
  EXPECT_EQ(records[1].strand, '-');
  EXPECT_EQ(records[1].target_begin, 10);  // the same bases, forward coordinates
  // How the region between the blocks is aligned is left open: the test asks for some gap and for
  // the net difference in length.
  EXPECT_GT(records[2].gap_opens, 0);
  EXPECT_EQ(records[2].inserted - records[2].deleted, 2);  // 12 query bases against 10
  // TearDown frees just the head tuple, so the second is released here, after its last use.
  std::free(second_tuple);
}

TEST_F(Display, VisitorSeesTheListInOrderUpToTheLimit) {
  std::vector<MA*> five;
  for (int i = 0; i < 5; i++) five.push_back(make(0, i, i + 10, 100 + i, 110 + i, 0));
  options.ungapped_limit = 3;
  std::vector<long> begins;
  // target_begin equals left1, which differs for each alignment, so the collected values show both
  // the order and the cut after three of five.
  visit_alignments(context(), link(five), [&](const alignment_record& r) { begins.push_back(r.target_begin); });
  EXPECT_EQ(begins, (std::vector<long>{0, 1, 2}));
}

TEST(Counts, LowercaseAndN) {
  // The lower case letters are c, g, n, y and b; the n counts both as lower case and as N. The
  // last argument is a length, so 1, 2 covers "cg", and a length of zero or less counts nothing.
  auto t = codes("AcgNnTRyb");
  EXPECT_EQ(count_lowercase(t.data(), 0, 9), 5);
  EXPECT_EQ(count_lowercase(t.data(), 1, 2), 2);
  EXPECT_EQ(count_n(t.data(), 0, 9), 2);
  EXPECT_EQ(count_n(t.data(), 4, 0), 0);
  EXPECT_EQ(count_lowercase(t.data(), 4, -3), 0);
}

// The multinomial in long double, where the plain product does not overflow for these sizes.
double reference_multinomial(int a, int b, int c) {
  long double p = 1;
  // Builds (a+b+c)! / 3^(a+b+c) before the factorials are divided out. For 300, 300, 300 this
  // peaks near 10^1840, far beyond the range of a double.
  for (int i = 1; i <= a + b + c; i++) p *= i / 3.0L;
  for (int n : {a, b, c})
    for (int j = 1; j <= n; j++) p /= j;
  return static_cast<double>(p);
}

TEST(TripletMultinomial, ExactSmallValues) {
  EXPECT_EQ(triplet_multinomial(0, 0, 0), 1.0);
  EXPECT_DOUBLE_EQ(triplet_multinomial(0, 0, 1), 1.0 / 3);
  EXPECT_DOUBLE_EQ(triplet_multinomial(2, 0, 0), 1.0 / 9);
  EXPECT_DOUBLE_EQ(triplet_multinomial(1, 1, 1), 2.0 / 9);
  char text[32];
  // Goes through float, as the full record prints a single-precision value.
  std::snprintf(text, sizeof text, "%.2e", static_cast<double>(static_cast<float>(triplet_multinomial(1, 1, 1))));
  EXPECT_STREQ(text, "2.22e-01");
}

TEST(TripletMultinomial, FiniteAndRightForHundredsOfMutations) {
  // The totals run from 200 to 1200, with 209, 210 and 211 next to each other, and include
  // lopsided splits whose probability is tiny.
  struct {
    int a, b, c;
  } cases[] = {{100, 60, 40}, {70, 70, 69}, {70, 70, 71}, {300, 300, 300},
               {210, 0, 0},   {500, 0, 0},  {400, 350, 450}, {600, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
    double p = triplet_multinomial(c.a, c.b, c.c);
    double ref = reference_multinomial(c.a, c.b, c.c);
    ASSERT_TRUE(std::isfinite(p));
    EXPECT_LE(p, 1.0);
    // Compares the ratio, since 500, 0, 0 gives 3^-500, about 10^-239, and an absolute tolerance
    // would accept even zero.
    EXPECT_NEAR(p / ref, 1.0, 1e-9);
  }
  // With a single nonzero count the factorials cancel and 3^-n remains, a check that does not
  // depend on the reference function.
  EXPECT_NEAR(triplet_multinomial(210, 0, 0) / std::pow(3.0, -210), 1.0, 1e-9);
}

}  // namespace
