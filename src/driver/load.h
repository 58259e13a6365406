// The driver's loading step: the named files into the run's stores, the -R repeat marks, then
// the store checks and the progress dots table.
#pragma once

struct sequence_store;

// Letters of the first text that the seeds scan against the second: the chunk chosen with -S,
// otherwise the whole first file.
long first_text_length(const sequence_store* s);

// Records of the first file from which a run that indexes them all (no -S) is refused.
constexpr int kFirstFileRecordsMax = 1000000;

// After the command line (and the derived rates): fills g_store1, g_store2 (the same store with
// one file) and g_dots, and gives the first and last chunk index of the first file to process.
// With -p auto, also installs the seed family chosen from the input sizes.
void load_inputs(int* first_chunk, int* last_chunk);
