// The progress bar of dots on the error stream, drawn by the strand threads while they scan.
#pragma once

struct feature;

// Writes the dots due at position p of a scan of length L (called every 32768 positions and
// at the end of a scan).
void show_progress(double p, double L, feature* f);
