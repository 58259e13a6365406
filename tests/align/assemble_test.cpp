#include "align/assemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "align/kernels.h"
#include "align/strand_fixture.h"
#include "core/messages.h"

namespace {

std::vector<std::uint8_t> repeat(const std::vector<std::uint8_t>& unit, int n) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.insert(v.end(), unit.begin(), unit.end());
  return v;
}

class AssembleTest : public testing::Test {
 protected:

  // Assembles one list over the texts; the list must come back empty.
  void assemble(const planted_texts& t, tuple_list* l) {
    Assemble(s.run(), l, t.A.data(), t.n1(), t.B.data(), t.n2(), s.f);
    EXPECT_EQ(l->head, nullptr);
    std::free(l);
  }

  strand_fixture s;
};

TEST_F(AssembleTest, TuplesScoringAtMostZeroYieldNothing) {
  // The region of the second text is the first's shifted by one letter: every pair mismatches.
  std::vector<std::uint8_t> r1 = random_codes(300, 1), r2 = r1;
  for (auto& c : r2) c = static_cast<std::uint8_t>((c + 1) % 4);
  planted_texts t(r1);
  std::copy(r2.begin(), r2.end(), t.B.begin() + 1500);
  assemble(t, make_list({{1010, 500, 40}, {1060, 500, 30}, {1100, 501, 20}}));
  EXPECT_EQ(s.ma_count(), 0);
  for (int k = 0; k < 32; ++k) EXPECT_EQ(s.tu_count[k], 0);
}

// One tuple in the middle of a 200-letter identical region, far from the borders: the greedy
// pass selects it, the banded pass stores it, both reaching the region's ends exactly.
TEST_F(AssembleTest, SingleTupleBecomesOneAlignment) {
  planted_texts t(random_codes(200, 2));
  s.f->diag_offset = 7;
  s.f->chunk1 = 2;
  s.f->chunk2 = 3;
  s.f->reverse = 1;
  tuple_list* l = make_list({{1050, 500, 100}}, 7);
  tuple* only = l->head;
  assemble(t, l);
  ASSERT_EQ(s.ma_count(), 1);
  const MA* m = s.f->alignments.head;
  EXPECT_EQ(m->tuples, only);
  EXPECT_EQ(only->next, nullptr);
  EXPECT_EQ(only->diag, 500);  // offset removed
  EXPECT_EQ(m->left1, 1000);
  EXPECT_EQ(m->left2, 1500);
  EXPECT_EQ(m->right1, 1200);
  EXPECT_EQ(m->right2, 1700);
  EXPECT_EQ(m->left_score, 250);
  EXPECT_EQ(m->right_score, 250);
  EXPECT_EQ(m->score, 500 + 250 + 250);
  EXPECT_FLOAT_EQ(m->entropy,
                  static_cast<float>(std::min(trinucleotide_entropy(t.A.data(), 1000, 200),
                                              trinucleotide_entropy(t.B.data(), 1500, 200))));
  EXPECT_EQ(m->chunk1, 2);
  EXPECT_EQ(m->chunk2, 3);
  EXPECT_EQ(m->reverse, 1);
  EXPECT_EQ(s.f->alignments.tail, m);
  EXPECT_EQ(s.f->counters.align_detected, 1);
  EXPECT_EQ(s.tu_count[10], 1);  // 1000 has 10 significant bits
}

// A wider band later in the strand grows the kernels' buffer: the alignments found before it stay.
TEST_F(AssembleTest, GrowingTheKernelBufferKeepsTheAlignments) {
  planted_texts t(random_codes(200, 2));
  assemble(t, make_list({{1050, 500, 100}}));
  ASSERT_EQ(s.ma_count(), 1);
  const MA* before = s.f->alignments.head;
  s.f->buffer01 = nullptr;  // the fixture's buffer is not the heap's
  s.f->buffer01_size = 0;
  std::free(alignment_buffer(s.f, 4096));
  s.f->buffer01 = s.buffer.data();
  s.f->buffer01_size = kBuffer01Size;
  EXPECT_EQ(s.ma_count(), 1);
  EXPECT_EQ(s.f->alignments.head, before);
}

// Two tuples on one diagonal of a 200-letter identical region [1000, 1200).
TEST_F(AssembleTest, JoinedTuplesKeepTheChainScore) {
  struct join_case {
    const char* name;
    int minspan;
    tuple_spec second;
    int chain;                 // score of the chain before the extensions
    int size1, end1, size2;    // first tuple's size and end on the first text, second's size
  } cases[] = {
      // Overlap of 3 on both texts: open - 3 * maxabs = -31; trimmed by minspan 12.
      {"overlap 3, minspan 12", 12, {1047, 500, 43}, 200 - 31 + 215, 28, 1038, 31},
      // The same overlap with a shorter smallest seed: trimmed by the overlap itself.
      {"overlap 3, minspan 2", 2, {1047, 500, 43}, 200 - 31 + 215, 37, 1047, 40},
      // A gap of 20 identical letters is bridged at 100 and nothing is trimmed.
      {"bridge of 20", 12, {1070, 500, 40}, 200 + 100 + 200, 40, 1050, 40},
  };
  planted_texts t(random_codes(200, 3));
  for (const auto& jc : cases) {
    SCOPED_TRACE(jc.name);
    strand_fixture local;
    local.derived.seeds.span_min = jc.minspan;
    tuple_list* l = make_list({{1010, 500, 40}, jc.second});
    Assemble(local.run(), l, t.A.data(), t.n1(), t.B.data(), t.n2(), local.f);
    EXPECT_EQ(l->head, nullptr);
    std::free(l);
    ASSERT_EQ(local.ma_count(), 1);
    const MA* m = local.f->alignments.head;
    EXPECT_EQ(m->score - m->left_score - m->right_score, jc.chain);
    EXPECT_EQ(m->left1, 1000);
    EXPECT_EQ(m->right1, 1200);
    const tuple* a = m->tuples;
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->size, jc.size1);
    EXPECT_EQ(a->end_pos - a->diag, jc.end1);
    EXPECT_EQ(a->next->size, jc.size2);
    EXPECT_EQ(a->next->end_pos - a->next->diag, jc.second.begin1 + jc.second.size);
    EXPECT_EQ(a->next->next, nullptr);
  }
}

TEST_F(AssembleTest, LowEntropyStretchesAreDropped) {
  struct entropy_case {
    const char* name;
    std::vector<std::uint8_t> unit;
    double emin;
    int alignments;
  } cases[] = {
      {"ACG repeat below -e 2.8", {0, 1, 2}, 2.8, 0},
      {"single trinucleotide at -e 0", {0}, 0.0, 0},
      {"ACG repeat at -e 0", {0, 1, 2}, 0.0, 1},
  };
  for (const auto& ec : cases) {
    SCOPED_TRACE(ec.name);
    strand_fixture local;
    local.options.entropy_min = ec.emin;
    planted_texts t(repeat(ec.unit, 300 / static_cast<int>(ec.unit.size())));
    tuple_list* l = make_list({{1100, 500, 99}});
    Assemble(local.run(), l, t.A.data(), t.n1(), t.B.data(), t.n2(), local.f);
    std::free(l);
    EXPECT_EQ(local.ma_count(), ec.alignments);
  }
}

TEST(TrinucleotideEntropy, CountsOverlappingTriplets) {
  const std::vector<std::uint8_t> acgt = repeat({0, 1, 2, 3}, 25);
  EXPECT_EQ(trinucleotide_entropy(acgt.data(), 0, 2), 0.0);
  EXPECT_DOUBLE_EQ(trinucleotide_entropy(acgt.data(), 0, 6), 2.0);  // ACG CGT GTA TAC
  const std::vector<std::uint8_t> lower = {16, 17, 18, 19, 16, 17};  // acgtac
  EXPECT_DOUBLE_EQ(trinucleotide_entropy(lower.data(), 0, 6), 2.0);
  const std::vector<std::uint8_t> n_as_a = {6, 0, 6, 0, 4, 16};  // N A N A R a
  EXPECT_EQ(trinucleotide_entropy(n_as_a.data(), 0, 6), 0.0);
}

// -O 1: the first candidate of a bit length passes; the second finds the counter at the
// limit, raises the threshold to 2^k - 1 with the messages and is refused; the third is
// refused without a message.
// The assembly itself writes nothing: it notes the raise for the driver.
TEST_F(AssembleTest, UngappedLimitRaisesTheThresholdOnce) {
  s.options.ungapped_limit = 1;
  s.f->raised_bits = 0;
  planted_texts t(random_codes(200, 2));
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) assemble(t, make_list({{1050, 500, 100}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.ma_count(), 1);
  EXPECT_EQ(s.f->min_score_display.load(), 1023);
  EXPECT_EQ(s.f->raised_bits, 1u << 10);
  EXPECT_EQ(s.tu_count[10], 3);
}

TEST_F(AssembleTest, UngappedLimitRaisesOnlyAboveTheThreshold) {
  s.f->raised_bits = 0;
  record_candidate_score(s.f, 200, 0);
  record_candidate_score(s.f, 0, 0);  // bit length 0: top 0, below the threshold already
  EXPECT_EQ(s.f->min_score_display.load(), 255);
  EXPECT_EQ(s.f->raised_bits, 1u << 8);
  EXPECT_EQ(s.tu_count[8], 1);
  EXPECT_EQ(s.tu_count[0], 1);
}

// A strand's warning: the line once, then each top, lowest first; an open progress line is
// closed first.
TEST_F(AssembleTest, RaiseWarningListsEachTopOnce) {
  progress_line line;
  line.opened();
  testing::internal::CaptureStderr();
  write_raise_warnings(0, &line);
  write_raise_warnings(1u << 10 | 1u << 7 | 1u << 8, &line);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\n* Warning : \"-O limit reached => increasing score threshold\" \n"
            "  the ungapped score threshold is now set to 127\n"
            "  the ungapped score threshold is now set to 255\n"
            "  the ungapped score threshold is now set to 1023\n"
            "  alignments that score below it are no longer found; a larger -O keeps them, at the "
            "cost of memory and time\n");
  testing::internal::CaptureStderr();
  write_raise_warnings(1u << 7, &line);  // closed already
  EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 12), "\n* Warning :");
}

// With maxabs 1 an overlap is cheap enough to join tuples that cannot be ordered; a 400-letter
// identical region [1000, 1400) on diagonal 500.
TEST_F(AssembleTest, NegativeGapRemovesOneTupleAndStartsAgain) {
  struct negative_case {
    const char* name;
    std::vector<tuple_spec> tuples;
    std::vector<int> kept;  // indices of the tuples of the one alignment
  } cases[] = {
      // Only last in the chain: next goes.
      {"chain of one", {{1200, 500, 100}, {1050, 500, 100}}, {0}},
      // prev exists and last is longer: next goes.
      {"next shorter", {{1010, 500, 100}, {1250, 500, 100}, {1120, 500, 80}}, {0, 1}},
      // A tie: last goes.
      {"tie", {{1010, 500, 100}, {1250, 500, 100}, {1100, 500, 100}}, {0, 2}},
  };
  planted_texts t(random_codes(400, 4));
  for (const auto& nc : cases) {
    SCOPED_TRACE(nc.name);
    strand_fixture local;
    local.derived.matrix_max = 1;
    tuple_list* l = CreateTupleList();
    std::vector<tuple*> made;
    tuple** tail = &l->head;
    for (const tuple_spec& sp : nc.tuples) {
      *tail = CreateTuple(sp.begin1 + sp.size + sp.diag, sp.diag, sp.size);
      made.push_back(*tail);
      tail = &(*tail)->next;
    }
    testing::internal::CaptureStderr();
    Assemble(local.run(), l, t.A.data(), t.n1(), t.B.data(), t.n2(), local.f);
    const std::string err = testing::internal::GetCapturedStderr();
    std::free(l);
    ASSERT_EQ(local.ma_count(), 1);
    std::vector<int> kept;
    for (const tuple* x = local.f->alignments.head->tuples; x; x = x->next)
      for (int i = 0; i < static_cast<int>(made.size()); ++i)
        if (made[i] == x) kept.push_back(i);
    EXPECT_EQ(kept, nc.kept);
    EXPECT_EQ(err.find("* Warning : \"negative gap size in RESOLVE_OVERLAPS\" \n"), 0u) << err;
    if (std::string(nc.name) == "chain of one") {
      EXPECT_EQ(err,
                "* Warning : \"negative gap size in RESOLVE_OVERLAPS\" \n"
                "\t tuple : [(TBL:     1200,TEL:     1300),(TBR:     1700,TBL:     1800)] \t "
                "diag :       500 \t size :       100 \n"
                "\t tuple : [(TBL:     1050,TEL:     1150),(TBR:     1550,TBL:     1650)] \t "
                "diag :       500 \t size :       100 \n");
    }
  }
}

}  // namespace
