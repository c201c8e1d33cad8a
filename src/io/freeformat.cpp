#include "io/freeformat.hpp"

#include <charconv>
#include <system_error>
#include <type_traits>

#include "core/fortio.hpp"

namespace taviro::freeformat {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// Walks the values of a line: each call to next() yields the text of the next
// value (empty for an empty value) or reports that none is left.
class Values {
 public:
  explicit Values(std::string_view s) : s_(s) { skip_blanks(); }

  bool next(std::string_view& value) {
    if (p_ >= s_.size()) return false;
    if (s_[p_] == ',') {  // an empty value before this comma
      value = {};
      ++p_;
      skip_blanks();
      return true;
    }
    const std::size_t b = p_;
    while (p_ < s_.size() && !blank(s_[p_]) && s_[p_] != ',') ++p_;
    value = s_.substr(b, p_ - b);
    skip_blanks();
    if (p_ < s_.size() && s_[p_] == ',') {  // the separator of this value
      ++p_;
      skip_blanks();
    }
    return true;
  }

 private:
  void skip_blanks() {
    while (p_ < s_.size() && blank(s_[p_])) ++p_;
  }
  std::string_view s_;
  std::size_t p_ = 0;
};

template <typename T>
int read_any(std::string_view line, int count, T* out) {
  Values values(line);
  for (int i = 0; i < count; ++i) {
    std::string_view text;
    T v{};
    if (values.next(text) && !text.empty()) {
      const int st = [&] {
        if constexpr (std::is_same_v<T, int>) {
          return fortio::parse_int(text, v);
        } else {
          // Plain decimal and E-exponent forms directly; the other forms
          // (a plus sign, D and Q exponents, "1.5+3", overflow) by the
          // list-directed rules.
          const char* end = text.data() + text.size();
          const auto r = std::from_chars(text.data(), end, v);
          if (r.ec == std::errc() && r.ptr == end) return fortio::kStatOk;
          return fortio::parse_real(text, v);
        }
      }();
      if (st != fortio::kStatOk) return i + 1;
    }
    out[i] = v;
  }
  return 0;
}

}  // namespace

int count_values(std::string_view line) {
  std::size_t b = 0, e = line.size();
  while (b < e && blank(line[b])) ++b;
  while (e > b && blank(line[e - 1])) --e;
  if (e > b && line[e - 1] == '\0') {  // a NUL ending the text
    --e;
    while (e > b && blank(line[e - 1])) --e;
  }
  if (b == e) return 0;
  int count = 1;
  for (std::size_t i = b + 1; i < e; ++i) {
    const char c = line[i];
    if (c == ',') {
      ++count;
    } else if (blank(c) && !blank(line[i - 1]) && line[i - 1] != ',') {
      // A run of blanks after a value separates it from the next one unless
      // a comma follows the run (the comma is the separator then).
      std::size_t j = i;
      while (j < e && blank(line[j])) ++j;
      if (line[j] != ',') ++count;
      i = j - 1;
    }
  }
  return count;
}

int read_values(std::string_view line, int count, double* out) { return read_any(line, count, out); }
int read_values(std::string_view line, int count, int* out) { return read_any(line, count, out); }

}  // namespace taviro::freeformat
