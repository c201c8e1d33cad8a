#include "core/errorhandling.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/stop.hpp"

namespace taviro::errorhandling {

int errstat = 0;
char errstring[kMessageLength] = {};
Allocatable<int, 1> errintv;
Allocatable<double, 1> errrealv;
Allocatable<int, 2> errasciim;

void xerr(int lop, std::string_view xerrmsg, View<const int, 1> intv, View<const double, 1> realv,
          View<const int, 2> asciim, const int* pyerr) {
  const auto msg = make_message(xerrmsg);
  if (pyerr && *pyerr == 0) {
    // The stop switch: print the message as a list-directed line and end the
    // process with a failure status.
    std::string line(" ");
    line.append(msg.data(), msg.size());
    stop(1, line);
  }
  if (errstat != 0) return;
  errstat = lop;
  std::memcpy(errstring, msg.data(), msg.size());

  const index_t rows = std::min<index_t>(std::max<index_t>(asciim.extent(1), 0), 8);
  const index_t cols = std::max<index_t>(asciim.extent(2), 0);
  if (!errintv.allocated()) {
    errintv.allocate(std::max<index_t>(intv.extent(1), 0));
    errrealv.allocate(std::max<index_t>(realv.extent(1), 0));
    errasciim.allocate(rows, cols);
  }
  // The context arrays keep the shape of the first report after a reset;
  // later reports (after a code-0 report or a direct re-arm of errstat) copy
  // only what fits.
  if (errintv.allocated()) {
    const index_t n = std::min<index_t>(intv.extent(1), errintv.size());
    for (index_t i = 1; i <= n; ++i) errintv(i) = intv(i);
  }
  if (errrealv.allocated()) {
    const index_t n = std::min<index_t>(realv.extent(1), errrealv.size());
    for (index_t i = 1; i <= n; ++i) errrealv(i) = realv(i);
  }
  if (errasciim.allocated()) {
    const index_t r = std::min<index_t>(rows, errasciim.extent(1));
    const index_t c = std::min<index_t>(cols, errasciim.extent(2));
    for (index_t j = 1; j <= c; ++j)
      for (index_t i = 1; i <= r; ++i) errasciim(i, j) = asciim(i, j);
  }
}

void rsxerr(int& reset, bool lop) {
  reset = 0;
  if (!lop) return;
  reset = 1;
  errstat = 0;
  errintv.deallocate();
  errrealv.deallocate();
  errasciim.deallocate();
}

}  // namespace taviro::errorhandling

namespace taviro {

std::array<char, errorhandling::kMessageLength> make_message(std::string_view first, std::string_view second) {
  std::array<char, errorhandling::kMessageLength> out;
  out.fill(' ');
  if (!second.empty()) {
    while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
  }
  std::size_t k = 0;
  for (char c : first) {
    if (k == out.size()) break;
    out[k++] = c;
  }
  for (char c : second) {
    if (k == out.size()) break;
    out[k++] = c;
  }
  return out;
}

void report(int code, std::string_view first, std::string_view second) {
  static const int intv[2] = {0, 0};
  static const double realv[2] = {0.0, 0.0};
  static const int asciim[16] = {};
  if (errorhandling::errstat != 0) return;  // cheap exit: the first report wins
  const auto msg = make_message(first, second);
  errorhandling::xerr(code, std::string_view(msg.data(), msg.size()), View<const int, 1>(intv, 2),
                      View<const double, 1>(realv, 2), View<const int, 2>(asciim, 8, 2));
}

}  // namespace taviro
