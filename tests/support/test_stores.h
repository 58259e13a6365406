// The stores a test's fixtures build and its cases read (the library keeps none of its own).
#pragma once

#include "sequence/store.h"

extern sequence_store* g_store1;  // first (indexed) text
extern sequence_store* g_store2;  // second (scanned) text; == g_store1 with one text
