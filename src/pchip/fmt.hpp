// Fixed-column text fields for the package's reports, laid out the way the
// classic edit descriptors lay them out: Iw, Fw.d, Ew.d / Dw.d with an
// optional scale factor 1P, blanks (nX) and literal text.  A value that does
// not fit its field prints as w asterisks.
#pragma once

#include <string>
#include <string_view>

namespace taviro::pchip::fmt {

// Right-justified integer in w columns (Iw).
std::string i(long long v, int w);

// Fixed point with d decimals in w columns (Fw.d); the leading zero of a
// magnitude below 1 is dropped when the field is too narrow for it.
std::string f(double v, int w, int d);

// Exponent form in w columns (Ew.d, or Dw.d with letter 'D').  With scale 0
// the mantissa is 0.ddd (d digits); with scale 1 it is d.ddd (d digits after
// the point).  Exponents beyond two digits drop the letter (+ddd).
std::string e(double v, int w, int d, char letter = 'E', int scale = 0);

// n blanks (nX).
inline std::string x(int n) { return std::string(n > 0 ? n : 0, ' '); }

// A line under construction.
class Line {
 public:
  Line& s(std::string_view t) {
    buf_.append(t);
    return *this;
  }
  Line& sp(int n) { return s(x(n)); }
  Line& I(long long v, int w) { return s(i(v, w)); }
  Line& F(double v, int w, int d) { return s(f(v, w, d)); }
  Line& E(double v, int w, int d, char letter = 'E', int scale = 0) { return s(e(v, w, d, letter, scale)); }
  const std::string& str() const { return buf_; }

 private:
  std::string buf_;
};

}  // namespace taviro::pchip::fmt
