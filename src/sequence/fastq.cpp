/*
 * Turns FASTQ text into FASTA text, one byte at a time, through a state machine. State and counts
 * outlive each feed call, so a piece may end anywhere, even inside a line. Headers and sequence
 * lines are copied to the output, while '+' and quality lines leave only their line ends. finish
 * must follow the last piece, since only it can tell a cut-off record.
 */
#include "sequence/fastq.h"

#include <cstdio>

#include "sequence/file_text.h"

namespace {

bool is_eol(std::uint8_t c) { return c == '\n' || c == '\r'; }
bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

bool starts_as_fastq(const std::uint8_t* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (is_eol(text[i]) || is_blank(text[i])) continue;
    return text[i] == '@';
  }
  return false;
}

// A null what reports the two counts instead of a fixed text.
void fastq_reader::fail(const char* what) const {
  char detail[160];
  if (what == nullptr)
    std::snprintf(detail, sizeof detail, "%lld quality characters for %lld bases", quality_, bases_);
  loader_error("file \"%s\" : FASTQ record %lld: %s\n", file_name_, record_, what ? what : detail);
}

void fastq_reader::feed(const std::uint8_t* p, std::size_t n, std::string* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    // Line ends are kept everywhere: the FASTA text has the lines of the file.
    if (is_eol(c)) {
      out->push_back(static_cast<char>(c));
      switch (state_) {
        case state::header: state_ = state::sequence_start; break;
        case state::sequence: state_ = state::sequence_start; break;
        case state::plus:
          // A record without bases needs no quality line, so the next line may already be a
          // header.
          state_ = bases_ == 0 ? state::between : state::quality;
          break;
        case state::quality:
          // Quality may wrap: with 100 bases and 50 characters read, the line end leaves the
          // record open.
          if (quality_ == bases_) state_ = state::between;
          break;
        default: break;
      }
      continue;
    }
    switch (state_) {
      case state::between:
        if (is_blank(c)) break;
        // Counted before the check, so the message names the failing record.
        ++record_;
        if (c != '@') fail("the header line does not start with '@'");
        out->push_back('>');
        bases_ = 0;
        name_done_ = false;
        state_ = state::header;
        break;
      case state::header:
        if (is_blank(c)) name_done_ = true;
        if (!name_done_) out->push_back(static_cast<char>(c));
        break;
      case state::sequence_start:
        if (c == '+') {
          quality_ = 0;
          state_ = state::plus;
          break;
        }
        // A header where a sequence line or the '+' line should be: the '+' line is missing.
        if (c == '@' || c == '>' || c == '#' || c == ':') fail("no '+' line after the sequence");
        state_ = state::sequence;
        [[fallthrough]];
      case state::sequence:
        out->push_back(static_cast<char>(c));
        ++bases_;
        break;
      case state::plus: break;
      case state::quality:
        // Characters are only counted, so an '@' here never starts a record.
        if (++quality_ > bases_) fail("more quality characters than bases");
        break;
    }
  }
}

void fastq_reader::finish() const {
  switch (state_) {
    case state::between: return;
    case state::header:
    case state::sequence_start:
    case state::sequence: fail("no '+' line after the sequence");
    case state::plus:
      if (bases_ == 0) return;
      fail(nullptr);
    case state::quality:
      // The last line may lack its line end.
      if (quality_ == bases_) return;
      fail(nullptr);
  }
}
