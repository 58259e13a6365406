// FASTQ input, read as the FASTA text the loader walks. A text whose first byte other than a
// blank or a line end is '@' is FASTQ: each record is a header line "@name ..." (the name up to
// the first blank), sequence lines up to a line starting with '+', then quality lines that are
// skipped by length (as many characters as the sequence has, over any number of lines). The
// FASTA text keeps every line end of the FASTQ one, so that the loader's line numbers are those
// of the file: a header becomes ">name", a sequence line stays, the '+' and quality lines become
// empty lines. A malformed record ends the run with an error naming the file and the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// True when the text starts as FASTQ (undecided texts, only blanks so far, are not).
bool starts_as_fastq(const std::uint8_t* text, std::size_t size);

class fastq_reader {
 public:
  explicit fastq_reader(const char* file_name) : file_name_(file_name) {}
  // Appends the FASTA form of the next bytes to *out (a record may span calls).
  void feed(const std::uint8_t* p, std::size_t n, std::string* out);
  // Ends the run when the text ends inside a record.
  void finish() const;

 private:
  enum class state { between, header, sequence_start, sequence, plus, quality };
  [[noreturn]] void fail(const char* what) const;

  const char* file_name_;
  state state_ = state::between;
  long long record_ = 0;  // 1-based number of the record being read
  long long bases_ = 0;   // its sequence characters
  long long quality_ = 0;  // its quality characters so far
  bool name_done_ = false;
};
