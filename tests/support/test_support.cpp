/*
 * Gives the tests temporary files, paths to data and sources, and a way to run the program under
 * test. The temporary directory is made on first use and shared by later calls until the process
 * exits. A run sends the child's standard streams through files in that directory, waits for it
 * with or without a time limit, then reads the files back and deletes them.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string g_temp_dir;
pid_t g_temp_owner = 0;

// Only the process that made the directory removes it: death-test children exit through the
// same handlers while their parent still uses it.
void remove_temp_dir() {
  if (getpid() == g_temp_owner && !g_temp_dir.empty()) {
    // The error_code overload reports failure without throwing, which matters in an exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(g_temp_dir, ignored);
  }
}

}  // namespace

std::string temp_dir() {
  if (g_temp_dir.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/drav-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    g_temp_dir = buf.data();
    g_temp_owner = getpid();
    std::atexit(remove_temp_dir);
  }
  return g_temp_dir;
}

// A file of the same name is overwritten. The stream is closed on return, so the content can be
// read at once.
std::string temp_file(const std::string& name, const std::string& content) {
  std::string path = temp_dir() + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << content;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so callers cannot tell the two apart.
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string data_path(const std::string& name) { return std::string(DRAV_DATA_DIR) + "/" + name; }
std::string source_path(const std::string& relative) {
  return std::string(DRAV_SOURCE_DIR) + "/" + relative;
}

run_result run_drav(const std::vector<std::string>& args, const std::string& stdin_data) {
  // A timeout of 0 waits without limit.
  return run_drav_timed(args, 0, stdin_data);
}

run_result run_drav_timed(const std::vector<std::string>& args, int timeout_seconds,
                          const std::string& stdin_data) {
  static int counter = 0;
  // The counter separates runs within a process, and the pid separates forked children that share
  // the directory.
  std::string stem = temp_dir() + "/run" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::string in_path = stem + ".in", out_path = stem + ".out", err_path = stem + ".err";
  {
    // The inner scope closes the file, so the input is on disk before the child opens it.
    std::ofstream f(in_path, std::ios::binary);
    f << stdin_data;
  }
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
    // execv takes non-const pointers, so the arguments are copied; the copies must live until the
    // call.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and the stdio buffers inherited
    // from the parent.
    _exit(127);
  }
  int wstatus = 0;
  bool timed_out = false;
  if (timeout_seconds > 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // With WNOHANG a result of 0 means the child is still running.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(pid, SIGKILL);
        // Reaps the killed child and fills wstatus, so the status becomes 128 + 9 = 137.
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
  // Death by a signal is reported as 128 plus its number, as shells do.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  unlink(in_path.c_str());
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  return r;
}
