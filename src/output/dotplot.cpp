// The run's dot plot: the blocks of each alignment from the same column walk as the PSL lists.
#include "output/dotplot.h"

#include <cstdio>

#include "core/messages.h"
#include "output/hit.h"
#include "output/reconstruct.h"

namespace {

// Gap-free blocks of one walk: every gap opening closes a block. Positions stay as walked
// (first text as aligned, both relative to their chunks).
struct block_sink final : column_sink {
  std::vector<dotplot_block> blocks;
  bool after_gap = true;

  void pair(int p, int q) override { tuple_pairs(p, q, 1); }
  void tuple_pairs(int p, int q, int length) override {
    if (after_gap) blocks.push_back({p, q, 0});
    after_gap = false;
    blocks.back().length += length;
  }
  void gap1(int, bool) override { after_gap = true; }
  void gap2(int, bool) override { after_gap = true; }
};

dotplot_axis axis_of(const sequence_store* st, const char* file_name) {
  dotplot_axis a;
  a.file_name = file_name;
  for (int c = 0; c < st->nbchunks; ++c) {
    a.names.emplace_back(chunk_id(st, c));  // the identifier, as the named formats give it
    a.sizes.push_back(st->chunksize[c]);
  }
  return a;
}

}  // namespace

void write_dotplot(const result_context& ctx, const MA* head, run_sinks& sinks) {
  const sequence_store* s1 = &ctx.first;
  const sequence_store* s2 = &ctx.second;
  const walk_costs costs = make_walk_costs(ctx.opt, ctx.der, ctx.matrix);
  std::vector<dotplot_alignment> alignments;
  long k = 0;
  for (const MA* a = head; a && k < ctx.opt.ungapped_limit; a = a->next, ++k) {
    block_sink sink;
    walk_alignment(costs, ctx.text1(a->chunk1, a->reverse != 0), ctx.text2(a->chunk2), 0, a, 1,
                   walk_pass::kPsl, sink);
    const std::int64_t start1 = s1->chunkstart[a->chunk1], size1 = s1->chunksize[a->chunk1];
    const std::int64_t start2 = s2->chunkstart[a->chunk2];
    dotplot_alignment d{a->reverse != 0, {}};
    for (dotplot_block b : sink.blocks) {
      if (b.length == 0) continue;
      // A reverse block starts at p on the reverse complement: forward positions
      // size1 - p - length .. size1 - p - 1.
      b.x = start1 + (a->reverse ? size1 - b.x - b.length : b.x);
      b.y += start2;
      d.blocks.push_back(b);
    }
    alignments.push_back(std::move(d));
  }
  const run_options& opt = ctx.opt;
  const std::string svg = render_dotplot(axis_of(s1, opt.file_names[0]),
                                         axis_of(s2, opt.file_names[opt.file_count == 2 ? 1 : 0]),
                                         alignments);
  FILE* f = sinks.dotplot;
  sinks.dotplot = nullptr;
  const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  if (std::fclose(f) != 0 || !written)
    print_error("Can't write dot plot file \"%s\"", opt.dotplot_name);
}
