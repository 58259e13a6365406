#include "sequence/fastq.h"

#include <gtest/gtest.h>

#include "sequence_fixtures.h"

namespace {

store_view view_text(const std::string& text, int segments = 1) {
  sequence_store* st = CreateDataFromText("f.fq", reinterpret_cast<const std::uint8_t*>(text.data()),
                                          text.size(), kStoreLettersMax, segments);
  store_view v = view_of(st);
  free_store(st);
  return v;
}

// Each FASTQ text loads as the FASTA of its records (names up to the first blank).
TEST(Fastq, LoadsAsTheFastaOfItsRecords) {
  struct {
    const char* name;
    std::string fastq, fasta;
  } cases[] = {
      {"one record", "@r1\nACGTN\n+\nIIIII\n", ">r1\nACGTN\n"},
      {"comment, '+' naming the record, no last line end", "@r1 len=4 x\nACGT\n+r1 len=4\n!!!!",
       ">r1\nACGT\n"},
      {"sequence and quality over several lines, quality lines that start with @ and +",
       "@a\nACG\nTAC\n+\n@@@\n+@\n@\n@b\nGG\n+\n@+\n", ">a\nACGTAC\n>b\nGG\n"},
      {"Windows line ends, blank lines between records",
       "@a\r\nACGT\r\n+\r\nIIII\r\n\r\n\n@b\r\nTTTT\r\n+\r\nIIII\r\n", ">a\nACGT\n>b\nTTTT\n"},
      {"a record without bases is dropped", "@e\n\n+\n\n@f\nAC\n+\nII\n", ">f\nAC\n"},
      {"blanks before the first record, lower case kept", "\n  \n@a\tdesc\nacgtNN\n+\nIIIIII\n",
       ">a\nacgtNN\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const store_view want = view_text(c.fasta);
    EXPECT_EQ(view_text(c.fastq), want);
    EXPECT_EQ(view_text(c.fastq, 3), want);
  }
}

// The loader's warnings give the line of the FASTQ file, not of its FASTA form.
TEST(Fastq, WarningsGiveTheLinesOfTheFile) {
  const std::string text = "@a\nACGT\n+\nIIII\n@b long name\nAC\nG1T\n+\nIIIII\n";
  const std::string err = capture_stderr([&] { view_text(text); });
  EXPECT_EQ(err,
            "* Warning : file \"f.fq\" : invalid character '1' (\"0x31\") on Unix line 7 (Windows "
            "line 4), column 2 (ignored and not reported anymore on this file)\n");
}

// Quality characters are counted against the sequence's characters over any number of calls:
// a record cut between two reads of a stream gives the FASTA text of one read.
TEST(Fastq, RecordsSpanningSeveralPieces) {
  const std::string text = "@a x\nACGT\nAC\n+\nIIII\nII\n@b\nG\n+\n@\n";
  std::string whole;
  fastq_reader one("f.fq");
  one.feed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), &whole);
  one.finish();
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::string pieces;
    fastq_reader r("f.fq");
    r.feed(reinterpret_cast<const std::uint8_t*>(text.data()), cut, &pieces);
    r.feed(reinterpret_cast<const std::uint8_t*>(text.data()) + cut, text.size() - cut, &pieces);
    r.finish();
    EXPECT_EQ(pieces, whole) << "cut at " << cut;
  }
  EXPECT_EQ(whole, ">a\nACGT\nAC\n\n\n\n>b\nG\n\n\n");
}

}  // namespace
