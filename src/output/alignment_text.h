// The alignment text of display mode 1: the columns of an MA (see reconstruct.h) as blocks of
// at most 80 columns, each five lines followed by an empty line: labels of the first
// sequence, the first sequence, the marks ('|' match, ':' transition, '.' other mismatch,
// ' ' gap), the second sequence, labels of the second sequence. A label "|n" stands above
// (below) the base numbered n when n is a multiple of 10 and it fits in the block; labels
// that would run past the end of the last block are dropped whole.
// Numbers are 1-based chunk positions; on a reverse MA the first sequence is shown as aligned
// (the reverse complement) with forward-strand numbers S1 - p, counting down.
// Writes into the sink given (writer.h).
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "output/reconstruct.h"
#include "output/writer.h"

// text1: text of chunk ma->chunk1 as aligned (reverse complement when ma->reverse), text2: text
// of chunk ma->chunk2; chunk1_size: the size of chunk chunk1 (for reverse numbers). Returns 0.
int MA_display_sized(output_sink& out, const walk_costs& costs, const std::uint8_t* text1,
                     const std::uint8_t* text2, const MA* ma, int chunk1_size);
