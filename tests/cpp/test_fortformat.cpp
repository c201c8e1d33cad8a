// Formatted output through Fortran format texts: edit descriptors against
// hand-written fields, and whole writes (positioning, repeats, reversion).
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/fortformat.hpp"
#include "core/fortio.hpp"

using taviro::fortio::edit_exponent;
using taviro::fortio::edit_fixed;
using taviro::fortio::edit_integer;
using taviro::fortio::FmtItem;
using taviro::fortio::Format;

TEST(fixed_fields) {
  struct Case { double v; int w, d; const char* want; };
  const Case cases[] = {
      {12.5, 9, 2, "    12.50"},
      {0.5, 9, 2, "     0.50"},
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},          // no room for the leading zero
      {-0.5, 4, 2, "-.50"},
      {-0.5, 5, 2, "-0.50"},
      {-0.001, 5, 2, "-0.00"},     // negative, rounded to zero: the sign stays
      {-0.0, 5, 2, "-0.00"},
      {0.0, 5, 2, " 0.00"},
      {0.125, 5, 2, " 0.12"},      // exact tie: to even, as the runtime's printf
      {0.375, 5, 2, " 0.38"},
      {2.675, 6, 2, "  2.67"},     // 2.67499999... in binary
      {45.0, 9, 2, "    45.00"},
      {12345.678, 7, 2, "*******"},  // does not fit
      {-999.995, 7, 2, "*******"},   // rounds to -1000.00
      {7.0, 4, 0, "  7."},
      {INFINITY, 9, 2, " Infinity"},
      {-INFINITY, 9, 2, "-Infinity"},
      {-INFINITY, 6, 2, "  -Inf"},
      {NAN, 9, 2, "      NaN"},
      {INFINITY, 2, 1, "**"},
  };
  for (const auto& c : cases) {
    const std::string got = edit_fixed(c.v, c.w, c.d);
    if (got != c.want) check::fail(__FILE__, __LINE__, "F" + std::to_string(c.w) + " of " + std::to_string(c.v) + ": '" + got + "'");
  }
}

TEST(exponent_fields) {
  struct Case { double v; int w, d; char letter; const char* want; };
  const Case cases[] = {
      {1.0, 16, 9, 'D', " 0.100000000D+01"},
      {-1.0, 16, 9, 'D', "-0.100000000D+01"},
      {0.0, 16, 9, 'D', " 0.000000000D+00"},
      {-0.0, 16, 9, 'D', "-0.000000000D+00"},
      {123.456, 13, 5, 'D', "  0.12346D+03"},
      {-0.000123456, 13, 5, 'D', " -0.12346D-03"},
      {9.999999, 13, 5, 'D', "  0.10000D+02"},   // rounding carries into the exponent
      {1.5, 12, 3, 'E', "   0.150E+01"},
      {1e100, 12, 3, 'E', "   0.100+101"},        // three-digit exponent replaces the letter
      {-2.5e-120, 16, 9, 'D', "-0.250000000-119"},
      {1e-310, 16, 9, 'D', " 0.100000000-309"},
      {6.02214076e23, 16, 9, 'D', " 0.602214076D+24"},
      {1.0, 6, 3, 'E', "******"},               // too narrow
      {1.0, 8, 3, 'E', ".100E+01"},             // just room without the zero
      {INFINITY, 16, 9, 'D', "        Infinity"},
      {NAN, 13, 5, 'D', "          NaN"},
  };
  for (const auto& c : cases) {
    const std::string got = edit_exponent(c.v, c.w, c.d, c.letter);
    if (got != c.want) check::fail(__FILE__, __LINE__, std::string(1, c.letter) + " of " + std::to_string(c.v) + ": '" + got + "'");
  }
}

TEST(integer_fields) {
  CHECK(edit_integer(7, 3) == "  7");
  CHECK(edit_integer(-42, 4) == " -42");
  CHECK(edit_integer(100, 2) == "**");
  CHECK(edit_integer(-10, 2) == "**");
  CHECK(edit_integer(0, 1) == "0");
}

namespace {
std::vector<std::string> lines(std::initializer_list<const char*> l) { return {l.begin(), l.end()}; }
}  // namespace

TEST(records_positioning_and_text) {
  // Column 1 is an ordinary character; positioning alone writes nothing.
  CHECK(Format("(1H0,T21,'AB')").write({}) == lines({"0                   AB"}));
  CHECK(Format("(1H+,T21,'Q'/T21,3('-')//)").write({}) == lines({"+                   Q", "                    ---", "", ""}));
  CHECK(Format("(///5X,'X',I4)").write({12}) == lines({"", "", "", "     X  12"}));
  CHECK(Format("('A',10X)").write({}) == lines({"A"}));
  CHECK(Format("(T5,'B',T2,'A')").write({}) == lines({" A  B"}));
  CHECK(Format("(1H ,'ABBRUCH',I3,'. PIVOT','ELEMENT')").write({3}) == lines({" ABBRUCH  3. PIVOTELEMENT"}));
  CHECK(Format("(3HA'B,'it''s')").write({}) == lines({"A'Bit's"}));
  // Text after the last item is written up to the next data descriptor.
  CHECK(Format("(I2,' K',I2,' L')").write({5}) == lines({" 5 K"}));
  // Lower case and blanks outside texts.
  CHECK(Format("( i 3 , f 6 . 2 )").write({1, 2.5}) == lines({"  1  2.50"}));
}

TEST(repeats_and_reversion) {
  std::vector<FmtItem> v;
  for (int i = 1; i <= 12; ++i) v.push_back(static_cast<double>(i));
  const auto r = Format("((10D13.5))").write(v);
  CHECK(r.size() == 2u);
  CHECK(r[0].size() == 130u && r[1].size() == 26u);
  CHECK(r[1] == "  0.11000D+02  0.12000D+02");
  // Reversion to the last group, after a header record.
  CHECK(Format("(1H0,'F'//(1H ,D16.9))").write({1.0, -2.0}) ==
        lines({"0F", "", "  0.100000000D+01", " -0.200000000D+01"}));
  // A repeated group, and reversion with no group: the whole format again.
  CHECK(Format("(1H ,I4,2(3X,F5.1))").write({1, 2.0, 3.0}) == lines({"    1     2.0     3.0"}));
  CHECK(Format("(I3)").write({1, 2, 3}) == lines({"  1", "  2", "  3"}));
  CHECK(Format("(i3,2f12.3,2e12.3)").write({1, 1.5, -2.25, 3.0e7, 0.0}) ==
        lines({"  1       1.500      -2.250   0.300E+08   0.000E+00"}));
}

TEST(bad_formats_are_refused_at_parse_time) {
  for (const char* text : {"I3", "(I3", "(Q3)", "(F5)", "(3H)"}) {
    bool refused = false;
    try {
      Format f(text);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    CHECK(refused);
  }
}

TEST(dump_fields_fixed_and_exponent_forms) {
  // The list-directed form of the dump: fixed for 0.1 <= |x| < 1e17,
  // otherwise one digit before the point and a three-digit exponent.
  using taviro::fortio::list_line;
  CHECK(list_line("BX", 4.0) == " BX   4.0000000000000000     ");
  CHECK(list_line("H2", 0.75) == " H2  0.75000000000000000     ");
  CHECK(list_line("DZY", -8.3266726846886741e-17) == " DZY  -8.3266726846886741E-017");
  CHECK(list_line("SZ", 0.0) == " SZ   0.0000000000000000     ");
  CHECK(list_line("Wand:", 12) == " Wand:          12");
  CHECK(list_line("PHIK,ZKLK,ZK0", -2.0, 1e17, 0.1) ==
        " PHIK,ZKLK,ZK0  -2.0000000000000000        1.0000000000000000E+017  0.10000000000000001     ");
}

int main() { return check::run_all(); }
