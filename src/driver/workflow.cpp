/*
 * Serves runs that split one large comparison into shards: it measures the whole inputs, checks
 * the options of a shard, and merges the shards' keyed outputs. The measured sizes and base counts
 * are printed as the options a shard must be given. The merge parses each keyed file into records
 * that point into its text, sets the global sort and display settings from the common header, and
 * rebuilds the strand lists for the usual ordering code. The file texts therefore have to outlive
 * the records, up to the last write.
 */
#include "driver/workflow.h"

#include <algorithm>
#include <map>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "align/ma.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "output/display.h"
#include "output/formats.h"
#include "output/writer.h"
#include "postproc/sort.h"
#include "seeds/seed_patterns.h"
#include "sequence/composition.h"
#include "sequence/file_text.h"
#include "sequence/inputs.h"

namespace {

// A store that stands for a measured input in the size checks: one chunk, or two of the
// smallest size (the checks only ask whether some chunk is too small).
struct size_stand_in {
  // store.chunksize points at this array, so the object has to stay where it was built: a copy
  // would still point into the first one.
  int sizes[2];
  sequence_store store{};
  explicit size_stand_in(const input_composition& c) {
    // Chunk sizes are int, so a larger smallest record is clamped to INT32_MAX rather than wrapped
    // to a wrong, possibly negative size.
    const int smallest = static_cast<int>(std::min<std::int64_t>(c.smallest, INT32_MAX));
    sizes[0] = sizes[1] = smallest;
    store.nbchunks = c.nbchunks > 1 ? 2 : 1;
    store.chunksize = sizes;
  }
};

}  // namespace

// With one file the second composition is a copy of the first, so the line still carries two sizes
// and eight base counts.
int run_stats_only() {
  if (gv_chunk != 0) print_error("-U measures whole inputs: it cannot be used with -S");
  const input_composition first = stream_composition(gv_file_names[0]);
  const input_composition second = gv_file_count == 2 ? stream_composition(gv_file_names[1]) : first;
  if (gp_motif_auto)
    install_seed_family(choose_seed_family(static_cast<double>(first.size),
                                           static_cast<double>(second.size)));
  size_stand_in s1(first), s2(second);
  int from = 0, to = 0;
  // Done before anything is printed. The chunk range it hands back is not used here.
  check_stores(&s1.store, gv_file_count == 2 ? &s2.store : nullptr, 0, gp_motif_span_min, &from, &to);
  out_printf("-z %" PRId64 ",%" PRId64 " -Z %" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
             ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 "\n",
             first.size, second.size, first.base_count[0], first.base_count[1],
             first.base_count[2], first.base_count[3], second.base_count[0],
             second.base_count[1], second.base_count[2], second.base_count[3]);
  out_finish();
  return 0;
}

// Refuses what a shard cannot settle from its own part of the inputs, or what would change the
// meaning of its record range.
void check_shard_options() {
  if (gv_file_count != 2)
    print_error("-Y needs two files: a self comparison cannot be cut into shards");
  if (gv_chunk != 0) print_error("-Y cannot be used with -S");
  if (gv_display >= kDisplayPaf && !named_format_mergeable(gv_display))
    print_error("-Y writes the numbered formats, paf, maf, bed and psl only: sam, bam, blast6 "
                "and blast7 group, flag or head their records by the whole inputs");
  if (gv_sort_key == 2)
    print_error("-Y cannot sort by mutual information (-s x2): it needs the trinucleotides of "
                "the whole inputs");
  if (gv_space1 == 0 || !gv_composition_given)
    print_error("-Y needs the statistics of the whole inputs: give it the -z and -Z options "
                "that -U prints");
  // The record index counts from 0: with 3 records, 0 to 2 pass and 3 is refused.
  if (gv_shard_record1 >= gv_shard_records1)
    print_error("-Y: the first record of the first file is beyond its record count");
}

namespace {

// One alignment of a shard: the fields the ordering reads, and where its text is.
struct shard_record {
  // Must stay the first member: run_merge walks lists of MA and casts each node back to its
  // shard_record.
  MA ma;  // chunk1, chunk2, reverse and the sort key (as score); the ordering links next
  const char* lead;
  std::size_t lead_size;
  const char* body;
  std::size_t body_size;
};

// Compared field by field across the shards: files that differ in one of these cannot be replayed
// as one run.
struct shard_header {
  int display, sort, limit, records1;
  bool operator==(const shard_header&) const = default;
};

// The candidate-score histograms of both strands, summed over the shards.
using score_counts = std::array<std::int64_t, 2 * kScoreBuckets>;

[[noreturn]] void not_keyed(const char* name) {
  print_error("\"%s\" is not a keyed shard output of drav (-Y)", name);
}

// Parses one keyed file held in text; appends its records (pointing into text).
shard_header read_shard(const char* name, const char* text, std::size_t size,
                        std::vector<shard_record>* out, score_counts* counts) {
  // Layout: a line with the magic and four settings, a "counts" line, then the records. A record
  // line such as "0 3 f 120 40 200" means first record 0, second record 3, forward strand, key
  // 120, followed by 40 bytes of lead and 200 of body.
  const char* end = text + size;
  const char* eol = static_cast<const char*>(std::memchr(text, '\n', size));
  const std::size_t magic = std::strlen(kKeyedMagic);
  if (!eol || size < magic || std::memcmp(text, kKeyedMagic, magic) != 0) not_keyed(name);
  const std::string first(text, eol);
  shard_header h{};
  if (std::sscanf(first.c_str() + magic, " d=%d s=%d O=%d records1=%d", &h.display, &h.sort,
                  &h.limit, &h.records1) != 4)
    not_keyed(name);
  const char* p = eol + 1;
  eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (!eol || std::strncmp(p, "counts", 6) != 0) not_keyed(name);
  const std::string counts_line(p + 6, eol);
  const char* q = counts_line.c_str();
  // Exactly one number per bucket is accepted, each followed by a space and the last by the end of
  // the line. errno is cleared first because strtoll sets it on overflow but never resets it. The
  // totals are added to, so successive files sum up.
  for (std::int64_t& total : *counts) {
    char* after = nullptr;
    errno = 0;
    const long long c = std::strtoll(q, &after, 10);
    if (after == q || errno == ERANGE || c < 0 || *after != (&total == &counts->back() ? '\0' : ' '))
      not_keyed(name);
    total += c;
    q = after;
  }
  for (p = eol + 1; p < end;) {
    eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!eol) not_keyed(name);
    const std::string line(p, eol);
    long c1 = 0, c2 = 0, key = 0;
    char strand = 0;
    unsigned long long lead = 0, body = 0;
    // Lead is checked against the bytes left before it is subtracted from them, so neither the sum
    // nor the difference can wrap. With 300 bytes left and a lead of 100, a body of up to 200
    // passes.
    if (std::sscanf(line.c_str(), "%ld %ld %c %ld %llu %llu", &c1, &c2, &strand, &key, &lead,
                    &body) != 6 ||
        c1 < 0 || c2 < 0 || c1 > INT32_MAX || c2 > INT32_MAX || key < 0 || key > INT32_MAX ||
        (strand != 'f' && strand != 'r') ||
        lead > static_cast<unsigned long long>(end - eol - 1) ||
        body > static_cast<unsigned long long>(end - eol - 1) - lead)
      not_keyed(name);
    shard_record r{};
    r.ma.chunk1 = static_cast<std::int32_t>(c1);
    r.ma.chunk2 = static_cast<std::int32_t>(c2);
    r.ma.reverse = strand == 'r' ? 1 : 0;
    r.ma.score = static_cast<std::int32_t>(key);
    r.lead = eol + 1;
    r.lead_size = static_cast<std::size_t>(lead);
    r.body = r.lead + r.lead_size;
    r.body_size = static_cast<std::size_t>(body);
    out->push_back(r);
    // Skips by byte count, so the lead and body may hold newlines of their own.
    p = r.body + r.body_size;
  }
  return h;
}

std::vector<std::string> read_list(const char* name) {
  FILE* f = std::fopen(name, "r");
  if (!f) print_error("Can't open file \"%s\"", name);
  std::vector<std::string> names;
  // Room for a name of kFileNameSlot characters with its newline and the closing null.
  char line[kFileNameSlot + 2];
  while (std::fgets(line, sizeof line, f)) {
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n > 0) names.emplace_back(line);
  }
  std::fclose(f);
  return names;
}

// Links records[order[from..to)] in that order; returns the list.
MA_list link(std::vector<shard_record>& records, const std::vector<std::size_t>& order,
             std::size_t from, std::size_t to) {
  // An empty range gives a null head, which the caller tests before sorting. The links are
  // addresses inside records, so that vector must not grow or be reordered once lists are built.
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

}  // namespace

// Reads all shards first, then sorts and links their records one first-file record at a time, and
// finally writes the stored texts in the resulting order.
int run_merge() {
  if (gv_file_count != 0) print_error("-u merges keyed shard outputs: give them in its list file, not as files");
  const std::vector<std::string> names = read_list(gv_merge_list);
  std::vector<file_text> texts(names.size());
  std::vector<shard_record> records;
  shard_header common{};
  score_counts counts{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    read_file_text(names[i].c_str(), &texts[i]);
    const shard_header h = read_shard(names[i].c_str(), reinterpret_cast<const char*>(texts[i].bytes),
                                      texts[i].size, &records, &counts);
    if (i == 0) common = h;
    if (!(h == common))
      print_error("\"%s\" was written with other -d, -s or -O values than \"%s\"", names[i].c_str(),
                  names[0].c_str());
  }
  // An empty list file leaves common all zero, and its limit of 0 fails here, so the error names
  // the list itself.
  const bool format_known = (common.display >= 0 && common.display <= 5) ||
                            named_format_mergeable(common.display);
  if (!format_known || common.sort < 0 || common.sort > 88 ||
      common.sort % 10 == 9 || common.limit < 1 || common.records1 < 1)
    not_keyed(names.empty() ? gv_merge_list : names[0].c_str());

  // The ordering of one run, replayed on the keys: each shard wrote its alignments of one
  // (first record, strand, second record) in the order that run gives them, and the run's
  // strand lists hold the second records in file order.
  gv_display = common.display;
  // The tens digit is the order and the units digit the key: a sort of 32 sets the order to 3,
  // while the 2 is dropped because the score already holds that key.
  gv_sort = common.sort;
  gv_sort_order = common.sort / 10;
  gv_sort_chunk_key = common.sort / 10;
  gv_sort_key = 0;  // the key the shard computed, held as score
  gv_ungapped_limit = common.limit;
  // The grouped sorts read only the first input's record count (chunk key 8) from a store.
  sequence_store first{};
  first.nbchunks = common.records1;
  // Points at a local, so it is cleared again before the function returns.
  g_store1 = &first;
  g_store2 = nullptr;

  // Indices are sorted instead of the records, and stably: alignments with equal keys keep the
  // order in which their shard wrote them.
  std::vector<std::size_t> order(records.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&records](std::size_t x, std::size_t y) {
    const MA& a = records[x].ma;
    const MA& b = records[y].ma;
    if (a.chunk1 != b.chunk1) return a.chunk1 < b.chunk1;
    if (a.reverse != b.reverse) return a.reverse < b.reverse;
    return a.chunk2 < b.chunk2;
  });
  feature* fw = InitFeature();
  feature* rv = InitFeature();
  MA_list result{nullptr, nullptr};
  const sort_keys keys = current_sort_keys();
  // Each pass takes one first-file record: i to mid is its forward part, mid to j its reverse
  // part. For first records 0 0 0 1 with strands f f r f, the first pass has mid 2 and j 3; the
  // second starts at 3 and has an empty reverse list.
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

  // One run counts every candidate score of a strand, over all records of both inputs, and
  // raises its threshold once a count passes -O; the shards, counting parts, never do.
  if (std::any_of(counts.begin(), counts.end(),
                  [&common](std::int64_t c) { return c > common.limit; }))
    print_warning("one run on the whole inputs reaches the -O limit: the merged output may "
                  "hold more alignments than it; raise -O to make them equal");

  if (gv_display >= kDisplayPaf)
    write_named_header();
  else
    display_header();
  // PAF's tp tag: the first best record of each query record among those written.
  std::map<std::int32_t, std::pair<const MA*, long>> primary;
  long n = 0;
  // Stops at the same count as the writing loop below, so an alignment cut off by the limit cannot
  // be taken as the best of its query. On equal scores the earlier one stays.
  for (const MA* a = result.head; a && gv_display == kDisplayPaf && n != gv_ungapped_limit;
       a = a->next, ++n) {
    const auto* r = reinterpret_cast<const shard_record*>(a);
    const long score = paf_record_score(std::string_view(r->body, r->body_size));
    auto [it, added] = primary.try_emplace(a->chunk2, a, score);
    if (!added && score > it->second.second) it->second = {a, score};
  }
  // Record indices are never negative, so the first alignment always writes its lead. Later leads
  // are written only where the first-file record changes from the line before.
  std::int32_t last_chunk = -1;
  long k = 0;
  std::string line;
  for (const MA* a = result.head; a; a = a->next) {
    const auto* r = reinterpret_cast<const shard_record*>(a);
    if (a->chunk1 != last_chunk) out_write(r->lead, r->lead_size);
    if (gv_display != kDisplayPaf) {
      out_write(r->body, r->body_size);
    } else {
      // The tag is settled in a copy, as the final order decides it and the stored body stays as
      // read.
      line.assign(r->body, r->body_size);
      paf_settle_type(line, primary[a->chunk2].first == a);
      out_write(line.data(), line.size());
    }
    last_chunk = a->chunk1;
    if (++k == gv_ungapped_limit) break;
  }
  out_finish();
  // Released only now, since the leads and bodies written above point into these texts.
  for (file_text& t : texts) release_file_text(&t);
  g_store1 = nullptr;
  return 0;
}
