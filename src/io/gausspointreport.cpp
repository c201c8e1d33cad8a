// The Gauss-point report: one line per integration point (element number,
// point number, coordinates), appended to a text file that starts with a
// header line when it is created.
#include <cstdio>
#include <string>

#include "core/fortformat.hpp"
#include "io/iohandling.hpp"

namespace taviro::iohandling {

namespace {

// A character field of width w, right-aligned (the A edit with w above the length).
std::string right(std::string_view s, std::size_t w) {
  return s.size() >= w ? std::string(s.substr(0, w)) : std::string(w - s.size(), ' ') + std::string(s);
}

}  // namespace

void getgausspointreport(std::string_view filepath, const double* coord, int noel, int npt) {
  static const fortio::Format row("(i8,i8,3f25.8)");
  const std::string path(filepath.substr(0, filepath.find_last_not_of(' ') + 1));
  if (path.empty()) return;
  std::string text;
  // An existing file is appended to; a missing one is created with the header.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (f != nullptr) {
    if (std::fseek(f, 0, SEEK_END) != 0) {
      std::fclose(f);
      return;
    }
  } else {
    f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return;  // neither appendable nor creatable: nothing written
    text = right("NOEL", 8) + right("NPT", 8) + right("x", 25) + right("y", 25) + right("z", 25) + "\n";
  }
  for (const auto& line : row.write({noel, npt, coord[0], coord[1], coord[2]})) text += line + "\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace taviro::iohandling
