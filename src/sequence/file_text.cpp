#include "sequence/file_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/memory_limits.h"
#include "core/messages.h"
#include "core/options.h"

namespace {

constexpr std::size_t kStreamStart = std::size_t{4} << 20;  // first buffer for a pipe
constexpr std::size_t kZlibStep = std::size_t{1} << 30;     // zlib counts in 32 bits
constexpr std::size_t kStartCheck = std::size_t{64} << 10;  // bytes looked at before reading on
constexpr std::size_t kRoomCheck = std::size_t{256} << 20;  // buffers from this size on are checked

bool is_gzip(const std::uint8_t* p, std::size_t n) { return n >= 2 && p[0] == 0x1f && p[1] == 0x8b; }

[[noreturn]] void refuse_start(const char* file_name) {
  loader_error("file \"%s\" : not a FASTA, FASTQ or gzip file (binary or unexpected content "
               "in its first bytes)\n",
               file_name);
}

// Growing a text buffer from `held` to `bytes`: a large one is checked against the memory
// limits first (see check_text_room).
std::uint8_t* resize_text(std::uint8_t* buf, std::size_t held, std::size_t bytes,
                          const char* file_name) {
  if (bytes >= kRoomCheck && file_name != nullptr) {
    try {
      check_text_room(file_name, held, bytes - held);
    } catch (...) {
      std::free(buf);
      throw;
    }
  }
  void* p = std::realloc(buf, bytes);
  if (!p) {
    std::free(buf);
    alloc_error("text", "CreateData");
  }
  return static_cast<std::uint8_t*>(p);
}

// A mapped file that another process truncates loses the pages past its new end: reading them
// raises SIGBUS. Each mapping in use is listed here with the loader's read error made ready, and
// the handler ends the run with that message (status 1) when the faulting address is in one.
struct map_guard {
  std::atomic<std::uintptr_t> begin{0};  // 0: free slot
  std::atomic<std::uintptr_t> end{0};
  std::size_t length = 0;
  char message[kFileNameSlot + 64] = {};
};
constexpr int kGuards = 4;  // files mapped at the same time (one per load, tests run a few)
// The signal handler's state, shared by the loads of every run of the process: the mappings in
// use (a load that finds no free slot reads its file as a stream) and the SIGBUS handling found
// when the handler was installed, on the first mapping.
map_guard g_guards[kGuards];
struct sigaction g_previous_sigbus {};

void on_sigbus(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (map_guard& g : g_guards) {
    const std::uintptr_t begin = g.begin.load(std::memory_order_acquire);
    if (begin != 0 && at >= begin && at < g.end.load(std::memory_order_relaxed)) {
      [[maybe_unused]] const ssize_t w = write(2, g.message, g.length);
      _exit(1);
    }
  }
  // Not a mapped input: the fault comes back on return and meets the previous handling.
  sigaction(SIGBUS, &g_previous_sigbus, nullptr);
}

void install_sigbus_handler() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = on_sigbus;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, &g_previous_sigbus) == 0;
  }();
  (void)installed;
}

// Returns the slot, or nullptr when all are taken (the file is then read as a stream).
map_guard* guard_mapping(const char* file_name, const void* base, std::size_t size) {
  install_sigbus_handler();
  for (map_guard& g : g_guards) {
    std::uintptr_t expected = 0;
    // Claimed with a placeholder address first so that no other loader takes the slot meanwhile.
    if (!g.begin.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
    const int n = std::snprintf(g.message, sizeof g.message,
                                "* Error : unable to read \"%s\": errno = %d \n", file_name, EIO);
    g.length = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof g.message - 1);
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    g.end.store(b + size, std::memory_order_relaxed);
    g.begin.store(b, std::memory_order_release);
    return &g;
  }
  return nullptr;
}

void release_guard(void* slot) {
  if (slot) static_cast<map_guard*>(slot)->begin.store(0, std::memory_order_release);
}

// The first kStartCheck bytes that a gzip stream's first n bytes inflate to: 1 when they start
// a sequence text, 0 when not, -1 while n bytes inflate to fewer (not decided yet).
int gzip_start_ok(const std::uint8_t* in, std::size_t n) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) alloc_error("inflate", "CreateData");
  std::unique_ptr<std::uint8_t[]> text(new std::uint8_t[kStartCheck]);
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(std::min(n, kZlibStep));
  zs.next_out = text.get();
  zs.avail_out = static_cast<uInt>(kStartCheck);
  int rc = Z_OK;
  while (rc == Z_OK && zs.avail_out > 0 && zs.avail_in > 0) rc = inflate(&zs, Z_NO_FLUSH);
  const bool full = zs.avail_out == 0;
  inflateEnd(&zs);
  if (!full) return -1;  // damage, or too little yet: the whole stream decides later
  return sequence_text_start_ok(text.get(), kStartCheck) ? 1 : 0;
}

// Reads a descriptor to its end (pipes and the like: they can be read only once). With check,
// its first bytes must start a sequence text (sequence_text_start_ok) before more is read; for
// gzip, the first bytes they inflate to, tried as the buffer doubles until they are enough.
void read_stream(const char* file_name, int fd, std::uint8_t** out, std::size_t* out_size,
                 bool check) {
  std::size_t cap = kStreamStart, n = 0, next_check = kStartCheck;
  std::uint8_t* buf = resize_text(nullptr, 0, cap, file_name);
  for (;;) {
    if (check && n >= next_check) {
      const int ok = is_gzip(buf, n) ? gzip_start_ok(buf, n) : sequence_text_start_ok(buf, n);
      if (ok == 0) {
        close(fd);
        std::free(buf);
        refuse_start(file_name);
      }
      check = ok < 0;
      next_check = 2 * n;
    }
    if (n == cap) {
      try {
        buf = resize_text(buf, cap, 2 * cap, file_name);
      } catch (...) {
        close(fd);
        throw;
      }
      cap *= 2;
    }
    const ssize_t r = read(fd, buf + n, cap - n);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd);
      std::free(buf);
      loader_error("unable to read \"%s\": errno = %d \n", file_name, err);
    }
    if (r == 0) break;
    n += static_cast<std::size_t>(r);
  }
  *out = buf;
  *out_size = n;
}

// The uncompressed size that a gzip trailer records (modulo 2^32): a first guess only.
std::size_t gzip_size_hint(const std::uint8_t* p, std::size_t n) {
  if (n < 18) return 0;
  const std::uint8_t* t = p + n - 4;
  return std::size_t{t[0]} | std::size_t{t[1]} << 8 | std::size_t{t[2]} << 16 |
         std::size_t{t[3]} << 24;
}

void take_gzip(const char* file_name, const std::uint8_t* in, std::size_t in_size,
               file_text* text, bool check) {
  std::uint8_t* out = nullptr;
  std::size_t out_size = 0;
  if (!inflate_gzip(in, in_size, gzip_size_hint(in, in_size), &out, &out_size,
                    check ? file_name : nullptr, file_name))
    loader_error("file \"%s\" : damaged or truncated gzip stream\n", file_name);
  text->heap = out;
  text->bytes = out;
  text->size = out_size;
}

}  // namespace

// A sequence text starts, after blanks and line ends, with a header ('>', '#', ':'), a FASTQ
// '@' or a letter, and is text: at most one byte in 32 of its first bytes is a control byte.
// Anything else (/dev/zero, /dev/urandom, a binary file) is refused from its first bytes
// instead of being read to its end. Looks at up to kStartCheck bytes.
bool sequence_text_start_ok(const std::uint8_t* p, std::size_t n) {
  const bool whole = n < kStartCheck;
  n = std::min(n, kStartCheck);
  std::size_t first = n, controls = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (first == n && !space) first = i;
    controls += (c < 0x20 && !space) || c == 0x7f;
  }
  if (first == n) return whole;  // blanks only: the loader's empty file
  const std::uint8_t c = p[first], lower = c | 0x20;
  const bool starts = c == '>' || c == '#' || c == ':' || c == '@' || (lower >= 'a' && lower <= 'z');
  return starts && controls * 32 <= n;
}

void check_text_room(const char* file_name, std::size_t held, std::size_t more) {
  memory_limit limits[kMemoryLimitsMax];
  const int count = read_memory_limits(limits);
  const memory_need need{more, 0, more};
  const memory_limit* over = exceeded_limit(limits, count, need);
  if (over == nullptr) return;
  constexpr double kMega = 1024.0 * 1024.0;
  const std::uint64_t left = over->limit > over->used ? over->limit - over->used : 0;
  loader_error("file \"%s\" : its text is held in memory, %.0f MB so far, and %s leaves %.0f MB, "
               "not the %.0f MB more it takes: an endless stream, or an input to give in smaller "
               "pieces or under a higher limit\n",
               file_name, static_cast<double>(held) / kMega, over->name,
               static_cast<double>(left) / kMega, static_cast<double>(more) / kMega);
}

void loader_warning(const char* fmt, ...) {
  std::fputs("* Warning : ", stderr);
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

void loader_error(const char* fmt, ...) {
  va_list ap, again;
  va_start(ap, fmt);
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text = "* Error : ";
  const std::size_t lead = text.size();
  text.resize(lead + static_cast<std::size_t>(std::max(n, 0)) + 1);
  std::vsnprintf(text.data() + lead, text.size() - lead, fmt, again);
  va_end(again);
  text.pop_back();
  throw drav_error(1, std::move(text));
}

bool inflate_gzip(const std::uint8_t* in, std::size_t in_size, std::size_t size_hint,
                  std::uint8_t** out, std::size_t* out_size, const char* check_name,
                  const char* file_name) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) alloc_error("inflate", "CreateData");
  // deflate cannot expand more than about 1032 times: a larger hint is damage, not a size
  size_hint = std::min(size_hint, in_size * 1032);
  std::size_t cap = std::max({size_hint + 1, in_size * 3, std::size_t{1} << 16});
  std::uint8_t* buf = resize_text(nullptr, 0, cap, file_name);
  std::size_t n = 0, fed = 0;
  bool ok = false;
  for (;;) {
    if (zs.avail_in == 0 && fed < in_size) {
      const std::size_t step = std::min(in_size - fed, kZlibStep);
      zs.next_in = const_cast<Bytef*>(in + fed);
      zs.avail_in = static_cast<uInt>(step);
      fed += step;
    }
    if (n == cap) {
      try {
        buf = resize_text(buf, cap, 2 * cap, file_name);
      } catch (...) {
        inflateEnd(&zs);
        throw;
      }
      cap *= 2;
    }
    // The first bytes alone while they are to be checked.
    const std::size_t room = std::min(cap - n, check_name ? kStartCheck : kZlibStep);
    zs.next_out = buf + n;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    n += room - zs.avail_out;
    if (check_name && (n >= kStartCheck || (rc == Z_STREAM_END && fed - zs.avail_in == in_size))) {
      // A gzip of zeros inflates to no end: its first bytes decide.
      if (!sequence_text_start_ok(buf, n)) {
        inflateEnd(&zs);
        std::free(buf);
        refuse_start(check_name);
      }
      check_name = nullptr;
    }
    if (rc == Z_STREAM_END) {
      // Concatenated members (bgzip and the like) form one text; anything else after a member
      // is damage.
      const std::size_t used = fed - zs.avail_in;
      if (used == in_size) {
        ok = true;
        break;
      }
      if (!is_gzip(in + used, in_size - used) || inflateReset(&zs) != Z_OK) break;
      zs.next_in = const_cast<Bytef*>(in + used);
      const std::size_t step = std::min(in_size - used, kZlibStep);
      zs.avail_in = static_cast<uInt>(step);
      fed = used + step;
      continue;
    }
    if (rc == Z_MEM_ERROR) {
      inflateEnd(&zs);
      std::free(buf);
      alloc_error("inflate", "CreateData");
    }
    if (rc == Z_BUF_ERROR) {
      if (zs.avail_in == 0 && fed == in_size) break;  // input ends inside a member
      continue;                                       // output full: grow and go on
    }
    if (rc != Z_OK) break;
  }
  inflateEnd(&zs);
  if (!ok) {
    std::free(buf);
    return false;
  }
  *out = buf;
  *out_size = n;
  return true;
}

void read_file_text(const char* file_name, file_text* text, bool sequence) {
  *text = file_text{};
  // "-" names standard input; its own descriptor, so that closing it leaves stdin alone.
  const bool from_stdin = file_name[0] == '-' && file_name[1] == '\0';
  const int fd = from_stdin ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                            : open(file_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) loader_error("unable to open \"%s\": errno = %d \n", file_name, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    loader_error("unable to open \"%s\": errno = %d \n", file_name, err);
  }
  // A regular file with a size is mapped: no copy, and both passes read the page cache. The
  // mapping is guarded against truncation by another process (see on_sigbus).
  // Files that report no size (/proc and the like) are read as streams, and so is a standard
  // input already partly read (`{ read -r line; drav -; } < file`): it starts where it stands.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && (!from_stdin || lseek(fd, 0, SEEK_CUR) == 0)) {
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* map = mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (map != MAP_FAILED) {
      if (map_guard* guard = guard_mapping(file_name, map, size)) {
        close(fd);
        madvise(map, size, MADV_SEQUENTIAL);
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(map);
        if (is_gzip(bytes, size)) {
          try {
            take_gzip(file_name, bytes, size, text, sequence);
          } catch (...) {
            release_guard(guard);
            munmap(map, size);
            throw;
          }
          release_guard(guard);
          munmap(map, size);
        } else if (sequence && !sequence_text_start_ok(bytes, size)) {
          release_guard(guard);
          munmap(map, size);
          refuse_start(file_name);
        } else {
          text->map_base = map;
          text->map_size = size;
          text->guard = guard;
          text->bytes = bytes;
          text->size = size;
        }
        return;
      }
      munmap(map, size);
    }
  }
  std::uint8_t* buf = nullptr;
  std::size_t n = 0;
  read_stream(file_name, fd, &buf, &n, sequence);
  close(fd);
  if (is_gzip(buf, n)) {
    try {
      take_gzip(file_name, buf, n, text, sequence);
    } catch (...) {
      std::free(buf);
      throw;
    }
    std::free(buf);
  } else if (sequence && !sequence_text_start_ok(buf, n)) {
    std::free(buf);
    refuse_start(file_name);
  } else {
    text->heap = buf;
    text->bytes = buf;
    text->size = n;
  }
}

void release_file_text(file_text* text) {
  if (text->map_base) {
    release_guard(text->guard);
    munmap(text->map_base, text->map_size);
  }
  std::free(text->heap);
  *text = file_text{};
}
