// The message routine of the cubic Hermite package: exact message blocks,
// the control flag, the message table and its summary, the line printer,
// the machine constants, and the process-ending paths (run in a child).
#include <cmath>
#include <cstdlib>
#include <string>

#include "check.hpp"
#include "pchip/pchip.hpp"
#include "pchip/xerror.hpp"
#include "test_pchip_subprocess.hpp"

using namespace taviro::pchip;
namespace pt = taviro::pchip::testing;

namespace {
// The block of a first report under the initial control values, lines 1..8.
std::string first_block(const char* routine_line, const char* level_line, const char* message,
                        const char* number_line, const char* abort_line) {
  // A first report under control flag 2 prints these eight lines: routine, level, message, error
  // number, a blank starred line, the end mark, a blank line, then the abort line.
  return child::lines({routine_line, level_line, message, number_line, " *   ", " ***END OF MESSAGE", " ", abort_line});
}
// The leading '0' and ' ' are part of the printed text and must match exactly.
const char* kSummaryHead =
    "0          ERROR MESSAGE SUMMARY\n"
    " LIBRARY    SUBROUTINE MESSAGE START             NERR     LEVEL     COUNT\n";
}  // namespace

// ------------------------------------------------------------ fresh process

CHILD(fresh_parameters) {
  // Exit status 2 * 16 + 10 = 42 tells both initial values.
  std::exit(j4save(2, 0, false) * 16 + j4save(4, 0, false));
}

TEST(initial_control_values) {
  const auto r = child::run("fresh_parameters");
  // 42 = 2 * 16 + 10: slot 2 starts at 2 and slot 4 at 10.
  CHECK_EQ(r.status, 42);
  // After the reset the state matches a fresh process: one unit, number 0, and control flag 2.
  pt::reset_message_state();
  int units[5] = {-1, -1, -1, -1, -1}, n = 0;
  xgetua(units, n);
  CHECK_EQ(n, 1);
  CHECK_EQ(units[0], 0);
  int k = 0;
  xgetf(k);
  CHECK_EQ(k, 2);
}

// --------------------------------------------------- blocks that end the job

CHILD(report_level1) { xermsg("SLATEC", "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3, 1); }
// Level 2 is fatal, so the level line, the abort line and the summary level column change from the
// level 1 case.
CHILD(report_level2) { xermsg("SLATEC", "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3, 2); }

TEST(first_report_prints_block_and_summary_then_stops) {
  auto r = child::run("report_level1");
  CHECK_TEXT(r.out, first_block(" ***MESSAGE FROM ROUTINE DPCHIM IN LIBRARY SLATEC.",
                                " ***POTENTIALLY RECOVERABLE ERROR, PROG ABORTED, TRACEBACK REQUESTED",
                                " *  X-ARRAY NOT STRICTLY INCREASING", " *  ERROR NUMBER = -3",
                                " ***JOB ABORT DUE TO UNRECOVERED ERROR.") +
                        kSummaryHead +
                        child::lines({" SLATEC     DPCHIM     X-ARRAY NOT STRICTLY        -3         1         1", " "}));
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);

  r = child::run("report_level2");
  CHECK_TEXT(r.out, first_block(" ***MESSAGE FROM ROUTINE DPCHIM IN LIBRARY SLATEC.",
                                " ***FATAL ERROR, PROG ABORTED, TRACEBACK REQUESTED",
                                " *  X-ARRAY NOT STRICTLY INCREASING", " *  ERROR NUMBER = -3",
                                " ***JOB ABORT DUE TO FATAL ERROR.") +
                        kSummaryHead +
                        child::lines({" SLATEC     DPCHIM     X-ARRAY NOT STRICTLY        -3         2         1", " "}));
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
}

// The library's own ways into a stop: bad data given to the setups, the
// evaluator and the integrator.
CHILD(dpchez_unordered) {
  // x repeats 1, so it is not strictly increasing. The report names DPCHIM, not dpchez.
  const double x[] = {0, 1, 1}, f[] = {0, 1, 2};
  double d[3], wk[1];
  int ierr = 0;
  dpchez(3, x, f, d, false, wk, 0, ierr);
}
CHILD(dpchfe_no_points) {
  const double x[] = {0, 1}, f[] = {0, 1}, d[] = {1, 1};
  double xe[1] = {0}, fe[1];
  bool skip = false;
  int ierr = 0;
  // One evaluation point is requested but 0 is passed, which is refused with number -4.
  dpchfe(2, x, f, d, 1, skip, 0, xe, fe, ierr);
}
CHILD(dpchqa_one_point) {
  const double x[] = {0}, f[] = {0}, d[] = {1};
  int ierr = 0;
  // A single data point is refused by DPCHIA with number -1.
  dpchqa(1, x, f, d, 0.0, 1.0, ierr);
}
CHILD(pchim_unordered) {
  // The single-precision routine reports under its own name, PCHIM.
  const float x[] = {0, 2, 1}, f[] = {0, 1, 2};
  float d[3];
  int ierr = 0;
  pchim(3, x, f, d, 1, ierr);
}
CHILD(dpchsp_small_work) {
  const int ic[] = {0, 0};
  const double vc[] = {0, 0}, x[] = {0, 1, 2}, f[] = {0, 1, 0};
  double d[3], wk[5];
  int ierr = 0;
  // A work length of 5 for three points is refused with number -7.
  dpchsp(ic, vc, 3, x, f, d, 1, wk, 5, ierr);
}

// The summary column cuts the message to 20 characters, e.g. "X-ARRAY NOT STRICTLY". Every case is
// level 1, which still ends the job under the initial flag 2.
TEST(package_errors_end_the_process_with_their_block) {
  struct {
    const char* child;
    const char* routine;
    const char* message;
    const char* number;
    const char* summary;
  } cases[] = {
      {"dpchez_unordered", " ***MESSAGE FROM ROUTINE DPCHIM IN LIBRARY SLATEC.", " *  X-ARRAY NOT STRICTLY INCREASING",
       " *  ERROR NUMBER = -3", " SLATEC     DPCHIM     X-ARRAY NOT STRICTLY        -3         1         1"},
      {"dpchfe_no_points", " ***MESSAGE FROM ROUTINE DPCHFE IN LIBRARY SLATEC.",
       " *  NUMBER OF EVALUATION POINTS LESS THAN ONE", " *  ERROR NUMBER = -4",
       " SLATEC     DPCHFE     NUMBER OF EVALUATION        -4         1         1"},
      {"dpchqa_one_point", " ***MESSAGE FROM ROUTINE DPCHIA IN LIBRARY SLATEC.",
       " *  NUMBER OF DATA POINTS LESS THAN TWO", " *  ERROR NUMBER = -1",
       " SLATEC     DPCHIA     NUMBER OF DATA POINT        -1         1         1"},
      {"pchim_unordered", " ***MESSAGE FROM ROUTINE PCHIM IN LIBRARY SLATEC.", " *  X-ARRAY NOT STRICTLY INCREASING",
       " *  ERROR NUMBER = -3", " SLATEC     PCHIM      X-ARRAY NOT STRICTLY        -3         1         1"},
      {"dpchsp_small_work", " ***MESSAGE FROM ROUTINE DPCHSP IN LIBRARY SLATEC.", " *  WORK ARRAY TOO SMALL",
       " *  ERROR NUMBER = -7", " SLATEC     DPCHSP     WORK ARRAY TOO SMALL        -7         1         1"},
  };
  for (auto& c : cases) {
    const auto r = child::run(c.child);
    CHECK_TEXT(r.out, first_block(c.routine, " ***POTENTIALLY RECOVERABLE ERROR, PROG ABORTED, TRACEBACK REQUESTED",
                                  c.message, c.number, " ***JOB ABORT DUE TO UNRECOVERED ERROR.") +
                          kSummaryHead + child::lines({c.summary, " "}));
    CHECK_TEXT(r.err, "STOP 1\n");
    CHECK_EQ(r.status, 1);
  }
}

CHILD(flag0_fatal) {
  // Under flag 0 a fatal report prints only the message line, with no block and no summary, before
  // stopping.
  xsetf(0);
  xermsg("SLATEC", "DPCHFE", "ERROR RETURN FROM DCHFEV -- FATAL", -5, 2);
}
// 5 is outside the accepted control values, so xsetf reports against itself as a fatal error.
CHILD(bad_xsetf) { xsetf(5); }

TEST(fatal_report_under_flag_zero_prints_only_the_message) {
  const auto r = child::run("flag0_fatal");
  CHECK_TEXT(r.out, " *  ERROR RETURN FROM DCHFEV -- FATAL\n");
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
}

TEST(invalid_xsetf_argument_is_a_fatal_report) {
  const auto r = child::run("bad_xsetf");
  CHECK_TEXT(r.out, first_block(" ***MESSAGE FROM ROUTINE XSETF IN LIBRARY SLATEC.",
                                " ***FATAL ERROR, PROG ABORTED, TRACEBACK REQUESTED", " *  INVALID ARGUMENT =        5",
                                " *  ERROR NUMBER = 1", " ***JOB ABORT DUE TO FATAL ERROR.") +
                        kSummaryHead +
                        child::lines({" SLATEC     XSETF      INVALID ARGUMENT =           1         2         1", " "}));
  CHECK_EQ(r.status, 1);
}

CHILD(invalid_call) {
  xsetf(0);  // the earlier report returns silently but is recorded
  xermsg("SLATEC", "DPCHID", "IA OR IB OUT OF RANGE", -4, 1);
  // Error number 0 is refused as invalid and ends the job. The summary still lists the earlier
  // recorded report.
  xermsg("SLATEC", "DPCHID", "IA OR IB OUT OF RANGE", 0, 1);
}
// Level 3 is refused, and because it is the first call the table is still empty.
CHILD(invalid_level_first) { xermsg("SLATEC", "DPCHID", "IA OR IB OUT OF RANGE", -4, 3); }

TEST(invalid_error_number_or_level) {
  auto r = child::run("invalid_call");
  CHECK_TEXT(r.out, child::lines({" ***FATAL ERROR IN...", " *** XERMSG -- INVALID ERROR NUMBER OR LEVEL",
                                  " *** JOB ABORT DUE TO FATAL ERROR."}) +
                        kSummaryHead +
                        child::lines({" SLATEC     DPCHID     IA OR IB OUT OF RANG        -4         1         1", " "}));
  CHECK_TEXT(r.err, "STOP 1\n");
  CHECK_EQ(r.status, 1);
  r = child::run("invalid_level_first");  // nothing recorded: no summary
  CHECK_TEXT(r.out, child::lines({" ***FATAL ERROR IN...", " *** XERMSG -- INVALID ERROR NUMBER OR LEVEL",
                                  " *** JOB ABORT DUE TO FATAL ERROR."}));
  CHECK_EQ(r.status, 1);
}

// Index 0 lies below the legal range 1 to 16.
CHILD(i1mach_zero) { i1mach(0); }
// 6 lies above the legal range 1 to 5.
CHILD(d1mach_six) { d1mach(6); }
CHILD(r1mach_minus) { r1mach(-7); }

TEST(machine_constant_index_out_of_range_stops_with_failure_status) {
  struct {
    const char* child;
    const char* name;
    const char* legal;
    const char* value;
  } cases[] = {{"i1mach_zero", "I1MACH - Fatal error!", "  Legal values satisfy 1 <= I <= 16.", "  I =            0"},
               {"d1mach_six", "D1MACH - Fatal error!", "  Legal values satisfy 1 <= I <= 5.", "  I =            6"},
               {"r1mach_minus", "R1MACH - Fatal error!", "  Legal values satisfy 1 <= I <= 5.", "  I =           -7"}};
  for (auto& c : cases) {
    const auto r = child::run(c.child);
    CHECK_TEXT(r.out, child::lines({" ", c.name, "  The input argument I is out of bounds.", c.legal, c.value}));
    CHECK_TEXT(r.err, std::string("STOP 1\n"));
    CHECK_EQ(r.status, 1);
  }
}

// ------------------------------------------------ reports that return

TEST(flag_one_lets_level1_return_and_limits_repetitions) {
  pt::reset_message_state();
  // Under flag 1 level 1 reports return to the caller instead of stopping.
  xsetf(1);
  const std::string block = child::lines({" ***MESSAGE FROM ROUTINE DPCHIM IN LIBRARY SLATEC.",
                                          " ***POTENTIALLY RECOVERABLE ERROR, PROG CONTINUES, TRACEBACK REQUESTED",
                                          " *  X-ARRAY NOT STRICTLY INCREASING", " *  ERROR NUMBER = -3", " *   ",
                                          " ***END OF MESSAGE", " "});
  // The block prints for the first ten repetitions only. The eleventh is silent but still counted.
  for (int k = 1; k <= 11; ++k) {
    const std::string out =
        child::capture_stdout([] { xermsg("SLATEC", "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3, 1); });
    CHECK_TEXT(out, k <= 10 ? block : std::string());
  }
  // Slot 1 keeps the number of the last report.
  CHECK_EQ(j4save(1, 0, false), -3);
  const std::string summary = child::capture_stdout([] { xerdmp(); });
  // The summary shows all 11 occurrences in the COUNT column.
  CHECK_TEXT(summary, std::string(kSummaryHead) +
                          child::lines({" SLATEC     DPCHIM     X-ARRAY NOT STRICTLY        -3         1        11", " "}));
  CHECK_EQ(pt::message_count(), 0);  // xerdmp clears the table
  CHECK_TEXT(child::capture_stdout([] { xerdmp(); }), "");
  pt::reset_message_state();
}

TEST(negative_flag_omits_level_line_and_error_number) {
  pt::reset_message_state();
  // A negative flag drops the level line and the error number line from the block.
  xsetf(-1);
  const std::string out =
      child::capture_stdout([] { xermsg("SLATEC", "DPCHIA", "TROUBLE IN DPCHID", -4, 1); });
  CHECK_TEXT(out, child::lines({" ***MESSAGE FROM ROUTINE DPCHIA IN LIBRARY SLATEC.", " *  TROUBLE IN DPCHID", " *   ",
                                " ***END OF MESSAGE", " "}));
  pt::reset_message_state();
}

TEST(flag_zero_is_silent_for_level1_and_warnings_print_once) {
  pt::reset_message_state();
  xsetf(0);
  // Silent under flag 0, yet the report is recorded in the table.
  CHECK_TEXT(child::capture_stdout([] { xermsg("SLATEC", "DPCHIM", "X-ARRAY NOT STRICTLY INCREASING", -3, 1); }), "");
  CHECK_EQ(pt::message_count(), 1);
  xsetf(2);
  const std::string first = child::capture_stdout([] { xermsg("LIB", "SUB", "JUST A WARNING", 7, -1); });
  CHECK_TEXT(first, child::lines({" ***MESSAGE FROM ROUTINE SUB IN LIBRARY LIB.",
                                  " ***INFORMATIVE MESSAGE, PROG CONTINUES, TRACEBACK REQUESTED", " *  JUST A WARNING",
                                  " *  ERROR NUMBER = 7", " *   ", " ***END OF MESSAGE", " "}));
  // An identical warning prints only once.
  CHECK_TEXT(child::capture_stdout([] { xermsg("LIB", "SUB", "JUST A WARNING", 7, -1); }), "");
  pt::reset_message_state();
}

TEST(padded_names_are_printed_as_given) {
  pt::reset_message_state();
  xsetf(1);
  const double x[] = {0, 1}, f[] = {0, 1}, d[] = {1, 1};
  double t[8] = {9, 9, 9, 9, 9, 9, 9, 9}, bcoef[4];
  int nknots = 0, ndim = 0, kord = 0, ierr = 0;
  const std::string out = child::capture_stdout(
      [&] { dpchbs(2, x, f, d, 1, 3, nknots, t, bcoef, ndim, kord, ierr); });
  // The routine and library names print with their padding spaces as given.
  CHECK_TEXT(out, child::lines({" ***MESSAGE FROM ROUTINE DPCHBS   IN LIBRARY SLATEC  .",
                                " ***POTENTIALLY RECOVERABLE ERROR, PROG CONTINUES, TRACEBACK REQUESTED",
                                " *  KNOTYP GREATER THAN 2", " *  ERROR NUMBER = -1", " *   ", " ***END OF MESSAGE", " "}));
  CHECK_EQ(ierr, -1);
  CHECK(ndim == 4 && kord == 4);
  CHECK(t[0] == 9 && t[7] == 9);
  pt::reset_message_state();
}

TEST(b_spline_value_beyond_the_last_knot_reports) {
  pt::reset_message_state();
  xsetf(1);
  // Hermite data of f = x^2 on (0, 1, 2) in B-spline form: t(n+1) = 2.
  const double x[] = {0, 1, 2}, f[] = {0, 1, 4}, d[] = {0, 2, 4};
  double t[10], bcoef[6], work[12];
  int nknots = 0, ndim = 0, kord = 0, ierr = -1;
  // Under this call t(n+1) is 2.
  dpchbs(3, x, f, d, 1, 0, nknots, t, bcoef, ndim, kord, ierr);
  CHECK_EQ(ierr, 0);
  int inbv = 1;
  double v = -1;
  // 2.5 lies beyond t(n+1) = 2. The value returned is 0 and the report carries error number 2.
  const std::string out = child::capture_stdout([&] { v = dbvalu(t, bcoef, ndim, kord, 0, 2.5, inbv, work); });
  CHECK_EQ(v, 0.0);
  CHECK_TEXT(out, child::lines({" ***MESSAGE FROM ROUTINE DBVALU IN LIBRARY SLATEC.",
                                " ***POTENTIALLY RECOVERABLE ERROR, PROG CONTINUES, TRACEBACK REQUESTED",
                                " *  X IS NOT LESS THAN OR EQUAL TO T(N+1)", " *  ERROR NUMBER = 2", " *   ",
                                " ***END OF MESSAGE", " "}));
  // At t(n+1) itself the left limit, without a report.
  CHECK_TEXT(child::capture_stdout([&] { v = dbvalu(t, bcoef, ndim, kord, 0, 2.0, inbv, work); }), "");
  // 2^2 = 4 is the left limit at x = 2.
  CHECK(std::fabs(v - 4.0) < 1e-14);
  pt::reset_message_state();
}

TEST(full_table_counts_overflow_and_still_prints) {
  pt::reset_message_state();
  xsetf(1);
  // Ten distinct messages fill the table, one entry each.
  std::string out = child::capture_stdout([] {
    for (int k = 1; k <= 10; ++k) xermsg("SLATEC", "DPCHSP", "MESSAGE NUMBER " + std::to_string(k), k, 1);
  });
  CHECK_EQ(pt::message_count(), 10);
  // The eleventh still prints but has no entry, so the overflow count becomes 1.
  out = child::capture_stdout([] { xermsg("SLATEC", "DPCHSP", "THE ELEVENTH", 11, 1); });
  CHECK(out.find(" *  THE ELEVENTH\n") != std::string::npos);
  CHECK_EQ(pt::message_count(), 10);
  CHECK_EQ(pt::overflow_count(), 1);
  int icount = -1;
  // Recording the eleventh again gives icount 0, no entry, and raises the overflow count to 2, the
  // number shown in the summary tail.
  xersve("SLATEC", "DPCHSP", "THE ELEVENTH", 1, 11, 1, icount);
  CHECK_EQ(icount, 0);
  const std::string summary = child::capture_stdout([] { xerdmp(); });
  const std::string tail = " SLATEC     DPCHSP     MESSAGE NUMBER 10           10         1         1\n"
                           "0OTHER ERRORS NOT INDIVIDUALLY TABULATED =          2\n"
                           " \n";
  CHECK(summary.size() > tail.size() && summary.compare(summary.size() - tail.size(), tail.size(), tail) == 0);
  CHECK(summary.find(" SLATEC     DPCHSP     MESSAGE NUMBER 1             1         1         1\n") !=
        std::string::npos);
  // xerdmp resets the overflow count together with the table.
  CHECK_EQ(pt::overflow_count(), 0);
  pt::reset_message_state();
}

TEST(summary_keeps_table_with_negative_flag) {
  pt::reset_message_state();
  int icount = 0;
  xersve("SLATEC", "DCHFEV", "INTERVAL ENDPOINTS EQUAL", 1, -2, 1, icount);
  // A repeat with the same library, routine, message, number and level raises the count to 2.
  xersve("SLATEC", "DCHFEV", "INTERVAL ENDPOINTS EQUAL", 1, -2, 1, icount);
  CHECK_EQ(icount, 2);
  xersve("SLATEC", "DCHFEV", "INTERVAL ENDPOINTS EQUAL", 1, -2, 2, icount);  // other level: new entry
  CHECK_EQ(icount, 1);
  const std::string s = child::capture_stdout([] {
    int k = 0;
    // Flag -1 prints the summary without clearing it, so both entries remain afterwards.
    xersve(" ", " ", " ", -1, 0, 0, k);
  });
  CHECK_TEXT(s, std::string(kSummaryHead) +
                    child::lines({" SLATEC     DCHFEV     INTERVAL ENDPOINTS E        -2         1         2",
                                  " SLATEC     DCHFEV     INTERVAL ENDPOINTS E        -2         2         1", " "}));
  CHECK_EQ(pt::message_count(), 2);
  pt::reset_message_state();
}

// --------------------------------------------------------- line printer

TEST(line_printer_wrapping) {
  pt::reset_message_state();
  const std::string a72(72, 'A');
  // "$$" forces a line break, and the 72 A's fill the width exactly.
  CHECK_TEXT(child::capture_stdout([&] { xerprn(" *  ", -1, a72 + "$$" + "REST OF IT", 72); }),
             " *  " + a72 + "\n *  REST OF IT\n");
  // No blank within the first 73 characters: cut after 72.
  const std::string b80(80, 'B');
  CHECK_TEXT(child::capture_stdout([&] { xerprn(" *  ", -1, b80, 72); }),
             " *  " + std::string(72, 'B') + "\n *  " + std::string(8, 'B') + "\n");
  // A blank at position 73 still lets the first 72 characters form a line.
  CHECK_TEXT(child::capture_stdout([&] { xerprn(" ***", -1, a72 + " TAIL", 72); }),
             " ***" + a72 + "\n ***TAIL\n");
  // Breaks before the last blank that fits, skipping it.
  CHECK_TEXT(child::capture_stdout([] { xerprn("> ", -1, "ONE TWO THREE FOUR FIVE SIX", 16); }),
             "> ONE TWO THREE\n> FOUR FIVE SIX\n");
  // Leading and doubled new-line marks print nothing of their own.
  CHECK_TEXT(child::capture_stdout([] { xerprn("-", -1, "$$AB$$$$CD$$", 72); }), "-AB\n-CD\n");
  // An empty message is the prefix and a blank; npref cuts the prefix.
  CHECK_TEXT(child::capture_stdout([] { xerprn(" *  ", -1, "   ", 72); }), " *   \n");
  // npref 2 keeps only " *" of the prefix.
  CHECK_TEXT(child::capture_stdout([] { xerprn(" *  ", 2, "X", 72); }), " *X\n");
  // npref 0 drops the prefix entirely, so the blank message prints alone.
  CHECK_TEXT(child::capture_stdout([] { xerprn("    ", 0, " ", 72); }), " \n");
  // A very long piece before a mark is split like an unmarked one.
  const std::string c100 = std::string(50, 'C') + " " + std::string(49, 'C');
  // Width 20 on 50 C's gives 20, 20 and 10 up to the dropped blank, then 49 C's give 20, 20 and 9,
  // then END after the mark.
  CHECK_TEXT(child::capture_stdout([&] { xerprn("", -1, c100 + "$$END", 20); }),
             std::string(20, 'C') + "\n" + std::string(20, 'C') + "\n" + std::string(10, 'C') + "\n" +
                 std::string(20, 'C') + "\n" + std::string(20, 'C') + "\n" + std::string(9, 'C') + "\nEND\n");
}

TEST(machine_constants) {
  const int ivals[16] = {5, 6, 7, 6, 32, 4, 2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  // Exact equality pins every machine constant bit for bit.
  for (int i = 1; i <= 16; ++i) CHECK_EQ(i1mach(i), ivals[i - 1]);
  CHECK_EQ(d1mach(1), 4.450147717014403e-308);
  CHECK_EQ(d1mach(2), 8.988465674311579e+307);
  CHECK_EQ(d1mach(3), 1.110223024625157e-16);
  CHECK_EQ(d1mach(4), 2.220446049250313e-16);
  CHECK_EQ(d1mach(5), 0.301029995663981);
  CHECK_EQ(r1mach(1), 1.1754943508222875e-38f);
  CHECK_EQ(r1mach(2), 3.4028234663852886e+38f);
  CHECK_EQ(r1mach(3), 5.960464477539063e-08f);
  CHECK_EQ(r1mach(4), 1.1920928955078125e-07f);
  CHECK_EQ(r1mach(5), 0.3010300099849701f);
}

TEST(j4save_sets_after_returning_old_value) {
  pt::reset_message_state();
  // j4save returns the old value 10 and then stores 3.
  CHECK_EQ(j4save(4, 3, true), 10);
  CHECK_EQ(j4save(4, 0, false), 3);
  // Slots 0 and 10 lie outside the table: 0 is returned and nothing is stored.
  CHECK_EQ(j4save(0, 5, true), 0);   // outside the table: nothing stored
  CHECK_EQ(j4save(10, 5, true), 0);
  pt::reset_message_state();
}

TEST(hooks_do_nothing) {
  int kontrl = 2;
  xercnt("A", "B", "C", 1, 1, kontrl);
  // xercnt leaves the control value as passed, and fdump prints nothing.
  CHECK_EQ(kontrl, 2);
  CHECK_TEXT(child::capture_stdout([] { fdump(); }), "");
}

int main(int argc, char** argv) {
  // dispatch returns a non-negative code only when argv names a CHILD.
  if (int rc = child::dispatch(argc, argv); rc >= 0) return rc;
  return check::run_all();
}
