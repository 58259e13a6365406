#include "engine/chance_search.h"

#include <pthread.h>

#include <climits>
#include <exception>
#include <memory>

#include "align/assemble.h"
#include "core/feature.h"
#include "core/threads.h"
#include "engine/driver.h"
#include "postproc/duplicates.h"
#include "postproc/filter.h"
#include "postproc/regroup.h"
#include "scoring/matrix.h"
#include "seeds/hit_scan.h"
#include "seeds/search_context.h"
#include "sequence/store.h"

namespace {

std::uint64_t splitmix(std::uint64_t* s) {
  std::uint64_t z = (*s += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Letter codes 0..3 (A, C, G, T) of a Markov chain of the given law.
void random_codes(const text_law& law, std::size_t length, std::uint64_t* state, std::vector<std::uint8_t>* out) {
  double cum[4][3];
  for (int x = 0; x < 4; ++x) {
    const double* row = law.next + 4 * x;
    const double total = row[0] + row[1] + row[2] + row[3];
    double acc = 0.0;
    for (int y = 0; y < 3; ++y) cum[x][y] = (acc += row[y] / total);
  }
  out->resize(length);
  std::uint8_t prev = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double u = static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53;
    const double* c = cum[prev];
    prev = u < c[0] ? 0 : u < c[1] ? 1 : u < c[2] ? 2 : 3;
    (*out)[i] = prev;
  }
}

// A store over codes cut into records of equal length (what the scan and the assembly read).
struct random_store {
  std::vector<std::uint8_t> codes;
  std::vector<int> sizes, starts, id_lengths;
  std::vector<char*> names;
  char name[7] = "random";  // every record's (the store's names are not const)
  sequence_store store{};

  random_store(const text_law& law, int length, int records, std::uint64_t* state) {
    random_codes(law, static_cast<std::size_t>(length) * records, state, &codes);
    for (int r = 0; r < records; ++r) {
      sizes.push_back(length);
      starts.push_back(r * length);
      id_lengths.push_back(6);
      names.push_back(name);
    }
    store.data = codes.data();
    store.size = length * records;
    store.nbchunks = records;
    store.chunkname = names.data();
    store.chunksize = sizes.data();
    store.chunkstart = starts.data();
    store.idlength = id_lengths.data();
  }
  random_store(const random_store&) = delete;  // the store points into it
  random_store& operator=(const random_store&) = delete;
};

// Drops the index of the random texts that the search keeps for the run's later scans.
class random_keys_dropped {
 public:
  explicit random_keys_dropped(search_shared& shared) : shared_(shared) {}
  ~random_keys_dropped() { shared_.second_keys.clear(); }
  random_keys_dropped(const random_keys_dropped&) = delete;
  random_keys_dropped& operator=(const random_keys_dropped&) = delete;

 private:
  search_shared& shared_;
};

struct chance_unit {
  const search_context& search;
  const double (*tri_pair_freq)[64];
  feature* f;
  const sequence_store* first;
  const sequence_store* second;
  thread_budget* threads;
  std::exception_ptr error;  // what the thread threw, for the caller after the join
};

// What a strand unit of the run does, without progress: scan, regroup, filter, drop duplicates.
void* chance_unit_thread(void* arg) {
  auto* u = static_cast<chance_unit*>(arg);
  feature* f = u->f;
  const sequence_store* s2 = u->second;
  u->threads->unit_started();
  const search_context& run = u->search;
  try {
    scan_chunks(run, f->chunk_text, f->chunk_length, s2->data, s2->size, s2->nbchunks, s2->chunkname,
                s2->chunksize, s2->chunkstart, f);
    if (f->alignments.head) regroup_alignments_with(f, make_regroup_params(run.options, run.derived, s2));
    if (f->alignments.head)
      filter_alignments_with(f, make_filter_params(run.options, run.derived, run.matrix, u->tri_pair_freq),
                             f->chunk_text, s2->data, s2->chunkstart);
    drop_duplicate_alignments(&f->alignments);
  } catch (...) {
    u->error = std::current_exception();
  }
  u->threads->unit_ended();
  return nullptr;
}

}  // namespace

void search_chance_alignments(const chance_run& run, const text_law& law1, const text_law& law2, const chance_sim& sim,
                              int cutoff, thread_budget& threads, std::vector<chance_alignment>* out) {
  std::uint64_t state = sim.seed;
  random_store first(law1, sim.first_length, 1, &state);
  random_store second(law2, sim.second_length, sim.records, &state);
  // The -O limit is out of reach: the law sought is that of unrelated texts, not of one run's
  // load.
  const auto unlimited = std::make_unique<run_options>(run.options);
  unlimited->ungapped_limit = INT_MAX;
  const random_keys_dropped dropped(run.shared);
  const search_context search{*unlimited, run.derived, run.derived.matrix.rows, &second.store, &run.shared};

  const owned_record record(InitFeature());
  feature* f = record.get();
  f->chunk_text = first.store.data;
  f->chunk_length = first.store.size;
  f->progress_quiet = 1;
  f->min_score_display.store(cutoff - 1);  // the engine keeps scores above its thresholds
  f->scan_threshold = cutoff - 1;
  f->min_score = cutoff - 1;
  f->threads = &threads;

  // The unit thread holds a token as the run's units do; its scan groups and assembly take
  // what is left of the budget.
  for (unsigned seen = threads.generation(); threads.try_take(1) == 0; seen = threads.generation())
    threads.wait_for_change(seen);
  chance_unit u{search, run.tri_pair_freq, f, &first.store, &second.store, &threads, nullptr};
  pthread_t thread;
  try {
    start_thread(&thread, chance_unit_thread, &u, kStrandStackBytes);
  } catch (...) {
    threads.give(1);
    throw;
  }
  pthread_join(thread, nullptr);
  threads.give(1);
  if (u.error) std::rethrow_exception(u.error);

  for (const MA* a = f->alignments.head; a; a = a->next)
    out->push_back({a->score, 0.5 * ((a->right1 - a->left1) + (a->right2 - a->left2))});
}
