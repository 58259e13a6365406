/*
 * Turns a run's options, derived values, loaded index and strand counters into readable text on
 * standard error, leaving all of them unchanged. The parameter summary describes the inputs, seeds
 * and costs; the statistics report gives lambda and K, where gapped values came from, and the
 * counts and times of both strands. Both print figures settled earlier, so they need a loaded
 * index and finished derived values. The GC share, the chance-hit figure and the time percentages
 * are worked out while printing.
 */
#include "engine/reports.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/feature.h"
#include "engine/gapped_calibration.h"
#include "engine/load.h"
#include "scoring/matrix.h"
#include "scoring/setup.h"
#include "seeds/seed_patterns.h"

namespace {

// GC percentage from a store's strand-symmetric base counts (all ones when the file had none).
double gc_percent(const sequence_store* s) {
  double c[4];
  double total = 0;
  for (int i = 0; i < 4; ++i) {
    c[i] = s->base_count[i];
    total += c[i];
  }
  // Without any counted base the shares would divide by zero; four ones give 1/4 + 1/4, that is
  // 50%.
  if (total == 0) {
    for (double& v : c) v = 1;
    total = 4;
  }
  // Places 1 and 2 are C and G in A, C, G, T order: counts of 30, 20, 20 and 30 give (0.2 + 0.2) *
  // 100 = 40.
  return (c[1] / total + c[2] / total) * 100.0;
}

// The fixed widths line up the f, r and total columns only if the labels are equally long, so
// callers pad theirs with blanks to 18 characters.
void counter_line(const char* label, long f, long r) {
  std::fprintf(stderr, "  %s =   f:%10ld   r:%10ld   total:%10ld \n", label, f, r, f + r);
}

}  // namespace

void print_parameter_summary(const run_options& o, const derived_values& d, const search_index& index) {
  const seed_set& seeds = d.seeds;
  std::fputc('\n', stderr);
  for (int i = 0; i < 79; ++i) std::fputc('-', stderr);
  std::fputc('\n', stderr);

  const sequence_store* s1 = index.first.get();
  std::fputs(o.file_count == 2 ? "  first DNA file : " : "  DNA file : ", stderr);
  // Chunk 0 stands for the whole file. A chosen chunk is counted from 1 but chunksize from 0, so
  // -S 3 reads chunksize[2].
  if (o.chunk == 0)
    std::fprintf(stderr, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n", o.file_names[0],
                 static_cast<long>(s1->nbchunks), static_cast<long>(s1->size), gc_percent(s1));
  else
    std::fprintf(stderr, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n",
                 o.file_names[0], static_cast<long>(s1->nbchunks), static_cast<long>(o.chunk),
                 static_cast<long>(s1->chunksize[o.chunk - 1]), gc_percent(s1));
  // With one file both inputs share one store, so there is no second one to describe.
  if (o.file_count == 2) {
    const sequence_store* s2 = index.second.get();
    std::fprintf(stderr, "  second DNA file : \"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: %2.2f%%)\n\n",
                 o.file_names[1], static_cast<long>(s2->nbchunks), static_cast<long>(s2->size), gc_percent(s2));
  }

  std::fputs("* Parameters\n", stderr);
  for (int i = 0; i < seeds.count; ++i)
    std::fprintf(stderr, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n", static_cast<long>(i),
                 seeds.pattern[i], static_cast<long>(seeds.bitweight[i]), static_cast<long>(seeds.span[i]));
  // A null family means the seeds came from no named family, and there is nothing to print. The
  // chance-hit figure depends on both input sizes: the letters of the first text that are scanned
  // (one chunk with -S) and the whole second input, which is set for a single file too.
  if (seeds.family != nullptr)
    std::fprintf(stderr, "  seed family = \"%s\"%s, weight = %ld bits, chance hits = %.3g per position and strand\n",
                 seeds.family->name, seeds.automatic ? " (chosen by auto)" : "",
                 static_cast<long>(seeds.family->bitweight),
                 chance_hits_per_position(seeds.family, static_cast<double>(first_text_length(o, s1)),
                                          static_cast<double>(index.second->size)));
  // These four costs are printed as the options hold them; the 4 by 4 rows below come from
  // d.matrix, the scoring derived for the run.
  std::fprintf(stderr, " original substitution costs (match,mismatch,transition,other) = %ld,%ld,%ld,%ld\n",
               static_cast<long>(o.costs[0]), static_cast<long>(o.costs[1]), static_cast<long>(o.costs[2]),
               static_cast<long>(o.costs[3]));
  for (int r = 0; r < 4; ++r) {
    std::fputc('\t', stderr);
    // The first column uses the format without a comma, so that commas stand only between values.
    for (int c = 0; c < 4; ++c)
      std::fprintf(stderr, c ? ",%2ld" : "%2ld", static_cast<long>(d.matrix.rows[r][c]));
    std::fputc('\n', stderr);
  }
  // The casts to long make each argument match %ld whatever integer type the option has.
  std::fprintf(stderr, "  gap costs (open,extend) = %ld,%ld\n", static_cast<long>(o.gap_open),
               static_cast<long>(o.gap_ext));
  std::fprintf(stderr, "  x-drop cost = %ld\n", static_cast<long>(o.xdrop));
  std::fprintf(stderr, "  mutation rate = %ld%%\n", static_cast<long>(o.mutation_rate));
  std::fprintf(stderr, "  indels rate = %ld%%\n", static_cast<long>(o.indel_rate));
  std::fprintf(stderr, "  tolerance  = %ld%%\n", static_cast<long>(o.alpha));
}

// Both strand records are read even when one strand alone was compared, so neither f nor r may be
// null.
void print_statistics_report(const run_options& o, const derived_values& d, const feature* f, const feature* r,
                             const gapped_origin* origin) {
  std::fputs("* Statistical parameters\n", stderr);
  std::fprintf(stderr, "  lambda = %g\n", d.lambda);
  std::fprintf(stderr, "  K      = %g\n", d.K);
  std::fprintf(stderr, "  rho    = %ld\n", static_cast<long>(d.rho));
  std::fprintf(stderr, "  delta  = %ld\n", static_cast<long>(d.delta));
  // len_slope also serves as a flag: a negative value means no length correction and skips this
  // block, while 0 is a valid slope and is printed.
  if (d.len_slope >= 0.0) {
    // Gapped statistics: where they come from, what the ungapped ones were, the length
    // correction, and the -L value that gives them to a run without the search.
    if (origin != nullptr) {
      std::fputs("  statistics = gapped, fitted to this search on random texts of these dinucleotide frequencies\n", stderr);
      std::fprintf(stderr, "  fit = %ld chance alignments from score %d, lambda +- %.2g, K +- %.2g\n",
                   d.gapped.alignments, d.gapped.cutoff, d.gapped.se_lambda, d.gapped.se_K);
      // 0.0 - drift: a drift of 0 prints as +0, where its negation would print as -0.
      std::fprintf(stderr, "  K of this search's threshold, ln K %+.4g per score unit above %d\n",
                   0.0 - d.gapped.drift, d.gapped.threshold);
      // The empty path is tested first because the other three cases print it. A cache that was
      // read needs no store, so store_error matters only after a miss.
      if (origin->cache_path.empty())
        std::fputs(o.no_cache ? "  cache = off (-N)\n" : "  cache = none (neither XDG_CACHE_HOME nor HOME)\n",
                   stderr);
      else if (origin->cached)
        std::fprintf(stderr, "  cache = %s (read)\n", origin->cache_path.c_str());
      else if (origin->store_error != 0)
        std::fprintf(stderr, "  cache = %s (not written: %s)\n", origin->cache_path.c_str(),
                     std::strerror(origin->store_error));
      else
        std::fprintf(stderr, "  cache = %s (written)\n", origin->cache_path.c_str());
    } else {
      std::fputs("  statistics = given with -L\n", stderr);
    }
    if (d.ungapped_lambda > 0.0)
      std::fprintf(stderr, "  ungapped lambda = %g\n  ungapped K      = %g\n", d.ungapped_lambda,
                   d.ungapped_K);
    std::fprintf(stderr, "  length correction = %g per score unit %+g\n", d.len_slope,
                 d.len_base);
    // The extra fall is linear from tail_start: a drift of 0.5 from score 40 lowers ln E by a
    // further 2 at score 44. Without a drift the -L line carries four values instead of six.
    if (d.tail_drift > 0.0) {
      std::fprintf(stderr, "  ln E falls by %g more per score unit from score %g\n", d.tail_drift,
                   d.tail_start);
      // Seventeen significant digits restore a double exactly, so a rerun with this line starts
      // from the same values; the rounded figures above would not do. The order is the one the -g
      // help text gives for -L.
      std::fprintf(stderr, "  -L %.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", d.lambda, d.K, d.len_slope,
                   d.len_base, d.tail_drift, d.tail_start);
    } else {
      std::fprintf(stderr, "  -L %.17g,%.17g,%.17g,%.17g\n", d.lambda, d.K, d.len_slope,
                   d.len_base);
    }
  }

  // When neither strand recorded a single hit, the counters and times are left out and only the
  // real time follows.
  if (static_cast<long>(f->counters.single_hit) + r->counters.single_hit > 0) {
    std::fputs("  ----\n", stderr);
    counter_line("# keys removed    ", f->counters.keys_removed, r->counters.keys_removed);
    std::fputs("  -\n", stderr);
    counter_line("# single hit      ", f->counters.single_hit, r->counters.single_hit);
    // These two counts are shown only when one seed is enough for a hit (-c 1).
    if (o.hit_criterion == 1) {
      counter_line("# single hit tests", f->counters.single_hit_tests, r->counters.single_hit_tests);
      counter_line("# single hit ext.s", f->counters.single_hit_exts, r->counters.single_hit_exts);
    }
    counter_line("# chains built    ", f->counters.chains_built, r->counters.chains_built);
    counter_line("# align. detected ", f->counters.align_detected, r->counters.align_detected);
    std::fputs("  -\n", stderr);
    counter_line("# grouping tests  ", f->counters.grouping_tests, r->counters.grouping_tests);
    counter_line("# align. linked   ", f->counters.align_linked, r->counters.align_linked);
    counter_line("# align. postpros ", f->counters.align_postpros, r->counters.align_postpros);
    std::fputs("  ----\n", stderr);

    // Tick counts are reported as unsigned 32-bit values.
    const std::uint32_t tf[4] = {static_cast<std::uint32_t>(f->counters.time_preproc), static_cast<std::uint32_t>(f->counters.time_hits),
                                 static_cast<std::uint32_t>(f->counters.time_align),
                                 static_cast<std::uint32_t>(f->counters.time_postproc)};
    const std::uint32_t tr[4] = {static_cast<std::uint32_t>(r->counters.time_preproc), static_cast<std::uint32_t>(r->counters.time_hits),
                                 static_cast<std::uint32_t>(r->counters.time_align),
                                 static_cast<std::uint32_t>(r->counters.time_postproc)};
    std::uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += tf[i] + tr[i];
    // The labels must keep the order of tf and tr: preparation, hits, alignment, post-processing.
    // The second one names the step according to the hit criterion.
    const char* labels[4] = {"pre-proc.", o.hit_criterion == 1 ? "ch./h.(+)" : "chain.(+)", "align.(-)",
                             "post-pro."};
    for (int i = 0; i < 4; ++i) {
      std::uint32_t total = tf[i] + tr[i];
      // Ticks are divided by a million to give seconds. The tiny addend avoids dividing by zero
      // when no time was counted, and the cast drops the fraction: 1000000 of 3000000 ticks prints
      // as 33%.
      std::fprintf(stderr, "  %s cpu-time =   f:%9.2fs   r:%9.2fs   total:%9.2fs [%ld%%]\n", labels[i],
                   tf[i] / 1000000.0, tr[i] / 1000000.0, total / 1000000.0,
                   static_cast<long>(total / (sum + 0.000001) * 100));
    }
  }
  std::fputs("  ----\n", stderr);
  std::fprintf(stderr, "     real-time spent = %ds\n", static_cast<int>(d.time_real));
}
