#include "core/params.h"

#include <memory>

run_options g_options;
derived_values g_derived;

void set_default_params() {
  g_options = run_options{};
  // Rebuilt in place: a temporary of the trinucleotide table would cost 32 KiB of stack.
  std::destroy_at(&g_derived);
  std::construct_at(&g_derived);
}
