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
  int c = f->progress_dots;
  while (c < width && c * L < p * width) {
    std::fputc('.', stderr);
    bar->line->opened();
    std::fflush(nullptr);
    ++c;
  }
  f->progress_dots = c;
}
