#include "core/run_state.h"

#include "core/search_index.h"

sequence_store* g_store1 = nullptr;
sequence_store* g_store2 = nullptr;
std::uint8_t* g_data_rev = nullptr;
int* g_dots = nullptr;

void publish_index(const search_index& index) {
  g_store1 = index.first;
  g_store2 = index.second;
  g_data_rev = index.first_reverse;
  g_dots = index.dots;
}
