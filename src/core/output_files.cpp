#include "core/output_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <exception>
#include <mutex>

#include "core/options.h"  // kFileNameSlot

namespace {

// The slots of every run's temporary files, which the handlers read: names live in fixed
// arrays, `state` says which are in use.
constexpr int kSlots = 48;  // 16 runs at once, each with its three outputs
enum slot_state : int { kFree = 0, kClaimed = 1, kArmed = 2 };  // kArmed: the file may exist
struct output_slot {
  std::atomic<int> state{kFree};
  char target[PATH_MAX + kFileNameSlot];
  char temp[PATH_MAX + kFileNameSlot + 32];
};
output_slot g_slots[kSlots];

constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// The handlers of the process while runs hold temporary files, and what they replaced.
struct handler_state {
  std::mutex lock;
  int users = 0;  // runs holding a temporary file
  bool installed[3] = {};
  struct sigaction previous[3] {};
  std::terminate_handler previous_terminate = nullptr;
};
handler_state g_handlers;

void on_signal(int sig) {
  discard_all_output_files();
  signal(sig, SIG_DFL);
  raise(sig);  // ends with the signal's own status
}

void on_terminate() {
  discard_all_output_files();
  if (g_handlers.previous_terminate) g_handlers.previous_terminate();
  std::abort();
}

// A run starts or stops holding temporary files: the first one in installs the handlers, the
// last one out puts back those it found.
void hold_handlers() {
  const std::lock_guard<std::mutex> hold(g_handlers.lock);
  if (g_handlers.users++ > 0) return;
  for (int i = 0; i < 3; ++i) {
    struct sigaction old {};
    sigaction(kSignals[i], nullptr, &old);
    g_handlers.installed[i] = old.sa_handler != SIG_IGN;  // started with it ignored (nohup): keep that
    if (!g_handlers.installed[i]) continue;
    g_handlers.previous[i] = old;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, nullptr);
  }
  g_handlers.previous_terminate = std::set_terminate(on_terminate);
}

void release_handlers() {
  const std::lock_guard<std::mutex> hold(g_handlers.lock);
  if (--g_handlers.users > 0) return;
  for (int i = 0; i < 3; ++i)
    if (g_handlers.installed[i]) sigaction(kSignals[i], &g_handlers.previous[i], nullptr);
  std::set_terminate(g_handlers.previous_terminate);
}

int claim_slot() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kClaimed)) return i;
  }
  return -1;
}

// mkstemp's exclusive creation with the mode given, which open() reduces by the umask: reading
// the umask would mean setting it, which races with the other threads' files.
int create_temp(char* name, mode_t mode) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char* x = name + std::strlen(name) - 6;
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t bits = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                       reinterpret_cast<std::uintptr_t>(name) ^ (static_cast<std::uint64_t>(getpid()) << 40);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    for (int i = 0; i < 6; ++i) {
      bits += 0x9e3779b97f4a7c15ULL;  // splitmix64
      std::uint64_t z = bits;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      x[i] = kLetters[(z ^ (z >> 31)) % (sizeof kLetters - 1)];
    }
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FILE* output_files::open(const char* target) {
  struct stat st {};
  const bool exists = stat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return std::fopen(target, "w");
  if (std::strlen(target) >= static_cast<std::size_t>(kFileNameSlot)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  const int index = count_ < kMax ? claim_slot() : -1;
  if (index < 0) {
    errno = EMFILE;
    return nullptr;
  }
  output_slot* slot = &g_slots[index];
  // Through a symbolic link the file it names is replaced, not the link.
  char resolved[PATH_MAX];
  if (exists && realpath(target, resolved) != nullptr)
    std::snprintf(slot->target, sizeof slot->target, "%s", resolved);
  else
    std::snprintf(slot->target, sizeof slot->target, "%s", target);
  const char* slash = std::strrchr(slot->target, '/');
  const int dir = slash ? static_cast<int>(slash - slot->target + 1) : 0;
  const std::string temp = std::string(slot->target, dir) + "." + (slot->target + dir) + ".drav-XXXXXX";
  std::snprintf(slot->temp, sizeof slot->temp, "%s", temp.c_str());
  if (count_ == 0) hold_handlers();
  slots_[count_++] = index;
  // Armed before the file exists: a signal in between unlinks a name not yet made, harmlessly.
  slot->state.store(kArmed);
  const int fd = create_temp(slot->temp, exists ? 0600 : 0666);
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (f == nullptr) {
    const int err = errno;
    if (fd >= 0) {
      close(fd);
      unlink(slot->temp);
    }
    slot->state.store(kFree);
    if (--count_ == 0) release_handlers();
    errno = err;
    return nullptr;
  }
  if (exists) fchmod(fd, st.st_mode & 07777);
  return f;
}

const char* output_files::commit() {
  failed_.clear();
  bool failed = false;
  for (int k = 0; k < count_; ++k) {
    output_slot& s = g_slots[slots_[k]];
    if (s.state.load() != kArmed) continue;
    if (rename(s.temp, s.target) != 0) {
      unlink(s.temp);
      if (!failed) failed_ = s.target;
      failed = true;
    }
    s.state.store(kFree);
  }
  if (count_ > 0) {
    count_ = 0;
    release_handlers();
  }
  return failed ? failed_.c_str() : nullptr;
}

void output_files::discard() {
  // The slot is freed only once its name is unlinked: freed first, another run could claim it
  // and write its own name there, which this one would then unlink instead of its file.
  for (int k = 0; k < count_; ++k) {
    output_slot& s = g_slots[slots_[k]];
    if (s.state.load() == kArmed) unlink(s.temp);
    s.state.store(kFree);
  }
  if (count_ > 0) {
    count_ = 0;
    release_handlers();
  }
}

// The process is ending: the slots stay claimed, so no run can write another name into one.
void discard_all_output_files() {
  for (output_slot& s : g_slots)
    if (s.state.load() == kArmed) unlink(s.temp);
}
