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

dotplot_alignment record_blocks(const result_context& ctx, const MA* a) {
  const walk_costs costs = make_walk_costs(ctx.opt, ctx.der, ctx.matrix);
  block_sink sink;
  walk_alignment(costs, ctx.text1(a->chunk1, a->reverse != 0), ctx.text2(a->chunk2), 0, a, 1,
                 walk_pass::kPsl, sink);
  const std::int64_t size1 = ctx.first.chunksize[a->chunk1];
  dotplot_alignment d{a->reverse != 0, {}};
  for (dotplot_block b : sink.blocks) {
    if (b.length == 0) continue;
    // A reverse block starts at p on the reverse complement: forward positions
    // size1 - p - length .. size1 - p - 1.
    if (a->reverse) b.x = size1 - b.x - b.length;
    d.blocks.push_back(b);
  }
  return d;
}

void save_dotplot(const sequence_store* s1, const sequence_store* s2, const char* name1,
                  const char* name2, std::vector<dotplot_alignment>* alignments,
                  const std::vector<std::pair<int, int>>& records, run_sinks& sinks,
                  const char* plot_name) {
  for (std::size_t i = 0; i < alignments->size(); ++i)
    for (dotplot_block& b : (*alignments)[i].blocks) {
      b.x += s1->chunkstart[records[i].first];
      b.y += s2->chunkstart[records[i].second];
    }
  const std::string svg = render_dotplot(axis_of(s1, name1), axis_of(s2, name2), *alignments);
  FILE* f = sinks.dotplot;
  sinks.dotplot = nullptr;
  const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  if (std::fclose(f) != 0 || !written) print_error("Can't write dot plot file \"%s\"", plot_name);
}

void write_dotplot(const result_context& ctx, const MA* head, run_sinks& sinks) {
  std::vector<dotplot_alignment> alignments;
  std::vector<std::pair<int, int>> records;
  long k = 0;
  for (const MA* a = head; a && k < ctx.opt.ungapped_limit; a = a->next, ++k) {
    alignments.push_back(record_blocks(ctx, a));
    records.emplace_back(a->chunk1, a->chunk2);
  }
  const run_options& opt = ctx.opt;
  save_dotplot(&ctx.first, &ctx.second, opt.file_names[0], opt.file_names[opt.file_count == 2 ? 1 : 0],
               &alignments, records, sinks, opt.dotplot_name);
}
