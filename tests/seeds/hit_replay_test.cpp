// The index of the second text and the replayed chunked scan: the index files exactly the
// windows the scan reads, and a replayed scan gives the walk's tuple lists, counters, hand-overs
// and progress on texts of many records.
#include "seeds/hit_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "seeds/key_index.h"
#include "seeds/second_keys.h"
#include "seeds_fixture.h"

namespace {

using namespace seeds_test;

// Records of random lengths in [lo, hi] cut from text (the last one takes the rest).
std::vector<std::string> cut(const std::string& text, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = std::min<std::size_t>(text.size() - at, lo + rng() % (hi - lo + 1));
    out.push_back(text.substr(at, n));
    at += n;
  }
  return out;
}

std::string with_letters(std::string s, char letter, int every, unsigned seed) {
  std::mt19937 rng(seed);
  for (char& c : s)
    if (rng() % every == 0) c = letter;
  return s;
}

std::string mutated(const std::string& s, double substitution, unsigned seed) {
  std::mt19937 rng(seed);
  std::string m = s;
  for (char& c : m)
    if (rng() % 1000 < substitution * 1000) c = "ACGT"[rng() % 4];
  return m;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return r;
}

struct joined {
  std::vector<std::uint8_t> text;
  std::vector<int> sizes, starts;
  explicit joined(const std::vector<std::string>& records) {
    std::string all;
    for (const std::string& r : records) {
      starts.push_back(static_cast<int>(all.size()));
      sizes.push_back(static_cast<int>(r.size()));
      all += r;
    }
    text = encode(all);
  }
  int count() const { return static_cast<int>(sizes.size()); }
  int length() const { return static_cast<int>(text.size()); }
};

// Hooks that behave as the assembly's hand-over does: a pipeline step takes every list whose
// tuples all end more than lag before the scan position (assembled, here captured, in chain
// order), the final step takes the rest. They record the steps and the progress drawn.
struct recorder {
  int lag = 150;
  const int* chunkstart = nullptr;
  std::vector<captured_list> lists;          // in the order they were taken
  std::vector<int> steps;                    // pipeline steps that found a list in the chain
  std::vector<int> progress;                 // positions of every pipeline, idle and final step

  static void take(tuple_list* l, feature* f, recorder* r) {
    captured_list cl{f->chunk2, {}};
    for (tuple* t = l->head; t;) {
      cl.tuples.push_back({t->end_pos, t->diag, t->size});
      tuple* n = t->next;
      std::free(t);
      t = n;
    }
    r->lists.push_back(cl);
    std::free(l);
  }
  static void pipeline(int p, int, feature* f, void* ctx) {
    auto* r = static_cast<recorder*>(ctx);
    r->progress.push_back(p);
    if (f->tuple_lists->next == nullptr) return;
    r->steps.push_back(p);
    const int bound = f->scan_pos.load() - r->lag;
    tuple_list* stop = f->tuple_lists_last.load();
    tuple_list* previous = f->tuple_lists;
    while (previous->next != nullptr && previous->next != stop) {
      tuple_list* l = previous->next;
      bool in_reach = false;
      for (tuple* t = l->head; t; t = t->next) in_reach = in_reach || t->end_pos >= bound;
      if (in_reach) {
        previous = l;
        continue;
      }
      previous->next = l->next;
      take(l, f, r);
    }
  }
  static void idle(int p, int, feature*, void* ctx) { static_cast<recorder*>(ctx)->progress.push_back(p); }
  static void final(const std::uint8_t*, int, const std::uint8_t*, int, feature* f, void* ctx) {
    auto* r = static_cast<recorder*>(ctx);
    r->progress.push_back(f->scan_pos.load() + r->chunkstart[f->chunk2]);
    for (tuple_list* l = f->tuple_lists->next; l;) {
      tuple_list* n = l->next;
      take(l, f, r);
      l = n;
    }
    f->tuple_lists->next = nullptr;
    f->tuple_lists_last.store(f->tuple_lists);
  }
};

struct run {
  recorder rec;
  int single_hit, tests, exts, chains;
};

// One chunked scan of B against A; replay: -1 walks, 1 replays from index (null: walks).
run scan(test_setup& ts, const std::vector<std::uint8_t>& A, const joined& B, const second_index* index, int replay,
         int threshold) {
  run r{};
  r.rec.chunkstart = B.starts.data();
  ts.s.hooks = scan_hooks{recorder::pipeline, recorder::final, &r.rec, recorder::idle};
  ts.s.second = index;
  ts.s.replay = replay;
  feature* f = new_feature();
  f->min_score_display = threshold;
  scan_chunks_with(ts.s, A.data(), static_cast<int>(A.size()), B.text.data(), B.length(), B.count(),
                   B.sizes.data(), B.starts.data(), f);
  r.single_hit = f->counters.single_hit;
  r.tests = f->counters.single_hit_tests;
  r.exts = f->counters.single_hit_exts;
  r.chains = f->counters.chains_built;
  free_feature(f);
  return r;
}

// The replayed scan against the walk: the same lists taken in the same order, the same counters,
// the same steps wherever a list was there to take; progress drawn at a subsequence of the
// walk's positions ending where the walk's ends (the dots are a running maximum, so they come
// out the same).
void expect_same(const run& walk, const run& replay) {
  EXPECT_EQ(replay.rec.lists, walk.rec.lists);
  EXPECT_EQ(replay.single_hit, walk.single_hit);
  EXPECT_EQ(replay.tests, walk.tests);
  EXPECT_EQ(replay.exts, walk.exts);
  EXPECT_EQ(replay.chains, walk.chains);
  EXPECT_EQ(replay.rec.steps, walk.rec.steps);
  const std::vector<int>& w = walk.rec.progress;
  const std::vector<int>& r = replay.rec.progress;
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back(), w.back());
  std::size_t i = 0;
  for (int p : r) {
    while (i < w.size() && w[i] != p) ++i;
    ASSERT_LT(i, w.size()) << "progress at " << p << " is not one of the walk's, in order";
    ++i;
  }
}

TEST(SecondKeys, FilesEveryWindowWithinOneRecordThatHasAKey) {
  // Packed (spans up to 32) and letter-by-letter patterns, jokers, N and lower case letters,
  // records shorter than the span and windows across record ends (not filed).
  const std::vector<std::string> records = {with_letters(random_dna(300, 1), 'N', 37, 2), "ACGTAC",
                                            with_letters(random_dna(200, 3), 'a', 23, 4), random_dna(40, 5)};
  const joined B(records);
  const std::vector<const char*> patterns = {"##-#", "#@#-##", "#---#---#---#---#---#---#---#---#--##"};
  const second_index index(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(),
                           static_cast<int>(patterns.size()), patterns.data(), kUnmasked.data());
  for (int si = 0; si < static_cast<int>(patterns.size()); ++si) {
    SCOPED_TRACE(patterns[si]);
    seed_key_plan plan;
    const int span = static_cast<int>(std::strlen(patterns[si]));
    make_key_plan(patterns[si], 40, &plan);  // letter by letter: the scan's keys with a long frame
    std::map<int, std::vector<std::uint32_t>> expected;
    long long filed = 0;
    for (int c = 0; c < B.count(); ++c)
      for (int b = 0; b + span <= B.sizes[c]; ++b) {
        const int key = direct_key(plan, kUnmasked.data(), B.text.data() + B.starts[c], b);
        if (key >= 0) expected[key].push_back(static_cast<std::uint32_t>(B.starts[c] + b)), ++filed;
      }
    EXPECT_EQ(index.window_count(si), filed);
    for (int key = 0; key < (1 << plan.bitweight); ++key) {
      const second_index::range r = index.windows(si, key);
      const std::vector<std::uint32_t> got(r.begin, r.end);
      const auto it = expected.find(key);
      ASSERT_EQ(got, it == expected.end() ? std::vector<std::uint32_t>{} : it->second) << "key " << key;
    }
  }
}

TEST(HitReplay, ReplayedScanMatchesTheWalk) {
  // A first-text chunk against second texts of many records: mutated copies of pieces of A
  // (both orientations) make lists, some crossing record ends; one record spans two hand-overs, with lists to take at both.
  const std::string A = random_dna(3000, 11);
  std::string related;
  for (int i = 0; i < 12; ++i) {
    const std::string piece = A.substr(i * 230, 200 + 10 * i);
    related += random_dna(150, 100 + i) + mutated(i % 2 ? reverse_complement(piece) : piece, 0.05 * (i % 4), 200 + i);
  }
  const std::string noise = random_dna(40000, 12);
  struct Case {
    const char* name;
    std::vector<std::string> records;
  };
  std::vector<std::string> tiny = cut(related, 1, 20, 13);  // many records shorter than a seed
  std::vector<std::string> mixed = cut(related + noise, 50, 3000, 14);
  mixed.push_back(related + random_dna(70000, 15) + related);
  const std::vector<Case> cases = {
      {"one record", {related}},
      {"records of 100 to 400", cut(related, 100, 400, 16)},
      {"records of 1 to 20", tiny},
      {"mixed, one of 70 kb", mixed},
      {"N and lower case", cut(with_letters(with_letters(related, 'N', 31, 17), 'a', 41, 18), 30, 500, 19)},
  };
  struct Setup {
    const char* name;
    std::vector<const char*> seeds;
    int criterion, threshold;
  };
  const std::vector<Setup> setups = {
      {"default seeds, criterion 2", {kDefaultSeeds[0], kDefaultSeeds[1]}, 2, 0},
      {"default seeds, criterion 1", {kDefaultSeeds[0], kDefaultSeeds[1]}, 1, 30},
      {"short and long seeds, criterion 1", {"##@#-##", "#---#---#---#---#---#---#---#---#--##"}, 1, 20},
  };
  for (const Setup& su : setups)
    for (const Case& c : cases)
      for (const bool reverse : {false, true}) {
        SCOPED_TRACE(std::string(su.name) + ", " + c.name + (reverse ? ", reverse strand" : ""));
        test_setup ts(su.seeds);
        ts.s.hit_criterion = su.criterion;
        const std::vector<std::uint8_t> a = encode(reverse ? reverse_complement(A) : A);
        const joined B(c.records);
        const second_index index(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(),
                                 ts.s.seed_count, ts.s.patterns, kUnmasked.data());
        const run walk = scan(ts, a, B, nullptr, -1, su.threshold);
        ASSERT_FALSE(walk.rec.lists.empty());
        expect_same(walk, scan(ts, a, B, &index, 1, su.threshold));
        // Left to choose, the scan may walk or replay: the same either way.
        const run chosen = scan(ts, a, B, &index, 0, su.threshold);
        EXPECT_EQ(chosen.rec.lists, walk.rec.lists);
        EXPECT_EQ(chosen.single_hit, walk.single_hit);
      }
}

TEST(HitReplay, RepeatsOfTheFirstTextReplayEveryWindowOfTheirKey) {
  // A period-3 first text: each key of B hits hundreds of windows of A, on every third
  // diagonal, and the slots of one record must not leak into the next.
  std::string A;
  while (A.size() < 3000) A += "ACG";
  std::string rec;
  for (int i = 0; i < 100; ++i) rec += "ACG";
  const joined B({rec, random_dna(500, 21), rec, rec.substr(1)});
  test_setup ts;
  const std::vector<std::uint8_t> a = encode(A);
  const second_index index(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(), ts.s.seed_count,
                           ts.s.patterns, kUnmasked.data());
  const run walk = scan(ts, a, B, nullptr, -1, 0);
  ASSERT_FALSE(walk.rec.lists.empty());
  expect_same(walk, scan(ts, a, B, &index, 1, 0));
}

TEST(HitReplay, PlanListsEachHitOnceInScanOrderAndGivesUpOverBudget) {
  // Two seeds; A has a repeat, so some keys hold two windows of A; B has copies of A and a
  // record of N (no key).
  std::string A = random_dna(500, 31);
  A.replace(300, 40, A.substr(20, 40));
  const joined B({A.substr(100, 60), std::string(300, 'N'), A.substr(10, 80), random_dna(200, 32)});
  test_setup ts;
  const std::vector<std::uint8_t> a = encode(A);
  feature* f = new_feature();
  position_list built[2];
  list_view lists[2];
  for (int si = 0; si < 2; ++si) {
    built[si] = build_key_list(a.data(), static_cast<int>(a.size()), si, ts.s.patterns[si], kUnmasked.data(), ts.s.trim, &f->keys, &f->counters);
    lists[si] = built[si].view();
  }
  const second_index index(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(), 2,
                           ts.s.patterns, kUnmasked.data());
  // What the walk meets: by start in B, then by seed, the ends in A of the windows sharing the key.
  using hits = std::vector<std::pair<int, std::vector<int>>>;
  hits expected;
  for (int c = 0; c < B.count(); ++c)
    for (int b = 0; b < B.sizes[c]; ++b)
      for (int si = 0; si < 2; ++si) {
        seed_key_plan plan;
        make_key_plan(ts.s.patterns[si], 15, &plan);
        if (b + plan.span > B.sizes[c]) continue;
        const int key = direct_key(plan, kUnmasked.data(), B.text.data() + B.starts[c], b);
        if (key < 0) continue;
        int first, kend;
        f->keys.directory[si].bounds(key, &first, &kend);
        if (first < 0 || first == kend || lists[si][first] < 0) continue;
        std::vector<int> ends;
        for (int k = first; k != kend && lists[si][k] >= 0; ++k)
          ends.push_back(lists[si][k]);
        expected.push_back({B.starts[c] + b, ends});
      }
  replay_plan plan;
  ASSERT_TRUE(plan_replay(index, a.data(), static_cast<int>(a.size()), 2, ts.s.patterns, kUnmasked.data(), f->keys.directory, lists,
                          1 << 20, &plan));
  hits got;
  for (std::size_t i = 0; i < plan.event_count; ++i) {
    const replay_group& g = plan.groups[plan.events[i] & 0xffffffffu];
    std::vector<int> ends;
    for (int k = g.first; k != g.end; ++k) ends.push_back(lists[g.seed][k]);
    got.push_back({static_cast<int>(plan.events[i] >> 32), ends});
  }
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const auto& h) { return h.second.size() == 2; }));
  release_replay(&plan);
  EXPECT_FALSE(plan_replay(index, a.data(), static_cast<int>(a.size()), 2, ts.s.patterns, kUnmasked.data(), f->keys.directory, lists,
                           100, &plan));
  EXPECT_EQ(plan.events, nullptr);
  for (position_list& l : built) free_list(&l);
  free_feature(f);
}

// The cache builds one index per text and pattern list, whichever thread asks first, and hands
// the same one to every later caller until its owner clears it.
TEST(SecondKeys, CacheSharesOneIndexPerTextAndPatternsUntilCleared) {
  const joined B({random_dna(500, 11), random_dna(300, 12)});
  const std::vector<const char*> two = {kDefaultSeeds[0], kDefaultSeeds[1]}, one = {kDefaultSeeds[0]};
  second_index_cache cache;
  constexpr int kThreads = 8;
  std::vector<const second_index*> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      got[t] = cache.get(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(), 2, two.data(), kUnmasked.data());
    });
  for (std::thread& th : threads) th.join();
  for (const second_index* g : got) EXPECT_EQ(g, got[0]);
  ASSERT_EQ(got[0]->seed_count(), 2);
  const second_index* other =
      cache.get(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(), 1, one.data(), kUnmasked.data());
  EXPECT_NE(other, got[0]);
  EXPECT_EQ(other->seed_count(), 1);
  EXPECT_EQ(other->window_count(0), got[0]->window_count(0));
  cache.clear();
  const second_index* again =
      cache.get(B.text.data(), B.length(), B.count(), B.sizes.data(), B.starts.data(), 2, two.data(), kUnmasked.data());
  EXPECT_EQ(again->window_count(1), 300 - 15 + 1 + 500 - 15 + 1);  // random letters: every window has a key
}

}  // namespace
