/*
 * Checks the store, the warnings and the fatal errors that the loader produces from text in
 * memory, plain files, gzip files and pipes. The main check is against reference_load, a slow
 * reader that derives the expected store and warnings from random texts, which the loader must
 * match however many segments it uses. The other tests compare with tables written by hand or with
 * the same text loaded another way. Stores are turned into store_view values before they are
 * freed, and the comparisons are made on those views.
 */
#include "sequence/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "sequence/file_text.h"
#include "sequence_fixtures.h"
#include "support/test_support.h"

namespace {

// The caller frees the returned store.
sequence_store* load_text(const std::string& text, int segments = 1) {
  return CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(text.data()),
                            text.size(), kStoreLettersMax, segments);
}

store_view view_text(const std::string& text, int segments = 1) {
  sequence_store* st = load_text(text, segments);
  store_view v = view_of(st);
  free_store(st);
  return v;
}

// The loading rules walked one character at a time, twice, as plainly as they read.
struct reference_result {
  store_view store;
  std::string err;
};

// The first walk counts letters and writes the warnings, the second fills the chunks and the
// counts. Neither fatal error is modelled, so the text must have its headers at line starts only
// and hold at least one letter.
reference_result reference_load(const std::string& name, const std::string& t) {
  reference_result r;
  // strchr also finds the terminating zero of the alphabet, so without the test on c a zero byte
  // would count as a letter.
  auto is_letter = [](unsigned char c) { return c && std::strchr(kAlphabet, c); };
  long line = 1, col = 1, letters = 0;
  bool warned[256] = {};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = t[i];
    if (is_letter(c)) {
      ++letters;
      ++col;
    } else if (c == ' ' || c == '\t') {
      ++col;
    } else if (c == '\n' || c == '\r') {
      ++line;
      col = 1;
    } else if (c == '>' || c == '#' || c == ':') {
      while (i + 1 < t.size() && t[i + 1] != '\n' && t[i + 1] != '\r') ++i;
      // Takes one line-end character only. After a CR LF header the LF is met by the next turn and
      // counts as a line of its own.
      if (i + 1 < t.size()) ++i;
      ++line;
      col = 1;
    } else {
      if (!warned[c]) {
        warned[c] = true;
        char buf[512];
        // "%2X" pads with a blank, so byte 7 is written as "0x 7". snprintf returns the full
        // length even when it cuts the text, so the name must be short enough for the buffer.
        const int len = std::snprintf(buf, sizeof buf,
                      "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on Unix line "
                      "%ld (Windows line %ld), column %ld (ignored and not reported anymore on "
                      "this file)\n",
                      name.c_str(), c, c, line, (line + 1) / 2, col);
        r.err.append(buf, static_cast<std::size_t>(len));
      }
      ++col;
    }
  }
  // Sized for every letter of the text, including those before the first header, which are
  // overwritten later; what is left over is cut off at the end.
  std::string data(static_cast<std::size_t>(letters), '?');
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
  long w = 0, s = 0;
  int c = 0;
  long base[4] = {}, tri[64] = {};
  int k = 0, nk = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const unsigned char ch = t[i];
    if (is_letter(ch)) {
      data[w++] = static_cast<char>(ch);
      const char u = static_cast<char>(std::toupper(ch));
      const char* acgtu = std::strchr("ACGTU", u);
      if (acgtu) {
        // U shares code 3 with T. With A, C, G, T as 0 to 3, the complement of b is 3 - b.
        const int b = u == 'U' ? 3 : static_cast<int>(acgtu - "ACGTU");
        ++base[b];
        // k holds the last three bases as base-4 digits, and the mask drops the oldest: ACG is 0 *
        // 16 + 1 * 4 + 2 = 6. Other letters such as N leave k and nk alone, so a trinucleotide can
        // span them.
        k = (k * 4 + b) & 63;
        if (++nk >= 3) ++tri[k];
      }
    } else if (ch == '>' || ch == '#' || ch == ':') {
      // The first header discards the letters before it by writing over them, but their base and
      // trinucleotide counts stay.
      if (c == 0) {
        w = 0;
      } else if (w > s) {
        sizes[c - 1] = static_cast<int>(w - s);
      } else {
        // The previous chunk got no letters, so its slot is reused: in ">a\n>b\nACGT" the name b
        // replaces a at index 0.
        --c;
      }
      std::string nm;
      while (i + 1 < t.size() && t[i + 1] != '\n' && t[i + 1] != '\r') nm += t[++i];
      if (i + 1 < t.size()) ++i;
      // The cut comes after the whole header line was skipped, so the rest of a long name is never
      // read as letters.
      nm = nm.substr(0, 1024);
      for (char& x : nm)
        if (x == ' ' || x == '\t') x = '_';
      names.resize(c + 1);
      sizes.resize(c + 1);
      starts.resize(c + 1);
      names[c] = nm;
      sizes[c] = 0;
      starts[c] = static_cast<int>(w);
      ++c;
      s = w;
      // Trinucleotides do not run from one chunk into the next.
      k = nk = 0;
    }
  }
  // The last chunk has no header after it to close it, so its size is set here; if it is empty it
  // is dropped when another chunk remains.
  if (c > 0 && w > s) {
    sizes[c - 1] = static_cast<int>(w - s);
  } else if (c > 1) {
    --c;
  } else {
    // No header at all, or no letters after the headers: all letters become one chunk with the
    // file's name. For "ACGT\n>x\n" the header set w back to 0, but the four letters are still in
    // data.
    c = 1;
    names.assign(1, name);
    sizes.assign(1, static_cast<int>(letters));
    starts.assign(1, 0);
  }
  names.resize(c);
  sizes.resize(c);
  starts.resize(c);
  // Removes the unused tail: "AC\n>x\nGT\n" counts four letters, but only GT belongs to a chunk.
  r.store.data = data.substr(0, starts[c - 1] + sizes[c - 1]);
  r.store.names = names;
  r.store.sizes = sizes;
  r.store.starts = starts;
  // Each base is counted together with its complement, so A equals T and C equals G.
  r.store.base = {static_cast<int>(base[0] + base[3]), static_cast<int>(base[1] + base[2]),
                  static_cast<int>(base[1] + base[2]), static_cast<int>(base[0] + base[3])};
  r.store.tri.assign(64, 0);
  for (int x = 0; x < 64; ++x) {
    // Reverse complement: the three digits are swapped end for end and each becomes 3 minus
    // itself. ACG is 6 and gives 16 * 1 + 4 * 2 + 3 = 27, which is CGT. An odd length has no word
    // equal to its own reverse complement, so nothing is counted twice.
    const int rc = 16 * (3 - (x & 3)) + 4 * (3 - (x >> 2 & 3)) + (3 - (x >> 4));
    r.store.tri[x] = static_cast<int>(tri[x] + tri[rc]);
  }
  return r;
}

struct shape_case {
  const char* name;
  std::string text;
  std::vector<std::string> names;
  // Starts are offsets into data, where the chunks lie end to end without separators.
  std::vector<int> sizes, starts;
  std::string data;
};

TEST(Loader, ChunkShapes) {
  const std::string long_name(2000, 'x');
  const shape_case cases[] = {
      {"no header: one chunk named by the file", "ACGT\nac\n", {"f.fa"}, {6}, {0}, "ACGTac"},
      {"letters only before the only header", "ACGT\n>x\n", {"f.fa"}, {4}, {0}, "ACGT"},
      {"letters before the first header dropped", "AC\n>x\nGT\n", {"x"}, {2}, {0}, "GT"},
      {"empty chunks dropped", ">a\n>b\nACGT\n>c\n", {"b"}, {4}, {0}, "ACGT"},
      {"blanks and tabs in names", ">chr1 my seq\tpart2\nAC\n", {"chr1_my_seq_part2"}, {2}, {0},
       "AC"},
      {"bare header, '#' and ':' headers", ">\nAC\n#h2\nGGG\n:h3\r\nT", {"", "h2", "h3"},
       {2, 3, 1}, {0, 2, 5}, "ACGGGT"},
      {"2000-character name kept to 1024", ">" + long_name + "\nA\n",
       {std::string(1024, 'x')}, {1}, {0}, "A"},
      {"header at the end without line end", ">a\nAC\n>b", {"a"}, {2}, {0}, "AC"},
      {"all 32 letters, digits skipped", ">s\nACGTRYNUKWSMVHDB12\nacgtrynukwsmvhdb\n", {"s"},
       {32}, {0}, "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb"},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    store_view v;
    // The row with digits writes warnings; they are caught here to keep them off the output and
    // are not compared.
    capture_stderr([&] { v = view_text(c.text); });
    EXPECT_EQ(v.names, c.names);
    EXPECT_EQ(v.sizes, c.sizes);
    EXPECT_EQ(v.starts, c.starts);
    EXPECT_EQ(v.data, c.data);
  }
}

TEST(Loader, CompositionIsStrandSymmetric) {
  // ACGTNACGT: ACG, CGT, GTA (spanning the N), TAC, ACG, CGT.
  store_view v = view_text(">s\nACGTNACGT\n");
  std::vector<int> expect(64, 0);
  for (const char* t : {"ACG", "CGT", "GTA", "TAC", "ACG", "CGT"}) ++expect[tri_index(t)];
  std::vector<int> sym(64, 0);
  for (int x = 0; x < 64; ++x) {
    const int rc = 16 * (3 - (x & 3)) + 4 * (3 - (x >> 2 & 3)) + (3 - (x >> 4));
    sym[x] = expect[x] + expect[rc];
  }
  EXPECT_EQ(v.tri, sym);
  // AACGT: A 2 + T 1, C 1 + G 1.
  EXPECT_EQ(view_text("AACGT").base, (std::vector<int>{3, 2, 2, 3}));
  // A header breaks the trinucleotide run; U counts as T; lower case counts too.
  v = view_text(">a\nAC\n>b\nGu\n");
  // Read as one run, ACGu would have counted ACG and CGT.
  EXPECT_EQ(v.tri, std::vector<int>(64, 0));
  EXPECT_EQ(v.base, (std::vector<int>{2, 2, 2, 2}));
}

TEST(Loader, InvalidCharactersWarnOncePerValue) {
  std::string err = capture_stderr([] { free_store(load_text(">s\r\nAC\r\nG1T\r\nA1\r\n2\n")); });
  EXPECT_EQ(err,
            "* Warning : file \"f.fa\" : invalid character '1' (\"0x31\") on Unix line 5 (Windows "
            "line 3), column 2 (ignored and not reported anymore on this file)\n"
            "* Warning : file \"f.fa\" : invalid character '2' (\"0x32\") on Unix line 9 (Windows "
            "line 5), column 1 (ignored and not reported anymore on this file)\n");
  err = capture_stderr([] { free_store(load_text("A\x07")); });
  EXPECT_EQ(err,
            "* Warning : file \"f.fa\" : invalid character '\x07' (\"0x 7\") on Unix line 1 "
            "(Windows line 1), column 2 (ignored and not reported anymore on this file)\n");
}

TEST(Loader, FailuresEndWithStatusOne) {
  EXPECT_EXIT(as_command_line([&] { load_text(">s\nAC#x\n"); }), testing::ExitedWithCode(1),
              "^\\* Error : file \"f.fa\" : invalid header char '#' on Unix line 2 \\(Windows line "
              "1\\), column 3\n$");
  // Warnings before the misplaced header are written, none after it.
  EXPECT_EXIT(as_command_line([&] { load_text("A1\n\r >\n2"); }), testing::ExitedWithCode(1),
              "invalid character '1'.*\n\\* Error : file \"f.fa\" : invalid header char '>' on "
              "Unix line 3 \\(Windows line 2\\), column 2\n$");
  // Digits are not letters, so this text is empty too; their warnings come first, hence no ^ in
  // the pattern.
  EXPECT_EXIT(as_command_line([&] { load_text(">only a header\n12 \n"); }), testing::ExitedWithCode(1),
              "\\* Error : empty file \"f.fa\"\n$");
  EXPECT_EXIT(as_command_line([&] { load_text(""); }), testing::ExitedWithCode(1), "^\\* Error : empty file \"f.fa\"\n$");
  EXPECT_EXIT(as_command_line([&] { CreateData("/nonexistent/x.fa", 4); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \"/nonexistent/x.fa\": errno = 2 \n$");
  // 21 is EISDIR: a directory must give the same kind of error as a path that cannot be opened.
  EXPECT_EXIT(as_command_line([&] { CreateData(temp_dir().c_str(), 4); }), testing::ExitedWithCode(1),
              "^\\* Error : unable to open \".*\": errno = 21 \n$");
  const std::string text = ">s\nACGTACGTAC\n";
  // The limit counts sequence letters, not bytes: the text is longer, but the message must say 10.
  EXPECT_EXIT(as_command_line([&] { CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(text.data()),
                                 text.size(), 9); }),
              testing::ExitedWithCode(1),
              "^\\* Error : file \"f.fa\" : 10 letters, more than the 9 that can be indexed\n$");
}

// Protein letters are counted as one walk meets them: those past a misplaced header do not
// change its error, whatever the number of segments; before it, they make the file not DNA.
TEST(Loader, NotDnaIsJudgedOnTheLettersBeforeAHeaderError) {
  std::string protein;
  // 10 of the 18 letters in each line are no nucleotide codes. The 40 lines hold 720 letters and
  // 400 such codes; the AC added below makes 722.
  for (int i = 0; i < 40; ++i) protein += "MKVLEEFSTQWPPLLIAC\n";
  for (int segments : {1, 4}) {
    SCOPED_TRACE(segments);
    EXPECT_EXIT(as_command_line([&] { load_text(">s\nACGT#x\n" + protein, segments); }), testing::ExitedWithCode(1),
                "^\\* Error : file \"f.fa\" : invalid header char '#' on Unix line 2");
    EXPECT_EXIT(as_command_line([&] { load_text(">p\n" + protein + "AC#x\n", segments); }), testing::ExitedWithCode(1),
                "^\\* Error : file \"f.fa\" : not DNA: 400 of its 722 sequence letters are not "
                "nucleotide codes \\(a protein file\\?\\)\n$");
  }
}

// Random texts of every byte class, headers only at line starts: the store and the warnings
// must be those of the one-character-at-a-time reading, whatever the number of segments.
TEST(Loader, MatchesTheReferenceForAnySegmentCount) {
  // The fixed seed gives the same texts on every run.
  std::mt19937 rng(7);
  const std::string common = "ACGTNacgtnACGTACGTACGTacgt";
  // Neither string holds a header character, so headers appear only where a line is started with
  // one. A CR drawn from here ends a line in the middle.
  const std::string rare = "RYUKWSMVHDBrykwsmvhdbu \t\r1*xE\x01\xff";
  for (int round = 0; round < 300; ++round) {
    std::string t;
    const int lines = static_cast<int>(rng() % 40);
    for (int l = 0; l < lines; ++l) {
      const unsigned kind = rng() % 10;
      if (kind == 0) {
        t += "> name " + std::to_string(l);
      } else if (kind == 1) {
        // empty line
      } else {
        const int len = static_cast<int>(rng() % 90);
        for (int i = 0; i < len; ++i)
          t += rng() % 12 ? common[rng() % common.size()] : rare[rng() % rare.size()];
      }
      t += rng() % 8 ? "\n" : "\r\n";
    }
    // Half of the texts end in letters without a line end.
    if (rng() % 2) t += "ACGTTGCA";
    bool has_letter = false;
    for (char ch : t) has_letter = has_letter || (ch && std::strchr(kAlphabet, ch));
    if (!has_letter) continue;  // the empty-file error
    const reference_result ref = reference_load("f.fa", t);
    for (int segments : {1, 2, 3, 7}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", segments " + std::to_string(segments));
      store_view v;
      const std::string err = capture_stderr([&] { v = view_text(t, segments); });
      EXPECT_EQ(err, ref.err);
      EXPECT_EQ(v, ref.store);
      // Stops at the first text that differs instead of reporting every later round as well.
      if (HasFailure()) return;
    }
  }
}

TEST(Loader, GzipLoadsAsThePlainText) {
  std::string text;
  // The '1' in each record makes every load write one warning, which gives the two forms a message
  // to compare.
  for (int i = 0; i < 300; ++i) text += ">c" + std::to_string(i) + " x\nACGTNNacgtRYAC1\r\n";
  const std::string plain = temp_file("g.fa", text);
  const std::string one = temp_file("g1.fa.gz", gzip_text(text));
  const std::string many = temp_file("g3.bin", gzip_text(text, 3));  // not named .gz
  auto load = [](const std::string& path, std::string* err) {
    store_view v;
    *err = capture_stderr([&] {
      sequence_store* st = CreateData(path.c_str(), 4);
      v = view_of(st);
      free_store(st);
    });
    return v;
  };
  std::string err_plain, err_gz;
  const store_view expect = load(plain, &err_plain);
  EXPECT_EQ(load(one, &err_gz), expect);
  // The paths differ, so the messages are compared from the quote that closes the file name.
  EXPECT_EQ(err_gz.substr(err_gz.find("\" : ")), err_plain.substr(err_plain.find("\" : ")));
  EXPECT_EQ(load(many, &err_gz), expect);
}

TEST(Loader, DamagedGzipIsRefused) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "ACGTTGCAAGTCCGTA"[i % 16];
  const std::string gz = gzip_text(text);
  std::string flipped = gz;
  // Damages the compressed data in the middle of the stream.
  flipped[gz.size() / 2] ^= 0x55;
  std::string bad_crc = gz;
  // A gzip member ends with four bytes of CRC and four of length, so the sixth byte from the end
  // lies in the CRC while the data itself stays intact.
  bad_crc[gz.size() - 6] ^= 1;
  const std::string cases[] = {gz.substr(0, gz.size() - 5), gz.substr(0, 12), flipped, bad_crc,
                               gz + "trailing"};
  int i = 0;
  for (const std::string& bytes : cases) {
    const std::string path = temp_file("bad" + std::to_string(i++) + ".gz", bytes);
    SCOPED_TRACE(path);
    EXPECT_EXIT(as_command_line([&] { CreateData(path.c_str(), 4); }), testing::ExitedWithCode(1),
                "^\\* Error : file \".*\" : damaged or truncated gzip stream\n$");
  }
}

// A pipe can be read only once: it must load as the same text in a file does.
TEST(Loader, PipeLoadsAsTheFile) {
  std::string text;
  // Every 61st step starts a record, giving up to 60 * 9 = 540 letters in each. The letters before
  // the first header are dropped by both loads.
  for (int i = 0; i < 20000; ++i) text += i % 61 == 60 ? "\n>r\n" : "ACGTACGGT";
  const store_view expect = view_text(text);
  for (const std::string& bytes : {text, gzip_text(text)}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Needs its own thread: the plain text is about 178 KB, more than a Linux pipe holds by
    // default, so writing it all before reading would block.
    std::thread writer([&] {
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t n = write(fds[1], bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // The reader sees the end of the text only once the write end is closed.
      close(fds[1]);
    });
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    sequence_store* st = CreateData(path.c_str(), 4);
    // Joined before the read end is closed, because a write to a pipe without a reader raises
    // SIGPIPE.
    writer.join();
    close(fds[0]);
    store_view v = view_of(st);
    free_store(st);
    // The fallback chunk name is the path, the rest must match.
    EXPECT_EQ(v, expect);
  }
}

// A genome-sized gzip file of several records (lower case, N runs, lines of 80): the parallel
// walk over many segments gives the store of the sequential one.
TEST(Loader, GenomeSizedFileInParallel) {
  std::mt19937 rng(11);
  std::string text;
  // From millions of letters down to a single one, so that segments and records differ widely in
  // size.
  const int sizes[] = {5000000, 120000, 80000, 3000, 1};
  std::int64_t total = 0;
  for (int r = 0; r < 5; ++r) {
    text += ">record " + std::to_string(r) + " of a genome\n";
    std::string seq(static_cast<std::size_t>(sizes[r]), 'A');
    for (char& c : seq) c = "ACGTACGTACGTacgtN"[rng() % 17];
    for (std::size_t at = 0; at < seq.size(); at += 80) text += seq.substr(at, 80) + "\n";
    total += sizes[r];
  }
  const std::string path = temp_file("genome.fa.gz", gzip_text(text));
  sequence_store* st = CreateData(path.c_str(), 4);
  EXPECT_EQ(st->nbchunks, 5);
  EXPECT_EQ(st->size, total);
  sequence_store* one = load_text(text, 1);
  sequence_store* many = load_text(text, 8);
  const store_view v = view_of(st);
  // A failing EXPECT_EQ would print both views, with over five million letters each.
  EXPECT_TRUE(view_of(one) == v);
  EXPECT_TRUE(view_of(many) == v);
  EXPECT_EQ(v.names[0], "record_0_of_a_genome");
  free_store(one);
  free_store(many);
  free_store(st);
}

TEST(Loader, TrinucleotidePairFrequencies) {
  sequence_store* a = load_text("AAAC");  // AAA, AAC and their complements GTT, TTT
  sequence_store* b = load_text("GGG");
  static double f[64][64];
  trinucleotide_pair_freq(a, b, f);
  // The first store has four trinucleotides with a share of 1/4 each, the second has GGG and CCC
  // with 1/2 each; a pair gets the product, 1/8.
  EXPECT_DOUBLE_EQ(f[tri_index("AAA")][tri_index("GGG")], 1.0 / 8);
  EXPECT_DOUBLE_EQ(f[tri_index("AAC")][tri_index("CCC")], 1.0 / 8);
  EXPECT_DOUBLE_EQ(f[tri_index("ACG")][tri_index("GGG")], 0.0);
  double sum = 0;
  for (auto& row : f)
    for (double x : row) sum += x;
  EXPECT_DOUBLE_EQ(sum, 1.0);
  sequence_store* n = load_text("NNNN");  // no trinucleotide at all
  // With a total of zero the result must be 0; a NaN from dividing by it would fail the
  // comparison.
  trinucleotide_pair_freq(a, n, f);
  EXPECT_EQ(f[tri_index("AAA")][tri_index("AAA")], 0.0);
  free_store(a);
  free_store(b);
  free_store(n);
}

}  // namespace
