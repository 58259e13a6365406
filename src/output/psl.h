// The four block columns of a PSL record: the columns of an MA (see reconstruct.h) cut into
// gap-free blocks at every gap opening. Starts are 0-based chunk positions on the strand
// aligned (the reverse complement of the query chunk for a reverse MA), so they increase
// along a list. Writes into the sink given (writer.h).
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "output/reconstruct.h"
#include "output/writer.h"

// List kinds of MA_PSL.
constexpr int kPslQueryStarts = 1;   // "%ld," per block
constexpr int kPslTargetStarts = 2;  // "%ld," per block
constexpr int kPslBlockSizes = 3;    // "%ld," per block
constexpr int kPslBlockCount = 4;    // "%ld"

// Prints one list of ma (text1 as aligned, text2 of chunk chunk2). Returns 0.
int MA_PSL(output_sink& out, const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2, const MA* ma, int list_number);

// Prints the four lists in the record's order (count, sizes, query starts, target starts),
// a tab after each of the first three, nothing after the last, from one reconstruction.
int MA_PSL_all(output_sink& out, const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2, const MA* ma);
