// The check, right after loading, that the run's tables (and the reverse complement) fit in the
// memory the process may use; a run that cannot fit ends at once with what it needs and how to
// need less.
#pragma once

#include <cstdint>

#include "core/derived_values.h"
#include "core/options.h"
#include "core/search_index.h"

// Allocator arenas of the process (set at start): each thread that allocates would otherwise get
// one of its own, 64 MB of address space apiece (the loader's threads, the strands and their
// assembly threads). The threads allocate in blocks, so that two arenas hardly contend.
constexpr int kMallocArenas = 2;

// Address space the strand threads reserve besides the tables (stacks; the allocator's arenas).
std::uint64_t strand_reserve_bytes(std::uint64_t strands);

// Over the first file's chunks first_chunk..last_chunk (indexed one at a time).
void check_run_memory(const run_options& o, const derived_values& d, const search_index& index, int first_chunk,
                      int last_chunk);
