#include "core/progress.h"

#include <cstdio>

#include "core/feature.h"
#include "core/messages.h"

void show_progress(double p, double L, feature* f) {
  if (f->progress_quiet) {
    f->progress_p = p;
    f->progress_total = L;
    return;
  }
  const progress_bar* bar = f->progress;
  if (bar == nullptr || bar->quiet || bar->line == nullptr) return;
  const double width = bar->fixed_width != 0 ? bar->fixed_width : bar->dots ? bar->dots[f->chunk1] : 0;
  const int before = f->progress_dots;
  int c = before;
  while (c < width && c * L < p * width) {
    std::fputc('.', stderr);
    ++c;
  }
  if (c == before) return;
  bar->line->opened();
  std::fflush(nullptr);  // the dots of one call at once, not a flush of every stream per dot
  f->progress_dots = c;
}
