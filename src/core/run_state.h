// Run-level data that the driver prepares before the strand threads start and that every
// subsystem then reads: the one or two sequence stores, the reverse-complement text of the
// first store and the progress table.
#pragma once

#include <cstdint>

#include "sequence/store.h"

extern sequence_store* g_store1;        // first (indexed) file
extern sequence_store* g_store2;        // second (scanned) file; == g_store1 with one file
extern std::uint8_t* g_data_rev;        // reverse complement of g_store1->data (or nullptr)
extern int* g_dots;                     // progress dots per chunk of the first file
