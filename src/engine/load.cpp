#include "engine/load.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "core/messages.h"
#include "engine/cmdline.h"
#include "scoring/setup.h"
#include "seeds/key_index.h"
#include "seeds/seed_patterns.h"
#include "sequence/file_text.h"
#include "sequence/inputs.h"
#include "sequence/loader.h"
#include "sequence/repeat_mask.h"
#include "sequence/reverse.h"

namespace {

// True when both names lead to one stream that can be read only once (the same FIFO, or
// /dev/stdin twice): a second open would wait for a writer that has gone.
bool one_stream_twice(const char* a, const char* b) {
  struct stat sa {}, sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && !S_ISREG(sa.st_mode);
}

}  // namespace

long first_text_length(const run_options& o, const sequence_store* s) {
  return o.chunk > 0 && o.chunk <= s->nbchunks ? s->chunksize[o.chunk - 1] : s->size;
}

namespace {

// What follows the reading of the stores: -p auto's choice, the record count check, the
// repeat mask, the store checks and the progress dots table.
void finish_index(const run_options& o, seed_set* seeds, search_index* index, int* first_chunk, int* last_chunk) {
  sequence_store* s1 = index->first.get();
  sequence_store* s2 = index->second.get();
  // A shard chooses by the sizes of the whole inputs, as one run on them does.
  if (seeds->automatic) {
    *seeds = family_seed_set(choose_seed_family(
        static_cast<double>(search_space1(o, static_cast<int>(first_text_length(o, s1)))),
        static_cast<double>(search_space2(o, s2->size))));
    seeds->automatic = true;
  }
  // Each first-file record long enough for the seeds is indexed and scanned on its own, tens
  // of microseconds at least apiece; the second file's records cost nothing each. Millions of
  // them (reads) as the first file would run for hours: refused before any work, with the way
  // out.
  if (o.chunk == 0) {
    int indexed = 0;
    for (int c = 0; c < s1->nbchunks; ++c) indexed += s1->chunksize[c] >= seeds->span_min;
    if (indexed >= kFirstFileRecordsMax)
      print_error("the first file holds %d records to index: each is indexed and scanned on its "
                  "own, which takes hours for millions of records; give this file second (it is "
                  "then scanned in one pass; the two files swap places in the output), or select "
                  "records with -S",
                  indexed);
  }
  if (o.mask_repeats) {
    // Lower case then marks the repeats; a self comparison has one store to mask.
    std::uint8_t* texts[2] = {s1->data, s2->data};
    const int sizes[2] = {s1->size, s2->size};
    mask_repeats(texts, sizes, s2 == s1 ? 1 : 2);
  }
  check_stores(s1, s2 != s1 ? s2 : nullptr, o.chunk, seeds->span_min, first_chunk, last_chunk,
               o.shard != 0);
  index->dots.reset(ComputeDotsTable(s1->nbchunks, s1->chunksize, o.reverse));
}

}  // namespace

search_index load_index(const run_options& o, seed_set* seeds, int* first_chunk, int* last_chunk,
                        const first_input* first) {
  if (o.file_count == 0) option_error(o, "No file found", " ... ", "give at least one file ...");
  search_index index;
  if (first != nullptr) {
    // -R masks by the words of both inputs: the run masks a copy of its own.
    index.first = o.mask_repeats ? own_store(copy_store(*first->store)) : first->store;
    index.second = o.file_count == 2 ? own_store(CreateData(o.file_names[1], o.threads)) : index.first;
  } else if (o.file_count == 2 && one_stream_twice(o.file_names[0], o.file_names[1])) {
    // Read once; two stores of the same text make the run of a file given twice.
    held_file_text held;
    const file_text& text = held.text;
    read_file_text(o.file_names[0], &held.text, true);
    const int segments = load_segments(text.size, o.threads);
    index.first = own_store(CreateDataFromText(o.file_names[0], text.bytes, text.size, kStoreLettersMax, segments));
    index.second = own_store(CreateDataFromText(o.file_names[1], text.bytes, text.size, kStoreLettersMax, segments));
  } else {
    index.first = own_store(CreateData(o.file_names[0], o.threads));
    index.second = o.file_count == 2 ? own_store(CreateData(o.file_names[1], o.threads)) : index.first;
  }
  finish_index(o, seeds, &index, first_chunk, last_chunk);
  return index;
}

first_input load_first_input(const char* file_name, int threads, bool with_reverse) {
  first_input first;
  first.store = own_store(CreateData(file_name, threads));
  const sequence_store* s = first.store.get();
  if (with_reverse)
    first.reverse = own_text(CreateDataReverseComplement(s->data, s->size, s->nbchunks, s->chunksize, s->chunkstart));
  return first;
}

std::shared_ptr<const first_keys> build_first_keys(const first_input& first, const run_options& o,
                                                   const seed_set& seeds) {
  const sequence_store* s = first.store.get();
  if (seeds.automatic || o.mask_repeats || (o.reverse != 0 && !first.reverse)) return nullptr;
  // The code starts of every chunk and strand are held at once (the position lists are what a
  // unit builds anyway): within a bound, not for thousands of records.
  const int strands = o.reverse == 2 ? 2 : 1;
  long long built = 0;
  for (int c = 0; c < s->nbchunks; ++c) built += s->chunksize[c] >= seeds.span_min;
  long double starts = 0;
  for (int i = 0; i < seeds.count; ++i) starts += 4.0L * ((1LL << seeds.bitweight[i]) + 1);
  if (starts * static_cast<long double>(built * strands) > std::max(64.0L * (1 << 20), 8.0L * s->size)) return nullptr;
  auto keys = std::make_shared<first_keys>();
  for (int i = 0; i < seeds.count; ++i) keys->patterns.emplace_back(seeds.pattern[i]);
  keys->trim = o.trim;
  keys->lowercase = o.lowercase;
  search_counters ignored;
  const auto masked = masked_codes(o.lowercase != 0);  // -R, the other mask, takes no shared tables
  for (int reverse = 0; reverse < 2; ++reverse) {
    if (o.reverse != 2 && o.reverse != reverse) continue;
    const std::uint8_t* text = reverse ? first.reverse.get() : s->data;
    auto& tables = keys->tables[reverse];
    tables.resize(static_cast<std::size_t>(s->nbchunks));
    for (int c = 0; c < s->nbchunks; ++c) {
      if (s->chunksize[c] < seeds.span_min) continue;
      auto t = std::make_unique<key_tables>();
      build_key_tables(text + s->chunkstart[c], s->chunksize[c], seeds.count, seeds.pattern, masked.data(), o.trim,
                       t.get(), &ignored);
      // The scan reads the directories and the lists alone: the build's scratch goes.
      std::free(t->keycode_count);
      t->keycode_count = nullptr;
      t->count_bits = -1;
      for (int i = 0; i < seeds.count; ++i) {
        std::free(t->keycode_first_list_pos[i]);
        t->keycode_first_list_pos[i] = nullptr;
      }
      tables[static_cast<std::size_t>(c)] = std::move(t);
    }
  }
  return keys;
}

bool keys_fit(const first_keys& keys, const run_options& o, const seed_set& seeds) {
  if (seeds.automatic || o.trim != keys.trim || o.lowercase != keys.lowercase ||
      static_cast<std::size_t>(seeds.count) != keys.patterns.size())
    return false;
  for (int i = 0; i < seeds.count; ++i)
    if (keys.patterns[static_cast<std::size_t>(i)] != seeds.pattern[i]) return false;
  return true;
}

search_index index_from_texts(const run_options& o, seed_set* seeds, const input_text& first,
                              const input_text* second, int* first_chunk, int* last_chunk) {
  search_index index;
  const auto bytes = [](const input_text& t) { return reinterpret_cast<const std::uint8_t*>(t.text.data()); };
  const auto segments = [&o](const input_text& t) { return load_segments(t.text.size(), o.threads); };
  index.first = own_store(
      CreateDataFromText(first.name, bytes(first), first.text.size(), kStoreLettersMax, segments(first)));
  index.second = second ? own_store(CreateDataFromText(second->name, bytes(*second), second->text.size(),
                                                       kStoreLettersMax, segments(*second)))
                        : index.first;
  finish_index(o, seeds, &index, first_chunk, last_chunk);
  return index;
}
