/*
 * Formats the messages for stderr and wraps malloc and calloc so that failure becomes an
 * exception. Warnings are written at once and the run goes on; errors and failed allocations write
 * nothing here but throw a drav_error of status 1 holding the text.
 */
#include "core/messages.h"


#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string format_message(const char* lead, const char* fmt, va_list ap) {
  char text[4096];
  // A message longer than 4095 characters is cut, not overrun; the lead and the closing quote are
  // added afterwards and so always survive.
  std::vsnprintf(text, sizeof text, fmt, ap);
  return std::string(lead) + '"' + text + "\" \n";
}

}  // namespace

void print_warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const std::string text = format_message("* Warning : ", fmt, ap);
  va_end(ap);
  std::fputs(text.c_str(), stderr);
}

void print_warning_on(progress_line* line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const std::string text = format_message("* Warning : ", fmt, ap);
  va_end(ap);
  if (line != nullptr) line->close();
  std::fputs(text.c_str(), stderr);
}

void print_error(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = format_message("* Error : ", fmt, ap);
  va_end(ap);
  throw drav_error(1, std::move(text), true);
}

void alloc_error(const char* name, const char* function) {
  throw drav_error(1, std::string("* Allocation Error :\"") + name + "\", function \"" + function + "()\"\n");
}

void* xmalloc(std::size_t bytes, const char* name, const char* function) {
  // malloc(0) may return null without having failed, so at least one byte is asked for and null
  // always means failure.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) alloc_error(name, function);
  return p;
}

void* xcalloc(std::size_t count, std::size_t size, const char* name, const char* function) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) alloc_error(name, function);
  return p;
}

