// The installed library as its users meet it: `cmake --install` lays out libdrav, its header,
// CMake package, pkg-config file and Python module; the example builds against it through
// find_package and through pkg-config, and the README's Library examples run as written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Runs the command through the shell and returns its exit status, or 128 when it did not exit
// normally, with what it wrote. The redirections are appended to the text, so in a chain joined
// with && they catch the last command's output alone. Each call reuses the same two files.
run_result shell(const std::string& command) {
  const std::string out = temp_dir() + "/lib_install.out", err = temp_dir() + "/lib_install.err";
  const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, read_file(out), read_file(err)};
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The body of the first ```lang block after the heading in the README.
std::string readme_block(const std::string& heading, const std::string& lang) {
  const std::string readme = read_file(source_path("README.md"));
  const std::size_t section = readme.find(heading);
  if (section == std::string::npos) return "";
  const std::string fence = "```" + lang + "\n";
  const std::size_t begin = readme.find(fence, section);
  if (begin == std::string::npos) return "";
  const std::size_t end = readme.find("\n```", begin + fence.size());
  // The + 1 keeps the newline before the closing fence: for "```cpp\nint x;\n```" at 0, the fence
  // is 7 long and end is 13, so 7 characters are taken, "int x;\n".
  return readme.substr(begin + fence.size(), end - begin - fence.size() + 1);
}

class InstalledLibrary : public ::testing::Test {
 protected:
  // Installs once for the whole suite; the tests share the prefix and only read from it. A failure
  // is kept in installed_ for SetUp to report, test by test.
  static void SetUpTestSuite() {
#ifdef DRAV_LIBRARY_BUILT
    prefix_ = temp_dir() + "/prefix";
    // The old prefix goes first, so a file left by an earlier install can't satisfy the layout
    // checks.
    installed_ = shell("rm -rf '" + prefix_ + "' && '" DRAV_CMAKE_COMMAND "' --install '" DRAV_BUILD_DIR
                       "' --prefix '" + prefix_ + "'");
#endif
  }
  // A skip or a failed assertion here keeps the test's body from running.
  void SetUp() override {
#ifndef DRAV_LIBRARY_BUILT
    GTEST_SKIP() << "libdrav is not built in sanitizer builds";
#endif
    ASSERT_EQ(installed_.status, 0) << installed_.err;
  }
  // What `drav -d paf [options]` writes on the bundled example.
  static std::string example_paf(std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"-d", "paf"});
    options.insert(options.end(), {source_path("examples/dwv.fa"), source_path("examples/vdv1.fa")});
    return run_drav(options).out;
  }
  static inline std::string prefix_;
  static inline run_result installed_{0, "", ""};
};

TEST_F(InstalledLibrary, LaysOutLibraryHeaderAndPackageFiles) {
  for (const char* file : {"bin/drav", "lib/libdrav.a", "include/drav/drav.h",
                           "lib/cmake/drav/dravConfig.cmake", "lib/cmake/drav/dravTargets.cmake",
                           "lib/cmake/drav/dravConfigVersion.cmake", "lib/pkgconfig/drav.pc"})
    EXPECT_TRUE(exists(prefix_ + "/" + file)) << file;
  // One header, which includes nothing of the source tree.
  EXPECT_EQ(shell("ls '" + prefix_ + "/include/drav'").out, "drav.h\n");
  EXPECT_EQ(read_file(prefix_ + "/include/drav/drav.h").find("#include \""), std::string::npos);
}

TEST_F(InstalledLibrary, ExampleBuildsThroughFindPackageAndPkgConfig) {
  // A fresh build directory, so no CMake cache remembers an earlier prefix.
  const std::string build = temp_dir() + "/example_build";
  run_result r = shell("rm -rf '" + build + "' && '" DRAV_CMAKE_COMMAND "' -S '" +
                       source_path("examples/library") + "' -B '" + build +
                       "' -G Ninja -DCMAKE_PREFIX_PATH='" + prefix_ + "' && '" DRAV_CMAKE_COMMAND
                       "' --build '" + build + "'");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string paf = example_paf();
  ASSERT_FALSE(paf.empty());
  // Run from the source root, since the example's inputs are relative paths.
  r = shell("cd '" + source_path("") + "' && '" + build + "/align' examples/dwv.fa examples/vdv1.fa");
  ASSERT_EQ(r.status, 0) << r.err;
  // The program prints something of its own before the PAF, so only the tail is compared. This
  // check also keeps the subtraction below from wrapping around.
  ASSERT_GT(r.out.size(), paf.size());
  EXPECT_EQ(r.out.substr(r.out.size() - paf.size()), paf);

  // The README's C++ example, compiled as it says, through pkg-config.
  const std::string code = readme_block("## Library", "cpp");
  ASSERT_NE(code.find("drav::search"), std::string::npos);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // compiler reads it.
  std::ofstream(build + "/readme.cpp") << code;
  // PKG_CONFIG_PATH is exported beforehand because the shell expands $(pkg-config ...) before an
  // assignment prefixed to the compiler's command would apply.
  r = shell("cd '" + build + "' && export PKG_CONFIG_PATH='" + prefix_ + "/lib/pkgconfig' && '" DRAV_CXX
            "' -std=c++20 readme.cpp $(pkg-config --cflags --libs drav) -o readme && cd '" +
            source_path("") + "' && '" + build + "/readme'");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(r.out.size(), paf.size());
  EXPECT_EQ(r.out.substr(r.out.size() - paf.size()), paf);
  EXPECT_NE(r.out.find(" 7453-7619 "), std::string::npos) << r.out;  // the reverse one
}

TEST_F(InstalledLibrary, PythonModuleAndTheReadmeExample) {
#ifndef DRAV_PYTHON
  GTEST_SKIP() << "the Python module is built where pybind11 is found (python3-pybind11)";
#else
  const std::string site = prefix_ + "/" DRAV_PYTHON_DIR;
  const std::string code = readme_block("## Library", "python");
  ASSERT_NE(code.find("import drav"), std::string::npos);
  // Its PAF is the command line's with the same options.
  std::ofstream(temp_dir() + "/readme.py") << code + "assert paf.encode() == open('" +
                                                  temp_dir() + "/example.paf', 'rb').read()\n";
  // Written before the script runs: the assert added to its end reads this file, and a mismatch
  // shows up as a nonzero exit status.
  std::ofstream(temp_dir() + "/example.paf") << example_paf({"-E", "1e-5", "-P", "2"});
  const run_result r = shell("cd '" + source_path("") + "' && PYTHONPATH='" + site + "' '" DRAV_PYTHON
                             "' '" + temp_dir() + "/readme.py'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The script prints this error to its standard output and still ends with status 0.
  EXPECT_NE(r.out.find("* Error : \" \"-X\" is followed by an integer outside the range \""),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" - "), std::string::npos) << r.out;  // a reverse-strand alignment
#endif
}

}  // namespace
