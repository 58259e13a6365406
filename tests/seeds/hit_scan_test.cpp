// The scan: double hits, tuple creation and extension, single-hit extension, the variants' hit
// filters, chunk boundaries and the hand-over points, checked on the tuple lists produced.
#include "seeds/hit_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "seeds/key_index.h"
#include "seeds_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using namespace seeds_test;

using tuples = std::vector<captured_tuple>;

struct outcome {
  std::vector<captured_list> lists;
  int single_hit, tests, exts, chains;
  std::vector<int> pipeline_p;
  int final_steps;
};

outcome finish(test_setup& ts, feature* f) {
  outcome o{ts.cap.lists, f->counters.single_hit, f->counters.single_hit_tests, f->counters.single_hit_exts, f->counters.chains_built,
            ts.cap.pipeline_p, ts.cap.final_steps};
  free_feature(f);
  ts.cap = capture{};
  return o;
}

// Scans the chunks of B in turn against A on the record f (which it frees).
outcome scan_pair_on(test_setup& ts, const std::string& A, const std::vector<std::string>& chunks, int threshold,
                     feature* f) {
  std::string joined;
  std::vector<int> sizes, starts;
  for (const std::string& c : chunks) {
    starts.push_back(static_cast<int>(joined.size()));
    sizes.push_back(static_cast<int>(c.size()));
    joined += c;
  }
  std::vector<std::uint8_t> a = encode(A), b = encode(joined);
  f->min_score_display = threshold;
  scan_chunks_with(ts.s, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                   static_cast<int>(chunks.size()), sizes.data(), starts.data(), f);
  return finish(ts, f);
}

outcome scan_pair(test_setup& ts, const std::string& A, const std::vector<std::string>& chunks, int threshold = 0) {
  return scan_pair_on(ts, A, chunks, threshold, new_feature());
}

outcome scan_one(test_setup& ts, const std::string& text) {
  std::vector<std::uint8_t> a = encode(text);
  feature* f = new_feature();
  scan_self_with(ts.s, a.data(), static_cast<int>(a.size()), f);
  return finish(ts, f);
}

// A stretch of A copied into B between flanks that mismatch A's own flanks letter for letter,
// so that only windows inside the copy hit on its diagonal.
struct copy_pair {
  std::string A, B;
  int diag;  // diagonal of the copy in the chunked scan (offset = length of A)
};

copy_pair copied(const std::string& A, int from, int length, int flank = 20) {
  std::string B = transversions(A.substr(from - flank, flank)) + A.substr(from, length) +
                  transversions(A.substr(from + length, flank));
  return {A, B, flank - from + static_cast<int>(A.size())};
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

TEST(HitScan, HitsOnOneDiagonalMakeOneTupleThatGrowsWithinSpanPlusOne) {
  test_setup ts({kDefaultSeeds[0]});
  const std::string A = random_dna(400, 21);
  struct Case {
    const char* name;
    std::string middle;       // the region of B between the flanks
    std::vector<tuples> lists;
  };
  // The copy starts at 20 in B. Tuples: (end in B, diagonal, size).
  copy_pair p12 = copied(A, 80, 12), p13 = copied(A, 80, 13), p14 = copied(A, 80, 14);
  const int d = p13.diag;
  const std::string r1 = A.substr(80, 13);
  auto gapped = [&](int gap, int tail) {  // R1, gap letters that mismatch, then the next 'tail' letters of A
    return transversions(A.substr(60, 20)) + r1 + transversions(A.substr(93, gap)) + A.substr(93 + gap, tail) +
           transversions(A.substr(93 + gap + tail, 20));
  };
  const std::vector<Case> cases = {
      // One window: a lone hit, no tuple.
      {"12 letters", p12.B, {}},
      // The first hit enters with the shortest span, the second (one letter on) extends it.
      {"13 letters", p13.B, {{{33, d, 13}}}},
      {"14 letters", p14.B, {{{34, d, 14}}}},
      // One mismatch: hits with it on a joker (ends 39, 42) and after it (46) each lie within
      // span + 1 of the tuple's end: one tuple of 26.
      {"gap of 1", gapped(1, 12), {{{46, d, 26}}}},
      // Five mismatches: the hit at 50 is 17 past the tuple's end, within rho: a new tuple.
      {"gap of 5", gapped(5, 12), {{{33, d, 13}, {50, d, 12}}}},
      // Beyond rho (135) the later hit is alone.
      {"gap of 150", gapped(150, 12), {{{33, d, 13}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome o = scan_pair(ts, A, {c.middle});
    std::vector<tuples> got;
    for (auto& l : o.lists) got.push_back(l.tuples);
    EXPECT_EQ(got, c.lists);
    EXPECT_EQ(o.chains, static_cast<int>(c.lists.size()));
  }
}

TEST(HitScan, ShorterPatternsHitBehindTheEndOnTheirDiagonal) {
  // Both default patterns (spans 12 and 15); the copy starts at 20 in B.
  test_setup ts;
  const std::string A = random_dna(400, 27);
  const std::string left = transversions(A.substr(60, 20)), right = transversions(A.substr(96, 20));
  std::string lone = A.substr(80, 16);
  lone[4] = transversion(lone[4]);    // on a '#' of the span-12 window at 20 only
  lone[15] = transversion(lone[15]);  // ends the span-15 windows after the one at 20
  const int d = 20 - 80 + 400;
  struct Case {
    const char* name;
    std::string B;
    tuples list;
    int single_hit;
  };
  const std::vector<Case> cases = {
      // The span-12 hits at 21 to 23 end inside the tuple the span-15 hit at 20 extended.
      {"inside a tuple", left + A.substr(80, 15) + right, {{35, d, 15}}, 5},
      // The span-12 hit at 21 ends before the lone span-15 hit at 20: the lone hit still
      // becomes a tuple of the shortest span, which that hit leaves as it is.
      {"behind a lone hit", left + lone + right, {{35, d, 12}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcome o = scan_pair(ts, A, {c.B});
    ASSERT_EQ(o.lists.size(), 1u);
    EXPECT_EQ(o.lists[0].tuples, c.list);
    EXPECT_EQ(o.single_hit, c.single_hit);
    EXPECT_EQ(o.chains, 1);
  }
}

TEST(HitScan, HitOnANeighbouringDiagonalJoinsTheEarlierHitsList) {
  // B holds X, one inserted letter, then Y: Y's hit lies one diagonal above X's lone hit.
  std::string A = random_dna(200, 33);
  A[91] = 'A';  // last letter of X
  A[92] = 'G';  // first letter of Y
  const std::string X = A.substr(80, 12), Y = A.substr(92, 12);
  const std::string B = transversions(A.substr(60, 20)) + X + "C" + Y + transversions(A.substr(104, 20));
  const int d = 20 - 80 + 200;
  struct Case {
    int delta;
    std::vector<tuples> lists;
  };
  // With delta 1 the lone hit becomes a tuple of the shortest span, Y's tuple follows it.
  for (Case c : {Case{1, {{{32, d, 12}, {45, d + 1, 12}}}}, Case{0, {}}}) {
    SCOPED_TRACE(c.delta);
    test_setup ts({kDefaultSeeds[0]}, 135, c.delta);
    outcome o = scan_pair(ts, A, {B});
    std::vector<tuples> got;
    for (auto& l : o.lists) got.push_back(l.tuples);
    EXPECT_EQ(got, c.lists);
    EXPECT_EQ(o.single_hit, 2);
  }
}

TEST(HitScan, SingleHitExtensionOnlyWithCriterionOne) {
  // Flanks of N: no window outside the copy has a key, so no chance hit adds a test; the
  // extensions run over them as over mismatches.
  const std::string A = random_dna(300, 44), N80(80, 'N');
  copy_pair p30{A, N80 + A.substr(100, 30) + N80, 80 - 100 + 300};
  copy_pair p12{A, N80 + A.substr(100, 12) + N80, 80 - 100 + 300};
  struct Case {
    const char* name;
    const copy_pair& p;
    int criterion, threshold;
    std::vector<tuples> lists;
    int tests, exts;
  };
  const int d = p30.diag;
  const std::vector<Case> cases = {
      // Double hits tile the repeat in both modes; criterion 1 extends the first hit over all of it.
      {"30, criterion 2", p30, 2, 100, {{{110, d, 30}}}, 0, 0},
      {"30, criterion 1", p30, 1, 100, {{{110, d, 30}}}, 1, 1},
      // One window: 12 matches score 60, which must exceed the threshold.
      {"12, criterion 2", p12, 2, 0, {}, 0, 0},
      {"12, criterion 1, threshold 60", p12, 1, 60, {}, 1, 0},
      {"12, criterion 1, threshold 59", p12, 1, 59, {{{92, d, 12}}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_setup ts;
    ts.s.hit_criterion = c.criterion;
    outcome o = scan_pair(ts, c.p.A, {c.p.B}, c.threshold);
    std::vector<tuples> got;
    for (auto& l : o.lists) got.push_back(l.tuples);
    EXPECT_EQ(got, c.lists);
    EXPECT_EQ(o.tests, c.tests);
    EXPECT_EQ(o.exts, c.exts);
    EXPECT_EQ(o.chains, static_cast<int>(c.lists.size()));
  }
}

TEST(HitScan, SelfScanSkipsRegionsCloserThanTheTandemDistance) {
  const std::string R = random_dna(16, 55);
  const std::string left = random_dna(40, 56), right = random_dna(40, 57);
  struct Case {
    int apart, tandem;
    bool hits;
  };
  for (Case c : {Case{16, 16, false}, Case{17, 16, true}, Case{16, 15, true}}) {
    SCOPED_TRACE(testing::Message() << c.apart << " apart, -T " << c.tandem);
    test_setup ts;
    ts.s.tandem = c.tandem;
    std::string between = transversions(left.substr(40 - (c.apart - 16)));
    outcome o = scan_one(ts, left + R + between + R + right);
    EXPECT_EQ(o.single_hit > 0, c.hits);
    EXPECT_EQ(!o.lists.empty(), c.hits);
    for (auto& l : o.lists)
      for (auto& t : l.tuples) EXPECT_EQ(t.diag, c.apart);
  }
}

TEST(HitScan, ReverseScanMeetsEachInvertedPairOnce) {
  // B = L1 R M1 rc(T(M1)) rc(R) rc(T(L1)): only R pairs with its inverted copy.
  const std::string L1 = random_dna(30, 61), R = random_dna(30, 62), M1 = random_dna(20, 63);
  const std::string B = L1 + R + M1 + reverse_complement(transversions(M1)) + reverse_complement(R) +
                        reverse_complement(transversions(L1));
  const int n = static_cast<int>(B.size()), i = 30, j = 30 + 30 + 40;
  std::vector<std::uint8_t> b = encode(B), a = encode(reverse_complement(B));
  test_setup ts;
  feature* f = new_feature();
  scan_reverse_with(ts.s, a.data(), b.data(), n, f);
  EXPECT_EQ(f->diag_offset, n);
  outcome o = finish(ts, f);
  ASSERT_EQ(o.lists.size(), 1u);
  EXPECT_EQ(o.lists[0].tuples, (tuples{{i + 30, i + j + 30, 30}}));
}

TEST(HitScan, WindowEndingAtTheEndOfBIsScanned) {
  const std::string A = random_dna(100, 71);
  struct Case {
    std::string B;
    int hits;
  };
  test_setup ts;
  ts.s.hit_criterion = 1;
  // 12 letters: the span-12 window ends at the end of B; the span-15 one would pass it.
  for (Case c : {Case{A.substr(40, 12), 1}, Case{transversions(A.substr(32, 8)) + A.substr(40, 12), 1},
                 Case{A.substr(40, 11), 0}}) {
    SCOPED_TRACE(c.B);
    outcome o = scan_pair(ts, A, {c.B}, 50);
    EXPECT_EQ(o.single_hit, c.hits);
    const int len = static_cast<int>(c.B.size());
    if (c.hits) {
      ASSERT_EQ(o.lists.size(), 1u);
      EXPECT_EQ(o.lists[0].tuples, (tuples{{len, len - 52 + 100, 12}}));
    }
  }
}

TEST(HitScan, ChunksOfBAreScannedApartWithChunkRelativeEnds) {
  const std::string A = random_dna(200, 81);
  // A copy of A[50, 90) cut between two chunks.
  const std::string c0 = transversions(A.substr(30, 20)) + A.substr(50, 20);
  const std::string c1 = A.substr(70, 20) + transversions(A.substr(90, 20));
  test_setup ts;
  outcome o = scan_pair(ts, A, {c0, c1});
  EXPECT_EQ(o.final_steps, 2);
  EXPECT_EQ(o.lists, (std::vector<captured_list>{{0, {{40, 40 - 70 + 200, 20}}}, {1, {{20, 20 - 90 + 200, 20}}}}));
}

TEST(HitScan, ChunkStateIsClearedWhateverTheNumberOfSlotsUsed) {
  // A period-3 text hits on every third diagonal: about 200, 1000 and 20000 slots per chunk
  // (the listed, the sorted and the overflowing clearing). Two equal chunks must give equal lists.
  std::string chunk;
  for (int i = 0; i < 100; ++i) chunk += "ACG";
  for (int length : {600, 3000, 60000}) {
    SCOPED_TRACE(length);
    std::string A;
    while (static_cast<int>(A.size()) < length) A += "ACG";
    test_setup ts;
    outcome o = scan_pair(ts, A, {chunk, chunk});
    std::vector<tuples> first, second;
    for (auto& l : o.lists) (l.chunk2 == 0 ? first : second).push_back(l.tuples);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
  }
}

TEST(HitScan, HandsOverEvery32768PositionsOfEachChunk) {
  const std::string A = random_dna(100, 91);
  test_setup ts;
  outcome o = scan_pair(ts, A, {random_dna(70000, 92), random_dna(5, 93)});
  EXPECT_EQ(o.pipeline_p, (std::vector<int>{0, 32768, 65536, 70000}));
  EXPECT_EQ(o.final_steps, 2);
}

// A pipeline step that takes, as the scheduling may, every list before the last whose tuples all
// end more than the lag behind the scan position. The lists are kept and poisoned rather than
// freed: any later read is an AddressSanitizer report, any later write shows in the snapshot.
struct graveyard {
  int lag;
  capture cap;  // what the final step flushes
  struct grave {
    tuple_list* list;
    std::vector<tuple> snapshot;
  };
  std::vector<grave> graves;

  static void take(int, int, feature* f, void* ctx) {
    auto* g = static_cast<graveyard*>(ctx);
    const int bound = f->scan_pos.load() - g->lag;
    tuple_list* stop = f->tuple_lists_last.load();
    tuple_list* previous = f->tuple_lists;
    while (previous != stop && previous->next != stop) {
      tuple_list* l = previous->next;
      bool in_reach = false;
      for (tuple* t = l->head; t; t = t->next) in_reach = in_reach || t->end_pos >= bound;
      if (in_reach) {
        previous = l;
        continue;
      }
      previous->next = l->next;
      grave gr{l, {}};
      for (tuple* t = l->head; t; t = t->next) gr.snapshot.push_back(*t);
      for (tuple* t = l->head; t;) {
        tuple* n = t->next;
        POISON(t, sizeof(tuple));
        t = n;
      }
      POISON(l, sizeof(tuple_list));
      g->graves.push_back(gr);
    }
  }

  static void flush(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, feature* f, void* ctx) {
    capture_final(A, lenA, B, lenB, f, &static_cast<graveyard*>(ctx)->cap);
  }

  // Unpoisons and frees every list taken; false when the scan changed one of them.
  bool release_unchanged() {
    bool unchanged = true;
    for (grave& gr : graves) {
      UNPOISON(gr.list, sizeof(tuple_list));
      tuple* t = gr.list->head;
      for (const tuple& was : gr.snapshot) {
        UNPOISON(t, sizeof(tuple));
        unchanged = unchanged && t->next == was.next && t->end_pos == was.end_pos && t->diag == was.diag &&
                    t->size == was.size;
        tuple* n = was.next;
        std::free(t);
        t = n;
      }
      std::free(gr.list);
    }
    graves.clear();
    return unchanged;
  }
};

std::string mutated(const std::string& s, double substitution, double indel, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::string m;
  for (char c : s) {
    double x = u(rng);
    if (x < indel / 2) continue;
    if (x < indel) m += "ACGT"[rng() % 4];
    m += u(rng) < substitution ? "ACGT"[rng() % 4] : c;
  }
  return m;
}

TEST(HitScan, NeverWalksFromAListTheAssemblyTook) {
  // An extension made through a neighbouring diagonal's list must also renew that diagonal's
  // tuple entry; otherwise, with rho below about half a span, the entry can outlive its list.
  // In the first case the copy starts 23 letters before the step at 32768: there the entry of a
  // diagonal kept naming a taken list while its position entry was renewed.
  const std::string short_text = "CAAAAATTCGCCAAAATTTTGACCTGTTTT";
  const std::string long_text = random_dna(40000, 101);
  struct Case {
    const char* name;
    std::vector<const char*> seeds;
    int rho, delta;
    std::string A, B;
  };
  const std::vector<Case> cases = {
      {"spans 3 and 7, rho 1", {"#-#", "#-----#"}, 1, 2, short_text, std::string(32745, 'N') + short_text.substr(0, 29)},
      // -m 0 with the default seeds.
      {"spans 12 and 15, rho 10", {kDefaultSeeds[0], kDefaultSeeds[1]}, 10, 2, long_text,
       mutated(long_text, 0.08, 0.04, 102)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_setup ts(c.seeds, c.rho, c.delta);
    graveyard g{c.rho + c.delta + 1, {}, {}};
    ts.s.hooks = scan_hooks{graveyard::take, graveyard::flush, &g, nullptr};
    std::vector<std::uint8_t> a = encode(c.A), b = encode(c.B);
    int size = static_cast<int>(b.size()), start = 0;
    feature* f = new_feature();
    scan_chunks_with(ts.s, a.data(), static_cast<int>(a.size()), b.data(), size, 1, &size, &start, f);
    free_feature(f);
    EXPECT_FALSE(g.graves.empty());
    EXPECT_TRUE(g.release_unchanged());
  }
}

}  // namespace

// Mutated copies of pieces of A, both strands, so that many diagonals are live at once.
std::string mutated_copies(const std::string& A, int pieces, unsigned seed) {
  std::mt19937 rng(seed);
  std::string B;
  for (int k = 0; k < pieces; ++k) {
    const int length = 60 + static_cast<int>(rng() % 300);
    const int from = static_cast<int>(rng() % (A.size() - length));
    std::string piece = A.substr(from, length);
    if (rng() % 2) piece = reverse_complement(piece);
    for (char& c : piece)
      if (rng() % 8 == 0) c = "ACGT"[rng() % 4];
    B += random_dna(static_cast<int>(rng() % 50), seed + k) + piece;
  }
  return B;
}

// A per-diagonal table of 8 entries displaces live diagonals all the time: the side table, its
// growth and sweeps and the clear between chunks must give what the full-size table gives.
TEST(HitScan, TinyDiagonalTableGivesTheSameLists) {
  const std::string A = random_dna(6000, 97);
  const std::string B = mutated_copies(A, 60, 98);
  const int third = static_cast<int>(B.size()) / 3;
  const std::vector<std::string> chunks{B.substr(0, third), B.substr(third, third), B.substr(2 * third)};
  for (int criterion : {1, 2}) {
    SCOPED_TRACE(criterion);
    test_setup wide, tiny;
    wide.s.hit_criterion = tiny.s.hit_criterion = criterion;
    tiny.s.diag_bits = 3;
    const outcome w = scan_pair(wide, A, chunks, 20), t = scan_pair(tiny, A, chunks, 20);
    ASSERT_GT(w.chains, 20);
    EXPECT_EQ(w.lists, t.lists);
    EXPECT_EQ(std::vector<int>({w.single_hit, w.tests, w.exts, w.chains}),
              std::vector<int>({t.single_hit, t.tests, t.exts, t.chains}));

    const std::string self = A + B;
    const outcome ws = scan_one(wide, self), ts = scan_one(tiny, self);
    ASSERT_GT(ws.chains, 20);
    EXPECT_EQ(ws.lists, ts.lists);
    EXPECT_EQ(ws.chains, ts.chains);

    const std::vector<std::uint8_t> b = encode(self), a = encode(reverse_complement(self));
    const int n = static_cast<int>(b.size());
    feature* fw = new_feature();
    scan_reverse_with(wide.s, a.data(), b.data(), n, fw);
    const outcome wr = finish(wide, fw);
    feature* ft = new_feature();
    scan_reverse_with(tiny.s, a.data(), b.data(), n, ft);
    const outcome tr = finish(tiny, ft);
    ASSERT_GT(wr.chains, 20);
    EXPECT_EQ(wr.lists, tr.lists);
    EXPECT_EQ(wr.chains, tr.chains);
  }
}

namespace {

// The key tables of A built once and only read: scans on several threads at once, each on a
// record of its own, give what a scan that builds its own tables gives, and count no removed
// key of their own (the build counted them).
TEST(HitScan, KeyTablesBuiltOnceServeScansOnManyThreads) {
  std::string A = random_dna(6000, 41);
  for (int i = 0; i < 40; ++i) A += random_dna(23, 5);  // a tandem repeat whose keys are trimmed
  const std::string B = mutated_copies(A, 60, 42);
  const std::vector<std::string> chunks{B.substr(0, B.size() / 2), B.substr(B.size() / 2)};
  test_setup own;
  own.s.trim = 1000.0;  // every code seen twice is trimmed: the repeat's among them
  const outcome expected = scan_pair(own, A, chunks, 20);
  ASSERT_GT(expected.chains, 20);

  const std::vector<std::uint8_t> a = encode(A);
  key_tables shared;
  search_counters built;
  build_key_tables(a.data(), static_cast<int>(a.size()), own.s.seed_count, own.s.patterns, own.s.masked_codes, own.s.trim, &shared,
                   &built);
  constexpr int kThreads = 4;
  std::vector<test_setup> setups(kThreads);
  std::vector<outcome> got(kThreads);
  std::vector<int> removed(kThreads, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      setups[t].s.keys = &shared;
      feature* f = new_feature();
      removed[t] = f->counters.keys_removed;
      got[t] = scan_pair_on(setups[t], A, chunks, 20, f);
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(got[t].lists, expected.lists);
    EXPECT_EQ(std::vector<int>({got[t].single_hit, got[t].tests, got[t].exts, got[t].chains}),
              std::vector<int>({expected.single_hit, expected.tests, expected.exts, expected.chains}));
    EXPECT_EQ(removed[t], 0);
  }
  EXPECT_GT(built.keys_removed, 0);
  EXPECT_EQ(shared.list_count, own.s.seed_count);  // the scans left the given lists alone
}

}  // namespace
