#include "api/engine_run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "core/search_index.h"
#include "engine/cmdline.h"
#include "engine/load.h"
#include "engine/run.h"
#include "output/alignment_record.h"

namespace drav::detail {

namespace {

// The public form of a record: the same fields, identity as a fraction.
alignment to_alignment(const alignment_record& a) {
  alignment r;
  r.target = a.target_name;
  r.query = a.query_name;
  r.target_length = a.target_size;
  r.query_length = a.query_size;
  r.target_start = a.target_begin;
  r.target_end = a.target_end;
  r.query_start = a.query_begin;
  r.query_end = a.query_end;
  r.strand = a.strand;
  r.score = a.score;
  r.evalue = a.evalue;
  r.bit_score = a.bit_score;
  r.identical = a.identical();
  r.columns = a.columns();
  r.identity = r.columns > 0 ? static_cast<double>(r.identical) / static_cast<double>(r.columns) : 0.0;
  r.cigar = a.cigar;
  return r;
}

// The words of a command line the engine reads: "drav", then head, args and tail, with the
// argv the parser takes (pointing into the words, so the value stays where it is made).
class command_line {
 public:
  command_line(std::vector<std::string> head, const std::vector<std::string>& args,
               std::vector<std::string> tail = {})
      : words_(std::move(head)) {
    words_.insert(words_.begin(), "drav");
    words_.insert(words_.end(), args.begin(), args.end());
    words_.insert(words_.end(), tail.begin(), tail.end());
    for (std::string& w : words_) argv_.push_back(w.data());
    argv_.push_back(nullptr);
  }
  command_line(const command_line&) = delete;
  command_line& operator=(const command_line&) = delete;
  int argc() const { return static_cast<int>(argv_.size() - 1); }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

// The engine's error as the public one, with its status and text.
[[noreturn]] void throw_public(const drav_error& e) { throw error(e.status() != 0 ? e.status() : 1, e.text()); }

}  // namespace

void run_engine(const std::vector<std::string>& args, result* out, const first_input* first) {
  command_line line({"-q"}, args);

  char* bytes = nullptr;
  std::size_t size = 0;
  FILE* memory = out != nullptr ? open_memstream(&bytes, &size) : nullptr;
  if (out != nullptr && memory == nullptr)
    throw error(1, "* Allocation Error :\"output\", function \"search()\"\n");
  run_hooks hooks;
  hooks.output = memory;
  hooks.first = first;
  std::vector<alignment> found;
  if (out != nullptr)
    hooks.results = [&found](const result_context& ctx, const MA* head) {
      visit_alignments(ctx, head, [&found](const alignment_record& a) { found.push_back(to_alignment(a)); });
    };
  std::optional<drav_error> failure;
  std::exception_ptr other;
  // A run writing a regular -o file holds the handlers that remove its temporary file on
  // SIGINT, SIGTERM, SIGHUP and std::terminate while it runs (core/output_files.h).
  try {
    drav_main(line.argc(), line.argv(), hooks);
  } catch (const drav_error& e) {
    failure = e;
  } catch (...) {
    other = std::current_exception();
  }
  if (memory != nullptr) {
    std::fclose(memory);
    if (!failure && !other) {
      out->output.assign(bytes, size);
      out->alignments = std::move(found);
    }
    std::free(bytes);
  }
  if (other) std::rethrow_exception(other);
  if (failure) throw_public(*failure);
}

std::shared_ptr<const first_input> load_first(const std::string& path, const options& opts) {
  command_line line({}, opts.arguments(), {path});
  std::optional<drav_error> failure;
  std::shared_ptr<first_input> first;
  try {
    first = std::make_shared<first_input>(load_first_input(path.c_str(), opts.threads, opts.reverse != 0));
    // The key tables with the seeds, -t and -l of the index's options (what the parse sets).
    auto parsed = std::make_unique<run_options>();
    parsed->first_read = 1;
    parse_command_line(line.argc(), line.argv(), parsed.get());
    first->keys = build_first_keys(*first, *parsed, parsed->seeds);
  } catch (const drav_error& e) {
    failure = e;
  }
  if (failure) throw_public(*failure);
  return first;
}

void check_arguments(const std::vector<std::string>& args) {
  command_line line({}, args, {"/dev/null"});
  std::optional<drav_error> failure;
  try {
    const auto parsed = std::make_unique<run_options>();  // 32 KB of file names
    parse_command_line(line.argc(), line.argv(), parsed.get());
  } catch (const drav_error& e) {
    failure = e;
  }
  if (failure) throw_public(*failure);
}

}  // namespace drav::detail
