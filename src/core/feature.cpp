/*
 * Makes, grows and frees the work records. A record is raw xcalloc memory with the object built in
 * it by placement new, so its end is an explicit destructor call followed by std::free, not
 * delete. Worker and group records hang off their parent and are freed with it by recursion.
 */
#include "core/feature.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "align/assemble.h"
#include "core/messages.h"
#include "scoring/matrix.h"
#include "seeds/tuple.h"

namespace {

void CreateCountMA(feature* f) {
  f->TUcount = static_cast<int*>(xcalloc(32, sizeof(int), "f->TUcount", "CreateCountMA"));
}

}  // namespace

// Growing drops the old contents and makes earlier pointers into the buffer stale. A first request
// for 3000 entries gets 3000 (doubling the floor gives only 2048); a later one for 3500 gets 6000.
std::int32_t* alignment_buffer(feature* f, int entries) {
  if (entries > f->buffer01_size) {
    // Grown by doubling up to the kernels' bound: a run meets few distinct band widths.
    int size = std::max(entries, std::min(2 * std::max(f->buffer01_size, 1024), kBuffer01Size));
    std::free(f->buffer01);
    f->buffer01 = static_cast<std::int32_t*>(
        xmalloc(sizeof(std::int32_t) * size, "feature->buffer01", "initialise_aligment"));
    f->buffer01_size = size;
  }
  return f->buffer01;
}

feature* InitFeature() {
  void* raw = xcalloc(1, sizeof(feature), "feature", "InitFeature");
  auto* f = new (raw) feature{};  // value-initialised: pointers null, counters and times zero
  CreateCountMA(f);
  f->tri_pair_count = int_directtable(64, 64, 0);
  return f;
}

void FreeFeature(feature* f) {
  if (f == nullptr) return;
  // The recursive call does not free a record's own worker_pool, so the parent does it here for
  // each worker.
  for (int i = 0; i < kAssemblyWorkers; ++i) {
    feature* w = f->workers[i];
    if (w == nullptr) continue;
    free_pool(w->worker_pool);
    std::free(w->worker_pool);
    w->worker_pool = nullptr;
    FreeFeature(w);
  }
  for (feature* g : f->groups) FreeFeature(g);
  for (tuple_list* l = f->tuple_lists; l;) {
    tuple_list* next = l->next;
    release_tuples(nullptr, l->head);
    std::free(l);
    l = next;
  }
  free_MA_list(&f->alignments);
  std::free(f->buffer01);
  std::free(f->TUcount);
  std::free(f->tri_pair_count);
  f->~feature();
  std::free(f);
}

