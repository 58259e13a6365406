#include "sequence/composition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "sequence/alphabet.h"
#include "sequence/base_counts.h"
#include "sequence/byte_classes.h"
#include "sequence/fastq.h"
#include "sequence/file_text.h"
#include "sequence/loader.h"

namespace {

// The walk of the loader in one pass, fed in pieces.
struct walker {
  const char* file_name;
  std::int64_t bases[4] = {};
  std::int64_t letters = 0;           // every letter, also before the first header
  std::int64_t letters_after = 0;     // letters after the first header
  std::int64_t chunk_letters = 0;     // letters of the current chunk
  std::int64_t chunks = 0;            // finished chunks with letters
  std::int64_t smallest = INT64_MAX;  // of the finished chunks
  std::int64_t foreign = 0;           // letters that are not nucleotide codes (X aside)
  bool header_seen = false;
  bool in_header = false;
  bool line_start = true;
  long line = 1;
  std::int64_t column = 0;  // of the latest byte on its line

  void end_chunk() {
    if (chunk_letters == 0) return;
    ++chunks;
    smallest = std::min(smallest, chunk_letters);
    chunk_letters = 0;
  }

  void feed(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t c = p[i];
      const std::uint8_t k = kClass[c];
      ++column;
      if (k == kEol) {
        in_header = false;
        line_start = true;
        ++line;
        column = 0;
        continue;
      }
      if (in_header) continue;
      if (k < kCodeCount) {
        ++letters;
        if (kCountBase[k] < 4) ++bases[kCountBase[k]];
        if (header_seen) {
          ++letters_after;
          ++chunk_letters;
        }
      } else if (k == kHeader) {
        if (!line_start)
          loader_error("file \"%s\" : invalid header char '%c' on Unix line %ld (Windows line "
                       "%ld), column %ld\n",
                       file_name, c, line, (line + 1) / 2, static_cast<long>(column));
        end_chunk();
        header_seen = true;
        in_header = true;
      } else if (k == kOther) {
        const std::uint8_t lower = c | 0x20;
        if (lower >= 'a' && lower <= 'z' && lower != 'x') ++foreign;
      }
      line_start = false;
    }
  }

  input_composition finish() {
    end_chunk();
    if (not_dna(letters, foreign))
      loader_error("file \"%s\" : not DNA: %lld of its %lld sequence letters are not nucleotide "
                   "codes (a protein file?)\n",
                   file_name, static_cast<long long>(foreign), static_cast<long long>(letters + foreign));
    if (letters == 0) loader_error("empty file \"%s\"\n", file_name);
    input_composition r{};
    const std::int64_t at = bases[0] + bases[3];
    const std::int64_t cg = bases[1] + bases[2];
    r.base_count[0] = r.base_count[3] = at;
    r.base_count[1] = r.base_count[2] = cg;
    if (letters_after > 0) {
      r.size = letters_after;
      r.nbchunks = chunks;
      r.smallest = smallest;
    } else {  // no letter after any header: the whole file is one chunk
      r.size = r.smallest = letters;
      r.nbchunks = 1;
    }
    return r;
  }
};

// The walker behind a FASTQ reader once the first bytes show FASTQ (see fastq.h).
struct input_walker {
  walker w;
  fastq_reader fastq;
  enum { undecided, fasta, fastq_text } kind = undecided;
  std::string converted;

  explicit input_walker(const char* file_name) : w{file_name}, fastq(file_name) {}

  void feed(const std::uint8_t* p, std::size_t n) {
    if (kind == undecided) {
      std::size_t i = 0;
      while (i < n && (kClass[p[i]] == kBlank || kClass[p[i]] == kEol)) ++i;
      if (i < n) kind = p[i] == '@' ? fastq_text : fasta;
    }
    if (kind != fastq_text) return w.feed(p, n);
    converted.clear();
    fastq.feed(p, n, &converted);
    w.feed(reinterpret_cast<const std::uint8_t*>(converted.data()), converted.size());
  }

  input_composition finish() {
    if (kind == fastq_text) fastq.finish();
    return w.finish();
  }
};

}  // namespace

input_composition text_composition(const char* file_name, const std::uint8_t* text,
                                   std::size_t size) {
  input_walker w(file_name);
  w.feed(text, size);
  return w.finish();
}

input_composition stream_composition(const char* file_name) {
  // zlib reads gzip members and passes any other content through unchanged.
  // "-" names standard input, read through its own descriptor as the loader does.
  const bool from_stdin = file_name[0] == '-' && file_name[1] == '\0';
  const int fd = from_stdin ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                            : open(file_name, O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    loader_error("unable to open \"%s\": errno = %d \n", file_name, err);
  }
  gzFile in = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
  if (!in) {
    const int err = errno;
    if (fd >= 0) close(fd);
    loader_error("unable to open \"%s\": errno = %d \n", file_name, err);
  }
  gzbuffer(in, 1 << 20);
  std::vector<std::uint8_t> buf(std::size_t{1} << 20);
  input_walker w(file_name);
  bool first = true;
  for (;;) {
    const int n = gzread(in, buf.data(), static_cast<unsigned>(buf.size()));
    if (n < 0) {
      int err = 0;
      gzerror(in, &err);
      gzclose(in);
      if (err == Z_ERRNO) loader_error("unable to read \"%s\": errno = %d \n", file_name, errno);
      loader_error("file \"%s\" : damaged or truncated gzip stream\n", file_name);
    }
    if (n == 0) break;
    // gzread fills the buffer unless the input ends: the first piece holds the first bytes.
    if (first && !sequence_text_start_ok(buf.data(), static_cast<std::size_t>(n))) {
      gzclose(in);
      loader_error("file \"%s\" : not a FASTA, FASTQ or gzip file (binary or unexpected content "
                   "in its first bytes)\n",
                   file_name);
    }
    first = false;
    w.feed(buf.data(), static_cast<std::size_t>(n));
  }
  // A truncated gzip stream reads to its end without an error: gzclose reports it.
  if (gzclose(in) != Z_OK) loader_error("file \"%s\" : damaged or truncated gzip stream\n", file_name);
  return w.finish();
}
