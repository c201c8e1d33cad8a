// Cost of the file-unit layer: stepping back one line near the start, in
// the middle and at the end of a 100,000-line file (the same at any
// position), and reading a whole data block.  Prints nanoseconds per
// operation (best of a few repetitions).
//
//   cmake -S . -B build/bench -G Ninja -DTAVIRO_BUILD_BENCH=ON
//   cmake --build build/bench --target bench_iohandling
//   build/bench/bench/cpp/bench_iohandling
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "io/iohandling.hpp"
#include "io/units.hpp"
#include "bench_common.hpp"

using namespace taviro;

namespace {

template <typename Fn>
double ns_per_op(Fn&& fn, long ops) {
  return taviro::bench::ns_per_call([&](long) { fn(); }, ops);
}

}  // namespace

int main() {
  const long n = 100000;
  char dir[] = "/tmp/tv_bench_io_XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/block.txt";
  {
    std::ofstream f(path);
    for (long i = 0; i < n; ++i) f << "1.0 2.5D0 3 4.5e-1 5\n";
    f << "+End\n";
  }
  const int unit = 11;
  if (units::open(unit, path, units::Mode::Read) != units::Ok) return 1;
  std::string_view line;
  for (long at : {1L, n / 2, n}) {
    units::rewind(unit);
    for (long i = 0; i < at; ++i) units::read_line(unit, 256, line);
    const double ns = ns_per_op(
        [&] {
          units::backspace(unit);
          units::read_line(unit, 256, line);
        },
        1000000);
    std::printf("step back and read again at line %6ld: %6.1f ns\n", at, ns);
  }
  std::vector<double> values(5 * n);
  const double ns = ns_per_op(
      [&] {
        units::rewind(unit);
        iohandling::real_getdatapoints(unit, values.data(), static_cast<int>(values.size()));
      },
      3);
  std::printf("data block of %ld lines (5 values each): %.2f ms\n", n, ns * 1e-6);
  units::close(unit);
  std::remove(path.c_str());
  rmdir(dir);
  return 0;
}
