// SAM and BAM through htslib, which writes both: the first file's records are the
// references (@SQ), the second file's the reads. A line holds the read's aligned part only
// (hard clips: a whole query record per line would repeat megabases), CIGAR with =/X/I/D,
// NM, AS (drav's score), ev (E-value, as text: BAM's float cannot hold the small ones) and
// bs (bit score). Per read, its best-scoring alignment is primary; the others are
// supplementary when at most half of their read interval is covered by the primary and the
// supplementary ones before them, else secondary.
#include <htslib/hfile.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "output/formats.h"
#include "output/formats_impl.h"
#include "output/writer.h"

namespace {

std::string g_command_line = "drav";

// Read intervals already taken, merged: begin -> end.
struct coverage {
  std::map<long, long> parts;

  long covered(long b, long e) const {
    long sum = 0;
    auto it = parts.upper_bound(b);
    if (it != parts.begin()) --it;
    for (; it != parts.end() && it->first < e; ++it)
      sum += std::max(0L, std::min(e, it->second) - std::max(b, it->first));
    return sum;
  }
  void add(long b, long e) {
    auto it = parts.upper_bound(b);
    if (it != parts.begin() && std::prev(it)->second >= b) --it;
    while (it != parts.end() && it->first <= e) {
      b = std::min(b, it->first);
      e = std::max(e, it->second);
      it = parts.erase(it);
    }
    parts.emplace(b, e);
  }
};

// FLAG bits 256 (secondary) and 2048 (supplementary) per list index.
std::vector<int> placement_flags(const std::vector<const MA*>& list) {
  std::vector<int> flags(list.size(), 0);
  std::vector<std::vector<std::size_t>> per_read(static_cast<std::size_t>(g_store2->nbchunks));
  for (std::size_t i = 0; i < list.size(); ++i) per_read[list[i]->chunk2].push_back(i);
  for (std::vector<std::size_t>& hits : per_read) {
    std::stable_sort(hits.begin(), hits.end(), [&list](std::size_t x, std::size_t y) {
      return list[x]->score > list[y]->score;
    });
    coverage taken;
    for (std::size_t k = 0; k < hits.size(); ++k) {
      const MA* a = list[hits[k]];
      long b = a->left2, e = a->right2;
      if (k > 0) {
        if (2 * taken.covered(b, e) > e - b) {
          flags[hits[k]] = BAM_FSECONDARY;
          continue;
        }
        flags[hits[k]] = BAM_FSUPPLEMENTARY;
      }
      taken.add(b, e);
    }
  }
  return flags;
}

std::string header_text() {
  std::string text = "@HD\tVN:1.6\tSO:unsorted\n";
  char number[32];
  for (int c = 0; c < g_store1->nbchunks; ++c) {
    text += "@SQ\tSN:";
    text += chunk_id(g_store1, c);
    std::snprintf(number, sizeof number, "\tLN:%d\n", g_store1->chunksize[c]);
    text += number;
  }
  text += "@PG\tID:drav\tPN:drav\tVN:1.15\tCL:" + g_command_line + "\n";
  return text;
}

[[noreturn]] void sam_failed() { out_write_failed(); }

}  // namespace

void set_command_line(int argc, char* const* argv) {
  g_command_line.clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) g_command_line += ' ';
    for (const char* p = argv[i]; *p; ++p) g_command_line += (*p == '\t' || *p == '\n' || *p == '\r') ? ' ' : *p;
  }
}

void write_sam(const std::vector<const MA*>& list, bool bam) {
  out_flush();  // nothing else is written to the stream, but keep its order
  FILE* stream = gv_output ? gv_output : stdout;
  int fd = dup(fileno(stream));  // htslib closes its descriptor; the stream keeps its own
  if (fd < 0) sam_failed();
  hFILE* hf = hdopen(fd, "w");
  if (!hf) {
    close(fd);
    sam_failed();
  }
  htsFile* fp = hts_hopen(hf, gv_output_name ? gv_output_name : "-", bam ? "wb" : "w");
  if (!fp) {
    hclose_abruptly(hf);
    sam_failed();
  }
  std::string text = header_text();
  sam_hdr_t* header = sam_hdr_parse(text.size(), text.c_str());
  if (!header) print_error("Can't build the SAM header (are the first file's identifiers unique?)");
  if (sam_hdr_write(fp, header) < 0) sam_failed();

  std::vector<int> flags = placement_flags(list);
  bam1_t* b = bam_init1();
  std::vector<std::uint32_t> cigar;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const MA* a = list[i];
    aligned_hit h = make_hit(a);
    cigar.clear();
    long lead = h.q_strand_begin(), trail = h.query_size - lead - (h.q_end - h.q_begin);
    if (lead > 0) cigar.push_back(bam_cigar_gen(lead, BAM_CHARD_CLIP));
    for (const column_run& r : h.runs) {
      int op = r.op == '=' ? BAM_CEQUAL : r.op == 'X' ? BAM_CDIFF : r.op == 'I' ? BAM_CINS : BAM_CDEL;
      cigar.push_back(bam_cigar_gen(r.length, op));
    }
    if (trail > 0) cigar.push_back(bam_cigar_gen(trail, BAM_CHARD_CLIP));
    std::string seq = hit_query_bases(h);
    for (char& ch : seq)
      if (ch == 'U' || ch == 'u') ch = 'T';  // BAM's 16 codes have no U
    std::string qname(h.query_id);
    std::uint16_t flag = static_cast<std::uint16_t>((h.reverse ? BAM_FREVERSE : 0) | flags[i]);
    if (bam_set1(b, qname.size(), qname.c_str(), flag, a->chunk1, h.t_begin, 255, cigar.size(),
                 cigar.data(), -1, -1, 0, seq.size(), seq.c_str(), nullptr, 64) < 0)
      sam_failed();
    std::int64_t nm = h.edit_distance();
    char ev[32];
    std::snprintf(ev, sizeof ev, "%.3g", h.evalue);
    if (bam_aux_update_int(b, "NM", nm) < 0 || bam_aux_update_int(b, "AS", a->score) < 0 ||
        bam_aux_append(b, "ev", 'Z', static_cast<int>(std::strlen(ev) + 1),
                       reinterpret_cast<const std::uint8_t*>(ev)) < 0 ||
        bam_aux_update_float(b, "bs", static_cast<float>(h.bits)) < 0)
      sam_failed();
    if (sam_write1(fp, header, b) < 0) sam_failed();
  }
  bam_destroy1(b);
  sam_hdr_destroy(header);
  if (hts_close(fp) != 0) sam_failed();
}
