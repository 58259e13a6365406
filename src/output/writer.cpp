/*
 * Result bytes take one of two paths: a memory sink appends them to a string, while a stream sink
 * collects them in a buffer and passes them on in large writes. Each stream write first makes sure
 * the buffer exists, drains it when the new bytes would overrun the 1 MiB limit, and only then
 * grows it. Bytes therefore leave in the order they came. A run has to end with finish() or
 * finish_output(), because the destructor frees staged bytes without writing them.
 */
#include "output/writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/messages.h"

namespace {

constexpr std::size_t kOutBufferSize = std::size_t{1} << 20;  // staged before a write to the stream
constexpr std::size_t kOutBufferStart = std::size_t{1} << 16;  // what a sink allocates at first

}  // namespace

output_sink::output_sink(FILE* stream, const char* name)
    : stream_(stream ? stream : stdout), name_(name) {}

output_sink::~output_sink() { std::free(buffer_); }

void output_sink::write_failed() const {
  // print_error does not return, so the second message is reached only when the sink has no name.
  if (name_) print_error("Can't write output file \"%s\"", name_);
  print_error("Can't write to standard output");
}

void output_sink::stage() {
  if (!buffer_) {
    buffer_ = static_cast<char*>(xmalloc(kOutBufferStart, "g_buffer", "out_write"));
    capacity_ = kOutBufferStart;
  }
}

// The buffer grows as bytes are staged, up to kOutBufferSize: a run with little output (most
// runs in a process that searches many times) sets up a small one.
void output_sink::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  // Doubling keeps the reallocations few: from 65536 bytes, a request for 70000 gives 131072.
  // Callers drain first, so they never ask for more than kOutBufferSize and the cap cannot cut a
  // request short.
  const std::size_t grown = std::min(kOutBufferSize, std::max(bytes, 2 * capacity_));
  char* b = static_cast<char*>(std::realloc(buffer_, grown));
  if (!b) alloc_error("g_buffer", "out_write");
  buffer_ = b;
  capacity_ = grown;
}

void output_sink::drain() {
  if (used_ == 0) return;
  const std::size_t n = used_;
  // Reset before the write, so that bytes whose write failed do not count as staged and cannot go
  // out a second time.
  used_ = 0;
  if (std::fwrite(buffer_, 1, n, stream_) != n || std::ferror(stream_)) write_failed();
}

void output_sink::write(const char* s, std::size_t n) {
  if (in_memory()) {
    memory_.append(s, n);
    return;
  }
  stage();
  // used_ never exceeds kOutBufferSize, so the subtraction cannot wrap, whereas used_ + n could
  // for a huge n.
  if (n > kOutBufferSize - used_) {
    drain();
    if (n >= kOutBufferSize) {  // too large to stage: straight to the stream
      if (std::fwrite(s, 1, n, stream_) != n) write_failed();
      return;
    }
  }
  reserve(used_ + n);
  std::memcpy(buffer_ + used_, s, n);
  used_ += n;
}

void output_sink::puts(const char* s) { write(s, std::strlen(s)); }

void output_sink::putc(char c) {
  if (in_memory()) {
    memory_.push_back(c);
    return;
  }
  stage();
  if (used_ == kOutBufferSize) drain();
  reserve(used_ + 1);
  buffer_[used_++] = c;
}

void output_sink::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  if (in_memory()) {
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    if (n > 0) {
      const std::size_t at = memory_.size();
      // One byte more for the terminator vsnprintf writes, cut off again below. The measuring call
      // has consumed ap, hence the copy.
      memory_.resize(at + static_cast<std::size_t>(n) + 1);
      std::vsnprintf(memory_.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
      memory_.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(ap);
    return;
  }
  stage();
  const std::size_t room = capacity_ - used_;
  // A first try in the free room, which often saves a second formatting. The text fits only if n
  // is below room, since the terminator needs a byte too; a truncated try lies past used_ and is
  // overwritten.
  const int n = std::vsnprintf(buffer_ + used_, room, fmt, ap);
  va_end(ap);
  if (n >= 0 && static_cast<std::size_t>(n) < room) {
    used_ += static_cast<std::size_t>(n);
  } else if (n >= 0 && static_cast<std::size_t>(n) < kOutBufferSize - used_) {
    reserve(used_ + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer_ + used_, capacity_ - used_, fmt, again);
    used_ += static_cast<std::size_t>(n);
  } else if (n >= 0) {
    // With 1048000 bytes staged and n = 1000, only 576 remain below the limit, so the buffer is
    // emptied and the text formatted again at its start.
    drain();
    if (static_cast<std::size_t>(n) < kOutBufferSize) {
      reserve(static_cast<std::size_t>(n) + 1);
      std::vsnprintf(buffer_, capacity_, fmt, again);
      used_ = static_cast<std::size_t>(n);
    } else {
      std::unique_ptr<char, decltype(&std::free)> big(
          static_cast<char*>(xmalloc(static_cast<std::size_t>(n) + 1, "big", "out_printf")), &std::free);
      std::vsnprintf(big.get(), static_cast<std::size_t>(n) + 1, fmt, again);
      write(big.get(), static_cast<std::size_t>(n));
    }
  }
  va_end(again);
}

void output_sink::flush() {
  if (in_memory()) return;
  drain();
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) write_failed();
}

void output_sink::finish() {
  if (in_memory()) return;
  flush();
  const int fd = fileno(stream_);
  // A run that wrote nothing gives flush() no failure to notice, so the descriptor's access mode
  // is checked as well. A stream without a readable mode passes.
  const int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
  if (mode != -1 && (mode & O_ACCMODE) == O_RDONLY) write_failed();
}

void finish_output(output_sink& out, run_sinks& sinks, const run_options& opt) {
  out.finish();
  if (opt.output_name && sinks.output && sinks.output != stdout) {
    FILE* f = sinks.output;
    sinks.output = stdout;  // nothing may write to the closed stream, not even the error path
    if (std::fclose(f) != 0) print_error("Can't write output file \"%s\"", opt.output_name);
  }
}
