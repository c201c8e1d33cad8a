// Formatted and list-directed text I/O.  The expected texts and status codes
// are what the GNU Fortran runtime produces for the same transfers.
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

#include "check.hpp"
#include "core/fortio.hpp"
#include "core/stringhandling.hpp"

using namespace taviro;
using namespace taviro::fortio;
using namespace std::literals;

// "[text] status s ..." for failure messages.
static std::string show(std::string_view text, int status) {
  // Appends by pointer and size rather than as a C string, so NUL bytes inside a record stay in
  // the failure message instead of cutting it short.
  std::string m;
  m += '[';
  m.append(text.data(), text.size());
  m += "] status ";
  m += std::to_string(status);
  return m;
}

// Each argument is evaluated once into a std::string, so literals and strings compare by content;
// the do/while(0) lets the macro stand as one statement after an unbraced if.
#define CHECK_STR(a, b)                                                                       \
  do {                                                                                        \
    const std::string va_ = (a), vb_ = (b);                                                   \
    if (va_ != vb_) check::fail(__FILE__, __LINE__, "[" + va_ + "] != [" + vb_ + "]");         \
  } while (0)

// ---------------------------------------------------------------- (I0)

TEST(i0_forms) {
  CHECK_STR(i0(0), "0");
  CHECK_STR(i0(123), "123");
  CHECK_STR(i0(-42), "-42");
  CHECK_STR(i0(2147483647), "2147483647");
  CHECK_STR(i0(-2147483648LL), "-2147483648");
  // The most negative 64-bit value has no positive int64 counterpart; its text is the sign plus 19
  // digits.
  CHECK_STR(i0(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // The width counts the sign: 10 digits plus '-' gives 11.
  CHECK_EQ(i0_width(-2147483648LL), 11);
  CHECK_EQ(i0_width(9), 1);
  CHECK_EQ(i0_width(10), 2);
}

TEST(write_i0_pads_and_reports_overflow) {
  char buf[5];
  // The text is left-justified and blank-padded to the buffer length: "-12" plus two blanks.
  CHECK_EQ(write_i0(-12, buf, 5), kStatOk);
  CHECK_STR(std::string(buf, 5), "-12  ");
  CHECK_EQ(write_i0(12345, buf, 5), kStatOk);
  CHECK_STR(std::string(buf, 5), "12345");
  // Does not fit: end-of-record status, record left blank.
  CHECK_EQ(write_i0(123456, buf, 5), kStatEor);
  // The whole record is blanked, not the leftmost five digits.
  CHECK_STR(std::string(buf, 5), "     ");
  // "-1" needs two characters; a zero-length buffer cannot take even one digit.
  CHECK_EQ(write_i0(-1, buf, 1), kStatEor);
  CHECK_EQ(write_i0(7, buf, 0), kStatEor);
}

// ---------------------------------------------------------------- edit descriptors

// One value written with `fmt` into a 12-character record.
static std::string rec12(const char* fmt, int v, int* status = nullptr) {
  // Writes only if the parse succeeded, so a parse error reaches the caller unchanged through the
  // optional status pointer.
  IntFormat f;
  int st = f.parse(fmt);
  std::string out;
  if (st == kStatOk) st = f.write(v, 12, out);
  if (status) *status = st;
  // Pads with blanks, or cuts past 12, so every case compares a full 12-character record however
  // much the writer produced.
  out.resize(12, ' ');
  return out;
}

TEST(integer_edit_descriptors) {
  struct Case {
    const char* fmt;
    int v;
    const char* rec;
  };
  // With one item, output stops at the next data descriptor: "(2(I2,"x"))" writes "**x" and no
  // more, "(I3,TL2,I1)" never reaches I1. TL5 from column 4 stops at column 1, so "x" overwrites
  // the sign. Blanks are ignored outside texts, and text after the closing parenthesis is not
  // read.
  const Case cases[] = {
      {"(I5)", 0, "    0"},           {"(I5)", -42, "  -42"},       {"(I5)", 123456, "*****"},
      {"(I5.3)", 7, "  007"},         {"(I5.3)", -42, " -042"},     {"(I0)", -2147483647 - 1, "-2147483648"},
      {"(I0.3)", -42, "-042"},        {"(I5.0)", 0, ""},            {"(I0.0)", 7, "7"},
      {"(I3)", -42, "-42"},           {"(I3)", 1000, "***"},        {"(SP,I5)", 0, "   +0"},
      {"(SP,I5)", 7, "   +7"},        {"(SP,S,I5)", 7, "    7"},    {"(1X,I4)", 123456, " ****"},
      {"(I4,\",\")", -42, " -42,"},   {"(I4,'|')", 7, "   7|"},     {"(B8)", 7, "     111"},
      {"(B8)", -42, "********"},      {"(O6)", 123456, "361100"},   {"(Z8)", -42, "FFFFFFD6"},
      {"(Z0)", 123456, "1E240"},      {"(Z5.3)", 7, "  007"},       {"(2X,I3,2X)", 0, "    0"},
      {"(T3,I3)", -42, "  -42"},      {"(I3,TL2,I1)", 7, "  7"},    {"(I12.11)", -42, "-00000000042"},
      {"(3I4)", 7, "   7"},          {"(2(I3,1X))", -42, "-42"},   {"(I5,:,\"x\")", -42, "  -42"},
      {"(i5)", -42, "  -42"},         {"( I 5 )", -42, "  -42"},    
      {"(I3,TL5,\"x\")", -42, "x42"}, {"(3HabcI3)", -42, "abc-42"}, {"(I3'a')", -42, "-42a"},
      {"(I3,\"a\"\"b\")", -42, "-42a\"b"}, {"(G0)", -42, "-42"},    {"(G5.2)", -42, "  -42"},
      {"(I5)xyz", -42, "  -42"},      {"(I04X)", 0, "   0"},       {"(I0.0,\"c\")", 0, " c"},
      {"(-2P,BN,RN,DP,I3)", -42, "-42"}, {"(I3,5X)", 1, "  1"},     {"((I3))", -42, "-42"},
      {"(2(I2,\"x\"))", -42, "**x"},
  };
  // Status and text must both match; the expected record is padded like the result.
  for (const auto& c : cases) {
    int st = -99;
    const std::string got = rec12(c.fmt, c.v, &st);
    std::string want = c.rec;
    want.resize(12, ' ');
    if (st != kStatOk || got != want)
      check::fail(__FILE__, __LINE__, std::string(c.fmt) + ": [" + got + "] status " + std::to_string(st));
  }
}

TEST(integer_format_errors) {
  struct Case {
    const char* fmt;
    int status;
  };
  // Blanks are dropped before parsing, so "(I3 1X)" is I31 and "(1 2 X,I3)" is 12X then I3, both
  // wider than 12. A slash asks for a second record, which this one-record write reports as end.
  const Case cases[] = {
      // Invalid texts.
      {"(I)", kStatFormat}, {"I5", kStatFormat}, {"(I5", kStatFormat}, {"()", kStatFormat},
      {"(I-5)", kStatFormat}, {"(5)", kStatFormat}, {"(I5.6)", kStatFormat}, {"(I3,,I3)", kStatFormat},
      {"(,I3)", kStatFormat}, {"(0X,I3)", kStatFormat}, {"(T0,I3)", kStatFormat}, {"(2PI4)", kStatFormat},
      {"(G6)", kStatFormat}, {"('abc)", kStatFormat}, {"", kStatFormat}, {"(Q5)", kStatFormat},
      // Valid texts that cannot write one integer into 12 characters.
      {"(F5.2)", kStatFormat}, {"(A5)", kStatFormat}, {"(\"abc\")", kStatFormat}, {"(X)", kStatFormat},
      {"(I13)", kStatEor}, {"(10X,I3)", kStatEor}, {"(T20,I3)", kStatEor}, {"(I3 1X)", kStatEor}, {"(1 2 X,I3)", kStatEor},
      {"(I5/)", kStatEnd}, {"(/I3)", kStatEnd}, {"(I3,/)", kStatEnd},
  };
  // Every case writes -42, so only the status is compared.
  for (const auto& c : cases) {
    int st = -99;
    rec12(c.fmt, -42, &st);
    if (st != c.status)
      check::fail(__FILE__, __LINE__, std::string(c.fmt) + ": status " + std::to_string(st));
  }
}

TEST(format_with_several_items_and_reversion) {
  IntFormat f;
  CHECK_EQ(f.parse("(I3,\",\")"), kStatOk);
  const int v[3] = {1, 22, 333};
  std::string out;
  // A second item needs a second record after reversion.
  CHECK_EQ(f.write(v, 3, 80, out), kStatEnd);
  CHECK_STR(out, "  1,");
  CHECK_EQ(f.parse("(3(I3,\",\"))"), kStatOk);
  CHECK_EQ(f.write(v, 3, 80, out), kStatOk);
  CHECK_STR(out, "  1, 22,333,");
  // The colon ends the write when no items remain, so the "|" text is not written for one item.
  CHECK_EQ(f.parse("(I2,:,\"|\",I2)"), kStatOk);
  CHECK_EQ(f.write(v, 1, 80, out), kStatOk);
  CHECK_STR(out, " 1");
}

TEST(runaway_formats_end) {
  // Nested repeats that move without writing would run 10^12 steps; the
  // writer gives up with a format error instead.
  IntFormat f;
  // Parses fine: 999999 times 999999 blank moves are about 10^12 steps.
  CHECK_EQ(f.parse("(999999(999999(1X)),I3)"), kStatOk);
  std::string out;
  CHECK_EQ(f.write(1, 80, out), kStatFormat);
  // Widths beyond the field limit are refused when parsing.
  CHECK_EQ(f.parse("(I99999999)"), kStatFormat);
  // A failed parse leaves the object invalid, even though an earlier parse succeeded.
  CHECK(!f.valid());
}

TEST(write_into_char_buffer) {
  IntFormat f;
  CHECK_EQ(f.parse("(I4)"), kStatOk);
  char b[6];
  // The four-character I4 field is followed by two blanks filling the six-byte buffer.
  CHECK_EQ(f.write(-7, CharBuf{b, 6}), kStatOk);
  CHECK_STR(std::string(b, 6), "  -7  ");
  // I4 does not fit three bytes: end-of-record, with the buffer blanked.
  CHECK_EQ(f.write(-7, CharBuf{b, 3}), kStatEor);
  CHECK_STR(std::string(b, 3), "   ");
}

TEST(edit_int_direct) {
  char b[16];
  // Returns the count of characters written. With the flag on, I4.2 of 5 gives a blank, '+' and
  // the two-digit minimum "05".
  CHECK_EQ(edit_int(5, IntEdit{IntEditKind::I, 4, 2}, true, b, 16), 4);
  CHECK_STR(std::string(b, 4), " +05");
  // Width 0 with 64 bits: -1 gives 64/4 = 16 hex digits, all F.
  CHECK_EQ(edit_int(-1, IntEdit{IntEditKind::Z, 0, -1}, false, b, 16, 64), 16);
  CHECK_STR(std::string(b, 16), "FFFFFFFFFFFFFFFF");
  // A 20-wide field cannot go into 16 bytes, so the count is -1.
  CHECK_EQ(edit_int(5, IntEdit{IntEditKind::I, 20, -1}, false, b, 16), -1);
}

// ---------------------------------------------------------------- list-directed input

TEST(list_read_single_integer) {
  struct Case {
    std::string_view rec;
    int status;
    int value;  // -999 = unchanged
  };
  // A repeat count of zero is an error, while "3*" and a leading comma are null values that leave
  // the item as it was. An empty or blank record gives -1. "\0" "42" is split so the escape is not
  // read as the octal \042.
  const Case cases[] = {
      {"42"sv, 0, 42},          {"  -17 "sv, 0, -17},      {"+8"sv, 0, 8},
      {"42abc"sv, 5010, -999},  {"4 2"sv, 0, 4},           {"+"sv, 5010, -999},
      {"-"sv, 5010, -999},      {"3*"sv, 0, -999},         {"3*5"sv, 0, 5},
      {"0*5"sv, 5010, -999},    {",5"sv, 0, -999},         {"/"sv, 0, -999},
      {"42/"sv, 0, 42},         {"42;7"sv, 5010, -999},         {"\t13"sv, 0, 13},
      {"42.0"sv, 5010, -999},   {"2147483647"sv, 0, 2147483647},
      {"-2147483648"sv, 0, -2147483647 - 1},              {"2147483648"sv, 5010, -999},
      {"1e3"sv, 5010, -999},    {"'4'"sv, 5010, -999},     {"*5"sv, 5010, -999},
      {"3*-5"sv, 0, -5},        {"3 *5"sv, 0, 3},          {"2*3*4"sv, 5010, -999},
      {"00012"sv, 0, 12},       {"  42, 7"sv, 0, 42},      {"abc"sv, 5010, -999},
      {""sv, -1, -999},         {"     "sv, -1, -999},     {"42\r"sv, 0, 42},
      {"42\n7"sv, 0, 42},       {"300000000*1"sv, 5010, -999},
      // NUL bytes, as text from C callers arrives.
      {"42\0  "sv, 5010, -999}, {"\0  "sv, 0, -999},       {"\0 42"sv, 0, -999},
      {"\0" "42"sv, 0, 42},     {" \0" "42"sv, 0, 42},     {"\0,42"sv, 0, -999},
      {"3*\0"sv, 5010, -999},   {"\0"sv, 0, -999},
  };
  for (const auto& c : cases) {
    // Reset every pass so -999 really means the reader left the value alone.
    int v = -999;
    const int st = read_list_int(c.rec, v);
    if (st != c.status || v != c.value)
      check::fail(__FILE__, __LINE__,
                  show(c.rec, st) + " value " + std::to_string(v));
  }
}

TEST(list_read_several_items) {
  struct Case {
    std::string_view rec;
    int status;
    int a, b, c;
  };
  // A slash ends the read with status 0 and the rest unchanged; a record ending before the third
  // item gives -1. A semicolon is not a separator here.
  const Case cases[] = {
      {"1,"sv, -1, 1, -9, -9},       {"1 "sv, -1, 1, -9, -9},       {"1 , 2 , 3"sv, 0, 1, 2, 3},
      {"1, ,2"sv, 0, 1, -9, 2},      {"1/2"sv, 0, 1, -9, -9},       {"2*7"sv, -1, 7, 7, -9},
      {"3*7"sv, 0, 7, 7, 7},         {"x 7"sv, 5010, -9, -9, -9},   {"1,,"sv, -1, 1, -9, -9},
      {"2*,5"sv, 0, -9, -9, 5},      {"1 2 x"sv, 5010, 1, 2, -9},   {",,,"sv, 0, -9, -9, -9},
      {"5 ,6\t\0"sv, -1, 5, 6, -9},  {",\0\t-8"sv, -1, -9, -8, -9}, {"7 \0\t1"sv, -1, 7, 1, -9},
      {"1;2;3"sv, 5010, -9, -9, -9}, {"1 ;2"sv, 5010, 1, -9, -9},
  };
  for (const auto& c : cases) {
    // Values read before an error stay stored: "1 2 x" keeps 1 and 2 and then reports 5010.
    int v[3] = {-9, -9, -9};
    ListReader r(c.rec);
    const int st = r.read(v, 3);
    if (st != c.status || v[0] != c.a || v[1] != c.b || v[2] != c.c)
      check::fail(__FILE__, __LINE__,
                  show(c.rec, st) + " values " + std::to_string(v[0]) +
                      " " + std::to_string(v[1]) + " " + std::to_string(v[2]));
  }
}

TEST(list_read_reals) {
  struct Case {
    const char* rec;
    int status;
    double value;
  };
  // The exponent letter may be e, d or q, or left out before a sign ("1.5-3"). Overflow gives the
  // signed HUGE_VAL and underflow zero, both with status 0.
  const Case cases[] = {
      {"1.5", 0, 1.5},      {"1.5e3", 0, 1500.0}, {"1.5d3", 0, 1500.0},   {"1.5E+3", 0, 1500.0},
      {"1.5+3", 0, 1500.0}, {"1.5-3", 0, 1.5e-3}, {".5", 0, 0.5},          {"5.", 0, 5.0},
      {"5", 0, 5.0},        {"-.5e-2", 0, -0.005}, {"1.5q3", 0, 1500.0},  {"2*1.5", 0, 1.5},
      {"1.5e", 5010, -9},   {"e3", 5010, -9},      {".", 5010, -9},        {"1.5.2", 5010, -9},
      {"1.5x", 5010, -9},   {"+", 5010, -9},       {"1e400", 0, HUGE_VAL}, {"-1e400", 0, -HUGE_VAL},
      {"1e-400", 0, 0.0},   {"0.0000000000000000000000000000001e-300", 0, 0.0},
      {"0.1", 0, 0.1},      {"  2.5 , 3", 0, 2.5},
  };
  for (const auto& c : cases) {
    double v = -9;
    const int st = read_list_real(c.rec, v);
    // Exact comparison: "0.1" must read as the same double as the literal 0.1.
    if (st != c.status || v != c.value)
      check::fail(__FILE__, __LINE__, std::string("[") + c.rec + "] status " + std::to_string(st));
  }
  // Special values are checked apart, since NaN never equals itself.
  double v = 0;
  CHECK_EQ(read_list_real("Infinity", v), 0);
  CHECK(std::isinf(v) && v > 0);
  CHECK_EQ(read_list_real("-inf", v), 0);
  CHECK(std::isinf(v) && v < 0);
  CHECK_EQ(read_list_real("NaN(123)", v), 0);
  CHECK(std::isnan(v));
  // Characters after "nan" make the value invalid.
  CHECK_EQ(read_list_real("nanx", v), 5010);
  double r[3] = {0, 0, 0};
  // An integer text ("1") and a d-exponent read into doubles as well.
  ListReader rd("1 2.5d0 , 3e1");
  CHECK_EQ(rd.read(r, 3), 0);
  CHECK(r[0] == 1.0 && r[1] == 2.5 && r[2] == 30.0);
}

// ---------------------------------------------------------------- list-directed output

TEST(list_real_fields) {
  struct Case {
    double x;
    const char* line;  // PRINT *, x
  };
  // Fixed form for 0.1 <= |x| < 1e17, so 1e16 ends in a bare point while 0.05 and 1e17 use a
  // three-digit exponent. The 17 significant digits show binary error, as in 0.10000000000000001.
  const Case cases[] = {
      {1.5, "   1.5000000000000000     "},
      {0.1, "  0.10000000000000001     "},
      {0.0, "   0.0000000000000000     "},
      {-0.0, "  -0.0000000000000000     "},
      {-1.5, "  -1.5000000000000000     "},
      {1e16, "   10000000000000000.     "},
      {1e17, "   1.0000000000000000E+017"},
      {1e-5, "   1.0000000000000001E-005"},
      {1e300, "   1.0000000000000001E+300"},
      {123.456, "   123.45600000000000     "},
      {0.05, "   5.0000000000000003E-002"},
      {1.7976931348623157e308, "   1.7976931348623157E+308"},
      {2.2250738585072014e-308, "   2.2250738585072014E-308"},
      {4.9406564584124654e-324, "   4.9406564584124654E-324"},
      {HUGE_VAL, "                  Infinity"},
      {-HUGE_VAL, "                 -Infinity"},
      {std::nan(""), "                       NaN"},
  };
  for (const auto& c : cases) CHECK_STR(list_line(c.x), c.line);
}

TEST(list_lines_of_mixed_items) {
  // Integers take a 12-wide field; a logical is a lone T.
  CHECK_STR(list_line("label", 1.5), " label   1.5000000000000000     ");
  CHECK_STR(list_line("label", 42), " label          42");
  CHECK_STR(list_line("label", true), " label T");
  // Two texts join without a blank, while a text after a number gets one.
  CHECK_STR(list_line("a", "b"), " ab");
  CHECK_STR(list_line(42, -7), "          42          -7");
  CHECK_STR(list_line(1.5, 2.5), "   1.5000000000000000        2.5000000000000000     ");
  CHECK_STR(list_line(std::complex<double>(1.0, 2.0)), "               (1.0000000000000000,2.0000000000000000)");
  CHECK_STR(list_line("x", std::complex<double>(1.0, -2.0)),
            " x              (1.0000000000000000,-2.0000000000000000)");
  CHECK_STR(list_line(1.5, "after"), "   1.5000000000000000      after");
  CHECK_STR(list_line(42, "after"), "          42 after");
  CHECK_STR(list_line(-2147483647 - 1), " -2147483648");
  // A writer with no items yields an empty string, not a lone blank.
  CHECK_STR(ListWriter().str(), "");
}

// ---------------------------------------------------------------- text from C callers
//
// Texts handed over by C code may end in a NUL followed by blank padding.  The
// Python frame cuts its texts at a NUL, so these paths are reached only from
// the library itself.

namespace sh = taviro::stringhandling;

TEST(trailing_nul_is_dropped_by_the_c_length_routines) {
  // The length stops at a trailing NUL; with no NUL, clen counts the trailing blanks too (5).
  CHECK_EQ(sh::clen_trim("ab\0   "sv), 2);
  CHECK_EQ(sh::clen("ab\0   "sv), 2);
  CHECK_EQ(sh::clen("ab   "sv), 5);
  CHECK_EQ(sh::clen("\0  "sv), 0);
  CHECK_EQ(sh::clen_trim("a\0\0 "sv), 2);  // one NUL only
  char b[4];
  // The text up to the NUL is copied and the four-byte buffer filled with blanks.
  sh::ctrim(CharBuf{b, 4}, "ab\0  "sv, 4);
  CHECK_STR(std::string(b, 4), "ab  ");
  CHECK_EQ(sh::countitems("1.0 2.0\0    "sv), 2);
  CHECK_EQ(sh::countitems("1.0,\0"sv), 2);
  CHECK_EQ(sh::countitems("1\0 2"sv), 2);  // an inner NUL is an ordinary character
  CHECK_EQ(sh::countitems("\0"sv), 0);
}

TEST(nul_is_an_ordinary_character_elsewhere) {
  // Here the NUL counts as a character: "mat\0" differs from "mat", yet matches "MAT\0 " despite
  // case and the blank.
  CHECK(!sh::match("mat\0"sv, "mat"sv));
  CHECK(sh::match("MAT\0 "sv, "mat\0"sv));
  const int cs = 1;
  // "a\0" occurs twice in "a\0a\0".
  CHECK_EQ(sh::tally("a\0a\0"sv, "a\0"sv, &cs), 2);
  int v = 5, st = 0;
  // A NUL after the digits is a read error, and the value keeps its 5.
  sh::str2int("42\0  "sv, v, st);
  CHECK_EQ(st, kStatReadValue);
  CHECK_EQ(v, 5);
  // Split literal again: a leading NUL followed by "42" reads 42.
  sh::str2int("\0" "42"sv, v, st);
  CHECK_EQ(st, 0);
  CHECK_EQ(v, 42);
}

TEST(int2str_into_a_short_buffer) {
  char b[3];
  int st = 0;
  // 12345 does not fit three bytes: non-zero status and a blanked buffer, while "-12" fills it
  // exactly.
  sh::int2str(12345, CharBuf{b, 3}, st, 0);
  CHECK(st != 0);
  CHECK_STR(std::string(b, 3), "   ");
  sh::int2str(-12, CharBuf{b, 3}, st, 0);
  CHECK_EQ(st, 0);
  CHECK_STR(std::string(b, 3), "-12");
}

int main() { return check::run_all(); }
