// Run-level data that the scoring set-up's callers still read: the one or two sequence stores
// (set by the merge for its sorts and plot).
#pragma once

#include <cstdint>

#include "sequence/store.h"

extern sequence_store* g_store1;        // first (indexed) file
extern sequence_store* g_store2;        // second (scanned) file; == g_store1 with one file
