#include "output/writer.h"

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/params.h"

namespace {

constexpr std::size_t kOutBufferSize = std::size_t{1} << 20;

char* g_buffer = nullptr;  // allocated on the first write, kept to the end of the run
std::size_t g_used = 0;
std::string* g_sink = nullptr;
thread_local out_sink* t_sink = nullptr;

// Room for n more bytes and a terminating zero in the sink.
void reserve(out_sink* s, std::size_t n) {
  if (s->used + n + 1 <= s->size) return;
  std::size_t size = s->size ? s->size : 4096;
  while (s->used + n + 1 > size) size *= 2;
  char* grown = static_cast<char*>(std::realloc(s->data, size));
  if (!grown) alloc_error("out_sink", "out_write");
  s->data = grown;
  s->size = size;
}

void sink_write(out_sink* s, const char* p, std::size_t n) {
  reserve(s, n);
  std::memcpy(s->data + s->used, p, n);
  s->used += n;
}

void sink_printf(out_sink* s, const char* fmt, va_list ap) {
  va_list again;
  va_copy(again, ap);
  reserve(s, 256);
  int n = std::vsnprintf(s->data + s->used, s->size - s->used, fmt, ap);
  if (n >= 0 && static_cast<std::size_t>(n) >= s->size - s->used) {
    reserve(s, static_cast<std::size_t>(n));
    std::vsnprintf(s->data + s->used, s->size - s->used, fmt, again);
  }
  if (n > 0) s->used += static_cast<std::size_t>(n);
  va_end(again);
}

[[noreturn]] void write_failed() {
  if (gv_output_name)
    print_error("Can't write output file \"%s\"", gv_output_name);
  print_error("Can't write to standard output");
}

FILE* stream() { return gv_output ? gv_output : stdout; }

void drain() {
  if (g_used == 0) return;
  std::size_t n = g_used;
  g_used = 0;
  if (std::fwrite(g_buffer, 1, n, stream()) != n || std::ferror(stream())) write_failed();
}

char* buffer() {
  if (!g_buffer) g_buffer = static_cast<char*>(xmalloc(kOutBufferSize, "g_buffer", "out_write"));
  return g_buffer;
}

}  // namespace

void out_set_sink(out_sink* s) { t_sink = s; }

void out_write(const char* s, std::size_t n) {
  if (t_sink) return sink_write(t_sink, s, n);
  if (g_sink) {
    g_sink->append(s, n);
    return;
  }
  char* buf = buffer();
  if (n > kOutBufferSize - g_used) {
    drain();
    if (n >= kOutBufferSize) {  // too large to stage: straight to the stream
      if (std::fwrite(s, 1, n, stream()) != n) write_failed();
      return;
    }
  }
  std::memcpy(buf + g_used, s, n);
  g_used += n;
}

void out_puts(const char* s) { out_write(s, std::strlen(s)); }

void out_putc(char c) {
  if (t_sink) return sink_write(t_sink, &c, 1);
  if (g_sink) {
    g_sink->push_back(c);
    return;
  }
  char* buf = buffer();
  if (g_used == kOutBufferSize) drain();
  buf[g_used++] = c;
}

void out_printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (t_sink) {
    sink_printf(t_sink, fmt, ap);
    va_end(ap);
    return;
  }
  if (g_sink) {
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
      const std::size_t at = g_sink->size();
      g_sink->resize(at + static_cast<std::size_t>(n) + 1);
      std::vsnprintf(g_sink->data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
      g_sink->resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    return;
  }
  char* buf = buffer();
  va_list again;
  va_copy(again, ap);
  std::size_t room = kOutBufferSize - g_used;
  int n = std::vsnprintf(buf + g_used, room, fmt, ap);
  va_end(ap);
  if (n >= 0 && static_cast<std::size_t>(n) < room) {
    g_used += static_cast<std::size_t>(n);
  } else if (n >= 0) {
    drain();
    if (static_cast<std::size_t>(n) < kOutBufferSize) {
      std::vsnprintf(buf, kOutBufferSize, fmt, again);
      g_used = static_cast<std::size_t>(n);
    } else {
      char* big = static_cast<char*>(xmalloc(static_cast<std::size_t>(n) + 1, "big", "out_printf"));
      std::vsnprintf(big, static_cast<std::size_t>(n) + 1, fmt, again);
      out_write(big, static_cast<std::size_t>(n));
      std::free(big);
    }
  }
  va_end(again);
}

void out_flush() {
  if (g_buffer) drain();
  if (std::fflush(stream()) != 0 || std::ferror(stream())) write_failed();
}

void out_finish() {
  out_flush();
  // A run with nothing to write still fails on a standard output that takes no bytes (closed
  // when drav started, and held read-only since).
  const int fd = fileno(stream());
  const int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (mode != -1 && (mode & O_ACCMODE) == O_RDONLY) write_failed();
  if (gv_output_name && gv_output && gv_output != stdout) {
    FILE* f = gv_output;
    gv_output = stdout;  // nothing may write to the closed stream, not even the error path
    if (std::fclose(f) != 0) write_failed();
  }
}

void out_capture(std::string* sink) { g_sink = sink; }

void out_discard() {
  g_used = 0;
  g_sink = nullptr;
}
