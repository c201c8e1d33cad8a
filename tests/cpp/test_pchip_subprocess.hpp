// Helpers for the interpolation and cubic Hermite tests: running a call that
// ends the process in a child copy of the test program, and capturing what a
// call writes to standard output.
//
// A test program registers its process-ending calls with CHILD(name) and
// starts with `if (int rc = child::dispatch(argc, argv); rc >= 0) return rc;`.
// child::run("name") re-runs the program (TAVIRO_TEST_BINARY, else
// /proc/self/exe) with "--child name" and returns the child's standard
// output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace child {

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the child did not exit normally
};

inline std::map<std::string, void (*)()>& cases() {
  static std::map<std::string, void (*)()> c;
  return c;
}
struct Add {
  Add(const char* name, void (*fn)()) { cases()[name] = fn; }
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string temp_path() {
  char tmpl[] = "/tmp/taviro_child_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  return tmpl;
}

// Runs the registered case `name` in a child process.
inline Result run(const std::string& name) {
  const char* env = std::getenv("TAVIRO_TEST_BINARY");
  const std::string self = env && *env ? env : "/proc/self/exe";
  const std::string out_path = temp_path(), err_path = temp_path();
  std::fflush(stdout);
  std::fflush(stderr);
  Result r;
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    const int e = open(err_path.c_str(), O_WRONLY | O_TRUNC);
    dup2(o, 1);
    dup2(e, 2);
    execl(self.c_str(), self.c_str(), "--child", name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

// In a child: runs the selected case and returns 0 when it came back (the
// parent expects the case to end the process, so a return is visible as the
// exit status 99).  Returns -1 in the parent.
inline int dispatch(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--child") != 0) return -1;
  auto it = cases().find(argv[2]);
  if (it == cases().end()) return 98;
  it->second();
  std::fflush(stdout);
  return 99;
}

// Everything written to standard output (file descriptor 1) while fn runs.
inline std::string capture_stdout(const std::function<void()>& fn) {
  std::fflush(stdout);
  const std::string path = temp_path();
  const int saved = dup(1);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  dup2(fd, 1);
  close(fd);
  fn();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string s = slurp(path);
  std::remove(path.c_str());
  return s;
}

// Joins lines with "\n" line ends.
inline std::string lines(std::initializer_list<const char*> ls) {
  std::string s;
  for (const char* l : ls) {
    s += l;
    s += '\n';
  }
  return s;
}

}  // namespace child

#define CHILD(name)                                   \
  static void child_##name();                         \
  static child::Add child_add_##name(#name, &child_##name); \
  static void child_##name()

// Compares two texts and prints both on a mismatch.
#define CHECK_TEXT(actual, expected)                                                                \
  do {                                                                                              \
    const std::string a_ = (actual), e_ = (expected);                                               \
    if (a_ != e_)                                                                                   \
      check::fail(__FILE__, __LINE__, "text differs:\n--- got ---\n" + a_ + "--- expected ---\n" + e_); \
  } while (0)
