// The progress bar of dots on the error stream, drawn by the strand threads while they scan.
#pragma once

struct feature;
class progress_line;

// What a run's bar is drawn from: nothing with -q; with -S a fixed width per strand; otherwise
// the dots table of the first file's chunks (search_index::dots).
struct progress_bar {
  bool quiet = true;
  int fixed_width = 0;  // dots per strand with -S (0: the table's)
  const int* dots = nullptr;
  progress_line* line = nullptr;  // where the dots go (null: nowhere)
};

// The bar of a run's options: -q, -S and -r.
inline progress_bar make_progress_bar(bool quiet, int chunk, int reverse, const int* dots, progress_line* line) {
  return progress_bar{quiet, chunk != 0 ? (reverse == 2 ? 40 : 80) : 0, dots, line};
}

// Writes the dots of f->progress due at position p of a scan of length L (called every 32768
// positions and at the end of a scan).
void show_progress(double p, double L, feature* f);
