// The driver's loading step: the named files into the run's stores, the -l mask first, then the
// store checks and the progress dots table.
#pragma once

// After the command line (and the derived rates): fills g_store1, g_store2 (the same store with
// one file) and g_dots, and gives the first and last chunk index of the first file to process.
void load_inputs(int* first_chunk, int* last_chunk);
