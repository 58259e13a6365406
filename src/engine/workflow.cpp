#include "engine/workflow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "align/ma.h"
#include "core/checksum.h"
#include "core/feature.h"
#include "core/messages.h"
#include "engine/cmdline.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "output/formats.h"
#include "output/writer.h"
#include "postproc/sort.h"
#include "seeds/seed_patterns.h"
#include "sequence/composition.h"
#include "sequence/file_text.h"
#include "sequence/inputs.h"
#include "sequence/loader.h"

namespace {

// A store that stands for a measured input in the size checks: one chunk, or two of the
// smallest size (the checks only ask whether some chunk is too small).
struct size_stand_in {
  int sizes[2];
  sequence_store store{};
  explicit size_stand_in(const input_composition& c) {
    const int smallest = static_cast<int>(std::min<std::int64_t>(c.smallest, INT32_MAX));
    sizes[0] = sizes[1] = smallest;
    store.nbchunks = c.nbchunks > 1 ? 2 : 1;
    store.chunksize = sizes;
  }
};

}  // namespace

int run_stats_only(const run_options& o, seed_set& seeds, run_sinks& sinks) {
  if (o.chunk != 0) print_error("-U measures whole inputs: it cannot be used with -S");
  const input_composition first = stream_composition(o.file_names[0]);
  const input_composition second = o.file_count == 2 ? stream_composition(o.file_names[1]) : first;
  if (seeds.automatic) {
    seeds = family_seed_set(choose_seed_family(static_cast<double>(first.size), static_cast<double>(second.size)));
    seeds.automatic = true;
  }
  size_stand_in s1(first), s2(second);
  int from = 0, to = 0;
  check_stores(&s1.store, o.file_count == 2 ? &s2.store : nullptr, 0, seeds.span_min, &from, &to);
  output_sink out(sinks.output, o.output_name);
  out.printf("-z %" PRId64 ",%" PRId64 " -Z %" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
             ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 "\n",
             first.size, second.size, first.base_count[0], first.base_count[1],
             first.base_count[2], first.base_count[3], second.base_count[0],
             second.base_count[1], second.base_count[2], second.base_count[3]);
  finish_output(out, sinks, o);
  return 0;
}

void check_shard_options(const run_options& o) {
  if (o.file_count != 2)
    print_error("-Y needs two files: a self comparison cannot be cut into shards");
  if (o.chunk != 0) print_error("-Y cannot be used with -S");
  if (o.display >= kDisplayPaf && !named_format_mergeable(o.display))
    print_error("-Y writes the numbered formats, paf, maf, bed and psl only: sam, bam, blast6 "
                "and blast7 group, flag or head their records by the whole inputs");
  if (o.sort_key == 2)
    print_error("-Y cannot sort by mutual information (-s x2): it needs the trinucleotides of "
                "the whole inputs");
  if (o.space1 == 0 || !o.composition_given)
    print_error("-Y needs the statistics of the whole inputs: give it the -z and -Z options "
                "that -U prints");
  if (o.shard_record1 >= o.shard_records1)
    print_error("-Y: the first record of the first file is beyond its record count");
  if (o.shard_record2 >= o.shard_records2)
    print_error("-Y: the first record of the second file is beyond its record count");
}

void check_whole_input_statistics(const run_options& o, const search_index& index) {
  const sequence_store* stores[2] = {index.first.get(), index.second.get()};
  const long long spaces[2] = {o.space1, o.space2};
  const char* const side[2] = {"first", "second"};
  for (int i = 0; i < 2; ++i) {
    if (spaces[i] > 0 && spaces[i] < stores[i]->size)
      print_error("-z %lld is fewer letters than the %d of the %s file loaded: -z gives the "
                  "letters of the whole inputs, as drav -U prints them",
                  spaces[i], stores[i]->size, side[i]);
    if (!o.composition_given) continue;
    const long long* z = o.composition + 4 * i;
    if (z[0] != z[3] || z[1] != z[2])
      print_error("-Z counts the bases of both strands: the %s input's A must equal its T and "
                  "its C its G, as drav -U prints them",
                  side[i]);
    if (z[0] + z[1] == 0)
      print_error("-Z gives no base of the %s input: its composition would be undefined",
                  side[i]);
  }
}

shard_identity current_shard_identity(const run_options& o, const search_index& index) {
  shard_identity id{};
  id.records1 = o.shard_records1;
  id.records2 = o.shard_records2;
  id.first1 = o.shard_record1;
  id.first2 = o.shard_record2;
  id.count1 = index.first->nbchunks;
  id.count2 = index.second->nbchunks;
  if (id.first1 + id.count1 > id.records1 || id.first2 + id.count2 > id.records2)
    print_error("-Y: this shard's %lld and %lld records from indexes %lld and %lld run past the "
                "record counts %lld and %lld of the whole inputs",
                id.count1, id.count2, id.first1, id.first2, id.records1, id.records2);
  // The version, every option that shapes the records (the statistics -z and -Z among them)
  // and the whole inputs' record counts: shards of one comparison share all of them.
  std::string text = std::string("drav ") + kDravVersion + " keyed " +
                     std::to_string(kKeyedVersion) + "\n";
  for (const std::string& s : shaping_options(o)) text += s + "\n";
  text += std::to_string(id.records1) + "," + std::to_string(id.records2) + "\n";
  id.digest = fnv1a64(text.data(), text.size());
  return id;
}

namespace {

// One alignment of a shard: the fields the ordering reads, and where its text is.
struct shard_record {
  MA ma;  // chunk1, chunk2, reverse and the sort key (as score); the ordering links next
  const char* lead;
  std::size_t lead_size;
  const char* body;
  std::size_t body_size;
  std::size_t block_from, block_count;  // its gap-free blocks in the merge's block list
};

struct shard_header {
  unsigned long long display, sort, limit;
  unsigned long long records1, records2, first1, count1, first2, count2, digest;
  bool blocks;  // written with -D: every record carries its blocks
  unsigned long long letters1, letters2;  // with blocks: the whole inputs' letters
};

// The candidate-score histograms of both strands, summed over the shards (saturating).
using score_counts = std::array<std::int64_t, 2 * kScoreBuckets>;

// One run counts every candidate score of a strand, over all records of both inputs, and
// raises its threshold once a count passes -O; the shards, counting parts, never do.
bool one_run_reaches_limit(const score_counts& counts, long long limit) {
  return std::any_of(counts.begin(), counts.end(), [limit](std::int64_t c) { return c > limit; });
}

[[noreturn]] void not_keyed(const char* name) {
  print_error("\"%s\" is not a keyed shard output of drav (-Y)", name);
}

[[noreturn]] void damaged(const char* name, const char* why) {
  print_error("\"%s\" is a damaged or truncated keyed shard output: %s; run its shard again",
              name, why);
}

// Strict reading of the keyed text: exact separators, plain decimal numbers without sign or
// leading zeros, bounded values.
struct cursor {
  const char* p;
  const char* end;
  bool literal(const char* s) {
    const std::size_t n = std::strlen(s);
    if (static_cast<std::size_t>(end - p) < n || std::memcmp(p, s, n) != 0) return false;
    p += n;
    return true;
  }
  bool number(unsigned long long max, unsigned long long* v) {
    const char* start = p;
    unsigned long long x = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      const unsigned d = static_cast<unsigned>(*p - '0');
      if (x > (max - d) / 10) return false;
      x = x * 10 + d;
      ++p;
    }
    if (p == start || (*start == '0' && p - start > 1)) return false;
    *v = x;
    return true;
  }
  bool hex16(unsigned long long* v) {
    if (end - p < 16) return false;
    unsigned long long x = 0;
    for (int i = 0; i < 16; ++i, ++p) {
      const char c = *p;
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      x = x << 4 | static_cast<unsigned>(d);
    }
    *v = x;
    return true;
  }
};

constexpr unsigned long long kIndexMax = INT32_MAX;

bool sort_mode_mergeable(unsigned long long s) { return s <= 88 && s % 10 != 9 && s % 10 != 2; }

// Reads the blocks line of one record: "blocks <n>" and n "<x>,<y>,<length>".
bool read_blocks(cursor* c, std::vector<dotplot_block>* blocks) {
  unsigned long long n = 0;
  if (!c->literal("blocks ") || !c->number(kIndexMax, &n)) return false;
  for (unsigned long long i = 0; i < n; ++i) {
    unsigned long long x = 0, y = 0, length = 0;
    if (!(c->literal(" ") && c->number(kIndexMax, &x) && c->literal(",") &&
          c->number(kIndexMax, &y) && c->literal(",") && c->number(kIndexMax, &length) &&
          length > 0))
      return false;
    blocks->push_back({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                       static_cast<std::int64_t>(length)});
  }
  return c->literal("\n");
}

// The first line of a keyed file; leaves c after it.
shard_header read_header(const char* name, cursor* cp) {
  cursor& c = *cp;
  if (!c.literal(kKeyedMagic)) not_keyed(name);
  if (c.literal(" d="))
    print_error("\"%s\" was written by an older drav, without record ranges or checksum: run its "
                "shard again",
                name);
  shard_header h{};
  unsigned long long version = 0;
  if (!(c.literal(" ") && c.number(kIndexMax, &version) && version == kKeyedVersion &&
        c.literal(" d=") && c.number(kIndexMax, &h.display) && c.literal(" s=") &&
        c.number(kIndexMax, &h.sort) && c.literal(" O=") && c.number(kIndexMax, &h.limit) &&
        c.literal(" records=") && c.number(kIndexMax, &h.records1) && c.literal(",") &&
        c.number(kIndexMax, &h.records2) && c.literal(" first=") &&
        c.number(kIndexMax, &h.first1) && c.literal(",") && c.number(kIndexMax, &h.count1) &&
        c.literal(" second=") && c.number(kIndexMax, &h.first2) && c.literal(",") &&
        c.number(kIndexMax, &h.count2) && c.literal(" digest=") && c.hex16(&h.digest) &&
        (!(h.blocks = c.literal(" blocks=")) ||
         (c.number(kIndexMax, &h.letters1) && c.literal(",") && c.number(kIndexMax, &h.letters2))) &&
        c.literal("\n")))
    damaged(name, "its first line is not a keyed shard header");
  const bool format_known = h.display <= 5 || named_format_mergeable(static_cast<int>(h.display));
  if (!format_known || !sort_mode_mergeable(h.sort) || h.limit < 1 || h.count1 < 1 ||
      h.count2 < 1 || h.first1 + h.count1 > h.records1 || h.first2 + h.count2 > h.records2)
    damaged(name, "its header holds values that no shard writes");
  return h;
}

// Parses one keyed file held in text; appends its records (pointing into text) and, when it
// carries them, their blocks.
shard_header read_shard(const char* name, const std::string& text, std::vector<shard_record>* out,
                        std::vector<dotplot_block>* blocks, score_counts* counts) {
  cursor c{text.data(), text.data() + text.size()};
  const shard_header h = read_header(name, &c);
  if (!c.literal("counts")) damaged(name, "its second line is not the candidate counts");
  for (std::int64_t& total : *counts) {
    unsigned long long v = 0;
    if (!c.literal(" ") || !c.number(kIndexMax, &v)) damaged(name, "its candidate counts are not numbers");
    if (__builtin_add_overflow(total, static_cast<std::int64_t>(v), &total)) total = INT64_MAX;
  }
  if (!c.literal("\n")) damaged(name, "its candidate counts line does not end after 64 counts");
  unsigned long long alignments = 0;
  while (c.p < c.end && *c.p != '#') {
    unsigned long long r1 = 0, r2 = 0, key = 0, lead = 0, body = 0;
    char strand = 0;
    const bool line_read = c.number(kIndexMax, &r1) && c.literal(" ") &&
                           c.number(kIndexMax, &r2) && c.literal(" ") && c.p < c.end &&
                           ((strand = *c.p++) == 'f' || strand == 'r') && c.literal(" ") &&
                           c.number(kIndexMax, &key) && c.literal(" ") &&
                           c.number(~0ULL, &lead) && c.literal(" ") && c.number(~0ULL, &body) &&
                           c.literal("\n");
    if (!line_read) damaged(name, "a key line is not well formed");
    if (r1 < h.first1 || r1 - h.first1 >= h.count1 || r2 < h.first2 || r2 - h.first2 >= h.count2)
      damaged(name, "a key line names a record outside the shard's ranges");
    const auto left = static_cast<unsigned long long>(c.end - c.p);
    if (lead > left || body > left - lead) damaged(name, "it ends inside a record");
    shard_record r{};
    r.ma.chunk1 = static_cast<std::int32_t>(r1);
    r.ma.chunk2 = static_cast<std::int32_t>(r2);
    r.ma.reverse = strand == 'r' ? 1 : 0;
    r.ma.score = static_cast<std::int32_t>(key);
    r.lead = c.p;
    r.lead_size = static_cast<std::size_t>(lead);
    r.body = r.lead + r.lead_size;
    r.body_size = static_cast<std::size_t>(body);
    c.p = r.body + r.body_size;
    r.block_from = blocks->size();
    if (h.blocks && !read_blocks(&c, blocks)) damaged(name, "a blocks line is not well formed");
    r.block_count = blocks->size() - r.block_from;
    out->push_back(r);
    ++alignments;
  }
  if (c.p == c.end) damaged(name, "its end line is missing");
  const std::uint64_t sum = fnv1a64(text.data(), static_cast<std::size_t>(c.p - text.data()));
  unsigned long long count = 0, checksum = 0;
  if (!(c.literal("#end ") && c.number(~0ULL, &count) && c.literal(" ") && c.hex16(&checksum) &&
        c.literal("\n") && c.p == c.end))
    damaged(name, "its end line is not well formed, or bytes follow it");
  if (count != alignments) damaged(name, "its end line counts other alignments than it holds");
  if (checksum != sum) damaged(name, "its checksum does not match its bytes");
  return h;
}

// The whole file, in a buffer of its size. Its first line is read strictly (read_header) as
// soon as it is in, and a long first line ends the reading, so that an endless stream or another
// kind of file is refused at once; a stream is held only while the memory limits leave room.
std::string read_shard_text(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) print_error("Can't open file \"%s\"", name);
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A header is below 300 bytes; the first read of a pipe may bring less than it.
  constexpr std::size_t kHeaderMax = 4096, kStep = std::size_t{64} << 10;
  std::string text;
  std::size_t n = 0;
  bool header_read = false;
  try {
    // A regular file's buffer is its size (and a byte to see the end in one read).
    if (regular) text.resize(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
      if (n == text.size() || (!regular && text.size() - n < kStep)) {
        const std::size_t grown = std::max(text.size() * 2, n + kStep);
        if (!regular && grown >= (std::size_t{256} << 20)) check_text_room(name, n, grown - n);
        text.resize(grown);
      }
      const ssize_t r = read(fd, text.data() + n, text.size() - n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) print_error("Can't read file \"%s\"", name);
      if (r == 0) break;
      n += static_cast<std::size_t>(r);
      if (!header_read) {
        const std::size_t magic = std::min(n, std::strlen(kKeyedMagic));
        if (std::memcmp(text.data(), kKeyedMagic, magic) != 0) not_keyed(name);
        const char* line_end = static_cast<const char*>(std::memchr(text.data(), '\n', n));
        if (line_end != nullptr) {
          cursor c{text.data(), line_end + 1};
          read_header(name, &c);
          header_read = true;
        } else if (n > kHeaderMax) {
          damaged(name, "its first line is not a keyed shard header");
        }
      }
    }
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  text.resize(n);
  if (n < std::strlen(kKeyedMagic)) not_keyed(name);
  return text;
}

// Links records[order[from..to)] in that order; returns the list.
MA_list link(std::vector<shard_record>& records, const std::vector<std::size_t>& order,
             std::size_t from, std::size_t to) {
  MA_list l{nullptr, nullptr};
  for (std::size_t i = from; i < to; ++i) {
    MA* a = &records[order[i]].ma;
    a->next = nullptr;
    if (l.tail)
      l.tail->next = a;
    else
      l.head = a;
    l.tail = a;
  }
  return l;
}

// A merge writes what its shards recorded: only -d, -s and -O may be given, with the values the
// shards were written with.
void check_merge_options(const run_options& o, const shard_header& h, const char* first_shard) {
  for (const std::string& s : shaping_options(o)) {
    const std::string opt = s.substr(0, s.find(' '));
    if (opt != "-d" && opt != "-s" && opt != "-O")
      print_error("%s cannot be given to a merge (-u): the shards' runs fixed it", opt.c_str());
  }
  const struct {
    const char* opt;
    long long given, recorded;
  } merge_options[] = {{"-d", o.display, static_cast<long long>(h.display)},
                       {"-s", o.sort, static_cast<long long>(h.sort)},
                       {"-O", o.ungapped_limit, static_cast<long long>(h.limit)}};
  for (const auto& m : merge_options)
    if (option_given(o, m.opt) && m.given != m.recorded)
      print_error("%s %lld differs from the %s %lld that \"%s\" was written with: a merge writes "
                  "what its shards recorded",
                  m.opt, m.given, m.opt, m.recorded, first_shard);
}

// The shards' ranges must tile the whole inputs' records once: no two share a record pair and,
// then, their areas add up to the whole.
void check_coverage(const std::vector<std::string>& names, const std::vector<shard_header>& h) {
  std::vector<std::size_t> by_first(h.size());
  for (std::size_t i = 0; i < by_first.size(); ++i) by_first[i] = i;
  std::sort(by_first.begin(), by_first.end(), [&h](std::size_t x, std::size_t y) {
    return h[x].first1 != h[y].first1 ? h[x].first1 < h[y].first1 : h[x].first2 < h[y].first2;
  });
  unsigned long long area = 0;
  for (std::size_t k = 0; k < by_first.size(); ++k) {
    const shard_header& a = h[by_first[k]];
    for (std::size_t m = k + 1; m < by_first.size() && h[by_first[m]].first1 < a.first1 + a.count1; ++m) {
      const shard_header& b = h[by_first[m]];
      if (b.first2 < a.first2 + a.count2 && a.first2 < b.first2 + b.count2)
        print_error("\"%s\" overlaps \"%s\": both hold the alignments of first-input record %llu "
                    "with second-input record %llu (a shard listed twice, or shards of two "
                    "cuts)",
                    names[by_first[m]].c_str(), names[by_first[k]].c_str(), b.first1,
                    std::max(a.first2, b.first2));
    }
    area += a.count1 * a.count2;  // no overlaps so far: the sum stays within the whole
  }
  const shard_header& any = h.front();
  if (area == any.records1 * any.records2) return;
  // Name one record pair that no shard holds: the first first-input record short of a full
  // row, then the first gap along its row.
  for (unsigned long long r1 = 0; r1 < any.records1;) {
    std::vector<std::pair<unsigned long long, unsigned long long>> row;
    unsigned long long next = any.records1;
    for (const shard_header& s : h) {
      if (s.first1 <= r1 && r1 < s.first1 + s.count1) {
        row.emplace_back(s.first2, s.count2);
        next = std::min(next, s.first1 + s.count1);
      } else if (s.first1 > r1) {
        next = std::min(next, s.first1);
      }
    }
    std::sort(row.begin(), row.end());
    unsigned long long r2 = 0;
    for (const auto& [from, count] : row) {
      if (from > r2) break;
      r2 = from + count;
    }
    if (r2 < any.records2)
      print_error("no shard in the list holds the alignments of first-input record %llu with "
                  "second-input record %llu: a shard is missing from the list",
                  r1, r2);
    r1 = next;
  }
}

// -D: loads the whole inputs for the plot's axes (record names and lengths, file names) into
// two stores; they must be the inputs the shards were cut from, as far as their record
// counts and the blocks' positions tell.
void load_plot_inputs(const run_options& o, const shard_header& common, const std::vector<shard_record>& records,
                      const std::vector<dotplot_block>& blocks, sequence_store** first, sequence_store** second) {
  sequence_store* s1 = CreateData(o.file_names[0], o.threads);
  sequence_store* s2 =
      std::strcmp(o.file_names[0], o.file_names[1]) == 0 ? s1 : CreateData(o.file_names[1], o.threads);
  const sequence_store* stores[2] = {s1, s2};
  const unsigned long long counts[2] = {common.records1, common.records2};
  const unsigned long long letters[2] = {common.letters1, common.letters2};
  for (int i = 0; i < 2; ++i)
    if (static_cast<unsigned long long>(stores[i]->nbchunks) != counts[i] ||
        static_cast<unsigned long long>(stores[i]->size) != letters[i])
      print_error("\"%s\" holds %d records and %d letters, the shards' whole %s input %llu and "
                  "%llu: -D plots a merge over the files that the shards were cut from",
                  o.file_names[i], stores[i]->nbchunks, stores[i]->size,
                  i == 0 ? "first" : "second", counts[i], letters[i]);
  for (const shard_record& r : records) {
    const long long size1 = s1->chunksize[r.ma.chunk1], size2 = s2->chunksize[r.ma.chunk2];
    for (std::size_t b = r.block_from; b < r.block_from + r.block_count; ++b)
      if (blocks[b].x + blocks[b].length > size1 || blocks[b].y + blocks[b].length > size2)
        print_error("a block of the shards passes the end of its record in \"%s\" or \"%s\": "
                    "-D plots a merge over the files that the shards were cut from",
                    o.file_names[0], o.file_names[1]);
  }
  *first = s1;
  *second = s2;
}

}  // namespace

int run_merge(const run_options& given, run_sinks& sinks) {
  const run_options& o = given;
  const bool plot = sinks.dotplot != nullptr;
  if (plot && o.file_count != 2)
    print_error("-D plots a merge over the whole inputs: give the two files that the shards were "
                "cut from after the options");
  if (!plot && o.file_count != 0)
    print_error("-u merges keyed shard outputs: give them in its list file, not as files");
  std::vector<std::string> names;
  read_merge_list(o.merge_list, &names, false);
  if (names.empty()) print_error("\"%s\" lists no keyed shard output to merge", o.merge_list);
  // One shard open at a time; each held in a buffer of its own size.
  std::vector<std::string> texts(names.size());
  std::vector<shard_header> headers(names.size());
  std::map<std::pair<dev_t, ino_t>, std::size_t> seen;  // each shard file and its list index
  std::vector<shard_record> records;
  std::vector<dotplot_block> blocks;
  score_counts counts{};
  // The command line checks the outputs against the shards of a list it can read twice; a list
  // read from a stream is checked here (the outputs are written to temporary files until the
  // end, so a shard named as one is still whole).
  struct output_target {
    const char* name;
    const char* message;
    struct stat st;
  };
  std::vector<output_target> outputs;
  for (const output_target& t : {output_target{o.output_name, "Can't create output file \"", {}},
                                output_target{o.dotplot_name, "Can't create dot plot file \"", {}},
                                output_target{o.summary_name, "Can't create summary file \"", {}}})
    if (t.name != nullptr) {
      outputs.push_back(t);
      if (stat(t.name, &outputs.back().st) != 0) outputs.pop_back();
    }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i].c_str();
    struct stat st;
    if (stat(name, &st) == 0) {
      for (const output_target& t : outputs)
        if (t.st.st_dev == st.st_dev && t.st.st_ino == st.st_ino) option_error(o, t.message, t.name, "\"");
      const std::pair<dev_t, ino_t> id(st.st_dev, st.st_ino);
      const auto again = seen.emplace(id, i);
      if (!again.second)
        print_error("\"%s\" is listed twice in \"%s\" (also as \"%s\")", name, o.merge_list,
                    names[again.first->second].c_str());
    }  // else read_shard_text names the failure
    texts[i] = read_shard_text(name);
    const shard_header& h = headers[i] = read_shard(name, texts[i], &records, &blocks, &counts);
    if (plot && !h.blocks)
      print_error("\"%s\" holds no alignment blocks to plot: a merge draws -D from shards that "
                  "were written with -D too",
                  name);
    const shard_header& common = headers[0];
    if (h.display != common.display || h.sort != common.sort || h.limit != common.limit)
      print_error("\"%s\" was written with other -d, -s or -O values than \"%s\"", name,
                  names[0].c_str());
    if (h.digest != common.digest || h.records1 != common.records1 ||
        h.records2 != common.records2)
      print_error("\"%s\" was written with other options, statistics or inputs than \"%s\" "
                  "(their digests differ): shards of one comparison share all of them",
                  name, names[0].c_str());
    if (i == 0) check_merge_options(o, h, name);
  }
  check_coverage(names, headers);
  const shard_header& common = headers[0];

  // The ordering of one run, replayed on the keys: each shard wrote its alignments of one
  // (first record, strand, second record) in the order that run gives them, and the run's
  // strand lists hold the second records in file order.
  const auto merged_record = std::make_unique<run_options>(given);  // off the stack, as the parse's
  run_options& merged = *merged_record;
  merged.display = static_cast<int>(common.display);
  merged.sort = static_cast<int>(common.sort);
  merged.sort_order = merged.sort / 10;
  merged.sort_chunk_key = merged.sort / 10;
  merged.sort_key = 0;  // the key the shard computed, held as score
  merged.ungapped_limit = static_cast<int>(common.limit);
  // The grouped sorts read only the first input's record count (chunk key 8) from a store.
  sequence_store first{};
  first.nbchunks = static_cast<int>(common.records1);
  sequence_store* plot1 = nullptr;
  sequence_store* plot2 = nullptr;
  if (plot) load_plot_inputs(o, common, records, blocks, &plot1, &plot2);

  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&records](std::size_t x, std::size_t y) {
    const MA& a = records[x].ma;
    const MA& b = records[y].ma;
    if (a.chunk1 != b.chunk1) return a.chunk1 < b.chunk1;
    if (a.reverse != b.reverse) return a.reverse < b.reverse;
    return a.chunk2 < b.chunk2;
  });
  const borrowing_record forward(InitFeature());  // the records own the alignments
  const borrowing_record backward(InitFeature());
  feature* fw = forward.get();
  feature* rv = backward.get();
  MA_list result{nullptr, nullptr};
  const sort_keys keys = make_sort_keys(merged, &first);
  for (std::size_t i = 0; i < order.size();) {
    const std::int32_t c1 = records[order[i]].ma.chunk1;
    std::size_t mid = i;
    while (mid < order.size() && records[order[mid]].ma.chunk1 == c1 && !records[order[mid]].ma.reverse) ++mid;
    std::size_t j = mid;
    while (j < order.size() && records[order[j]].ma.chunk1 == c1) ++j;
    fw->alignments = link(records, order, i, mid);
    rv->alignments = link(records, order, mid, j);
    if (fw->alignments.head) sort_strand_list(fw, keys);
    if (rv->alignments.head) sort_strand_list(rv, keys);
    add_chunk_alignments(&result, fw, rv, keys);
    i = j;
  }
  final_ordering(&result, keys);

  if (one_run_reaches_limit(counts, merged.ungapped_limit))
    print_warning("one run on the whole inputs reaches the -O limit: the merged output may "
                  "hold more alignments than it; raise -O to make them equal");

  output_sink out(sinks.output, merged.output_name);
  if (merged.display >= kDisplayPaf)
    write_named_header(out, merged);
  else
    display_header(out, merged);
  // PAF's tp tag: the first best record of each query record among those written.
  std::map<std::int32_t, std::pair<const MA*, long>> primary;
  long n = 0;
  for (const MA* a = result.head; a && merged.display == kDisplayPaf && n != merged.ungapped_limit;
       a = a->next, ++n) {
    const auto* r = reinterpret_cast<const shard_record*>(a);
    const long score = paf_record_score(std::string_view(r->body, r->body_size));
    auto [it, added] = primary.try_emplace(a->chunk2, a, score);
    if (!added && score > it->second.second) it->second = {a, score};
  }
  std::int32_t last_chunk = -1;
  long k = 0;
  std::string line;
  for (const MA* a = result.head; a; a = a->next) {
    const auto* r = reinterpret_cast<const shard_record*>(a);
    if (a->chunk1 != last_chunk) out.write(r->lead, r->lead_size);
    if (merged.display != kDisplayPaf) {
      out.write(r->body, r->body_size);
    } else {
      line.assign(r->body, r->body_size);
      paf_settle_type(line, primary[a->chunk2].first == a);
      out.write(line.data(), line.size());
    }
    last_chunk = a->chunk1;
    if (++k == merged.ungapped_limit) break;
  }
  finish_output(out, sinks, merged);
  if (plot) {
    std::vector<dotplot_alignment> drawn;
    std::vector<std::pair<int, int>> pairs;
    k = 0;
    for (const MA* a = result.head; a && k != merged.ungapped_limit; a = a->next, ++k) {
      const auto* r = reinterpret_cast<const shard_record*>(a);
      const auto from = blocks.begin() + static_cast<std::ptrdiff_t>(r->block_from);
      drawn.push_back({a->reverse != 0, {from, from + static_cast<std::ptrdiff_t>(r->block_count)}});
      pairs.emplace_back(a->chunk1, a->chunk2);
    }
    save_dotplot(plot1, plot2, o.file_names[0], o.file_names[1], &drawn, pairs, sinks, o.dotplot_name);
    free_store(plot1);
    if (plot2 != plot1) free_store(plot2);
  }
  return 0;
}
