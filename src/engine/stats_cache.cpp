/*
 * Keeps fitted gapped statistics in a text file between runs, one key with ten values per line.
 * Lookup reads the whole file and takes the last entry of a key that parses; store rereads it,
 * drops damaged lines and the old entry, appends the new one and replaces the file by a rename.
 * Both rely on format_values and parse_values agreeing on the order of the fields.
 */
#include "engine/stats_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

const char kHeader[] = "# drav: gapped statistics fitted to the search, one line per parameter set";

// A file that cannot be opened gives no lines. Each line returned holds a tab, which cache_store
// relies on when it cuts the key off.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#' && line.find('\t') != std::string::npos) lines.push_back(line);
  return lines;
}

// Fills a local copy first, so that a damaged line leaves *g untouched and a good earlier entry
// survives in cache_lookup.
bool parse_values(const std::string& text, gapped_stats* g) {
  std::istringstream in(text);
  gapped_stats v{};
  if (!(in >> v.lambda >> v.K >> v.len_slope >> v.len_base >> v.se_lambda >> v.se_K >> v.cutoff >> v.alignments >>
        v.threshold >> v.drift))
    return false;
  in >> std::ws;
  // Anything after the tenth value makes the line invalid.
  if (!in.eof()) return false;
  const bool sane = std::isfinite(v.lambda) && v.lambda > 0 && std::isfinite(v.K) && v.K > 0 &&
                    std::isfinite(v.len_slope) && v.len_slope >= 0 && std::isfinite(v.len_base) &&
                    v.alignments > 0 && std::isfinite(v.drift) && v.drift >= 0;
  if (!sane) return false;
  *g = v;
  return true;
}

std::string format_values(const gapped_stats& g) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %.17g %.17g %.17g %d %ld %d %.17g", g.lambda, g.K, g.len_slope,
                g.len_base, g.se_lambda, g.se_K, g.cutoff, g.alignments, g.threshold, g.drift);
  return buf;
}

// Creates the missing directories of path's folder (0700, as a cache is private).
int make_parents(const std::string& path) {
  // Starts at 1 to pass over the root slash: /a/drav/gapped-stats makes /a and /a/drav, never the
  // file name itself.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

std::string stats_cache_path() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/drav/gapped-stats";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/drav/gapped-stats";
  return "";
}

bool cache_lookup(const std::string& path, const std::string& key, gapped_stats* out) {
  if (path.empty()) return false;
  // The tab ends the key, so that k1 does not match an entry of k10.
  const std::string prefix = key + '\t';
  bool found = false;
  for (const std::string& line : read_lines(path))  // the latest entry of a key wins
    if (line.compare(0, prefix.size(), prefix) == 0 && parse_values(line.substr(prefix.size()), out)) found = true;
  return found;
}

int cache_store(const std::string& path, const std::string& key, const gapped_stats& g) {
  if (path.empty()) return ENOENT;
  if (const int e = make_parents(path)) return e;
  const std::string prefix = key + '\t';
  std::vector<std::string> kept;
  gapped_stats ignored{};
  for (const std::string& line : read_lines(path)) {
    const std::size_t tab = line.find('\t');
    if (line.compare(0, prefix.size(), prefix) != 0 && parse_values(line.substr(tab + 1), &ignored))
      kept.push_back(line);
  }
  kept.push_back(prefix + format_values(g));
  // The oldest entries come first and go first: 65 lines start at index 1.
  const std::size_t first = kept.size() > kCacheEntries ? kept.size() - kCacheEntries : 0;

  std::string text = std::string(kHeader) + '\n';
  for (std::size_t i = first; i < kept.size(); ++i) text += kept[i] + '\n';
  // In the target's own folder, as rename cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close and unlink can change it.
      const int e = n < 0 ? errno : EIO;
      close(fd);
      unlink(temp.c_str());
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  // A failed close skips the rename, so the old file stays.
  if (close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    unlink(temp.c_str());
    return e;
  }
  return 0;
}
