// The streamed measure of an input against the loader: the statistics a sharded run gets from
// -U must be those of the store one run would build.
#include "sequence/composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sequence/loader.h"
#include "sequence_fixtures.h"
#include "support/test_support.h"

namespace {

input_composition measure(const std::string& text) {
  return text_composition("f.fa", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Composition, AgreesWithTheLoader) {
  const std::string texts[] = {
      ">a\nACGTN\n>b\n\n>c\nggg\n",               // an empty record numbers nothing
      "ACGT\n>x\nTTTTACGTAC\n",                    // letters before the first header
      "ACGTAC\nGG\n",                              // no header: one chunk
      ">only\n",                                   // header without letters...
      "AC\n>empty\n",                              // ...and letters before it only
      ">r\r\nAC GT\tRYKM\r\n>s\rACGUacgu\r\n",     // CR line ends, blanks, IUPAC codes
      ">a\nA\n>b\nCCCCCCCC\n>c\nGG\n",             // the smallest chunk is not the last
      "\n@a x\nACG\nT\n+\n@@@\n@\n@b\nGGN\n+\nIII\n",  // FASTQ
      ">p\nMKVLEEFSTQWPPLLIAC\n",                   // protein
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    if (t == ">only\n") {
      EXPECT_EXIT(as_command_line([&] { measure(t); }), testing::ExitedWithCode(1), "empty file");
      continue;
    }
    if (t[1] == 'p') {
      EXPECT_EXIT(as_command_line([&] { measure(t); }), testing::ExitedWithCode(1), "not DNA: 10 of its 18 sequence letters");
      continue;
    }
    sequence_store* st = CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(t.data()),
                                            t.size());
    const input_composition c = measure(t);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(c.base_count[b], st->base_count[b]) << b;
    EXPECT_EQ(c.size, st->size);
    EXPECT_EQ(c.nbchunks, st->nbchunks);
    EXPECT_EQ(c.smallest, *std::min_element(st->chunksize, st->chunksize + st->nbchunks));
    free_store(st);
  }
}

TEST(Composition, StreamsGzipAndRefusesMisplacedHeaders) {
  const std::string text = ">a\nACGTTT\n>b\nGGC\n";
  const input_composition plain = measure(text);
  const std::string gz = temp_file("composition.fa.gz", gzip_text(text, 2));
  const input_composition packed = stream_composition(gz.c_str());
  EXPECT_TRUE(std::equal(plain.base_count, plain.base_count + 4, packed.base_count));
  EXPECT_EQ(packed.size, 9);
  EXPECT_EQ(packed.nbchunks, 2);
  EXPECT_EXIT(as_command_line([&] { measure(">a\nAC>b\n"); }), testing::ExitedWithCode(1), "invalid header char '>'");
  const std::string dir = temp_dir();
  EXPECT_EXIT(as_command_line([&] { stream_composition(dir.c_str()); }), testing::ExitedWithCode(1), "unable to open");
  const std::string cut = temp_file("cut.fa.gz", gzip_text(text).substr(0, 20));
  EXPECT_EXIT(as_command_line([&] { stream_composition(cut.c_str()); }), testing::ExitedWithCode(1), "damaged or truncated");
  EXPECT_EXIT(as_command_line([] { stream_composition("/dev/zero"); }), testing::ExitedWithCode(1), "not a FASTA, FASTQ or gzip file");
  const std::string fastq = temp_file("composition.fq.gz", gzip_text("@a\nACGTTT\n+\nIIIIII\n@b\nGGC\n+\nIII\n", 3));
  const input_composition read = stream_composition(fastq.c_str());
  EXPECT_TRUE(std::equal(plain.base_count, plain.base_count + 4, read.base_count));
  EXPECT_EQ(read.size, 9);
  EXPECT_EQ(read.nbchunks, 2);
}

}  // namespace
