// drav: local similarities between genomic DNA sequences.
#include "driver/run.h"

int main(int argc, char** argv) { return drav_main(argc, argv); }
