// The driver's loading step: the named files into the run's stores (or the second one alone
// beside a first input read before), the -R repeat marks, then the store checks and the
// progress dots table.
#pragma once

#include <string_view>

#include "core/options.h"
#include "core/search_index.h"
#include "seeds/seed_set.h"

// Letters of the first text that the seeds scan against the second: the chunk chosen with -S,
// otherwise the whole first file.
long first_text_length(const run_options& o, const sequence_store* s);

// Records of the first file from which a run that indexes them all (no -S) is refused.
constexpr int kFirstFileRecordsMax = 1000000;

// After the command line (and the derived rates): the index of the named files (one file gives
// one store for both inputs) with its progress dots table, and the first and last chunk index
// of the first file to process. With -p auto, seeds becomes the seed family chosen from the
// input sizes; the store checks read its shortest span.
// With first, the first input is that one, read before (o.file_names[0] names it in messages
// and records): only the second file is loaded.
search_index load_index(const run_options& o, seed_set* seeds, int* first_chunk, int* last_chunk,
                        const first_input* first = nullptr);

// The first input of many searches, read once: its store and, with_reverse, its reverse
// complement.
first_input load_first_input(const char* file_name, int threads, bool with_reverse);

// An input given in memory: its FASTA (or FASTQ) text and the name messages give it.
struct input_text {
  const char* name;
  std::string_view text;
};

// The same from texts in memory; second null: one input, compared with itself.
// The key tables of every chunk of first on the strands of o (-r), with the seeds, -t and -l
// of o, for the searches of an index; null where they would not serve (-p auto, -R) or the code
// starts of all chunks would take too much memory. Reads the masked-letter table in force.
std::shared_ptr<const first_keys> build_first_keys(const first_input& first, const run_options& o,
                                                   const seed_set& seeds);
// True when a run with o and seeds builds the key tables that keys holds.
bool keys_fit(const first_keys& keys, const run_options& o, const seed_set& seeds);

search_index index_from_texts(const run_options& o, seed_set* seeds, const input_text& first,
                              const input_text* second, int* first_chunk, int* last_chunk);
