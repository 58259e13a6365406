// The sequence store: every chunk (record) of one multi-FASTA file as letter codes,
// concatenated in file order, with the chunk table and strand-symmetric composition.
// Built once by CreateData, then read-only for the rest of the run.
#pragma once

#include <cstdint>

struct sequence_store {
  std::uint8_t* data;           // letter codes of all chunks, concatenated
  int size;                     // number of codes in data
  int nbchunks;                 // number of chunks, at least 1
  char** chunkname;             // name of each chunk
  int* chunksize;               // length of each chunk, at least 1
  int* chunkstart;              // first position of each chunk in data
  int* idlength;                // length of each name's first word (the FASTA identifier)
  int base_count[4];            // A, C, G, T counts of both strands
  int trinucleotide_count[64];  // overlapping trinucleotides of both strands, 16a+4b+c
};
