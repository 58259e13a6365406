#include "seeds/tuple_lists.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "align/strand_fixture.h"
#include "core/messages.h"
#include "support/test_stores.h"
#include "sequence/store.h"

namespace {

constexpr int kRegion1 = 1000;  // the planted region on the first text
constexpr int kDiag = 500;      // and its diagonal: at 1500 on the second text
constexpr int kLong = 40000;    // N letters after the region, so that 32768 is inside

// A second store of one or more chunks, installed as g_store2 for the scheduling.
struct second_store {
  std::vector<std::uint8_t> data;
  std::vector<int> sizes, starts;
  sequence_store store{};
  explicit second_store(const std::vector<std::vector<std::uint8_t>>& chunks) {
    for (const auto& c : chunks) {
      starts.push_back(static_cast<int>(data.size()));
      sizes.push_back(static_cast<int>(c.size()));
      data.insert(data.end(), c.begin(), c.end());
    }
    store.data = data.data();
    store.size = static_cast<int>(data.size());
    store.nbchunks = static_cast<int>(chunks.size());
    store.chunksize = sizes.data();
    store.chunkstart = starts.data();
    g_store2 = &store;
  }
  ~second_store() { g_store2 = nullptr; }
  const std::uint8_t* chunk(int c) const { return data.data() + starts[c]; }
};

class SchedulingTest : public testing::Test {
 protected:
  SchedulingTest() : region(random_codes(200, 7)), texts(region) {
    texts.A.insert(texts.A.end(), kLong, kCodeN);
    texts.B.insert(texts.B.end(), kLong, kCodeN);
  }
  void SetUp() override {
    s.f->tuple_lists = CreateTupleList();
    s.f->tuple_lists_last = s.f->tuple_lists;
    s.f->chunk_text = texts.A.data();
    s.f->chunk_length = texts.n1();
  }

  // A list of one tuple of 60 letters on kDiag ending at end2 on the second text; inside the
  // region it becomes one alignment, elsewhere it scores nothing.
  tuple_list* append(int end2) {
    tuple_list* l = make_list({{end2 - kDiag - 60, kDiag, 60}});
    s.f->tuple_lists_last.load()->next = l;
    s.f->tuple_lists_last.store(l, std::memory_order_release);
    return l;
  }
  std::vector<tuple_list*> chain() const {
    std::vector<tuple_list*> v;
    for (tuple_list* l = s.f->tuple_lists; l; l = l->next) v.push_back(l);
    return v;
  }
  void step_at(int pos) {
    s.f->scan_pos = pos;
    pipeline_step(s.run(), pos, texts.n2(), s.f);
  }
  void join() { join_assembly(s.f); }

  std::vector<std::uint8_t> region;
  planted_texts texts;
  strand_fixture s;
};

constexpr int kInRegion = kRegion1 + kDiag + 120;  // a tuple end inside the planted region

// A text shorter than 32768: the step at 0 starts nothing; the final step assembles every
// list on the strand thread and leaves the sentinel alone as the last list.
TEST_F(SchedulingTest, ShortScanAssemblesEverythingAtTheEnd) {
  second_store b({texts.B});
  tuple_list* sentinel = s.f->tuple_lists;
  append(kInRegion);
  append(5000);
  append(kInRegion + 10);
  step_at(0);
  EXPECT_EQ(s.f->assembly_running, 0);
  EXPECT_EQ(chain().size(), 4u);
  s.f->scan_pos = 30000;
  final_step(s.run(), texts.A.data(), texts.n1(), b.chunk(0), b.sizes[0], s.f);
  EXPECT_EQ(chain(), std::vector<tuple_list*>{sentinel});
  EXPECT_EQ(s.f->tuple_lists_last.load(), sentinel);
  EXPECT_EQ(sentinel->head, nullptr);
  EXPECT_EQ(s.ma_count(), 2);
}

// Lag 142 at position 32768: a list ending at 1000 or at 32625 is taken by the sub-thread;
// one ending at 32626 (exactly the lag behind) is still in reach; the last list never goes.
TEST_F(SchedulingTest, LagBoundaryAtTheFirstSubThread) {
  ASSERT_EQ(s.derived.lag, 142);
  second_store b({texts.B});
  append(kInRegion);
  tuple_list* in_reach = append(32768 - 142);
  append(32768 - 143);
  tuple_list* last = append(kInRegion + 20);
  step_at(32768);
  EXPECT_GT(s.f->assembly_running, 0);
  join();
  EXPECT_EQ(chain(), (std::vector<tuple_list*>{s.f->tuple_lists, in_reach, last}));
  EXPECT_EQ(s.ma_count(), 1);
}

// When the scan has little to do before its next step, the batch is assembled at its step on
// the strand thread: the same lists go, the same alignment comes out, no sub-thread to join.
TEST_F(SchedulingTest, BatchBeforeALightIntervalIsAssembledAtItsStep) {
  second_store b({texts.B});
  s.f->light_interval = 1;
  append(kInRegion);
  tuple_list* in_reach = append(32768 - 142);
  tuple_list* last = append(kInRegion + 20);
  step_at(32768);
  EXPECT_EQ(s.f->assembly_running, 0);
  EXPECT_EQ(chain(), (std::vector<tuple_list*>{s.f->tuple_lists, in_reach, last}));
  EXPECT_EQ(s.ma_count(), 1);
}

// The walk of a step stops at the fifth list still in reach.
TEST_F(SchedulingTest, FiveListsInReachEndTheWalk) {
  second_store b({texts.B});
  for (int in_reach : {4, 5}) {
    SCOPED_TRACE(in_reach);
    for (int i = 0; i < in_reach; ++i) append(32700);
    tuple_list* old = append(kInRegion);
    append(32700);
    const int before = s.ma_count();
    step_at(32768);
    join();
    const auto c = chain();
    const bool taken = std::find(c.begin(), c.end(), old) == c.end();
    EXPECT_EQ(taken, in_reach == 4);
    EXPECT_EQ(s.ma_count() - before, in_reach == 4 ? 1 : 0);
    final_step(s.run(), texts.A.data(), texts.n1(), b.chunk(0), b.sizes[0], s.f);
  }
}

// The sub-thread assembles with the text of chunk chunk2, in chunk-relative positions.
TEST_F(SchedulingTest, ListsAreAssembledWithTheirOwnChunk) {
  const std::vector<std::uint8_t> filler(5000, kCodeN);
  second_store b({filler, texts.B});
  s.f->chunk2 = 1;
  append(kInRegion);
  append(kInRegion + 30);
  step_at(32768);
  join();
  ASSERT_EQ(s.ma_count(), 1);
  EXPECT_EQ(s.f->alignments.head->chunk2, 1);
  EXPECT_EQ(s.f->alignments.head->left2, kRegion1 + kDiag);
  final_step(s.run(), texts.A.data(), texts.n1(), b.chunk(1), b.sizes[1], s.f);
  EXPECT_EQ(s.ma_count(), 2);
}

// What a sub-thread takes is settled at its step: lists appended and positions scanned while
// it runs wait for the next step.
TEST_F(SchedulingTest, SubThreadWorkIsFixedAtTheStep) {
  second_store b({texts.B});
  append(kInRegion);
  append(32700);
  step_at(32768);
  tuple_list* later = append(kInRegion + 40);  // old enough, but appended after the step
  s.f->scan_pos = 60000;
  join();
  const auto c = chain();
  EXPECT_NE(std::find(c.begin(), c.end(), later), c.end());
  EXPECT_EQ(s.ma_count(), 1);
}

// An -O raise made by a sub-thread reaches the scan's threshold at the next step only.
TEST_F(SchedulingTest, ThresholdRaiseReachesTheScanAtTheNextStep) {
  second_store b({texts.B});
  s.options.ungapped_limit = 0;
  s.f->scan_threshold = 50;
  append(kInRegion);
  append(32700);
  s.f->raised_bits = 0;
  step_at(32768);
  EXPECT_EQ(s.f->scan_threshold, 50);
  s.f->scan_pos = 65536;
  pipeline_step(s.run(), 65536, texts.n2(), s.f);
  join();
  EXPECT_EQ(s.f->raised_bits, 1u << 10);
  EXPECT_EQ(s.f->scan_threshold, 1023);
  EXPECT_EQ(s.f->min_score_display.load(), 1023);
}

TEST(RemoveTupleList, UnlinksFreesAndMovesTheLast) {
  tuple_list* sentinel = CreateTupleList();
  tuple_list* a = make_list({{10, 0, 5}, {20, 0, 5}});
  tuple_list* b = make_list({{30, 0, 5}});
  sentinel->next = a;
  a->next = b;
  std::atomic<tuple_list*> last{b};
  tuple_list* current = a;
  remove_tuple_list(&current, sentinel, &last, nullptr);
  EXPECT_EQ(current, b);
  EXPECT_EQ(sentinel->next, b);
  EXPECT_EQ(last.load(), b);
  remove_tuple_list(&current, sentinel, &last, nullptr);
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(sentinel->next, nullptr);
  EXPECT_EQ(last.load(), sentinel);
  std::free(sentinel);
}

}  // namespace
