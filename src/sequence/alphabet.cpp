#include "sequence/alphabet.h"

// Complements by letter: A<->T, C<->G, R<->Y, N, U->A, K<->M, W, S, V<->B, H<->D.
const std::uint8_t code_complement[kCodeCount] = {
    3, 2, 1, 0, 5, 4, 6, 0, 11, 9, 10, 8, 15, 14, 13, 12,
    19, 18, 17, 16, 21, 20, 22, 16, 27, 25, 26, 24, 31, 30, 29, 28};
