/*
 * Both stay null until a run stores its inputs here.
 */
#include "core/run_state.h"

sequence_store* g_store1 = nullptr;
sequence_store* g_store2 = nullptr;
