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
#include <exception>

#include "core/options.h"  // kFileNameSlot

namespace {

constexpr int kSlots = 4;  // -o and -D, and room for a run made again in the same process

// The signal handler reads the slots: names live in fixed arrays, `live` says which are real.
struct output_slot {
  std::atomic<int> live{0};
  char target[PATH_MAX + kFileNameSlot];
  char temp[PATH_MAX + kFileNameSlot + 32];
};
output_slot g_slots[kSlots];

void on_signal(int sig) {
  discard_output_files();
  signal(sig, SIG_DFL);
  raise(sig);  // ends with the signal's own status
}

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  discard_output_files();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void install_handlers() {
  static const bool installed = [] {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction old {};
      sigaction(sig, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;  // started with it ignored (nohup): keep that
      struct sigaction sa {};
      sa.sa_handler = on_signal;
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, nullptr);
    }
    g_previous_terminate = std::set_terminate(on_terminate);
    return true;
  }();
  (void)installed;
}

mode_t creation_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FILE* open_output_file(const char* target) {
  struct stat st {};
  const bool exists = stat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return std::fopen(target, "w");
  if (std::strlen(target) >= static_cast<std::size_t>(kFileNameSlot)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  output_slot* slot = nullptr;
  for (output_slot& s : g_slots)
    if (!s.live.load()) {
      slot = &s;
      break;
    }
  if (!slot) {
    errno = EMFILE;
    return nullptr;
  }
  // Through a symbolic link the file it names is replaced, not the link.
  char resolved[PATH_MAX];
  if (exists && realpath(target, resolved) != nullptr)
    std::snprintf(slot->target, sizeof slot->target, "%s", resolved);
  else
    std::snprintf(slot->target, sizeof slot->target, "%s", target);
  const char* slash = std::strrchr(slot->target, '/');
  const int dir = slash ? static_cast<int>(slash - slot->target + 1) : 0;
  std::snprintf(slot->temp, sizeof slot->temp, "%.*s.%s.drav-XXXXXX", dir, slot->target,
                slot->target + dir);
  install_handlers();
  // Armed before the file exists: a signal in between unlinks a name not yet made, harmlessly.
  slot->live.store(1);
  const int fd = mkstemp(slot->temp);
  if (fd < 0) {
    const int err = errno;
    slot->live.store(0);
    errno = err;
    return nullptr;
  }
  fchmod(fd, exists ? (st.st_mode & 07777) : creation_mode());
  FILE* f = fdopen(fd, "w");
  if (!f) {
    const int err = errno;
    close(fd);
    unlink(slot->temp);
    slot->live.store(0);
    errno = err;
  }
  return f;
}

const char* commit_output_files() {
  const char* failed = nullptr;
  for (output_slot& s : g_slots) {
    if (!s.live.load()) continue;
    if (rename(s.temp, s.target) != 0) {
      unlink(s.temp);
      if (!failed) failed = s.target;
    }
    s.live.store(0);
  }
  return failed;
}

void discard_output_files() {
  for (output_slot& s : g_slots)
    if (s.live.exchange(0)) unlink(s.temp);
}
