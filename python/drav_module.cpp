// The Python module `drav`: a thin layer over include/drav/drav.h.
//   idx = drav.Index("target.fa", format="paf")      # or [(name, letters), ...] or {name: letters}
//   hits = idx.search("query.fa", threads=2)          # a sequence of drav.Alignment
//   hits.to_paf(), hits.to_format("sam")              # the command line's bytes
// Keyword options are the fields of drav::options; searches release the GIL, and any number of
// Python threads may search one index.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "drav/drav.h"

namespace py = pybind11;

namespace {

py::handle g_options_type;  // the drav.Options class, to check option names against (kept alive by the module)

// Records or a file name: str or os.PathLike, a {name: letters} dict, or (name, letters) pairs.
drav::input to_input(const py::handle& source) {
  // None becomes the empty input, which a search takes as the index against itself.
  if (source.is_none()) return drav::input();
  // This test comes before the loops below because a str is iterable too and would be taken for a
  // series of pairs. os.fspath returns a str as it is and asks other objects for their path.
  if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__"))
    return drav::input(py::str(py::module_::import("os").attr("fspath")(source)).cast<std::string>());
  std::vector<drav::sequence> records;
  // Iterating a dict as a plain Python iterable would give its keys alone, so dicts go through
  // pybind11's own item iterator.
  if (py::isinstance<py::dict>(source)) {
    for (auto item : source.cast<py::dict>())
      records.push_back({item.first.cast<std::string>(), item.second.cast<std::string>()});
  } else {
    // Takes any iterable whose elements cast to two strings; another shape makes the cast throw.
    // An empty list still gives an in-memory input, with no records, which is not the same as
    // None.
    for (py::handle pair : source) {
      auto t = pair.cast<std::pair<std::string, std::string>>();
      records.push_back({std::move(t.first), std::move(t.second)});
    }
  }
  return drav::input(std::move(records));
}

// Applies the keywords to a Python copy of base, so that the setters bound on Options convert each
// value and refuse a wrong type. The caller's options stay as they were.
drav::options with_keywords(drav::options base, const py::kwargs& keywords) {
  py::object o = py::cast(base);
  for (auto item : keywords) {
    const std::string name = item.first.cast<std::string>();
    // hasattr on the class finds methods as well as fields, so the two bound methods and all names
    // with a leading underscore are refused by hand. A method added to Options must be added here
    // too, or it would pass as an option.
    if (name.empty() || name[0] == '_' || !py::hasattr(g_options_type, name.c_str()) ||
        name == "check" || name == "arguments")
      throw py::type_error("unknown drav option '" + name + "'");
    py::object value = py::reinterpret_borrow<py::object>(item.second);
    // The field is a string and its setter refuses an int, so format=1 is turned into "1" first.
    if (name == "format" && py::isinstance<py::int_>(value)) value = py::str(value);
    py::setattr(o, name.c_str(), value);
  }
  return o.cast<drav::options>();
}

// The alignments of one search, with what it takes to write them in any format.
struct hits {
  // A copy of the index shares its state, so the hits can search again after the Python Index is
  // gone.
  drav::index target;
  drav::input query;
  drav::options opts;
  drav::result found;

  // Gives the stored bytes when the format is the one searched with, else repeats the whole search
  // with only the format changed. The formats are compared as text: after a search with "1",
  // asking for "paf" runs it again.
  std::string output(const std::string& format) const {
    if (format == opts.format) return found.output;
    drav::options other = opts;
    other.format = format;
    // Only C++ values are used from here on. If the search throws, unwinding takes the GIL back
    // before the exception translator makes Python objects.
    py::gil_scoped_release unlocked;
    return drav::search(target, query, other).output;
  }
};

hits run_search(const drav::index& target, const py::object& query, const py::kwargs& keywords) {
  // Everything that reads Python objects happens in this line, while the GIL is still held. The
  // keywords start from the index's defaults and so override them.
  hits h{target, to_input(query), with_keywords(target.defaults(), keywords), {}};
  py::gil_scoped_release unlocked;
  h.found = drav::search(h.target, h.query, h.opts);
  return h;
}

}  // namespace

PYBIND11_MODULE(drav, m) {
  m.doc() = "drav: local alignments between genomic DNA sequences";
  m.attr("__version__") = drav::version();

  // Static, so that the translator below can use it without a capture: pybind11 stores translators
  // as plain function pointers.
  static py::exception<drav::error> error_type(m, "Error");
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // An exception of another type is not caught here and leaves the translator, which makes
      // pybind11 try the next one.
      if (p) std::rethrow_exception(p);
    } catch (const drav::error& e) {
      // An instance is built, rather than just a message set, so that text and status can be
      // attached to it. str() of the error gives the first line alone.
      py::object value = py::reinterpret_borrow<py::object>(error_type)(e.what());
      value.attr("text") = e.text();  // the command line's standard error, byte for byte
      value.attr("status") = e.status();
      PyErr_SetObject(error_type.ptr(), value.ptr());
    }
  });

  py::class_<drav::options> options(m, "Options", "The options of a search (drav::options).");
  // The names bound here are also the keywords that with_keywords accepts. lambda is a reserved
  // word in Python, hence lambda_.
  options.def(py::init<>())
      .def_readwrite("format", &drav::options::format)
      .def_readwrite("reverse", &drav::options::reverse)
      .def_readwrite("lowercase", &drav::options::lowercase)
      .def_readwrite("mask_repeats", &drav::options::mask_repeats)
      .def_readwrite("sort", &drav::options::sort)
      .def_readwrite("tandem", &drav::options::tandem)
      .def_readwrite("ungapped_limit", &drav::options::ungapped_limit)
      .def_readwrite("chunk", &drav::options::chunk)
      .def_readwrite("matrix", &drav::options::matrix)
      .def_readwrite("costs", &drav::options::costs)
      .def_readwrite("gaps", &drav::options::gaps)
      .def_readwrite("xdrop", &drav::options::xdrop)
      .def_readwrite("evalue", &drav::options::evalue)
      .def_readwrite("lambda_", &drav::options::lambda)
      .def_readwrite("gapped_stats", &drav::options::gapped_stats)
      .def_readwrite("no_cache", &drav::options::no_cache)
      .def_readwrite("window_min", &drav::options::window_min)
      .def_readwrite("window_max", &drav::options::window_max)
      .def_readwrite("window_coef", &drav::options::window_coef)
      .def_readwrite("pattern", &drav::options::pattern)
      .def_readwrite("hit_criterion", &drav::options::hit_criterion)
      .def_readwrite("entropy_min", &drav::options::entropy_min)
      .def_readwrite("trim", &drav::options::trim)
      .def_readwrite("mutation_rate", &drav::options::mutation_rate)
      .def_readwrite("alpha", &drav::options::alpha)
      .def_readwrite("indel_rate", &drav::options::indel_rate)
      .def_readwrite("threads", &drav::options::threads)
      .def_readwrite("one_to_one", &drav::options::one_to_one)
      .def_readwrite("search_space", &drav::options::search_space)
      .def_readwrite("composition", &drav::options::composition)
      .def_readwrite("extra", &drav::options::extra)
      .def("check", &drav::options::check)
      .def("arguments", &drav::options::arguments);
  // The handle does not count references itself; this extra one, never released, keeps the class
  // valid after the local variable ends.
  g_options_type = options.inc_ref();

  py::class_<drav::alignment>(m, "Alignment", "One alignment; 0-based, end-exclusive coordinates.")
      .def_readonly("target", &drav::alignment::target)
      .def_readonly("query", &drav::alignment::query)
      .def_readonly("target_length", &drav::alignment::target_length)
      .def_readonly("query_length", &drav::alignment::query_length)
      .def_readonly("target_start", &drav::alignment::target_start)
      .def_readonly("target_end", &drav::alignment::target_end)
      .def_readonly("query_start", &drav::alignment::query_start)
      .def_readonly("query_end", &drav::alignment::query_end)
      .def_property_readonly("strand", [](const drav::alignment& a) { return std::string(1, a.strand); })
      .def_readonly("score", &drav::alignment::score)
      .def_readonly("evalue", &drav::alignment::evalue)
      .def_readonly("bit_score", &drav::alignment::bit_score)
      .def_readonly("identical", &drav::alignment::identical)
      .def_readonly("columns", &drav::alignment::columns)
      .def_readonly("identity", &drav::alignment::identity)
      .def_readonly("cigar", &drav::alignment::cigar)
      .def("__repr__", [](const drav::alignment& a) {
        // strand is a char and is appended as a character, giving for example <drav.Alignment
        // chr1:0-50 r1:10-60 + score=40>.
        return "<drav.Alignment " + a.target + ":" + std::to_string(a.target_start) + "-" +
               std::to_string(a.target_end) + " " + a.query + ":" + std::to_string(a.query_start) +
               "-" + std::to_string(a.query_end) + " " + a.strand + " score=" + std::to_string(a.score) + ">";
      });

  py::class_<hits>(m, "Hits", "The alignments of one search, best first (a sequence).")
      .def("__len__", [](const hits& h) { return h.found.alignments.size(); })
      .def("__getitem__", [](const hits& h, long i) {
        const long n = static_cast<long>(h.found.alignments.size());
        // Negative indices count from the end: with 3 hits, -1 becomes 2, while -4 becomes -1 and
        // raises IndexError.
        if (i < 0) i += n;
        if (i < 0 || i >= n) throw py::index_error("alignment index out of range");
        // Returned by value, so the Python Alignment does not depend on the life of its Hits.
        return h.found.alignments[static_cast<std::size_t>(i)];
      })
      .def("__iter__", [](const hits& h) {
        // The iterator points into the vector inside the Hits; keep_alive holds that object for as
        // long as the iterator lives.
        return py::make_iterator(h.found.alignments.begin(), h.found.alignments.end());
      }, py::keep_alive<0, 1>())
      .def("to_paf", [](const hits& h) { return h.output("paf"); },
           "The PAF bytes of `drav -d paf` as text.")
      .def("to_format", [](const hits& h, const py::object& format) {
        // Bytes rather than str, because a format such as BAM is binary and would not decode as
        // UTF-8. py::str lets the format be given as an int.
        return py::bytes(h.output(py::str(format).cast<std::string>()));
      }, py::arg("format"), "The bytes of `drav -d FORMAT` (0..5 or a name); the search runs "
                            "again unless it was made in that format.");

  // Keywords given here become the defaults of later searches: after Index(path, format="paf"),
  // search(query, threads=2) still writes PAF.
  py::class_<drav::index>(m, "Index", "The first (indexed) input and its default options.")
      .def(py::init([](const py::object& source, const py::kwargs& keywords) {
             drav::options o = with_keywords(drav::options(), keywords);
             drav::input in = to_input(source);
             // Both conversions above need the GIL; reading and preparing the records does not, so
             // other Python threads run meanwhile.
             py::gil_scoped_release unlocked;
             return drav::index(in, std::move(o));
           }),
           py::arg("path_or_sequences"))
      .def_property_readonly("path", &drav::index::path)
      .def("search", [](const drav::index& target, const py::object& query, const py::kwargs& keywords) {
             return run_search(target, query, keywords);
           },
           py::arg("path_or_sequences") = py::none(),
           "Searches the second input (None: the index against itself); keywords override the "
           "index's options.");
}
