// The Gauss-point report: one line per integration point (element number,
// point number, coordinates), appended to a text file that starts with a
// header line when it is created.
#include <cstdio>
#include <string>

#include "core/fortformat.hpp"
#include "io/iohandling.hpp"

namespace taviro::iohandling {

void getgausspointreport(std::string_view filepath, const double* coord, int noel, int npt) {
  static const fortio::Format row("(i8,i8,3f25.8)");
  // The titles right-aligned in the row's columns, as "(a8,a8,a25,a25,a25)" writes them.
  static const fortio::Format header("(4x,'NOEL',5x,'NPT',24x,'x',24x,'y',24x,'z')");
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
    for (const auto& line : header.write(nullptr, 0)) text += line + "\n";
  }
  for (const auto& line : row.write({noel, npt, coord[0], coord[1], coord[2]})) text += line + "\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace taviro::iohandling
