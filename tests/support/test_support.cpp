/*
 * Runs the drav binary in a child process and prepares the files that tests work on. Run files,
 * test files and inflated data all lie under temp_dir(), which makes the directory on its first
 * call and registers its removal at exit. A run passes input and output through files there, read
 * back once the child has ended. The directory, its owner and the run counter are shared by the
 * whole process without a lock, so these helpers expect calls from one thread at a time.
 */
#include "support/test_support.h"
#include "support/test_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sequence/file_text.h"

namespace {

std::string g_temp_dir;
pid_t g_temp_owner = 0;

// Only the process that made the directory removes it: death-test children exit through the
// same handlers while their parent still uses it.
void remove_temp_dir() {
  if (getpid() == g_temp_owner && !g_temp_dir.empty()) {
    // The error_code overload reports a failed removal without throwing; an exception that left an
    // exit handler would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(g_temp_dir, ignored);
  }
}

}  // namespace

std::string temp_dir() {
  if (g_temp_dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/drav-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with a closing
    // null.
    if (!mkdtemp(buf.data())) std::abort();
    g_temp_dir = buf.data();
    g_temp_owner = getpid();
    std::atexit(remove_temp_dir);
  }
  return g_temp_dir;
}

std::string temp_file(const std::string& name, const std::string& content) {
  std::string path = temp_dir() + "/" + name;
  // A file already there under this name is overwritten; the stream is flushed and closed before
  // the caller gets the path.
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// gzip of a text, as one member or split into several members.
std::string gzip_text(const std::string& text, int members) {
  std::string out;
  // The member count is an upper bound and must not be zero. Ten letters in 3 members give a step
  // of 4 and pieces of 4, 4 and 2; four letters in 4 members give a step of 2 and just two pieces.
  const std::size_t step = text.size() / members + 1;
  // The second condition lets an empty text through once, so it still yields one gzip member with
  // no content.
  for (std::size_t at = 0; at < text.size() || (at == 0 && out.empty()); at += step) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const std::string piece = text.substr(at, step);
    // With room for the worst case, a single deflate call with Z_FINISH completes the member; the
    // buffer is then cut to the bytes written.
    std::string buf(deflateBound(&zs, piece.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    zs.avail_in = static_cast<uInt>(piece.size());
    zs.next_out = reinterpret_cast<Bytef*>(buf.data());
    zs.avail_out = static_cast<uInt>(buf.size());
    deflate(&zs, Z_FINISH);
    buf.resize(zs.total_out);
    deflateEnd(&zs);
    out += buf;
    if (text.empty()) break;
  }
  return out;
}

std::string data_path(const std::string& name) {
  if (name == "dwv.fa" || name == "vdv1.fa") return source_path("examples/" + name);
  const std::string dir = temp_dir() + "/data/";
  const std::string path = dir + name;
  // A file inflated by an earlier call is reused; an empty name gives the data directory itself.
  if (name.empty() || access(path.c_str(), F_OK) == 0) return path;
  mkdir(dir.c_str(), 0755);
  const std::string packed = read_file(source_path("tests/data/" + name + ".gz"));
  std::uint8_t* text = nullptr;
  std::size_t size = 0;
  if (packed.empty() || !inflate_gzip(reinterpret_cast<const std::uint8_t*>(packed.data()),
                                      packed.size(), 0, &text, &size))
    return path;  // the test then meets a missing file
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(text),
                                              static_cast<std::streamsize>(size));
  std::free(text);
  return path;
}
std::string source_path(const std::string& relative) {
  return std::string(DRAV_SOURCE_DIR) + "/" + relative;
}

run_result run_drav(const std::vector<std::string>& args, const std::string& stdin_data) {
  return run_drav_timed(args, 0, stdin_data);
}

run_result run_drav_timed(const std::vector<std::string>& args, int timeout_seconds,
                          const std::string& stdin_data) {
  static int counter = 0;
  // The pid keeps names apart when a forked test process inherits both the directory and the
  // counter value.
  std::string stem = temp_dir() + "/run" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::string in_path = stem + ".in", out_path = stem + ".out", err_path = stem + ".err";
  {
    std::ofstream f(in_path, std::ios::binary);
    f << stdin_data;
  }
  // The input file was closed by the block above, so the child finds all of it. Output goes to
  // files rather than pipes, so a long output cannot block the child while the parent waits.
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    std::string bin = DRAV_BINARY;
    argv.push_back(bin.data());
    // argv holds pointers into bin and copy, so both must stay alive and unchanged until execv.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  int wstatus = 0;
  bool timed_out = false;
  if (timeout_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // With WNOHANG a result of 0 means the child is still running; once it has ended, the same
    // call collects its status.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        // The killed child is still waited for, which leaves no zombie and fills wstatus.
        waitpid(pid, &wstatus, 0);
        timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    waitpid(pid, &wstatus, 0);
  }
  run_result r;
  r.timed_out = timed_out;
  // A run ended by SIGKILL, signal 9, gives 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  unlink(in_path.c_str());
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return r;
}

sequence_store* g_store1 = nullptr;
sequence_store* g_store2 = nullptr;
