// The scan of the second text B against the key index of the first text A. For every position
// and seed pattern, the windows of A sharing the key of B's window are hits; a hit close to an
// earlier hit (within rho along the texts, within delta diagonals) starts or extends an ungapped
// tuple in a tuple list; with hit criterion 1 a lone hit may also become a tuple through an
// ungapped X-drop extension. Lists are appended to the strand's chain (feature::tuple_lists)
// and handed to the assembly every 32768 positions and at the end of the text.
//
// Coordinates: a window is named by its end; a diagonal is end in B - end in A + diag_offset.
// A slot of the per-diagonal arrays always names, together with the end of its last hit, a tuple
// of a list that holds that end (or none), so a walk never starts in a list the assembly may
// already have consumed. Appends to the chain and to a list are published with release
// ordering, and tuple fields are written through atomic references, so that a reader on
// another thread may look at lists still in reach of the scan without a data race.
#pragma once

#include <cstdint>

struct feature;
struct key_tables;
struct search_context;
class second_index;

// Where the scan hands its tuple lists over: every 32768 positions and after the last one.
// A replayed scan (see below) calls idle instead where the hand-over would have nothing to do
// (no list in the chain, no assembly running): it draws the progress due at p; may be null.
struct scan_hooks {
  void (*pipeline)(int p, int total, feature* f, void* ctx);
  void (*final)(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, feature* f, void* ctx);
  void* ctx;
  void (*idle)(int p, int total, feature* f, void* ctx);
};

// Everything the scan reads besides the texts and the feature.
struct scan_setup {
  int seed_count;               // patterns, ordered by ascending span
  const char* const* patterns;  // normalised patterns
  int span_min;                 // shortest span (stands for the pattern of an earlier lone hit)
  int rho;                      // hit distance along the texts
  int delta;                    // hit distance across diagonals
  const int* delta_shift;       // 2 * delta + 1 probe shifts 0, -1, +1, ...
  int xdrop;                    // X of the single-hit extension
  int hit_criterion;            // 1 or 2 hits for a tuple
  int tandem;                   // smallest distance of two regions in the self comparison
  double trim;                  // trim value of the index
  int* const* matrix;           // matrix[letter of A][letter of B]
  const std::uint8_t* masked_codes;  // 1 for a letter code no seed may cover
  scan_hooks hooks;
  int diag_bits = 0;            // entries of the per-diagonal table: 2^diag_bits (0: by the length of A)
  // With an index of the chunked second text, a chunked scan whose hits are few enough finds
  // them from it and replays them in scan order (the same tuple lists and counters), and
  // chunks without a hit only draw their progress. replay: 0 when it pays, 1 always, -1 never.
  const second_index* second = nullptr;
  int replay = 0;
  // The key index of A, built beforehand and only read; null: the scan builds it into f->keys
  // (and frees its position lists at the end).
  const key_tables* keys = nullptr;
  // The run the setup was made from (scan_setup_from), or null; a run's scan splits the
  // records of B over threads (it reads the -O limit there).
  const search_context* run = nullptr;
};

// The setup of run: its parameters, seed set and matrix, and the pipelined scheduling, whose
// hooks read run (which must outlive the scans made with the setup).
scan_setup scan_setup_from(const search_context& run);

// A and B are the same chunk of length n (forward strand of a single-chunk self comparison).
void scan_self(const search_context& run, const std::uint8_t* A, int n, feature* f);
// A is the reverse complement of the chunk B, both of length n.
void scan_reverse(const search_context& run, const std::uint8_t* A, const std::uint8_t* B, int n, feature* f);
// Every chunk of B in turn against A; end positions in the tuples are chunk-relative. A chunk
// of A much shorter than B uses the index of B that run.shared keeps (second_keys.h).
void scan_chunks(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                 int nbchunks, char** chunkname, const int* chunksize, const int* chunkstart, feature* f);

// The same with the setup given.
void scan_self_with(const scan_setup& s, const std::uint8_t* A, int n, feature* f);
void scan_reverse_with(const scan_setup& s, const std::uint8_t* A, const std::uint8_t* B, int n, feature* f);
void scan_chunks_with(const scan_setup& s, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                      int nbchunks, const int* chunksize, const int* chunkstart, feature* f);
