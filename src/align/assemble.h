// Assembly of one tuple list into gapped alignments. The tuples are walked in list order and
// chained while joining pays (with a look-ahead within rho, the replacement of the last tuple
// and the skip of the next one); joined tuples have their overlaps trimmed for good. Each
// finished chain is extended at both ends (greedily, or banded near a text border), kept when
// its score passes the strand's threshold and both aligned stretches pass the trinucleotide
// entropy test, and appended as an MA at the tail of the strand's alignment list. Every tuple
// of the list ends up in an MA or freed; the caller frees the emptied list record.
//
// Runs on one thread per record at a time. It reads the run's parameters (run) and raises the
// record's ungapped threshold (atomically, it only grows) by the -O rule; the scheduling
// assembles one strand's lists on several records at once only where no raise can happen.
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "seeds/tuple.h"

struct feature;
class progress_line;
struct search_context;

// Consumes every tuple of tl. A is the indexed text (length n1), B the chunk being scanned
// (length n2). Returns 0.
int Assemble(const search_context& run, tuple_list* tl, const std::uint8_t* A, int n1, const std::uint8_t* B,
             int n2, feature* f);

// Allocates an MA, cuts first..last out of tl (pred is the tuple before first, or null when
// first is the head), moves them into it with diag reduced by f->diag_offset, appends it to
// f->alignments and counts it in "# align. detected".
MA* CreateMA(int left1, int left2, int right1, int right2, int left_score, int right_score,
             tuple_list* tl, tuple* pred, tuple* first, tuple* last, int score, double entropy,
             feature* f);

// Frees a and its tuples.
void free_alignment(MA* a);
// Moves the alignments of from to the end of to, in their order; from is left empty.
void append_MA_list(MA_list* to, MA_list* from);
// Frees every MA of l with its tuples (results of a run made again) and empties l.
void free_MA_list(MA_list* l);

// Entropy in bits (0..6) of the overlapping trinucleotides of text[p, p+L); 0 when L < 3.
double trinucleotide_entropy(const std::uint8_t* text, int p, int L);

// The -O rule: counts the candidate score by bit length and, once a bit length has been seen
// `limit` (-O) times, raises the ungapped threshold to the top of that range; f->raises
// counts the raises and f->raised_bits notes their tops for write_raise_warnings.
void record_candidate_score(feature* f, int score, int limit);
// Writes the -O warning for a strand's raises (the raised_bits of its units together): the
// warning line (closing the open line of dots), then one threshold line per top, lowest first.
// Nothing when bits is 0.
void write_raise_warnings(std::uint32_t bits, progress_line* progress);
// The smallest bit length whose range tops above threshold t: the counts of shorter ones can
// never raise t.
int first_raising_bits(int t);
