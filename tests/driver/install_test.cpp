// Set-up and installation as a packager or a new user meets them: the dependency script's
// package lists, a configuration without GoogleTest, `cmake --install` with DESTDIR, and the
// manual page (renders without warnings, documents every option).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cmdline.h"
#include "support/test_support.h"

namespace {

// Runs a shell command; its status, standard output and standard error.
run_result shell(const std::string& command) {
  const std::string out = temp_dir() + "/install.out", err = temp_dir() + "/install.err";
  const int status = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128, read_file(out), read_file(err)};
}

void make_executable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

// scripts/install-deps.sh on a machine that has nothing (or everything): its PATH holds only
// stubs, its file checks look in a throw-away root, and apt-get records what it was asked.
TEST(SetUp, DependencyScriptInstallsWhatIsMissing) {
  const std::string dir = temp_dir();
  const std::string bin = dir + "/deps_bin", root = dir + "/deps_root", log = dir + "/deps.log";
  ASSERT_EQ(shell("rm -rf '" + bin + "' '" + root + "' && mkdir -p '" + bin + "' '" + root + "'")
                .status,
            0);
  make_executable(bin + "/apt-get", "#!/bin/sh\necho \"apt-get $*\" >>'" + log + "'\n");
  make_executable(bin + "/sudo", "#!/bin/sh\necho sudo >>'" + log + "'\nexec \"$@\"\n");
  make_executable(bin + "/id", "#!/bin/sh\necho \"$STUB_UID\"\n");
  const std::string script = source_path("scripts/install-deps.sh");
  auto run = [&](const std::string& goal, const std::string& uid) {
    unlink(log.c_str());
    run_result r = shell("PATH='" + bin + "' DEPS_ROOT='" + root + "' STUB_UID=" + uid +
                         " /bin/bash '" + script + "' " + goal);
    r.out = read_file(log);
    return r;
  };
  const std::string build = "cmake ninja-build g++ zlib1g-dev gzip";
  const std::string test = build + " libgtest-dev clang libclang-rt-14-dev";
  const std::string readers = "samtools bedtools last-align bcftools python3-biopython groff-base "
                              "libxml2-utils librsvg2-bin snakemake slurm-wlm munge python3-pybind11 "
                              "python3-dev python3-pytest";
  run_result r = run("build", "0");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "apt-get update -qq\napt-get install -y -qq " + build + "\n");
  r = run("test", "1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "sudo\napt-get update -qq\nsudo\napt-get install -y -qq " + test +
                       "\nsudo\napt-get install -y -qq --no-install-recommends " + readers + "\n");
  // Neither root nor sudo: what to install, and a failure.
  unlink((bin + "/sudo").c_str());
  r = run("build", "1000");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("as root, or with sudo, install: " + build), std::string::npos) << r.err;

  // Everything there: nothing installed, not even an update.
  for (const char* tool : {"cmake", "ninja", "g++", "gzip", "samtools", "bedtools", "maf-convert",
                           "bcftools", "groff", "rsvg-convert", "xmllint", "snakemake",
                           "slurmctld", "slurmd", "munged"})
    make_executable(bin + "/" + tool, "#!/bin/sh\n");
  ASSERT_EQ(shell("cd '" + root + "' && mkdir -p usr/include/gtest usr/bin "
                  "usr/lib/llvm-14/lib/clang/14.0.6/lib/linux usr/include/pybind11 "
                  "usr/include/python3.11 && touch usr/include/zlib.h usr/include/gtest/gtest.h "
                  "usr/include/pybind11/pybind11.h usr/include/python3.11/Python.h "
                  "usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a && "
                  "printf '#!/bin/sh\\n' >usr/bin/clang++ && cp usr/bin/clang++ usr/bin/python3 && "
                  "chmod +x usr/bin/clang++ usr/bin/python3")
                .status,
            0);
  r = run("test", "1000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

// The tool alone configures without GoogleTest, and then has no test programs to build.
TEST(SetUp, ToolConfiguresWithoutGoogleTest) {
  const std::string dir = temp_dir() + "/no_gtest";
  run_result r = shell("rm -rf '" + dir + "' && '" + std::string(DRAV_CMAKE_COMMAND) + "' -S '" +
                       source_path("") + "' -B '" + dir +
                       "' -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ninja = read_file(dir + "/build.ninja");
  EXPECT_NE(ninja.find("build drav:"), std::string::npos);
  EXPECT_EQ(ninja.find("test_driver"), std::string::npos);
  // Asking for the tests then says what is missing.
  r = shell("'" + std::string(DRAV_CMAKE_COMMAND) + "' -S '" + source_path("") + "' -B '" + dir +
            "' -DDRAV_TESTS=ON");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("GTest"), std::string::npos) << r.err;
}

TEST(Install, DestdirAndPrefix) {
  const std::string dest = temp_dir() + "/dest";
  // `make install` builds the tool, then installs it with this command; it runs here alone, so
  // that the build in use is not configured again.
  run_result r = shell("make -s -n -C '" + source_path("") + "' install BUILD='" + DRAV_BUILD_DIR +
                       "' DESTDIR='" + dest + "' PREFIX=/opt/drav | grep -e '--install'");
  ASSERT_EQ(r.status, 0) << r.err;
  r = shell("rm -rf '" + dest + "' && " + r.out);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string root = dest + "/opt/drav";
  struct stat st {};
  ASSERT_EQ(stat((root + "/bin/drav").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(shell("'" + root + "/bin/drav' -v").out, "version 1.15\n");
  EXPECT_EQ(read_file(root + "/share/man/man1/drav.1"), read_file(source_path("docs/drav.1")));
}

TEST(ManualPage, RendersWithoutWarnings) {
  const std::string page = source_path("docs/drav.1");
  run_result r = shell("groff -man -ww -z '" + page + "'");
  EXPECT_EQ(r.status, 0) << "groff (groff-base, scripts/install-deps.sh test) is needed";
  EXPECT_EQ(r.err, "");
}

TEST(ManualPage, DocumentsEveryOption) {
  const std::string page = read_file(source_path("docs/drav.1"));
  ASSERT_FALSE(page.empty());
  auto roff = [](const char* name) {
    std::string s;
    for (const char* p = name; *p; ++p) s += *p == '-' ? std::string("\\-") : std::string(1, *p);
    return s;
  };
  for (int i = 0; i < option_count(); ++i) {
    const std::string entry = ".BR " + roff(option_short_name(i)) + " \", \" " +
                              roff(option_long_name(i));
    SCOPED_TRACE(option_long_name(i));
    EXPECT_NE(page.find(entry), std::string::npos) << entry;
  }
  for (const char* section : {".SH OUTPUT FORMATS", ".SH EXIT STATUS", ".SH REPORT"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
}

}  // namespace
