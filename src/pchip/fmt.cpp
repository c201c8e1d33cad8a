/*
 * Renders numbers as fixed-width report fields. i, f and e each build the text of a value, then
 * fit right-justifies it into w columns. When the text is wider than w, fit returns w asterisks,
 * and a width of 0 or less returns the text unpadded. f and e spell out NaN and the infinities,
 * and drop the leading zero of a 0.ddd form before the width is given up.
 */
#include "pchip/fmt.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace taviro::pchip::fmt {

namespace {
std::string fit(std::string body, int w) {
  if (w <= 0) return body;
  if (static_cast<int>(body.size()) > w) return std::string(w, '*');
  return std::string(w - body.size(), ' ') + body;
}
}  // namespace

std::string i(long long v, int w) { return fit(std::to_string(v), w); }

std::string f(double v, int w, int d) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", w);
  char buf[400];
  // A negative d prints as 0 decimals. Example: f(0.5, 3, 2) gives "0.50", which is 4 wide, so it
  // is shortened to ".50".
  std::snprintf(buf, sizeof buf, "%.*f", d < 0 ? 0 : d, v);
  std::string s = buf;
  if (static_cast<int>(s.size()) > w) {
    // Drop the optional leading zero of "0.ddd" / "-0.ddd".
    if (s.rfind("0.", 0) == 0)
      s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
      s.erase(1, 1);
  }
  return fit(s, w);
}

std::string e(double v, int w, int d, char letter, int scale) {
  if (std::isnan(v)) return fit("NaN", w);
  if (std::isinf(v)) return fit(v < 0 ? "-Infinity" : "Infinity", w);
  if (d < 1) d = 1;
  // Example, v = 1234.0 and d = 3: scale 0 prints "%.2e" as "1.23e+03", digits "123", mantissa
  // "0.123", exponent 4, giving "0.123E+04". Scale 1 prints "1.234e+03", which becomes
  // "1.234E+03".
  const int sig = scale >= 1 ? d + 1 : d;  // significant digits shown
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, v);
  // buf = [-]D.DDDDe+XX
  std::string s = buf;
  const bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  const auto epos = s.find('e');
  std::string digits = s.substr(0, 1) + (sig > 1 ? s.substr(2, epos - 2) : std::string());
  int ex = std::atoi(s.c_str() + epos + 1);
  const bool zero = v == 0.0;
  std::string mant;
  if (scale >= 1) {
    mant = digits.substr(0, 1) + "." + digits.substr(1);
  } else {
    mant = "0." + digits;
    // Moving the point one place left, from D.DD to 0.DDD, raises the exponent by one; zero keeps
    // exponent 0.
    if (!zero) ex += 1;
  }
  if (zero) ex = 0;
  const int aex = std::abs(ex);
  char ebuf[16];
  // Up to two exponent digits keep the letter, as in E-05. Larger magnitudes print sign and three
  // digits with no letter, for example -150.
  if (aex <= 99)
    std::snprintf(ebuf, sizeof ebuf, "%c%c%02d", letter, ex < 0 ? '-' : '+', aex);
  else
    std::snprintf(ebuf, sizeof ebuf, "%c%03d", ex < 0 ? '-' : '+', aex);
  // The leading 0 of 0.ddd is optional: dropped when the field is too narrow.
  const bool drop_zero = scale < 1 && static_cast<int>(mant.size() + std::strlen(ebuf)) + (neg ? 1 : 0) > w;
  std::string body(neg ? "-" : "");
  body.append(mant, drop_zero ? 1 : 0, std::string::npos);
  body.append(ebuf);
  return fit(body, w);
}

}  // namespace taviro::pchip::fmt
