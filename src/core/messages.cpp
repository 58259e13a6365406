#include "core/messages.h"

#include "core/output_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::atomic<int> gv_line_open{0};

namespace {

exit_hook_fn g_exit_hook = nullptr;

void close_progress_line() {
  if (gv_line_open.exchange(0) == 1) std::fputc('\n', stderr);
}

void vmessage(const char* lead, const char* fmt, va_list ap) {
  char text[4096];
  std::vsnprintf(text, sizeof text, fmt, ap);
  close_progress_line();
  std::fprintf(stderr, "%s\"%s\" \n", lead, text);
}

}  // namespace

void print_warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("* Warning : ", fmt, ap);
  va_end(ap);
}

void print_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vmessage("* Error : ", fmt, ap);
  va_end(ap);
  drav_exit(1);
}

void alloc_error(const char* name, const char* function) {
  std::fprintf(stderr, "* Allocation Error :\"%s\", function \"%s()\"\n", name, function);
  drav_exit(1);
}

void* xmalloc(std::size_t bytes, const char* name, const char* function) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) alloc_error(name, function);
  return p;
}

void* xcalloc(std::size_t count, std::size_t size, const char* name, const char* function) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) alloc_error(name, function);
  return p;
}

void set_exit_hook(exit_hook_fn hook) { g_exit_hook = hook; }

void drav_exit(int status) {
  std::fflush(nullptr);
  if (status != 0) discard_output_files();
  if (g_exit_hook) g_exit_hook(status);
  std::exit(status);
}
