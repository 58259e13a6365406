// A program that uses drav as a library (include/drav/drav.h only):
//   align TARGET.fa QUERY.fa [FORMAT]
// prints one line per alignment, then the bytes of `drav -d FORMAT TARGET.fa QUERY.fa`
// (default paf). Build it against an installed drav with examples/library/CMakeLists.txt
// (find_package) or with `c++ -std=c++20 align.cpp $(pkg-config --cflags --libs drav)`.
#include <drav/drav.h>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: align TARGET.fa QUERY.fa [FORMAT]\n";
    return 2;
  }
  try {
    drav::options opts;
    opts.format = argc > 3 ? argv[3] : "paf";
    const drav::index target(argv[1], opts);
    const drav::result r = drav::search(target, argv[2]);
    for (const drav::alignment& a : r.alignments)
      std::printf("%s\t%lld\t%lld\t%s\t%lld\t%lld\t%c\t%lld\t%g\t%.4f\t%s\n", a.target.c_str(),
                  a.target_start, a.target_end, a.query.c_str(), a.query_start, a.query_end,
                  a.strand, a.score, a.evalue, a.identity, a.cigar.c_str());
    std::fwrite(r.output.data(), 1, r.output.size(), stdout);
    return 0;
  } catch (const drav::error& e) {
    std::cerr << e.what();
    return e.status();
  }
}
