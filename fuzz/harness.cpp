#include "harness.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


// The sanitizer runtime's allocation stacks and allocator hooks; absent (null) in a build
// without a sanitizer, where nothing checks leaks and nothing needs recording.
extern "C" std::size_t __asan_get_alloc_stack(void* addr, void** trace, std::size_t size,
                                              int* thread_id) __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

// Live blocks of the current run: an open-addressing set of addresses (0 = empty slot). The
// hooks run inside malloc and free, so the set lives in static storage and takes a spin lock.
// Every slot ever filled is logged, so that a run clears only what the previous one used.
constexpr std::size_t kSlots = std::size_t{1} << 20;
std::uintptr_t g_slots[kSlots];
std::size_t g_touched[kSlots];
std::size_t g_touched_count = 0;
bool g_touched_overflow = false;
std::size_t g_live = 0;
bool g_overflow = false;
std::atomic<bool> g_recording{false};
// Whose blocks are recorded: the input thread's, or every thread's for a whole search.
thread_local bool t_input_thread = false;
std::atomic<bool> g_all_threads{false};
std::atomic_flag g_lock = ATOMIC_FLAG_INIT;

struct lock_guard {
  lock_guard() {
    while (g_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~lock_guard() { g_lock.clear(std::memory_order_release); }
};

std::size_t slot_of(std::uintptr_t p) { return (p >> 4) * 0x9E3779B97F4A7C15ull >> 44; }

void record(const volatile void* ptr, std::size_t) {
  if (!g_recording.load(std::memory_order_relaxed) || ptr == nullptr) return;
  if (!t_input_thread && !g_all_threads.load(std::memory_order_relaxed)) return;
  const auto p = reinterpret_cast<std::uintptr_t>(ptr);
  lock_guard lock;
  if (g_live >= kSlots / 4 * 3) {
    g_overflow = true;
    return;
  }
  std::size_t i = slot_of(p);
  while (g_slots[i] != 0 && g_slots[i] != p) i = (i + 1) & (kSlots - 1);
  if (g_slots[i] == 0) {
    ++g_live;
    if (g_touched_count < kSlots)
      g_touched[g_touched_count++] = i;
    else
      g_touched_overflow = true;
  }
  g_slots[i] = p;
}

void forget(const volatile void* ptr) {
  const auto p = reinterpret_cast<std::uintptr_t>(ptr);
  lock_guard lock;
  if (g_live == 0) return;
  std::size_t i = slot_of(p);
  while (g_slots[i] != p) {
    if (g_slots[i] == 0) return;
    i = (i + 1) & (kSlots - 1);
  }
  // Backward-shift deletion keeps every probe chain unbroken.
  for (std::size_t j = i;;) {
    j = (j + 1) & (kSlots - 1);
    if (g_slots[j] == 0) break;
    const std::size_t home = slot_of(g_slots[j]);
    if (((j - home) & (kSlots - 1)) >= ((j - i) & (kSlots - 1))) {
      g_slots[i] = g_slots[j];
      i = j;
    }
  }
  g_slots[i] = 0;
  --g_live;
}

// The dynamic loader's code, where the C library allocates the control blocks and TLS of the
// thread stacks it caches for reuse: those blocks outlive the run that created the thread.
struct code_range {
  std::uintptr_t lo, hi;
};
code_range g_loader_code[8];
int g_loader_ranges = 0;

int find_loader(dl_phdr_info* info, std::size_t, void*) {
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/ld-linux")) return 0;
  for (int i = 0; i < info->dlpi_phnum && g_loader_ranges < 8; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
      g_loader_code[g_loader_ranges++] = {info->dlpi_addr + ph.p_vaddr,
                                          info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
  }
  return 1;
}

bool allocated_by_loader(std::uintptr_t block) {
  if (!__asan_get_alloc_stack) return false;
  void* trace[64];
  int thread = 0;
  const std::size_t frames =
      __asan_get_alloc_stack(reinterpret_cast<void*>(block), trace, 64, &thread);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto pc = reinterpret_cast<std::uintptr_t>(trace[i]);
    for (int r = 0; r < g_loader_ranges; ++r)
      if (pc >= g_loader_code[r].lo && pc < g_loader_code[r].hi) return true;
  }
  return false;
}

// Unmaps every mapping whose path contains name (what the exit would have unmapped).
void unmap_named(const char* name) {
  static char maps[1 << 20];
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::size_t n = 0;
  for (ssize_t r; n + 1 < sizeof maps && (r = read(fd, maps + n, sizeof maps - 1 - n)) > 0;)
    n += static_cast<std::size_t>(r);
  close(fd);
  maps[n] = '\0';
  for (char* line = maps; *line != '\0';) {
    char* end = std::strchr(line, '\n');
    if (end) *end = '\0';
    unsigned long lo = 0, hi = 0;
    if (std::strstr(line, name) && std::sscanf(line, "%lx-%lx", &lo, &hi) == 2)
      munmap(reinterpret_cast<void*>(lo), hi - lo);
    if (!end) break;
    line = end + 1;
  }
}

}  // namespace

void harness_fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void harness_init(void (*warm_up)()) {
  t_input_thread = true;
  dl_iterate_phdr(find_loader, nullptr);
  warm_up();
  if (__sanitizer_install_malloc_and_free_hooks)
    __sanitizer_install_malloc_and_free_hooks(record, forget);
}

void begin_run(bool all_threads) {
  g_all_threads.store(all_threads);
  {
    lock_guard lock;
    if (g_touched_overflow) {
      std::memset(g_slots, 0, sizeof g_slots);
    } else {
      for (std::size_t k = 0; k < g_touched_count; ++k) g_slots[g_touched[k]] = 0;
    }
    g_touched_count = 0;
    g_touched_overflow = false;
    g_live = 0;
    g_overflow = false;
  }
  g_recording.store(true);
}

void end_run(bool error_end, void (*reset)(), const char* map_name) {
  g_recording.store(false);
  if (reset) reset();
  if (!error_end) return;
  if (map_name) unmap_named(map_name);
  // The leftovers are taken out of the set before they are freed (free() calls forget()).
  static std::uintptr_t leftover[kSlots];
  std::size_t count = 0;
  {
    lock_guard lock;
    if (g_overflow) harness_fail("too many live heap blocks recorded for one run");
    const std::size_t n = g_touched_overflow ? kSlots : g_touched_count;
    for (std::size_t k = 0; k < n; ++k) {
      std::uintptr_t& slot = g_slots[g_touched_overflow ? k : g_touched[k]];
      if (slot != 0) leftover[count++] = slot;
      slot = 0;
    }
    g_touched_overflow = false;
    g_touched_count = 0;
    g_live = 0;
  }
  for (std::size_t i = 0; i < count; ++i)
    if (!allocated_by_loader(leftover[i])) std::free(reinterpret_cast<void*>(leftover[i]));
}

std::string make_scratch_dir(const char* stem) {
  for (const char* root : {"/dev/shm/", "/tmp/"}) {
    std::string dir = std::string(root) + stem + "-XXXXXX";
    if (mkdtemp(dir.data()) != nullptr) return dir;
  }
  std::abort();
}

void write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read_text(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return text;
  char buf[65536];
  for (std::size_t r; (r = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, r);
  std::fclose(f);
  return text;
}
