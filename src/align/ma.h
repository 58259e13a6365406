// A gapped alignment built from chained tuples. Positions on the first text are in the text the
// strand indexed (chunk chunk1, or its reverse complement); on the second text they are relative
// to the start of chunk chunk2. Ends are exclusive.
#pragma once

#include <cstdint>

#include "seeds/tuple.h"

constexpr int kStatCount = 13;

struct MA {
  MA* next;                  // next alignment of the list
  tuple* tuples;             // chained tuples, first to last (diag without diag_offset)
  std::int32_t left1;        // begin on the first text
  std::int32_t left2;        // begin on the second text
  std::int32_t right1;       // end on the first text
  std::int32_t right2;       // end on the second text
  std::int32_t left_score;   // extension score left of the first tuple
  std::int32_t right_score;  // extension score right of the last tuple
  std::int32_t score;        // chain score + left_score + right_score
  float entropy;             // smaller trinucleotide entropy of the two aligned stretches
  float mutual_info;         // mutual information of the aligned trinucleotides
  std::int32_t stats[kStatCount];  // alignment statistics (filled by the reconstruction)
  std::int32_t chunk1;       // chunk of the first file
  std::int32_t chunk2;       // chunk of the second file
  std::int8_t reverse;       // 1 for the reverse-complement strand
};

// An alignment list is held as a head and a tail.
struct MA_list {
  MA* head;
  MA* tail;
};
