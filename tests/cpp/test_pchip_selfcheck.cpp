// The package's quick checks at every print level in both precisions, their
// report formats, and the package utilities (random numbers, free units,
// error-flag comparison, time stamp).
#include <cstdio>
#include <ctime>
#include <string>

#include "check.hpp"
#include "interp/interp.hpp"
#include "pchip/checks.hpp"
#include "pchip/fmt.hpp"
#include "pchip/utility.hpp"
#include "pchip/xerror.hpp"
#include "test_pchip_subprocess.hpp"

using namespace taviro::pchip;
namespace pt = taviro::pchip::testing;

namespace {
using Driver = void (*)(int, int, int&);
// One quick-check driver: the name used in failure reports, the function, the test-group word
// printed in its pass line, and whether it is in the single-precision set, which selects the "
// PCHIP" prefix instead of "DPCHIP".
struct Named {
  const char* name;
  Driver fn;
  const char* what;
  bool single;
};
// Five double-precision drivers followed by their five single-precision counterparts. Each entry's
// word must match what the driver prints, because pass_line rebuilds the expected line from it.
const Named kDrivers[] = {
    {"dpchq1", dpchq1, "EVALUATION", false},    {"dpchq2", dpchq2, "INTEGRATION", false},
    {"dpchq3", dpchq3, "INTERPOLATION", false}, {"dpchq4", dpchq4, "MONOTONICITY", false},
    {"dpchq5", dpchq5, "CONVERSION", false},    {"pchqk1", pchqk1, "EVALUATION", true},
    {"pchqk2", pchqk2, "INTEGRATION", true},    {"pchqk3", pchqk3, "INTERPOLATION", true},
    {"pchqk4", pchqk4, "MONOTONICITY", true},   {"pchqk5", pchqk5, "CONVERSION", true},
};

// Rebuilds the line a driver prints when all its tests pass. The single-precision prefix carries a
// leading space so both variants have the same width. For example, pchqk2 gives " ------------
// PCHIP PASSED  ALL INTEGRATION TESTS ------------" followed by a newline.
std::string pass_line(const Named& d) {
  return std::string(" ------------ ") + (d.single ? " PCHIP" : "DPCHIP") + " PASSED  ALL " + d.what +
         " TESTS ------------\n";
}

// True when part occurs anywhere in s; an empty part always matches, since find returns 0 for it.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
}  // namespace

// Runs each driver on unit 6 at print levels 0 through 4 and requires a pass every time. Levels 0
// and 1 must print nothing. Higher levels must contain no trouble or failure text and must end
// with the pass line.
TEST(every_driver_passes_at_every_print_level) {
  for (const auto& d : kDrivers) {
    for (int kprint = 0; kprint <= 4; ++kprint) {
      // Message state is cleared before every run so that messages left by one driver cannot
      // change the next driver's output or counts.
      pt::reset_message_state();
      // ipass starts at -1, so a driver that never writes it fails the check below.
      int ipass = -1;
      const std::string out = child::capture_stdout([&] { d.fn(6, kprint, ipass); });
      // The captured report is shown only when the driver fails, so the failing output is visible.
      if (ipass != 1) std::printf("driver %s failed at kprint %d:\n%s", d.name, kprint, out.c_str());
      CHECK_EQ(ipass, 1);
      if (kprint <= 1) {
        CHECK_TEXT(out, "");
      } else {
        CHECK(!contains(out, "TROUBLE") && !contains(out, "FAILED"));
        // Ends with the pass line.
        std::string tail(1, '\n');
        tail += pass_line(d);
        // The strict size test requires some text before the tail, as well as the tail itself at
        // the very end.
        CHECK(out.size() > tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0);
      }
      // kontrl starts at 0, so an xgetf that leaves it unwritten fails the check.
      int kontrl = 0;
      xgetf(kontrl);
      CHECK_EQ(kontrl, 2);  // the error-return check restores the flag
    }
  }
  pt::reset_message_state();
}

// At level 2 each driver prints a header block and its pass line. The integration and monotonicity
// reports are compared whole. The evaluation reports are checked only for their opening and their
// verdict lines.
TEST(summary_lines_at_level_two) {
  pt::reset_message_state();
  int ipass = 0;
  CHECK_TEXT(child::capture_stdout([&] { dpchq2(6, 2, ipass); }),
             child::lines({"", "", "          DPCHQ2 RESULTS", "          --------------", "",
                           " ------------ DPCHIP PASSED  ALL INTEGRATION TESTS ------------"}));
  CHECK_TEXT(child::capture_stdout([&] { pchqk4(6, 2, ipass); }),
             child::lines({"", "", "          PCHQK4 RESULTS", "          --------------", "",
                           " ------------  PCHIP PASSED  ALL MONOTONICITY TESTS ------------"}));
  const std::string q1 = child::capture_stdout([&] { dpchq1(6, 2, ipass); });
  // rfind starting at position 0 can only match at offset 0, so this is a starts-with test.
  CHECK(q1.rfind(child::lines({"1", " ------------ DPCHIP QUICK CHECK OUTPUT ------------", "",
                               "                    ( KPRINT = 2 )", "", "", "          DEVCHK RESULTS"}),
                 0) == 0);
  // Each verdict is wrapped in newlines, so it must appear as a whole line.
  for (const char* part : {"\n DCHFDV RESULTS OK.\n", "\n DCHFEV AGREES WITH DCHFDV.\n",
                           "\n DPCHFD AND DPCHFE OK ON X-LINES.\n", "\n DPCHFD AND DPCHFE OK ON Y-LINES.\n",
                           "\n          DEVERK RESULTS\n", "\n ALL ERROR RETURNS OK.\n"})
    CHECK(contains(q1, part));
  const std::string k1 = child::capture_stdout([&] { pchqk1(6, 2, ipass); });
  // The single-precision evaluation report has its own header, and only the Y-lines verdict is
  // required of it.
  CHECK(k1.rfind("1\n ------------  PCHIP QUICK CHECK OUTPUT ------------\n", 0) == 0);
  for (const char* part : {"\n CHFDV RESULTS OK.\n", "\n CHFEV AGREES WITH CHFDV.\n", "\n          EVCHCK RESULTS\n",
                           "\n PCHFD AND PCHFE OK ON Y-LINES.\n", "\n          EVERCK RESULTS\n"})
    CHECK(contains(k1, part));
  pt::reset_message_state();
}

TEST(detail_at_level_three_and_four) {
  pt::reset_message_state();
  int ipass = 0;
  const std::string q2 = child::capture_stdout([&] { dpchq2(6, 3, ipass); });
  CHECK(q2.rfind(child::lines({"1", "", "          TEST DPCHIP INTEGRATORS", "", "", "          DPCHQ2 RESULTS"}), 0) ==
        0);
  // The -288.000 entry has the same ten-wide, three-decimal layout that fmt::f(-288.0, 10, 3)
  // gives in report_fields.
  CHECK(contains(q2, "\n         -4.000  -288.000   192.000\n"));
  CHECK(contains(q2, "\n    A     B    ERR     TRUE                CALC               ERROR\n"));
  // The first pair: -3 to 3, ierr 0, exact integral -108.
  CHECK(contains(q2, "\n  -3.0   3.0    0   -1.0800000000D+02   -1.0800000000D+02"));
  const std::string k2 = child::capture_stdout([&] { pchqk2(6, 3, ipass); });
  CHECK(contains(k2, "          TEST PCHIP INTEGRATORS\n"));
  // The single-precision table prints the same values, with E exponents where the double-precision
  // one uses D.
  CHECK(contains(k2, "\n  -3.0   3.0    0   -1.0800000000E+02   -1.0800000000E+02"));
  // The error-return check prints the message summary at level 3 (on the
  // standard error-message unit) and comp's verdicts.
  const std::string q1 = child::capture_stdout([&] { dpchq1(6, 3, ipass); });
  // At level 3 each provoked error return announces the IERR it expects, and comp prints its OK.
  // verdict when the return matches.
  CHECK(contains(q1, "\n THIS CALL SHOULD RETURN IERR = -2\n"));
  CHECK(contains(q1, "\n     OK.\n"));
  CHECK(contains(q1, "0          ERROR MESSAGE SUMMARY\n"));
  CHECK(contains(q1, "\n SLATEC     DPCHFD     NUMBER OF EVALUATION        -4         1         1\n"));
  // Once the summary has been printed, no messages remain recorded.
  CHECK_EQ(pt::message_count(), 0);
  // Level 4 adds the comparison tables: 51 points per line of the grid.
  const std::string q1x = child::capture_stdout([&] { dpchq1(6, 4, ipass); });
  // Level 4 output for the same driver must be strictly longer than level 3.
  CHECK(q1x.size() > q1.size());
  CHECK(contains(q1x, "\n        X            F          FE-F            D          DE-D\n"));
  pt::reset_message_state();
}

// With the caller having set the flag to -1, the error-return check still passes at print level 0.
// It prints nothing and hands the flag back as -1, not the 2 seen after a reset.
TEST(error_return_check_restores_the_flag_and_keeps_quiet_below_three) {
  pt::reset_message_state();
  xsetf(-1);
  bool fail = true;
  CHECK_TEXT(child::capture_stdout([&] { deverk(6, 0, fail); }), "");
  CHECK(!fail);
  int kontrl = 0;
  xgetf(kontrl);
  CHECK_EQ(kontrl, -1);
  CHECK_EQ(pt::message_count(), 10);  // recorded, not printed
  // fail is set back to true, so everck has to clear it itself.
  fail = true;
  everck(6, 0, fail);
  CHECK(!fail);
  pt::reset_message_state();
}

// A report directed to unit 11 goes to the file connected there, and nothing reaches standard
// output.
TEST(report_goes_to_the_named_unit) {
  pt::reset_message_state();
  std::FILE* tmp = std::tmpfile();
  connect_unit(11, tmp);
  int ipass = 0;
  const std::string out = child::capture_stdout([&] { dpchq5(11, 3, ipass); });
  // The unit is disconnected before the file is closed, so unit 11 never refers to a closed
  // stream.
  connect_unit(11, nullptr);
  CHECK_EQ(ipass, 1);
  CHECK_TEXT(out, "");
  // The driver left the file position at the end of what it wrote, so the file is rewound before
  // reading.
  std::rewind(tmp);
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, tmp)) text += buf;
  std::fclose(tmp);
  CHECK(text.rfind("1\n\n          TEST DPCHIP TO B-SPLINE CONVERTER\n", 0) == 0);
  CHECK(contains(text, "\n    KNOTYP =-1:  NKNOTS = 22  NDIM = 18  KORD = 4  IERR =  0\n"));
  pt::reset_message_state();
}

// driver_summary is called directly for every failure sum from 0 to 7 at levels 0 to 2. ipass is 1
// only for 0. A pass prints its line from level 2 upward. A failure prints the TROUBLE count from
// level 2 and the FAILED banner from level 1. For example, ifail 5 at level 2 gives the "5
// EVALUATION TESTS FAILED." line and then the banner; at level 1 only the banner appears.
TEST(failure_sum_tells_which_checks_failed) {
  // Bit 1 the single-cubic check, 2 the grid check, 4 the error returns.
  for (int ifail = 0; ifail <= 7; ++ifail) {
    for (int kprint = 0; kprint <= 2; ++kprint) {
      int ipass = -1;
      const std::string out = child::capture_stdout(
          [&] { ipass = taviro::pchip::detail::driver_summary(6, kprint, ifail, "EVALUATION", false); });
      CHECK_EQ(ipass, ifail == 0 ? 1 : 0);
      std::string want;
      if (ifail == 0) {
        if (kprint >= 2) want = "\n ------------ DPCHIP PASSED  ALL EVALUATION TESTS ------------\n";
      } else {
        if (kprint >= 2) want = "\n *** TROUBLE ***    " + std::to_string(ifail) + " EVALUATION TESTS FAILED.\n";
        if (kprint >= 1) want += "\n ************ DPCHIP FAILED SOME EVALUATION TESTS ************\n";
      }
      CHECK_TEXT(out, want);
    }
  }
  // A single-precision failure at level 1 gives only the banner, with the space-padded PCHIP
  // prefix.
  const std::string single =
      child::capture_stdout([] { taviro::pchip::detail::driver_summary(6, 1, 3, "CONVERSION", true); });
  CHECK_TEXT(single, "\n ************  PCHIP FAILED SOME CONVERSION TESTS ************\n");
}

// The fields are right-justified to the given width, with the given count of digits after the
// point, and fill with asterisks when the value does not fit. In e, a last argument of 1 puts one
// digit before the point, as in -1.0800000000D+02, while 0 gives a 0.1230 mantissa.
TEST(report_fields) {
  namespace fmt = taviro::pchip::fmt;
  CHECK_TEXT(fmt::e(-108.0, 20, 10, 'D', 1), "   -1.0800000000D+02");
  CHECK_TEXT(fmt::e(0.0, 11, 2, 'D', 1), "   0.00D+00");
  CHECK_TEXT(fmt::e(1.5e-300, 11, 2, 'E', 1), "   1.50-300");  // three-digit exponents drop the letter
  CHECK_TEXT(fmt::e(-0.000123, 11, 4, 'E', 0), "-0.1230E-03");
  CHECK_TEXT(fmt::e(-0.000123, 10, 4, 'E', 0), "-.1230E-03");  // the optional zero goes first
  CHECK_TEXT(fmt::e(12345.0, 5, 2, 'E', 1), "*****");
  CHECK_TEXT(fmt::f(0.5, 5, 3), "0.500");
  // A negative value in width 5 with three decimals only fits once the leading zero is dropped.
  CHECK_TEXT(fmt::f(-0.5, 5, 3), "-.500");
  CHECK_TEXT(fmt::f(-288.0, 10, 3), "  -288.000");
  CHECK_TEXT(fmt::f(1e6, 6, 1), "******");
  CHECK_TEXT(fmt::i(-3, 8), "      -3");
  CHECK_TEXT(fmt::i(123456, 5), "*****");
}

// ------------------------------------------------------------------ utilities

CHILD(rand_sequence) {
  // The first values from the initial state, then a repeat and a reseed.
  for (int k = 0; k < 6; ++k) std::printf("%.17g\n", static_cast<double>(pchip_rand(0.0f)));
  // A negative argument returns the previous value again without advancing the sequence.
  std::printf("%.17g\n", static_cast<double>(pchip_rand(-1.0f)));
  // A positive argument reseeds: 2.5 gives the state 2097152, and 2097152 / 4194304 prints 0.5.
  std::printf("%.17g\n", static_cast<double>(pchip_rand(2.5f)));
  // This draw advances from the new seed.
  std::printf("%.17g\n", static_cast<double>(pchip_rand(0.0f)));
  std::printf("%.17g\n", static_cast<double>(pchip_rand(0.99999999f)));  // rounds to the modulus: wraps to 0
}

// The parent recomputes the expected sequence exactly in 64-bit integers, so every value the child
// prints must match it to the last digit.
TEST(random_numbers) {
  const auto r = child::run("rand_sequence");
  // s(k+1) = (3146757 s(k) + 1731) mod 4194304 from s = 0; reseeding with 2.5
  // gives s = 2097152.
  const unsigned long long m = 4194304, a = 3146757;
  unsigned long long s = 0;
  std::string want;
  char buf[64];
  for (int k = 0; k < 6; ++k) {
    // First step: (3146757 * 0 + 1731) mod 4194304 = 1731, and 1731 / 4194304 =
    // 0.00041270256042480469. The next step gives 2831506, which is 0.675083637....
    s = (a * s + 1731) % m;
    std::snprintf(buf, sizeof buf, "%.17g\n", static_cast<double>(s) / m);
    want += buf;
  }
  // buf still holds the sixth value, which the negative argument repeats.
  want += buf;  // r < 0 repeats the last value
  want += "0.5\n";
  // 3146757 is odd, so 3146757 * 2097152 mod 4194304 = 2097152. Adding 1731 gives 2098883, which
  // is about 0.5004127.
  s = (a * 2097152 + 1731) % m;
  std::snprintf(buf, sizeof buf, "%.17g\n", static_cast<double>(s) / m);
  want += buf;
  want += "0\n";
  CHECK_TEXT(r.out, want);
  CHECK(r.out.rfind("0.00041270256042480469\n0.67508363723754883\n", 0) == 0);
}

// get_unit returns the lowest free unit from 1 upward and skips 5 and 6. With unit 9 still free it
// returns 0, so 9 is not offered either.
TEST(free_units) {
  int iunit = -1;
  get_unit(iunit);
  CHECK_EQ(iunit, 1);
  for (int u = 1; u <= 4; ++u) connect_unit(u, stdout);
  get_unit(iunit);
  CHECK_EQ(iunit, 7);  // 5 and 6 are skipped
  for (int u = 1; u <= 99; ++u)
    if (u != 5 && u != 6 && u != 9) connect_unit(u, stdout);
  get_unit(iunit);
  CHECK_EQ(iunit, 0);
  // Every unit is disconnected so that no unit stays bound to stdout for later tests.
  for (int u = 1; u <= 99; ++u) connect_unit(u, nullptr);
  CHECK(!unit_connected(3));
}

// comp returns whether the two error flags agree. At level 3 it prints a verdict line. At levels 2
// and 0 it prints nothing, even on a mismatch.
TEST(error_flag_comparison) {
  bool ok = false;
  CHECK_TEXT(child::capture_stdout([&] { ok = comp(-3, -3, 6, 3); }), "     OK.\n");
  CHECK(ok);
  CHECK_TEXT(child::capture_stdout([&] { ok = comp(-2, -3, 6, 3); }), "  COMPARE FAILED -- IERR =    -2\n");
  CHECK(!ok);
  CHECK_TEXT(child::capture_stdout([&] { ok = comp(-2, -3, 6, 2); }), "");
  CHECK(!ok);
  CHECK_TEXT(child::capture_stdout([&] { ok = comp(0, 0, 6, 0); }), "");
  CHECK(ok);
}

TEST(timestamp_line_on_standard_output) {
  const std::string s = child::capture_stdout([] { pchip_timestamp(); });
  // The stamp must be exactly one line longer than 25 characters, with the newline only at the
  // end.
  CHECK(s.size() > 25 && s.back() == '\n' && s.find('\n') == s.size() - 1);
  CHECK(contains(s, " AM\n") || contains(s, " PM\n") || contains(s, " Noon\n"));
}

TEST(timestamp_marks_noon_and_small_hours) {
  // The package's time stamp shares its line layout with the interpolation
  // kernels' one.
  std::tm t{};
  t.tm_mday = 1;
  t.tm_mon = 0;
  // tm_year counts from 1900, so 125 is the year 2025. The second argument of timestamp_line
  // supplies the milliseconds, so 5 prints as .005.
  t.tm_year = 125;
  t.tm_hour = 12;
  CHECK_TEXT(taviro::interp::timestamp_line(t, 0), " 1 January 2025  12:00:00.000 Noon");
  // Hour 0 prints as 0, not 12, and carries AM; hour 12 with zero minutes prints Noon.
  t.tm_hour = 0;
  t.tm_min = 30;
  CHECK_TEXT(taviro::interp::timestamp_line(t, 5), " 1 January 2025   0:30:00.005 AM");
}

int main(int argc, char** argv) {
  // Started with "--child name", the program runs that registered case and returns its code.
  // Otherwise dispatch returns -1 and all tests run.
  if (int rc = child::dispatch(argc, argv); rc >= 0) return rc;
  return check::run_all();
}
