#include "core/params.h"

#include "seeds/search_context.h"

run_options g_options;
derived_values g_derived;
run_sinks g_sinks;
search_shared g_search_shared;

void set_default_params() {
  g_options = run_options{};
  g_derived = derived_values{};
  g_sinks = run_sinks{};
}
