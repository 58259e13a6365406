// Hit distance parameters: rho, how far apart along the sequences two seed hits of one
// similarity may lie, from the waiting time of the first run of k matches; delta, how many
// diagonals indels may shift them over rho letters, from a lazy random walk; and the probe
// order of the diagonals probed (0, -1, +1, ..., -delta, +delta). Computed once before loading.
#pragma once

#include <vector>

// Largest rho accepted, the scan's hand-over step to the assembly. A larger rho would hold
// every tuple list back from the assembly sub-threads, and two seed hits that far apart on
// nearby diagonals are as likely to be chance hits as one similarity: such settings (a very
// high -m with heavy seeds) find nothing useful. Refusing also bounds the waiting-time loop,
// which never ends when no run of k matches can complete (-m 100).
constexpr int kRhoMax = 32768;

// Position at which the first run of k matches (match probability p) is completed with
// probability 1 - alpha. Refuses (error, naming -m and -p) once it would exceed kRhoMax.
int waiting_time_distrib_2(double p, int k, double alpha);

// Distribution of a walk of n steps, each -1 or +1 with probability x/2 and 0 otherwise:
// 2n + 1 doubles, entry n + d for the end d diagonals away. Freed by the caller (free()).
double* randomwalk_probability_of_pos3(double x, int n);

// Smallest delta such that the walk of rho steps (indel rate x) ends within delta diagonals
// with probability 1 - alpha (at most rho).
int random_walk_delta(double x, int rho, double alpha);

// The probe shifts 0, -1, +1, ..., -delta, +delta and a closing 0 (2 delta + 2 ints).
std::vector<int> delta_shifts(int delta);
