#include "core/params.h"

run_options g_options;
derived_values g_derived;

void set_default_params() {
  g_options = run_options{};
  g_derived = derived_values{};
}

void publish_for_scoring(const run_options& o, const seed_set& seeds) {
  if (&o != &g_options) g_options = o;
  g_derived.seeds = seeds;
}

void take_scoring_results(run_options* o, derived_values* d) {
  o->lambda = g_options.lambda;
  o->K = g_options.K;
  o->len_slope = g_options.len_slope;
  o->len_base = g_options.len_base;
  d->matrix_max = g_derived.matrix_max;
  d->mutation = g_derived.mutation;
  d->indel = g_derived.indel;
  d->alpha_ratio = g_derived.alpha_ratio;
  d->rho = g_derived.rho;
  d->delta = g_derived.delta;
  d->lag = g_derived.lag;
  d->delta_shift = g_derived.delta_shift;
}
