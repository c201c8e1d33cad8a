// A minimal test harness for the C++ test programs run by ctest.
//
//     TEST(matrix_inverse_of_diagonal) { CHECK_NEAR(x, 0.5, 1e-15); }
//     int main() { return run_all(); }
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace check {

// One registered test case: the name that run_all prints when it fails, and the function it calls.
struct Case {
  const char* name;
  void (*fn)();
};
// A function-local static, so TEST registrations made during static initialisation always find a
// constructed vector; cases run in registration order, which within one file is their order of
// definition.
inline std::vector<Case>& registry() {
  static std::vector<Case> r;
  return r;
}
// Counts failed checks over all cases; run_all compares it before and after each case to tell
// which cases failed.
inline int& failures() {
  static int f = 0;
  return f;
}
struct Add {
  // TEST creates one static Add per case, so registration happens before main runs.
  Add(const char* n, void (*f)()) { registry().push_back({n, f}); }
};

// Only records the failure; the case keeps running, so later checks in it are still reported.
inline void fail(const char* file, int line, const std::string& what) {
  std::printf("%s:%d: FAILED: %s\n", file, line, what.c_str());
  ++failures();
}

// Returns 0 only when no case failed; with 5 cases of which 2 fail it prints "3 passed, 2 failed"
// and returns 1.
inline int run_all() {
  int failed_cases = 0;
  for (const auto& c : registry()) {
    const int before = failures();
    c.fn();
    if (failures() != before) {
      ++failed_cases;
      std::printf("[FAIL] %s\n", c.name);
    }
  }
  const int passed = static_cast<int>(registry().size()) - failed_cases;
  std::printf("%d passed, %d failed\n", passed, failed_cases);
  return failed_cases == 0 ? 0 : 1;
}

}  // namespace check

// The function is declared first so the static Add can take its address; the macro ends with the
// function header, so the braces after TEST(name) become its body.
#define TEST(name)                                      \
  static void test_##name();                            \
  static check::Add add_##name(#name, &test_##name);    \
  static void test_##name()

#define CHECK(cond)                                                        \
  do {                                                                     \
    if (!(cond)) check::fail(__FILE__, __LINE__, #cond);                   \
  } while (0)

// Each side is evaluated once; std::to_string limits the operands to arithmetic types.
#define CHECK_EQ(a, b)                                                                          \
  do {                                                                                          \
    auto va_ = (a);                                                                             \
    auto vb_ = (b);                                                                             \
    if (!(va_ == vb_))                                                                          \
      check::fail(__FILE__, __LINE__, std::string(#a " == " #b " (") + std::to_string(va_) +   \
                                          " vs " + std::to_string(vb_) + ")");                  \
  } while (0)

// The negated <= makes a NaN on either side fail the check.
#define CHECK_NEAR(a, b, tol)                                                                   \
  do {                                                                                          \
    double va_ = (a), vb_ = (b);                                                                \
    if (!(std::fabs(va_ - vb_) <= (tol)))                                                       \
      check::fail(__FILE__, __LINE__, std::string(#a " ~ " #b " (") + std::to_string(va_) +    \
                                          " vs " + std::to_string(vb_) + ")");                  \
  } while (0)
