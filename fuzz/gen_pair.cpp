// Writes a related pair of multi-FASTA files for the ThreadSanitizer run:
//   gen_pair <first.fa> <second.fa> <letters> <seed>
// The first file holds two random chunks; the second is a mutated copy of both (about 12%
// substitutions, 1% short indels) with every fourth block of 5 kb reverse-complemented, so that
// both strands find alignments all along.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t g_state;

unsigned next_random() {
  g_state = g_state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>(g_state >> 33);
}

char base() { return "ACGT"[next_random() & 3]; }

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

std::string mutated(const std::string& a) {
  std::string b;
  for (char c : a) {
    const unsigned r = next_random() % 1000;
    if (r < 120)
      b += base();
    else if (r < 125)
      continue;
    else if (r < 130)
      b += std::string(1, c) + base();
    else
      b += c;
  }
  return b;
}

void write_fasta(FILE* f, const char* name, const std::string& s) {
  std::fprintf(f, ">%s\n", name);
  for (std::size_t i = 0; i < s.size(); i += 70) std::fprintf(f, "%.70s\n", s.c_str() + i);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gen_pair <first.fa> <second.fa> <letters> <seed>\n");
    return 1;
  }
  const std::size_t letters = std::strtoul(argv[3], nullptr, 10);
  g_state = std::strtoull(argv[4], nullptr, 10);
  std::string a1, a2;
  for (std::size_t i = 0; i < letters / 2; ++i) a1 += base();
  for (std::size_t i = 0; i < letters - letters / 2; ++i) a2 += base();
  std::string b;
  const std::string a = a1 + a2;
  constexpr std::size_t kBlock = 5000;
  for (std::size_t i = 0; i < a.size(); i += kBlock) {
    std::string piece = mutated(a.substr(i, kBlock));
    b += i / kBlock % 4 == 3 ? reverse_complement(piece) : piece;
  }
  FILE* f1 = std::fopen(argv[1], "w");
  FILE* f2 = std::fopen(argv[2], "w");
  if (!f1 || !f2) return 1;
  write_fasta(f1, "first_a", a1);
  write_fasta(f1, "first_b", a2);
  write_fasta(f2, "second", b);
  return std::fclose(f1) != 0 || std::fclose(f2) != 0;
}
