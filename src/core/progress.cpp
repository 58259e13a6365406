/*
 * Advances the line of dots to match the scan position, or just records the position when the
 * feature is marked quiet.
 */
#include "core/progress.h"

#include <cstdio>

#include "core/feature.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"

void show_progress(double p, double L, feature* f) {
  if (f->progress_quiet) {
    f->progress_p = p;
    f->progress_total = L;
    return;
  }
  if (gv_quiet) return;
  double width;
  if (gv_chunk != 0)
    width = gv_reverse == 2 ? 40 : 80;
  else
    width = g_dots ? g_dots[f->chunk1] : 0;
  int c = f->progress_dots;
  // With width 40, p 250 and L 1000, ten dots are due.
  while (c < width && c * L < p * width) {
    std::fputc('.', stderr);
    gv_line_open = 1;
    std::fflush(nullptr);
    ++c;
  }
  f->progress_dots = c;
}
