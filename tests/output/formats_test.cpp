// The names -d takes and BLAST's rounding of the scores; the records themselves are read by
// the field's tools in formats_readers_test.cpp.
#include <gtest/gtest.h>

#include "output/formats.h"
#include "output/formats_impl.h"

namespace {

TEST(FormatNames, EachNameHasItsCodeAndOthersNone) {
  EXPECT_EQ(display_code("paf"), kDisplayPaf);
  EXPECT_EQ(display_code("sam"), kDisplaySam);
  EXPECT_EQ(display_code("bam"), kDisplayBam);
  EXPECT_EQ(display_code("maf"), kDisplayMaf);
  EXPECT_EQ(display_code("blast6"), kDisplayBlast6);
  EXPECT_EQ(display_code("blast7"), kDisplayBlast7);
  EXPECT_EQ(display_code("bed"), kDisplayBed);
  EXPECT_EQ(display_code("psl"), kDisplayPsl);
  // The whole string must match, case included: a capital, a trailing space, a bare prefix such as
  // "blast" or a longer name such as "bed12" gives -1, as does the empty string.
  for (const char* other : {"", "2", "Paf", "psl ", "blast", "bed12"})
    EXPECT_EQ(display_code(other), -1) << other;
}

TEST(BlastScores, RoundedAsBlastPrintsThem) {
  // Bits of 99.95 give " 99" and 9444.51 gives "9444", so the fraction is cut off there, while
  // 51.57 is rounded to "51.6". The padding blank is part of the expected text.
  const struct {
    double evalue, bits;
    const char* e;
    const char* b;
  } cases[] = {
      {0.0, 9444.51, "0.0", "9444"},         {2.4e-207, 710.2, "0.0", "710"},
      {1.3e-170, 588.4, "1e-170", "588"},    {3.07e-8, 51.57, "3e-08", "51.6"},
      {0.0009, 45.9, "0.001", "45.9"},       {0.05, 30.04, "0.050", "30.0"},
      {0.37, 24.9, "0.37", "24.9"},          {5.4, 9.94, "5.4", " 9.9"},
      {12.3, 99.95, "12", " 99"},            {1.0e-99, 150000.0, "1e-99", "1.500e+05"},
  };
  for (const auto& c : cases) {
    char e[32], b[32];
    // One size argument serves both buffers, so e and b must stay equally long.
    blast_scores(c.evalue, c.bits, e, b, sizeof e);
    EXPECT_STREQ(e, c.e) << c.evalue;
    EXPECT_STREQ(b, c.b) << c.bits;
  }
}

}  // namespace
