/*
 * Turns one alignment into the trimmed column runs, counts, extents and scores that the named
 * output formats print. make_hit walks the alignment once through run_sink. hit_rows,
 * hit_query_bases and hit_blocks then work from the stored hit without walking again. The hit
 * borrows the alignment, both texts and the names, so these must outlive it.
 */
#include "output/hit.h"

#include <algorithm>
#include <cstdint>

#include "output/reconstruct.h"
#include "scoring/setup.h"
#include "scoring/statistics.h"
#include "sequence/alphabet.h"

namespace {

// The two codes differ by 16, the offset that marks lower case here, so N counts in either case.
bool is_n(std::uint8_t code) { return code == 6 || code == 22; }

bool identical(std::uint8_t x, std::uint8_t y) {
  return normal_base(x) == normal_base(y) && !is_n(x) && !is_n(y);
}

// Collects the columns as runs in the order walked, with the first pair's positions.
struct run_sink final : column_sink {
  const std::uint8_t* text1;
  const std::uint8_t* text2;
  std::vector<column_run> runs;
  // Positions are never negative, so -1 means no pair has been seen yet.
  long first_p = -1, first_q = -1;

  run_sink(const std::uint8_t* t1, const std::uint8_t* t2) : text1(t1), text2(t2) {}

  // Adjacent columns with the same op merge, so 5 '=' columns arriving singly become one run of 5.
  void add(char op, int length) {
    if (!runs.empty() && runs.back().op == op)
      runs.back().length += length;
    else
      runs.push_back({op, length});
  }
  void pair(int p, int q) override {
    if (first_p < 0) first_p = p, first_q = q;
    add(identical(text1[p], text2[q]) ? '=' : 'X', 1);
  }
  // A gap1 column holds a base of the first text, the target, hence 'D'. The opening flag can be
  // ignored because add merges the columns.
  void gap1(int, bool) override { add('D', 1); }
  void gap2(int, bool) override { add('I', 1); }
};

bool is_gap(char op) { return op == 'I' || op == 'D'; }

}  // namespace

std::string_view chunk_id(const sequence_store* st, int c) {
  std::string_view name = st->chunkname[c];
  // A missing, zero or overlong identifier length falls through to the whole name.
  if (st->idlength && st->idlength[c] > 0 && static_cast<std::size_t>(st->idlength[c]) <= name.size())
    return name.substr(0, static_cast<std::size_t>(st->idlength[c]));
  return name;
}

aligned_hit make_hit(const result_context& ctx, const MA* a) {
  aligned_hit h;
  h.ma = a;
  h.target_id = chunk_id(&ctx.first, a->chunk1);
  h.query_id = chunk_id(&ctx.second, a->chunk2);
  h.target_size = ctx.first.chunksize[a->chunk1];
  h.query_size = ctx.second.chunksize[a->chunk2];
  h.reverse = a->reverse != 0;
  // Only the first text depends on the strand; the second is read forward in both cases.
  h.text1 = ctx.text1(a->chunk1, h.reverse);
  h.text2 = ctx.text2(a->chunk2);
  // E-value and bit score as the blast-like format computes them.
  const std::int64_t m = ctx.opt.chunk != 0 ? h.target_size : search_space1(ctx.opt, ctx.first.size);
  h.evalue = run_evalue(ctx.der, static_cast<double>(m),
                        static_cast<double>(search_space2(ctx.opt, ctx.second.size)), a->score);
  h.bits = run_bitscore(ctx.der, a->score);

  run_sink sink(h.text1, h.text2);
  // Border 1 makes the walk cover the stretches before, between and after the tuples, not just the
  // tuples themselves.
  walk_alignment(make_walk_costs(ctx.opt, ctx.der, ctx.matrix), h.text1, h.text2, 0, a, 1, walk_pass::kPsl, sink);
  std::vector<column_run>& runs = sink.runs;
  // Gap columns before the first pair or after the last one belong to no block of any format.
  while (!runs.empty() && is_gap(runs.back().op)) runs.pop_back();
  // Dropping leading gaps needs no shift of the start, since first_p and first_q were taken at the
  // first pair.
  std::size_t lead = 0;
  while (lead < runs.size() && is_gap(runs[lead].op)) ++lead;
  runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(lead));

  // Without any pair the runs are empty, and the extents collapse to zero length at the
  // alignment's left end.
  h.p_begin = sink.first_p < 0 ? a->left1 : sink.first_p;
  h.q_first = sink.first_q < 0 ? a->left2 : sink.first_q;
  // Replays the runs to count columns and find the ends. For 5= 2I 3X 1D 4=, p advances by 13 and
  // q by 14, with two gap openings.
  long p = h.p_begin, q = h.q_first;
  for (const column_run& r : runs) {  // runs of one op are merged: a gap run is one opening
    if (is_gap(r.op)) {
      if (r.op == 'I') h.inserted += r.length, q += r.length;
      else h.deleted += r.length, p += r.length;
      ++h.gap_opens;
    } else {
      for (int i = 0; i < r.length; ++i, ++p, ++q) {
        std::uint8_t x = h.text1[p], y = h.text2[q];
        // N is tested first, so a pair holding one counts in n_count and not as a mismatch,
        // although its run is 'X'.
        if (is_n(x) || is_n(y)) ++h.n_count;
        else if (normal_base(x) != normal_base(y)) ++h.mismatches;
        else if (x >= 16 || y >= 16) ++h.rep_matches;
        else ++h.matches;
      }
    }
  }
  // Extents: on the processed strand [p_begin, p), [q_first, q).
  h.q_begin = h.q_first;
  h.q_end = q;
  // On '-' the target positions were counted on the reverse complement. With size 100 and
  // processed extent [10, 30), the forward extent is [70, 90).
  h.t_begin = h.reverse ? h.target_size - p : h.p_begin;
  h.t_end = h.reverse ? h.target_size - h.p_begin : p;
  // Must follow the counting loop, which reads the texts in processed order.
  if (h.reverse) std::reverse(runs.begin(), runs.end());
  h.runs = std::move(runs);
  return h;
}

void hit_rows(const aligned_hit& h, std::string* target_row, std::string* query_row) {
  target_row->clear();
  query_row->clear();
  long p = h.p_begin, q = h.q_first;
  // On '-' text1 is already the reverse complement, so complementing it again gives forward target
  // letters, while the query letters become complemented.
  auto letter = [&h](std::uint8_t code) {
    return kAlphabet[h.reverse ? code_complement[code] : code];
  };
  // Walked in processed order: the runs are stored target-forward, so backwards on '-'.
  const std::size_t n = h.runs.size();
  for (std::size_t k = 0; k < n; ++k) {
    const column_run& r = h.runs[h.reverse ? n - 1 - k : k];
    for (int i = 0; i < r.length; ++i) {
      target_row->push_back(r.op == 'I' ? '-' : letter(h.text1[p++]));
      query_row->push_back(r.op == 'D' ? '-' : letter(h.text2[q++]));
    }
  }
  // Completes the reverse complement begun by letter, bringing both rows into target-forward
  // order.
  if (h.reverse) {
    std::reverse(target_row->begin(), target_row->end());
    std::reverse(query_row->begin(), query_row->end());
  }
}

std::string hit_query_bases(const aligned_hit& h) {
  std::string bases;
  // The extent includes the bases of 'I' runs, so it is the exact length of the result.
  bases.reserve(static_cast<std::size_t>(h.q_end - h.q_begin));
  if (h.reverse)
    for (long q = h.q_end - 1; q >= h.q_begin; --q) bases.push_back(kAlphabet[code_complement[h.text2[q]]]);
  else
    for (long q = h.q_begin; q < h.q_end; ++q) bases.push_back(kAlphabet[h.text2[q]]);
  return bases;
}

// '=' and 'X' runs that touch share a block. With both starts at 0, 5= 1X 4= 2I 3= gives {0, 0,
// 10} and {12, 10, 3}.
std::vector<gapfree_block> hit_blocks(const aligned_hit& h) {
  std::vector<gapfree_block> blocks;
  long q = h.q_strand_begin(), t = h.t_begin;
  bool open = false;
  for (const column_run& r : h.runs) {
    if (r.op == 'I') {
      q += r.length;
      open = false;
    } else if (r.op == 'D') {
      t += r.length;
      open = false;
    } else {
      if (!open) blocks.push_back({q, t, 0});
      open = true;
      blocks.back().size += r.length;
      q += r.length;
      t += r.length;
    }
  }
  return blocks;
}

std::vector<const MA*> listed_alignments(const MA* head, const run_options& opt) {
  std::vector<const MA*> list;
  for (const MA* a = head; a; a = a->next) {
    list.push_back(a);
    // Tested after the push, so a limit of 0 never matches and the whole list is taken.
    if (static_cast<long>(list.size()) == opt.ungapped_limit) break;
  }
  return list;
}
