// The public API over the engine's in-process run (engine_run.h).
#include "drav/drav.h"

#include <unistd.h>

#include <charconv>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "api/engine_run.h"
#include "output/formats.h"

namespace drav {

namespace {

// The newline stays in the result, so a one-line text comes back whole, as does a text with no
// newline at all.
std::string first_line(const std::string& text) {
  const std::size_t nl = text.find('\n');
  return nl == std::string::npos ? text : text.substr(0, nl + 1);
}

[[noreturn]] void fail(const std::string& message) {
  throw error(1, "* Error : \"" + message + "\" \n");
}

// Called without a precision, std::to_chars writes the shortest text that reads back as the same
// double, whatever the locale: 0.05 gives "0.05". That form of a double fits well within 64
// characters, so the error code is not looked at.
std::string number(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A file name as an argument: one that starts with '-' would read as an option.
std::string file_argument(const std::string& path) {
  if (path.empty()) fail("an input file name is empty");
  return path[0] == '-' ? "./" + path : path;
}

// Records given in memory, as a FASTA file that lives as long as this value.
class temporary_fasta {
 public:
  // The records are checked before the file is created, so a refused record leaves nothing on
  // disk.
  explicit temporary_fasta(const std::vector<sequence>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const sequence& r = records[i];
      // A line break in a name would end the header early and turn the rest into letters; a '>'
      // among the letters could start another record. A '>' inside a name is allowed.
      if (r.name.find_first_of("\r\n") != std::string::npos ||
          r.letters.find_first_of("\r\n>") != std::string::npos)
        fail("record " + std::to_string(i + 1) + " given in memory holds a line break or '>'");
    }
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/drav-XXXXXX.fa";
    // mkstemps fills in the XXXXXX within path_ itself, so path_ then holds the real name; 3 is
    // the length of the ".fa" suffix it must leave alone.
    const int fd = mkstemps(path_.data(), 3);
    if (fd < 0) fail("Can't create a temporary file in \"" + path_.substr(0, path_.rfind('/')) + "\"");
    FILE* f = fdopen(fd, "w");
    bool ok = f != nullptr;
    for (const sequence& r : records)
      if (ok) ok = std::fprintf(f, ">%s\n%s\n", r.name.c_str(), r.letters.c_str()) >= 0;
    // Buffered output may reach the disk only here, so a full disk can first show up as a failing
    // fclose. fclose also closes fd, which leaves the bare close below for the case where fdopen
    // failed.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (f == nullptr) close(fd);
    if (!ok) {
      // A constructor that throws gets no destructor call, so the file has to be removed by hand
      // here.
      std::remove(path_.c_str());
      fail("Can't write the temporary file \"" + path_ + "\"");
    }
  }
  ~temporary_fasta() { std::remove(path_.c_str()); }
  temporary_fasta(const temporary_fasta&) = delete;
  temporary_fasta& operator=(const temporary_fasta&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file of an input for one run: its own, or a temporary one of its records.
struct input_file {
  // An empty input leaves path empty, and the callers then pass no second file. For records in
  // memory the object must outlive the run, since its destruction deletes the file.
  explicit input_file(const input& in) {
    if (in.in_memory()) {
      temporary.emplace(in.records());
      path = temporary->path();
    } else if (!in.empty()) {
      path = file_argument(in.path());
    }
  }
  std::optional<temporary_fasta> temporary;
  std::string path;
};

std::vector<std::string> run_arguments(const index& target, const input_file& query,
                                       const options& opts) {
  std::vector<std::string> args = opts.arguments();
  args.push_back(target.path());
  if (!query.path.empty()) args.push_back(query.path);
  return args;
}

}  // namespace

// message_ is cut from text_ and not from the parameter, which has been moved from by then.
// Members are initialised in declaration order, so text_ has to be declared before message_.
error::error(int status, std::string text)
    : status_(status), text_(std::move(text)), message_(first_line(text_)) {}

// Only what differs from a default-constructed options is written, so untouched options give an
// empty list. A name and its value are separate elements, such as "-P" and "4", so values need no
// quoting.
std::vector<std::string> options::arguments() const {
  const options d;
  std::vector<std::string> a;
  auto add = [&a](const char* name, std::string value) {
    a.push_back(name);
    a.push_back(std::move(value));
  };
  auto flag = [&a](const char* name, bool on) {
    if (on) a.push_back(name);
  };
  // The command line's table order; -M comes before -C and -G, which refine it.
  if (format != d.format) add("-d", format);
  if (reverse != d.reverse) add("-r", std::to_string(reverse));
  flag("-l", lowercase);
  flag("-R", mask_repeats);
  if (sort != d.sort) add("-s", std::to_string(sort));
  if (tandem != d.tandem) add("-T", std::to_string(tandem));
  if (ungapped_limit != d.ungapped_limit) add("-O", std::to_string(ungapped_limit));
  if (chunk != d.chunk) add("-S", std::to_string(chunk));
  if (matrix != d.matrix) add("-M", std::to_string(matrix));
  if (!costs.empty()) add("-C", costs);
  if (!gaps.empty()) add("-G", gaps);
  if (xdrop != d.xdrop) add("-X", std::to_string(xdrop));
  if (evalue != d.evalue) add("-E", number(evalue));
  if (!lambda.empty()) add("-L", lambda);
  // Both bounds share one argument, so changing either one sends both.
  if (window_min != d.window_min || window_max != d.window_max)
    add("-W", std::to_string(window_min) + "," + std::to_string(window_max));
  if (window_coef != d.window_coef) add("-w", number(window_coef));
  if (!pattern.empty()) add("-p", pattern);
  if (hit_criterion != d.hit_criterion) add("-c", std::to_string(hit_criterion));
  if (entropy_min != d.entropy_min) add("-e", number(entropy_min));
  if (trim != d.trim) add("-t", number(trim));
  if (mutation_rate != d.mutation_rate) add("-m", std::to_string(mutation_rate));
  if (alpha != d.alpha) add("-a", std::to_string(alpha));
  if (indel_rate != d.indel_rate) add("-i", std::to_string(indel_rate));
  flag("-g", gapped_stats);
  if (!search_space.empty()) add("-z", search_space);
  if (!composition.empty()) add("-Z", composition);
  if (threads != d.threads) add("-P", std::to_string(threads));
  flag("-1", one_to_one);
  flag("-N", no_cache);
  static const char* const kOwn[] = {"-o", "--output", "-D", "--dotplot", "-y", "--summary", "-u", "--merge",
                                     "-U", "--stats-only", "-Y", "--shard", "-h", "--help", "-v", "--version",
                                     "-q", "--quiet"};
  for (const std::string& e : extra) {
    for (const char* own : kOwn) {
      const std::size_t n = std::strlen(own);
      // A long name is also refused with a value attached: "--output=x" has '=' at index 8 and
      // fails, while "--outputs" passes. e[n] is in range here, because e starts with own and is
      // longer than it.
      if (e.compare(0, n, own) == 0 && (e.size() == n || (own[1] == '-' && e[n] == '=')))
        fail("\"" + e + "\" is a search's own argument: it cannot be given among the extra options");
    }
    a.push_back(e);
  }
  return a;
}

void options::check() const { detail::check_arguments(arguments()); }

// The temporary file lives as long as the state, because every search names its path again in the
// arguments.
struct index::state {
  options defaults;
  std::optional<temporary_fasta> temporary;
  std::string path;
  std::shared_ptr<const first_input> first;  // read once, shared by every search
};

index::index(const input& first, options defaults) {
  if (first.empty()) fail("an index needs a file or records");
  auto s = std::make_shared<state>();
  s->defaults = std::move(defaults);
  if (first.in_memory()) {
    s->temporary.emplace(first.records());
    s->path = s->temporary->path();
  } else {
    s->path = file_argument(first.path());
  }
  std::vector<std::string> args = s->defaults.arguments();
  args.push_back(s->path);
  detail::check_arguments(args);  // the options, and a file that opens
  s->first = detail::load_first(s->path, s->defaults);
  // state_ is set last: if a step above throws, s is released and its temporary file goes with it.
  state_ = std::move(s);
}

const options& index::defaults() const { return state_->defaults; }
const std::string& index::path() const { return state_->path; }

result search(const index& target, const input& query) {
  return search(target, query, target.defaults());
}

// The argument list comes from opts alone, not merged with the index's defaults: a field left
// unset in opts does not pick up the index's value.
result search(const index& target, const input& query, const options& opts) {
  const input_file second(query);
  result r;
  detail::run_engine(run_arguments(target, second, opts), &r, target.state_->first.get());
  return r;
}

void search_to_file(const index& target, const input& query, const options& opts,
                    const std::string& output_path) {
  const input_file second(query);
  std::vector<std::string> args = opts.arguments();  // as `drav OPTIONS -o FILE FIRST SECOND`
  // The output option is added here, which is why options::arguments refuses "-o" among the
  // extras. The run gets a null result, unlike in search.
  args.insert(args.end(), {"-o", file_argument(output_path), target.path()});
  if (!second.path.empty()) args.push_back(second.path);
  detail::run_engine(args, nullptr, target.state_->first.get());
}

const char* version() { return kDravVersion; }

}  // namespace drav
