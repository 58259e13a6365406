#include "core/feature.h"

#include <cstdlib>
#include <new>

#include "core/messages.h"
#include "scoring/matrix.h"
#include "seeds/tuple.h"

namespace {

void initialise_aligment(feature* f) {
  f->buffer01 = static_cast<std::int32_t*>(
      xmalloc(sizeof(std::int32_t) * kBuffer01Size, "feature->buffer01", "initialise_aligment"));
}

void CreateCountMA(feature* f) {
  f->TUcount = static_cast<int*>(xcalloc(32, sizeof(int), "f->TUcount", "CreateCountMA"));
}

void AllocInitFeature(feature* f) {
  for (int i = 0; i < kMaxSeeds; ++i) {
    f->keycode_first[i] = nullptr;
    f->keycode_bucket[i] = nullptr;
    f->keycode_count[i] = nullptr;
    f->keycode_first_list_pos[i] = static_cast<int*>(
        xmalloc(sizeof(int) * kKeyFirstListMax, "feature->keycode_first_list_pos[i]", "AllocInitFeature"));
    f->keycode_first_list_count[i] = 0;
  }
}

}  // namespace

feature* InitFeature() {
  void* raw = xcalloc(1, sizeof(feature), "feature", "InitFeature");
  auto* f = new (raw) feature{};  // value-initialised: pointers null, counters and times zero
  AllocInitFeature(f);
  initialise_aligment(f);
  CreateCountMA(f);
  f->tri_pair_count = int_directtable(64, 64, 0);
  return f;
}

void FreeFeature(feature* f) {
  if (f == nullptr) return;
  for (int i = 0; i < kAssemblyWorkers; ++i) {
    feature* w = f->workers[i];
    if (w == nullptr) continue;
    free_pool(w->worker_pool);
    std::free(w->worker_pool);
    w->worker_pool = nullptr;
    FreeFeature(w);
  }
  for (feature* g : f->groups) FreeFeature(g);
  for (int i = 0; i < kMaxSeeds; ++i) {
    std::free(f->keycode_first[i]);
    std::free(f->keycode_bucket[i]);
    std::free(f->keycode_count[i]);
    std::free(f->keycode_first_list_pos[i]);
  }
  for (tuple_list* l = f->tuple_lists; l;) {
    tuple_list* next = l->next;
    release_tuples(nullptr, l->head);
    std::free(l);
    l = next;
  }
  std::free(f->buffer01);
  std::free(f->TUcount);
  std::free(f->tri_pair_count);
  f->~feature();
  std::free(f);
}

void add_counters(feature* to, const feature* from) {
  to->keys_removed += from->keys_removed;
  to->single_hit += from->single_hit;
  to->single_hit_tests += from->single_hit_tests;
  to->single_hit_exts += from->single_hit_exts;
  to->chains_built += from->chains_built;
  to->align_detected += from->align_detected;
  to->grouping_tests += from->grouping_tests;
  to->align_postpros += from->align_postpros;
  to->align_linked += from->align_linked;
  to->time_preproc += from->time_preproc;
  to->time_hits += from->time_hits;
  to->time_align += from->time_align;
  to->time_postproc += from->time_postproc;
}
