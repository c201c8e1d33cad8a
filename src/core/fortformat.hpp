// Formatted output of integers and reals through a Fortran format text, the
// way the library's reports lay out their lines (GNU Fortran's output for
// the descriptors below).
//
//   'text' "text" nH...   character constants (a first character of a record
//                         is an ordinary character: "1H0" writes "0")
//   /                     ends the record and starts the next
//   Tn  nX                move to column n / n columns right; moving alone
//                         writes nothing, gaps before a later character are
//                         blanks, so a record ends at its last written character
//   Iw                    integer right-justified in w columns
//   Fw.d                  fixed form with d decimals
//   Ew.d  Dw.d            0.ddd...E+ee (D+ee); a three-digit exponent replaces
//                         the letter (0.123-100)
//   r(...)  rX  r'...'    repeat counts on groups and descriptors
// Values that do not fit their width are written as w asterisks; a format
// that runs out of descriptors with items left starts a new record at the
// last top-level group (reversion).  Blanks outside character constants do
// not count, letters may be of either case.  A format text is parsed once
// (Format objects are meant to be static) and applied to many writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace taviro::fortio {

// One item of a formatted write.
struct FmtItem {
  bool is_int;
  long long i;
  double d;
  FmtItem(int v) : is_int(true), i(v), d(0.0) {}                     // NOLINT: implicit on purpose
  FmtItem(double v) : is_int(false), i(0), d(v) {}                   // NOLINT
};

// The field of one edit descriptor (exactly w characters).
std::string edit_fixed(double v, int w, int d);
std::string edit_exponent(double v, int w, int d, char letter);
std::string edit_integer(long long v, int w);

class Format {
 public:
  // Parses `text`; throws std::invalid_argument on a format the layer does
  // not know (formats are fixed texts of the library).
  explicit Format(std::string_view text);

  // The records (lines) a write of `items` produces.
  std::vector<std::string> write(const FmtItem* items, int n) const;
  std::vector<std::string> write(std::initializer_list<FmtItem> items) const {
    return write(items.begin(), static_cast<int>(items.size()));
  }
  std::vector<std::string> write(const std::vector<FmtItem>& items) const {
    return write(items.data(), static_cast<int>(items.size()));
  }

  struct Node {
    enum Kind : char { Group, Text, Int, Fixed, Exp, Skip, Tab, Slash };
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    int repeat = 1;
    int w = 0, d = 0;
    char letter = 'E';
    std::size_t end = 0;  // Group: one past its last node
    std::string text;
  };

 private:
  std::vector<Node> nodes_;    // the outer parentheses as node 0 (a group)
  std::size_t reversion_ = 0;  // node where reversion resumes
};

}  // namespace taviro::fortio
