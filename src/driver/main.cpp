// drav: local similarities between genomic DNA sequences.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/messages.h"
#include "engine/memory_check.h"
#include "engine/run.h"

namespace {

// A program started with a standard descriptor closed would give that number to the first file
// it opens (the -o file taking descriptor 2 receives the warnings): each closed one is held by
// /dev/null first. open() returns the lowest free number, so the closed ones fill in order.
// Standard output is held read-only: results sent there cannot be written, and the writer ends
// the run with its error rather than discarding them.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == 1 ? O_RDONLY : O_RDWR);
    if (held < 0) break;  // nothing to hold them with: carry on as before
    if (held != fd) {     // cannot happen while the lower ones are open; keep it tidy anyway
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  hold_standard_descriptors();
  mallopt(M_ARENA_MAX, kMallocArenas);
  progress_line progress;  // the dots on stderr, which an error ends first
  run_hooks hooks;
  hooks.progress = &progress;
  try {
    return drav_main(argc, argv, hooks);
  } catch (const drav_error& e) {
    return report_error(e, &progress);
  } catch (const std::bad_alloc&) {
    // A container that could not grow (the allocations of the tables end the run themselves).
    return report_error(drav_error(1, "* Allocation Error :\"memory\", function \"main()\"\n"), &progress);
  }
}
