/*
 * Gives the fuzz targets scratch files and failure exits; a folder or output file that cannot be
 * made aborts at once.
 */
#include "harness.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

void harness_fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void buffer_discarded_stderr() {
  static bool done = false;
  if (done) return;
  done = true;
  struct stat st;
  // Device 1:3 is Linux's /dev/null; a stderr on anything else stays unbuffered, so its messages
  // survive an abort.
  if (fstat(STDERR_FILENO, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 3)) return;
  // Static, since stdio goes on using the buffer after the return.
  static char buffer[1 << 16];
  std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
}

std::string make_scratch_dir(const char* stem) {
  for (const char* root : {"/dev/shm/", "/tmp/"}) {
    // mkdtemp rewrites the X's in place, so each root needs a fresh template.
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
