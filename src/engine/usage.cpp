// The usage screen: every option with the value in force when it is printed.
#include <cstdio>

#include "core/messages.h"
#include "core/params.h"  // kMaxSeeds
#include "engine/cmdline.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"

namespace {

// The field width makes the line at least 79 columns wide, whatever the argument, and sets the
// groups of options apart.
void separator(FILE* f) { std::fprintf(f, "%79s\n", ""); }

// "index : [match,transversion,transition],(open,ext)"; the "other" cost is not shown.
void preset(FILE* f, int i) {
  // Column 3 of the preset row is the cost left out, so the gap costs come from columns 4 and 5.
  // The fixed widths let two presets on a line form columns.
  std::fprintf(f, "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)", static_cast<long>(i),
               static_cast<long>(kPresets[i][0]), static_cast<long>(kPresets[i][1]),
               static_cast<long>(kPresets[i][2]), static_cast<long>(kPresets[i][4]),
               static_cast<long>(kPresets[i][5]));
}

// A negative second index prints one preset alone, which an odd number of presets needs for its
// last line.
void preset_line(FILE* f, int first, int second) {
  std::fputs("               ", f);
  preset(f, first);
  if (second >= 0) {
    std::fputs("  ", f);
    preset(f, second);
  }
  std::fputs("\n", f);
}

}  // namespace

// Fixed text goes through fputs and text with values through fprintf, so a percent sign is doubled
// in the second kind only. Keep to that when moving a line from one to the other. The defaults
// shown are whatever o holds at the call, so options parsed earlier would show in them.
void write_usage(FILE* f, const run_options& o) {
  std::fputs("* Usage :\n", f);
  std::fputs("  drav [options] { file.mfas | file1.mfas file2.mfas }\n", f);
  std::fputs("      -h       display this Help screen\n", f);
  std::fputs("      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
             "                  1 : Display alignment positions + alignments + stats (default)\n"
             "                  2 : Display blast-like tabular output\n"
             "                  3 : Display light tabular output (better for post-processing)\n"
             "                  4 : Display BED file output\n"
             "                  5 : Display PSL file output\n"
             "                  or a standard format by name: paf, sam, bam, maf, blast6,\n"
             "                  blast7, bed, psl\n", f);
  // The numbers are the values of o.reverse that the rest of the run tests: any value but 0 needs
  // the reverse complement of the first file, and 2 doubles the units of work that the memory
  // check counts.
  std::fputs("      -r <int>    0 : process forward (query) strand\n"
             "                  1 : process Reverse complement strand\n"
             "                  2 : process both forward and Reverse complement strands (default)\n",
             f);
  std::fputs("      -o <str> Output file\n", f);
  std::fputs("      -l       mask Lowercase regions (seed algorithm only)\n", f);
  // Written with fprintf although no value is inserted, hence the doubled percent signs in the
  // three identity lines.
  std::fprintf(f, "      -s <int> Sort according to\n"
                  "                  0 : alignment scores\n"
                  "                  1 : entropy\n"
                  "                  2 : mutual information (experimental)\n"
                  "                  3 : both entropy and score\n"
                  "                  4 : positions on the 1st file\n"
                  "                  5 : positions on the 2nd file\n"
                  "                  6 : alignment %% id\n"
                  "                  7 : 1st file sequence %% id\n"
                  "                  8 : 2nd file sequence %% id\n");
  // The codes are built from two digits: the last one is a criterion from 0 to 8 of the list
  // above, and the tens choose the chunk order added to it. So 14 sorts by position on the first
  // file within the order of the first file's chunks, and 24 does so within the order of the
  // second's.
  std::fputs("                  10-18 : (0-8) + sort by \"first fasta-chunk order\"\n"
             "                  20-28 : (0-8) + sort by \"second fasta-chunk order\"\n"
             "                  30-38 : (0-8) + sort by \"both first/second chunks order\"\n", f);
  // The last digit keeps its meaning here: 42 is 12 with the best score per first-file chunk
  // deciding the order of the chunks.
  std::fputs("                  40-48 : equivalent to (10-18) where \"best score for fst "
             "fasta-chunk\" replaces \"...\"\n"
             "                  50-58 : equivalent to (20-28) where \"best score for snd "
             "fasta-chunk\" replaces \"...\"\n", f);
  std::fputs("                  60-68 : equivalent to (70-78), where \"sort by best score of fst "
             "fasta-chunk\" replaces \"...\"\n"
             "                  70-78 : BLAST-like behavior : \"keep fst fasta-chunk order\", then "
             "trigger all hits for all good snd fasta-chunk\n"
             "                  80-88 : equivalent to (30-38) where \"best score for fst/snd "
             "fasta-chunk\"\" replaces \"...\"\n", f);
  std::fputs("      -v       display the current Version\n", f);
  separator(f);
  // The default named here is fixed text, not a value read from o, so it has to be edited by hand
  // if the default matrix changes.
  std::fputs("      -M <int> select a scoring Matrix (default 3):\n"
             "               [Match,Transversion,Transition],(Gopen,Gext)\n", f);
  // The presets are listed by index, 0 to 4, two to a line. One added to kPresets appears on the
  // screen only when a line is added here.
  preset_line(f, 0, 1);
  preset_line(f, 2, 3);
  preset_line(f, 4, -1);
  std::fputs("      -C <int>[,<int>[,<int>[,<int>]]]\n"
             "               reset match/mismatch/transistion/other Costs (penalties)\n"
             "               you can also give the 16 values of matrix (ACGT order)\n", f);
  std::fputs("      -G <int>,<int> reset Gap opening/extension penalties\n", f);
  // This is the short form with two values; the longer form, with the length correction and the
  // drift, is described under -g below.
  std::fputs("      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n", f);
  std::fprintf(f, "      -X <int>  Xdrop threshold score (default %ld)\n",
               static_cast<long>(o.xdrop));
  // Two significant digits are shown: a threshold of 10 prints as 10, but 100 prints as 1e+02.
  std::fprintf(f, "      -E <int>  E-value threshold (default %1.2g)\n", o.evalue);
  // The upper bound follows from the 64 possible trinucleotides: when all are equally frequent,
  // the entropy is log2(64) = 6 bits.
  std::fprintf(f, "      -e <real> low complexity filter :\n"
                  "                minimal allowed Entropy of trinucleotide distribution\n"
                  "                ranging between 0 (no filter) and 6 (default %1.2f)\n",
               o.entropy_min);
  separator(f);
  std::fprintf(f, "      -O <int> memory limit of the number of ungapped alignments (default %ld)\n",
               static_cast<long>(o.ungapped_limit));
  // Sequences are counted from 1, which leaves 0 free to mean the whole file; the parameter
  // summary subtracts 1 before it looks up the size.
  std::fprintf(f, "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n"
                  "                 * use 0 to select the full first multi-fasta file\n",
               static_cast<long>(o.chunk));
  std::fprintf(f, "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
                  "               valid for single sequence comparison only (default %ld bp)\n",
               static_cast<long>(o.tandem));
  separator(f);
  // The maximum is taken from kMaxSeeds, so this text follows the constant. The quotes in the
  // examples matter to a user, since a shell may treat an unquoted # as the start of a comment.
  std::fprintf(f, "      -p <str> seed Pattern(s)\n"
                  "                 * use '#' for match\n"
                  "                 * use '@' for match or transition\n"
                  "                 * use '-' or '_' for joker\n"
                  "                 * use ',' for seed separator (max: %ld seeds)\n"
                  "                 - example with one seed :\n"
                  "                    drav file.fas -p  \"#@#--##--#-##@#\"\n"
                  "                 - example with two complementary seeds :\n"
                  "                    drav file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n",
               static_cast<long>(kMaxSeeds));
  std::fputs("                 (default  \"", f);
  const seed_set& seeds = g_derived.seeds;
  // Each pattern is followed by a comma, the last one by the closing quote that matches the one
  // opened above. Two patterns A and B therefore print as "A,B", the same form that -p takes.
  for (int i = 0; i < seeds.count; ++i)
    std::fprintf(f, "%s%c", seeds.pattern[i], i + 1 < seeds.count ? ',' : '"');
  std::fputs(")\n", f);
  // The choice also shows in the statistics report, which prints the single hit tests and
  // extensions only for criterion 1.
  std::fprintf(f, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
               static_cast<long>(o.hit_criterion));
  separator(f);
  std::fprintf(f, "      -t <real> Trim out over-represented seeds codes\n"
                  "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n",
               o.trim);
  // This and the next two options are whole percentages, printed with a doubled percent sign after
  // the number. The parameter summary shows the same three values as tolerance, indels rate and
  // mutation rate.
  std::fprintf(f, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n",
               static_cast<long>(o.alpha));
  std::fprintf(f, "      -i <int> Indel rate (%%)                  (default %ld%%)\n",
               static_cast<long>(o.indel_rate));
  std::fprintf(f, "      -m <int> Mutation rate (%%)               (default %ld%%)\n",
               static_cast<long>(o.mutation_rate));
  separator(f);
  std::fprintf(f, "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
                  "                     alignments (default <%ld,%ld>)\n",
               static_cast<long>(o.window_min), static_cast<long>(o.window_max));
  std::fprintf(f, "      -w <real> Window size coefficient for post-processing and grouping\n"
                  "                alignments (default %g)\n"
                  "                NOTE : -w 0 disables post-processing\n",
               o.window_coef);
  separator(f);
  // The six values are in the order in which the statistics report prints its -L line. The report
  // leaves out the last two, drift and start, when there is no tail drift.
  std::fputs("      -g, --gapped-stats  E-values, bit scores and thresholds from Lambda and K of\n"
             "                the alignments this search reports between random texts of the\n"
             "                run's dinucleotide frequencies (fitted in a few seconds, then\n"
             "                cached), with the search space corrected for the alignment length;\n"
             "                the report gives them as -L <l>,<k>,<slope>,<base>,<drift>,<start>\n"
             "                for a rerun\n",
             f);
  separator(f);
  std::fputs("      -p, --pattern <name>  named seed family instead of a pattern list :\n"
             "                 ", f);
  // The names come from the kSeedFamilies table, so a new family is listed without a change here.
  // A comma follows each name but the last, after which the description goes on in the same line.
  for (int i = 0; i < kSeedFamilyCount; ++i)
    std::fprintf(f, "%s%s", kSeedFamilies[i].name, i + 1 < kSeedFamilyCount ? ", " : "");
  // The genome family and the chance-hit budget are printed from their constants, so the text
  // cannot drift away from them.
  std::fprintf(f, " : four seeds of that many bits\n"
                  "                 genome : the family for two genomes (%s)\n"
                  "                 auto : the lightest family whose chance hits stay within\n"
                  "                        %g per position and strand for the input sizes\n",
               kGenomeFamily, kChanceHitBudget);
  separator(f);
  std::fputs("      -q, --quiet  no progress dots, parameter summary or statistics report on\n"
             "                standard error; warnings and errors are still written\n",
             f);
  std::fputs("      -D, --dotplot <str>  write an SVG Dot plot of the alignments to file\n", f);
  separator(f);
  // These options serve one comparison split over several runs. -U gives the totals of the whole
  // inputs, which each shard run receives through -z and -Z so that its E-values refer to the
  // whole search; -Y places the shard's records within the whole inputs, and -u joins the keyed
  // outputs. The run refuses -u together with -U or -Y.
  std::fputs("      -U, --stats-only  print the statistics of the whole inputs as -z and -Z\n"
             "                options, and stop (streams the files: sizes beyond one run's\n"
             "                limit work)\n"
             "      -z, --search-space <int>,<int>  letters of the whole first and second\n"
             "                inputs, for the E-values and thresholds (default: this run's)\n"
             "      -Z, --composition <8 int>  A,C,G,T counts of the whole first then second\n"
             "                input, for the matrix correction, Lambda and K\n"
             "      -Y, --shard <int>,<int>,<int>,<int>  shard run: indexes of this run's\n"
             "                first records in the whole first and second inputs, records of\n"
             "                the whole first and second inputs; writes the keyed form that -u\n"
             "                merges\n"
             "      -u, --merge <str>  merge the keyed shard outputs listed in file <str> (a\n"
             "                name a line) into the output of one run on the whole inputs; with\n"
             "                -D and the two whole inputs as files, also its dot plot (shards\n"
             "                written with -D)\n",
             f);
  // Repeats become lower case and are then handled as with -l, so the masking affects where seeds
  // hit, not the alignment of masked letters.
  std::fputs("      -R, --mask-repeats  mask Repeats before seeding (tandem, low complexity, high\n"
             "                copy) as lower case, as with -l (seed algorithm only)\n",
             f);
  separator(f);
  // More threads also need more memory: the memory check counts half of them, rounded up, as
  // chunks indexed at once, each with its own tables. With -P 7 that is up to 4.
  std::fprintf(f, "      -P, --threads <int>  number of threads that work at once, 1 to 256\n"
                  "                (default %ld); the output is the same for every number\n",
               static_cast<long>(o.threads));
  separator(f);
  // The first three options need the alignments of the whole inputs, since a better one elsewhere
  // can displace or cut a piece. The run therefore refuses them together with -Y or -u.
  std::fputs("      -1, --one-to-one  keep a one-to-one subset: alignments taken by decreasing\n"
             "                score, each cut where it overlaps, on either genome, one kept\n"
             "                before it (pieces of fewer than 50 aligned pairs go)\n"
             "      -y, --summary <str>  write a comparison summary of the one-to-one set to\n"
             "                file <str> (a name ending in .tsv: tab-separated columns)\n"
             "      -d vcf  the SNPs and indels of the one-to-one set as VCF 4.2, the first\n"
             "                file as reference\n"
             "      -N, --no-cache  -g neither reads nor writes its cache of fitted statistics\n"
             "                ($XDG_CACHE_HOME/drav, default ~/.cache/drav)\n",
             f);
}

// Does not return. The thrown drav_error carries status 0, so the run stops as a normal end, and a
// caller that passes it to report_error gets that status back with standard output flushed.
void print_usage(const run_options& o) {
  write_usage(stdout, o);
  throw drav_error(0, "");
}

// Ends the run in the same way as print_usage, by a throw with status 0, so code placed after a
// call is not reached.
void print_version() {
  std::fputs("version 1.15\n", stdout);
  throw drav_error(0, "");
}
