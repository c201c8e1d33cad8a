// The file-unit table and the card scanning routines on small fixture files:
// line positions (end of file, stepping back, rewinding), block rules, value
// reading, keyword searches and the error records.  Python cannot connect a
// unit, so these paths are checked here.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"

using namespace taviro;
using namespace taviro::iohandling;

namespace {

void clear_errors() {
  int r = 0;
  errorhandling::rsxerr(r, true);
}

std::string message() {
  std::string m(errorhandling::errstring, errorhandling::kMessageLength);
  while (!m.empty() && (m.back() == ' ' || m.back() == '\0')) m.pop_back();
  return m;
}

int err_line() { return errorhandling::errintv.allocated() ? errorhandling::errintv(1) : -999; }

const std::string kDataMsg = "Error: Error in GetDataPointsRead operation exited with an error.";

std::string tempdir() {
  static std::string dir = [] {
    char t[] = "/tmp/tv_io_XXXXXX";
    const char* d = mkdtemp(t);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = tempdir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A fixture text connected to a unit for the length of a test.
struct Fixture {
  int unit;
  std::string path;
  explicit Fixture(const std::string& text, int u = 11) : unit(u) {
    path = write_file("fixture_" + std::to_string(u) + ".txt", text);
    CHECK(units::open(unit, path, units::Mode::Read) == units::Ok);
    clear_errors();
  }
  ~Fixture() { units::close(unit); }
  // The next line read (256 columns), or "<end>".
  std::string next() const {
    std::string_view l;
    return units::read_line(unit, kDataColumns, l) == units::Ok ? std::string(l) : "<end>";
  }
  void skip(int n) const {
    for (int i = 0; i < n; ++i) next();
  }
};

#define CHECK_STR(a, b)                                                                     \
  do {                                                                                      \
    const std::string va_ = (a), vb_ = (b);                                                 \
    if (va_ != vb_) check::fail(__FILE__, __LINE__, #a " == \"" + vb_ + "\" (got \"" + va_ + "\")"); \
  } while (0)

}  // namespace

// ---------------------------------------------------------------------------
// The unit table.

TEST(unit_positions_end_of_file_and_stepping_back) {
  Fixture f("a\r\nb\nc");  // CRLF line, and a last line without newline
  CHECK_EQ(units::line_count(f.unit), 3);
  CHECK_STR(f.next(), "a");
  CHECK(units::backspace(f.unit) == units::Ok);
  CHECK_STR(f.next(), "a");
  f.skip(2);
  CHECK_STR(f.next(), "<end>");
  CHECK_STR(f.next(), "<end>");  // the end is met again
  units::backspace(f.unit);      // off the end mark: the end once more
  CHECK_STR(f.next(), "<end>");
  units::backspace(f.unit);
  units::backspace(f.unit);  // two steps back from the end mark: the last line
  CHECK_STR(f.next(), "c");
  units::rewind(f.unit);
  units::backspace(f.unit);  // at the first line: nothing
  CHECK_STR(f.next(), "a");
  CHECK_EQ(units::line_number(f.unit), 1);
  const auto p = units::tell(f.unit);
  f.skip(5);
  units::seek(f.unit, p);
  CHECK_STR(f.next(), "b");
}

TEST(unit_empty_file_and_width) {
  Fixture e("");
  CHECK_EQ(units::line_count(e.unit), 0);
  CHECK_STR(e.next(), "<end>");
  Fixture w(std::string(300, 'x') + "\n", 12);
  std::string_view l;
  CHECK(units::read_line(w.unit, 80, l) == units::Ok);
  CHECK_EQ(l.size(), 80u);
  units::backspace(w.unit);
  CHECK(units::read_line(w.unit, 256, l) == units::Ok);
  CHECK_EQ(l.size(), 256u);
}

TEST(unit_memory_of_a_closed_file_serves_the_next) {
  std::string big;
  for (int k = 0; k < 5000; ++k) big += "line " + std::to_string(k) + "\n";
  {
    Fixture a(big, 13);
    CHECK_EQ(units::line_count(13), 5000);
  }
  Fixture b("\n\nlast\r", 13);  // a shorter file in the memory of the longer one
  Fixture c("other", 14);        // and one beside it
  CHECK_EQ(units::line_count(13), 3);
  CHECK_STR(b.next(), "");
  CHECK_STR(b.next(), "");
  CHECK_STR(b.next(), "last");
  CHECK_STR(b.next(), "<end>");
  CHECK_EQ(units::line_count(14), 1);
  CHECK_STR(c.next(), "other");
}

TEST(unit_table_open_find_free_close) {
  const std::string p = write_file("table.txt", "x\n");
  CHECK_EQ(units::free_unit(1, 120), 1);
  CHECK(units::open(1, p, units::Mode::Read) == units::Ok);
  CHECK(units::open(1, p, units::Mode::Read) == units::Error);  // already connected
  CHECK_EQ(units::free_unit(1, 120), 2);
  CHECK_EQ(units::free_unit(1, 1), -1);
  CHECK_EQ(units::free_unit(5, 4), -1);
  // The same file under another name is found; a missing one is not.
  CHECK_EQ(units::find_unit(p), 1);
  CHECK_EQ(units::find_unit(tempdir() + "/./table.txt"), 1);
  CHECK_EQ(units::find_unit(tempdir() + "/none.txt"), -1);
  CHECK_EQ(GetFreeUnitNumber(1, 120), 2);
  CHECK_EQ(getunitnumber(p + "   "), 1);  // trailing blanks are not part of the name
  units::close(1);
  CHECK_EQ(units::find_unit(p), -1);
  // What cannot be opened for reading.
  CHECK(units::open(2, tempdir() + "/none.txt", units::Mode::Read) == units::Error);
  CHECK(units::open(2, tempdir(), units::Mode::Read) == units::Error);
  CHECK(units::open(2, std::string_view(p.c_str(), p.size() + 1), units::Mode::Read) == units::Error);  // NUL
  CHECK(units::open(2, "", units::Mode::Read) == units::Error);
  CHECK(units::open(-1, p, units::Mode::Read) == units::Error);
  CHECK(!units::connected(2));
}

TEST(unit_writing_create_and_append) {
  const std::string p = tempdir() + "/written.txt";
  CHECK(units::open(30, p, units::Mode::Create) == units::Ok);
  CHECK(units::write_line(30, "first") == units::Ok);
  std::string_view l;
  CHECK(units::read_line(30, 80, l) == units::Error);  // not open for reading
  units::close(30);
  CHECK(units::open(300, p, units::Mode::Append) == units::Ok);
  units::write_line(300, "second");
  units::close(300);
  CHECK(units::open(30, p, units::Mode::Read) == units::Ok);
  CHECK(units::write_line(30, "x") == units::Error);  // not open for writing
  CHECK(units::read_line(30, 80, l) == units::Ok && l == "first");
  CHECK(units::read_line(30, 80, l) == units::Ok && l == "second");
  units::close(30);
  CHECK(units::open(30, p, units::Mode::Create) == units::Ok);  // empties it
  units::close(30);
  CHECK(units::open(30, p, units::Mode::Read) == units::Ok);
  CHECK_EQ(units::line_count(30), 0);
  units::close(30);
}

// ---------------------------------------------------------------------------
// Free-format values.

TEST(freeformat_values_table) {
  struct Case {
    const char* line;
    int count;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"1 2 3", 3, {1, 2, 3}},
      {"1,2,3", 3, {1, 2, 3}},
      {"1, 2, 3", 3, {1, 2, 3}},
      {"1\t2\t3", 3, {1, 2, 3}},
      {"1,,3", 3, {1, 0, 3}},
      {"1.5D3 -2.5e-1 .5 7. 1.5+3", 5, {1500, -0.25, 0.5, 7, 1500}},
      {"  4   5", 2, {4, 5}},
      {"1 2", 4, {1, 2, 0, 0}},    // fewer values than places: zeros
      {"1 2 3 x", 3, {1, 2, 3}},   // values after the count are not examined
      {"1 ,2", 3, {1, 2, 0}},      // a blank before a comma: one separator
      {",5", 2, {0, 5}},           // a leading comma stands after an empty value
  };
  for (const auto& c : cases) {
    std::vector<double> got(static_cast<std::size_t>(c.count), -1.0);
    CHECK_EQ(freeformat::read_values(c.line, c.count, got.data()), 0);
    for (std::size_t i = 0; i < c.want.size(); ++i)
      if (got[i] != c.want[i]) check::fail(__FILE__, __LINE__, std::string("value of \"") + c.line + "\"");
  }
  double d[3];
  CHECK_EQ(freeformat::read_values("1 3*2.0", 2, d), 2);
  CHECK_EQ(freeformat::read_values("1/2", 1, d), 1);
  CHECK_EQ(freeformat::read_values("1 abc", 2, d), 2);
  int i[3];
  CHECK_EQ(freeformat::read_values("7 -8 +9", 3, i), 0);
  CHECK(i[0] == 7 && i[1] == -8 && i[2] == 9);
  CHECK_EQ(freeformat::read_values("7 2.5", 2, i), 2);
  CHECK_EQ(freeformat::read_values("2147483648", 1, i), 1);
}

// ---------------------------------------------------------------------------
// Counting and reading blocks.

TEST(getsizeofdata_table_restores_the_position) {
  const std::string long_line = [] {
    std::string s;
    for (int k = 0; k < 150; ++k) s += "1 ";  // 300 columns, 128 values in the first 256
    return s;
  }();
  struct Case {
    std::string text;
    const char* stops;
    int want;
  };
  const Case cases[] = {
      {"1 2 3\n4,5,6\n+Key\n7\n", "*+", 6},
      {"1 2\n\n   3 4\n5\n*comment\n9\n", "*+", 5},   // blank and indented lines inside
      {"+Key\n1 2\n", "*+", 0},                          // a keyword line right away
      {"1\t2\t3\n1,2, 3\n1,,3\n", "*+", 9},            // tabs, commas, an empty value
      {"1 2\n  +Material\n3\n", "*+", 4},               // an indented keyword is a value
      {long_line + "\n", "*+", 128},                     // only the first 256 columns
      {"1 2\n+x 3\n#\n4\n", "#", 4},                     // other stop characters
      {"1 2\n3 4", "*+", 4},                              // a block at the end of the file
      // A comma with blanks or tabs around it is one separator; an empty
      // value between commas and one after a trailing comma count, a
      // leading comma adds none.
      {"70000 , 0.3\n", "*+", 2},
      {"1 ,2 , 3\n", "*+", 3},
      {"1,,3\n", "*+", 3},
      {"1, ,3\n", "*+", 3},
      {"1,2,\n", "*+", 3},
      {",1\n", "*+", 1},
      {"\t,1\t,\t2 \n", "*+", 2},
  };
  for (const auto& c : cases) {
    Fixture f("first\n" + c.text);
    f.skip(1);
    const int n = getsizeofdata(f.unit, c.stops, static_cast<int>(std::strlen(c.stops)));
    if (n != c.want) check::fail(__FILE__, __LINE__, "count " + std::to_string(n) + " for \"" + c.text + "\"");
    units::backspace(f.unit);
    CHECK_STR(f.next(), "first");  // position as before the call
  }
}

TEST(real_getdatapoints_reads_the_block_and_stops_at_its_end) {
  Fixture f("+Key\n1.5 2D1\n\n  3,,4\n+Next\n5\n");
  f.skip(1);
  double out[6] = {-1, -1, -1, -1, -1, -1};
  real_getdatapoints(f.unit, out, 6);
  const double want[6] = {1.5, 20, 3, 0, 4, -1};  // places past the block keep their content
  for (int k = 0; k < 6; ++k) CHECK_EQ(out[k], want[k]);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK_STR(f.next(), "+Next");
  // A block followed directly by a keyword line: nothing copied, file at that line.
  units::backspace(f.unit);
  double keep[2] = {7, 8};
  real_getdatapoints(f.unit, keep, 0);
  CHECK(keep[0] == 7 && keep[1] == 8);
  CHECK_STR(f.next(), "+Next");
}

TEST(getdatapoints_blanks_around_commas) {
  Fixture f("+Key\n70000 , 0.3\n1 ,2 , 3\n1, ,3\n1,2,\n+Next\n");
  f.skip(1);
  double out[12];
  std::fill_n(out, 12, -1.0);
  real_getdatapoints(f.unit, out, 12);
  const double want[12] = {70000, 0.3, 1, 2, 3, 1, 0, 3, 1, 2, 0, -1};
  for (int k = 0; k < 12; ++k) CHECK_EQ(out[k], want[k]);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK_STR(f.next(), "+Next");
}

TEST(getdatapoints_at_the_end_of_the_file) {
  Fixture f("+Key\n1 2\n3");
  f.skip(1);
  int out[3] = {0, 0, 0};
  int_getdatapoints(f.unit, out, 3);
  CHECK(out[0] == 1 && out[1] == 2 && out[2] == 3);
  CHECK_STR(f.next(), "<end>");
  CHECK_EQ(errorhandling::errstat, 0);
}

TEST(getdatapoints_bad_value_leaves_output_and_skips_the_block) {
  Fixture f("+Key\n1 2\n3 x4 5\n6\n+Next\n");
  f.skip(1);
  double out[6] = {9, 9, 9, 9, 9, 9};
  real_getdatapoints(f.unit, out, 6);
  for (double v : out) CHECK_EQ(v, 9.0);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_STR(message(), kDataMsg);
  CHECK_EQ(err_line(), 3);
  CHECK_EQ(errorhandling::errintv(2), f.unit);
  CHECK_STR(f.next(), "+Next");  // the card goes on with the next keyword line
  // An integer block with a real in it.
  Fixture g("2 2.5\n", 12);
  int iv[2] = {0, 0};
  int_getdatapoints(g.unit, iv, 2);
  CHECK(iv[0] == 0 && iv[1] == 0);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_EQ(err_line(), 1);
}

TEST(getdatapoints_longer_block_than_vector_stores_what_fits) {
  Fixture f("1 2\n3 4\n5 6\n+Next\n");
  double out[3] = {0, 0, 0};
  real_getdatapoints(f.unit, out, 3);
  CHECK(out[0] == 1 && out[1] == 2 && out[2] == 3);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_STR(message(), kDataMsg);
  CHECK_EQ(err_line(), 2);  // the line whose values first do not fit
  CHECK_STR(f.next(), "+Next");
}

TEST(getddsfromfile_records) {
  Fixture f("1 0.5 0.25 9\n2 1.5 1.25 9\n3 7\n*end\n");
  double x[9];
  for (double& v : x) v = -1;
  getddsfromfile(f.unit, x, 3);
  const double want[9] = {0.5, 0.25, -1, 1.5, 1.25, -1, -1, -1, -1};  // row 3 untouched, partial record ignored
  for (int k = 0; k < 9; ++k) CHECK_EQ(x[k], want[k]);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK_STR(f.next(), "*end");
  // More records than plies: the first ones stored, -2 at the line of the extra record.
  Fixture g("1 2 3 4\n5 6 7 8\n9 10 11 12\n", 12);
  double y[6] = {};
  getddsfromfile(g.unit, y, 2);
  CHECK(y[0] == 2 && y[1] == 3 && y[3] == 6 && y[4] == 7);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_EQ(err_line(), 3);
}

TEST(getxydatapoints_fits_or_leaves_the_block) {
  Fixture f("1 2 3\n4 5 6 7\n+Next\n");
  double t[6] = {};
  getxydatapoints(f.unit, t, 2, 3);  // 7 / 2 = 3 rows
  // row 1 = values 1..3, row 2 = values 4..6 (column-major storage)
  const double want[6] = {1, 4, 2, 5, 3, 6};
  for (int k = 0; k < 6; ++k) CHECK_EQ(t[k], want[k]);
  CHECK_STR(f.next(), "+Next");
  Fixture g("1 2 3\n+Next\n", 12);
  double u[4] = {};
  getxydatapoints(g.unit, u, 2, 2);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_STR(message(), "Error: Error in GetXYDataPointsRead operation exited with an error.");
  CHECK_STR(g.next(), "1 2 3");  // the block is left unread
  clear_errors();
  units::rewind(g.unit);
  getxydatapoints(g.unit, u, 0, 0);  // no column count: refused, never divided
  CHECK_EQ(errorhandling::errstat, -2);
}

// ---------------------------------------------------------------------------
// Keyword search and count.

TEST(get2nextkey_forward_table) {
  const std::string text = "start\nl1\nl2\n  cycle 3\nl4\nl5\n";
  struct Case {
    const char* key;
    int ulimit;
    int returnkey;
    bool want;
    const char* next;
  };
  const Case cases[] = {
      {"CYCLE", 3, 0, true, "l4"},       // third line after the position, indented, other case
      {"CYCLE", 3, 1, true, "  cycle 3"},  // returnkey: the next read returns the match
      {"l4", 3, 0, false, "l4"},          // fourth line: not reached, file after the third
      {"nothing", 100, 0, false, "<end>"},
      {"nothing", 100, 1, false, "<end>"},  // the end, stepped back: the end again
      {"l1", 0, 1, false, "start"},         // ulimit < 1: nothing read, one line back
  };
  for (const auto& c : cases) {
    Fixture f(text);
    f.skip(1);
    const bool got = get2nextkey(f.unit, 1, c.key, static_cast<int>(std::strlen(c.key)), c.ulimit, &c.returnkey);
    if (got != c.want) check::fail(__FILE__, __LINE__, std::string("result for ") + c.key);
    CHECK_STR(f.next(), c.next);
  }
}

TEST(get2nextkey_backward_from_the_end_and_the_first_line) {
  Fixture f("CYCLE 1 10\nx\nCYCLE 2 20\ny\nz\n");
  const bool no = false;
  const int n = GetFileLength(f.unit, &no);
  CHECK_EQ(n, 5);
  const int one = 1;
  CHECK(get2nextkey(f.unit, -1, "CYCLE", 5, n, &one));
  CHECK_STR(f.next(), "CYCLE 2 20");  // the last one, not the first
  // The first examined line is the last line of the file.
  units::seek(f.unit, units::Position{5, true});
  CHECK(get2nextkey(f.unit, -1, "z", 1, 1, &one));
  // Backward past the first line: the first line is examined again, so a
  // search for it succeeds after any number of extra steps.
  units::rewind(f.unit);
  f.skip(2);
  CHECK(get2nextkey(f.unit, -1, "CYCLE 1", 7, 50, &one));
  CHECK_STR(f.next(), "CYCLE 1 10");
  units::rewind(f.unit);
  f.skip(1);
  CHECK(!get2nextkey(f.unit, -1, "q", 1, 4));
  CHECK_STR(f.next(), "x");  // stayed on the first line
}

TEST(getnumberofkeywords_counts_and_rewinds) {
  Fixture f("++BEGIN SECTION, ID=1\n  ++begin section\n++Begin Section,x\n++BEGIN SECTIONS\n++BEGIN SECTIO\n");
  CHECK_EQ(getnumberofkeywords(f.unit, "++BEGIN SECTION", 15), 4);
  CHECK_STR(f.next(), "++BEGIN SECTION, ID=1");  // rewound
  f.skip(1);
  const bool no = false;
  CHECK_EQ(getnumberofkeywords(f.unit, "++BEGIN SECTION", 15, &no), 2);
  CHECK_STR(f.next(), "<end>");
}

TEST(getfilelength_and_rewindfile) {
  Fixture f("a\nb\nc\nd\n");
  f.skip(1);
  CHECK_EQ(GetFileLength(f.unit), 3);
  CHECK_STR(f.next(), "a");
  const bool no = false;
  CHECK_EQ(GetFileLength(f.unit, &no), 3);
  CHECK_STR(f.next(), "<end>");
  RewindFile(f.unit, 2);  // off the end mark, then one line
  CHECK_STR(f.next(), "d");
  RewindFile(f.unit, 0);
  RewindFile(f.unit, -3);
  CHECK_STR(f.next(), "<end>");
  RewindFile(f.unit, 2147483647);
  CHECK_STR(f.next(), "a");
  CHECK_EQ(errorhandling::errstat, 0);
}

// ---------------------------------------------------------------------------
// Units that cannot be read touch nothing and record -2.

TEST(unconnected_units_record_their_messages) {
  const int units_tried[] = {-1, 77};
  for (int u : units_tried) {
    clear_errors();
    CHECK_EQ(getsizeofdata(u, "*+", 2), 0);
    CHECK_EQ(errorhandling::errstat, -2);
    CHECK(message().find("GetSizeOfData") != std::string::npos);
    CHECK(message().find(std::to_string(u)) != std::string::npos);
    clear_errors();
    RewindFile(u, 1);
    CHECK(message().find("RewindFile: unit " + std::to_string(u)) != std::string::npos);
    clear_errors();
    CHECK(!get2nextkey(u, 1, "x", 1, 5));
    CHECK_STR(message(), "Error: Error in Get2NextKeyRead operation exited with an error.");
    clear_errors();
    CHECK_EQ(getnumberofkeywords(u, "x", 1), 0);
    CHECK_STR(message(), "Error: Error in GetNumberOfKeywordsRead operation exited with an error.");
    clear_errors();
    CHECK_EQ(GetFileLength(u), 0);
    CHECK_STR(message(), "Error: Error in GetFileLengthRead operation exited with an error.");
  }
  // A unit open for writing cannot be read either.
  CHECK(units::open(40, tempdir() + "/w.txt", units::Mode::Create) == units::Ok);
  clear_errors();
  double out[1] = {5};
  real_getdatapoints(40, out, 1);
  CHECK_EQ(out[0], 5.0);
  CHECK_STR(message(), kDataMsg);
  units::close(40);
  clear_errors();
}

// ---------------------------------------------------------------------------
// The card frame.

TEST(card_lines_keyword_option_and_header_integer) {
  Fixture f("++Begin Step,  STEPID=12\n  +Debug, TYPE=ELEMENT\n+Update\n+Cycle," + std::string(80, ' ') +
            "TYPE=X\n");
  CardLine cl;
  CHECK(read_card_line(f.unit, cl));
  CHECK_STR(std::string(cl.keyword), "++Begin Step");
  CHECK_STR(std::string(cl.option), "STEPID=12");
  int id = 0;
  CHECK(header_integer(cl.option, 8, id) && id == 12);
  CHECK(!header_integer(cl.option, 30, id));
  CHECK(read_card_line(f.unit, cl));
  CHECK_STR(std::string(cl.keyword), "  +Debug");  // leading blanks belong to the keyword
  CHECK(read_card_line(f.unit, cl));
  CHECK(cl.option.empty() && cl.line == 3);
  CHECK(read_card_line(f.unit, cl));
  CHECK(cl.option.empty());  // the option stands beyond column 80
  CHECK(cl.beyond);
  CHECK(!read_card_line(f.unit, cl));
}

TEST(open_card_prefers_the_card_then_the_fallback) {
  const std::string dir = tempdir() + "/cards";
  ::mkdir(dir.c_str(), 0700);
  const std::string fallback = write_file("deck.inp", "deck\n");
  int u = open_card(dir, "StepCard", fallback + "   ");
  CHECK_EQ(u, 1);
  std::string_view l;
  CHECK(units::read_line(u, 80, l) == units::Ok && l == "deck");
  units::close(u);
  { std::ofstream(dir + "/StepCard.zqv") << "card\n"; }
  u = open_card(dir + std::string(5, '\0'), "StepCard", fallback);
  CHECK(units::read_line(u, 80, l) == units::Ok && l == "card");
  units::close(u);
  CHECK_EQ(open_card(dir + "/none", "StepCard", dir + "/none.inp"), -1);
  CHECK(!units::connected(1));
}

// ---------------------------------------------------------------------------
// Whole lines, line lengths and the byte-order mark.

TEST(unit_whole_line_is_the_line_last_read_uncut) {
  const std::string long_line = std::string(100, 'a') + "  \t";
  Fixture f(long_line + "\r\nb\r\n" + std::string(300, 'c'));
  CHECK(units::whole_line(f.unit).empty());  // before the first line
  CHECK_STR(f.next().substr(0, 3), "aaa");
  CHECK_STR(std::string(units::whole_line(f.unit)), long_line);  // without its line end
  std::string_view l;
  CHECK(units::read_line(f.unit, 80, l) == units::Ok && l == "b");
  CHECK_STR(std::string(units::whole_line(f.unit)), "b");
  CHECK(units::read_line(f.unit, 80, l) == units::Ok && l.size() == 80);
  CHECK_EQ(units::whole_line(f.unit).size(), 300u);
  CHECK_STR(f.next(), "<end>");
  CHECK_EQ(units::whole_line(f.unit).size(), 300u);  // the last line, as line_number says
  units::rewind(f.unit);
  f.skip(1);
  units::backspace(f.unit);
  CHECK(units::whole_line(f.unit).empty());
  CHECK(units::whole_line(99).empty());  // not connected
}

TEST(unit_byte_order_mark_before_the_first_line_is_dropped) {
  const std::string bom = "\xEF\xBB\xBF";
  Fixture f(bom + "++Begin\n" + bom + "x\nmid" + bom + "\n");
  CHECK_EQ(units::line_count(f.unit), 3);
  CHECK_STR(f.next(), "++Begin");
  CHECK_STR(std::string(units::whole_line(f.unit)), "++Begin");
  CHECK_STR(f.next(), bom + "x");  // elsewhere the bytes are ordinary characters
  CHECK_STR(f.next(), "mid" + bom);
  units::rewind(f.unit);
  CHECK_STR(f.next(), "++Begin");
  Fixture only(bom, 12);
  CHECK_EQ(units::line_count(only.unit), 0);
  Fixture blank(bom + "\n", 13);
  CHECK_EQ(units::line_count(blank.unit), 1);
  CHECK_STR(blank.next(), "");
  Fixture part("\xEF\xBB" "a\n", 14);  // not a whole mark: kept
  CHECK_STR(part.next(), "\xEF\xBB" "a");
}

TEST(line_beyond_counts_without_trailing_blanks_and_tabs) {
  Fixture f(std::string(80, 'k') + " \t \n" + std::string(81, 'k') + "\n" + std::string(256, '1') + "\t\r\n");
  f.skip(1);
  CHECK(!line_beyond(f.unit, kCardColumns));
  f.skip(1);
  CHECK(line_beyond(f.unit, kCardColumns));
  f.skip(1);
  CHECK(!line_beyond(f.unit, kDataColumns) && line_beyond(f.unit, 255));
}

// A data block with a line of 300 characters (values past column 256).
const std::string kLongBlock = "+Key\n1 2\n3" + std::string(295, ' ') + "4\n5\n+Next\n";

TEST(shared_block_readers_do_not_check_line_lengths) {
  Fixture f(kLongBlock);
  f.skip(1);
  CHECK_EQ(getsizeofdata(f.unit, "*+", 2), 4);
  double out[4] = {0, 0, 0, 0};
  real_getdatapoints(f.unit, out, 4);
  CHECK(out[0] == 1 && out[1] == 2 && out[2] == 3 && out[3] == 5);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK_STR(f.next(), "+Next");
}

TEST(card_block_reader_reports_a_line_longer_than_256_characters) {
  Fixture f(kLongBlock);
  f.skip(1);
  std::vector<double> v;
  CHECK(read_block(f.unit, v, Lengths::Unchecked));  // a pass that only sizes or collects
  CHECK(v == std::vector<double>({1, 2, 3, 5}));
  CHECK_EQ(errorhandling::errstat, 0);
  units::rewind(f.unit);
  f.skip(1);
  CHECK(read_block(f.unit, v));  // the values as without the check
  CHECK(v == std::vector<double>({1, 2, 3, 5}));
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_STR(message(), "Error: Line 3 is longer than 256 characters; split its values.");
  CHECK_EQ(err_line(), 3);
  CHECK_EQ(errorhandling::errintv(2), f.unit);
  CHECK_STR(f.next(), "+Next");
  // The reports in the order of their lines: a value that cannot be read
  // before the long line wins, one after it does not.
  Fixture bad("1 x\n" + std::string(300, '2') + "\n", 12);
  CHECK(!read_block(bad.unit, v));
  CHECK_STR(message(), kDataMsg);
  CHECK_EQ(err_line(), 1);
  Fixture late(std::string(300, '2') + "\nx\n", 13);
  CHECK(!read_block(late.unit, v));
  CHECK_EQ(err_line(), 1);
  CHECK_STR(message(), "Error: Line 1 is longer than 256 characters; split its values.");
}

TEST(keyword_line_report_only_when_the_card_takes_the_line) {
  Fixture f("+Short\n+Long," + std::string(80, ' ') + "X\n");
  CardLine cl;
  CHECK(read_card_line(f.unit, cl) && !cl.beyond);
  check_keyword_line(f.unit, cl);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK(read_card_line(f.unit, cl) && cl.beyond);
  CHECK_EQ(errorhandling::errstat, 0);  // reading alone records nothing
  check_keyword_line(f.unit, cl);
  CHECK_EQ(errorhandling::errstat, -2);
  CHECK_STR(message(), "Error: Keyword line 2 is longer than 80 characters.");
  CHECK_EQ(err_line(), 2);
}

int main() { return check::run_all(); }

// ---------------------------------------------------------------------------
// The listing on a unit it is already connected to: the counting pass starts
// at the unit's position, the filling and node passes from the first line.

TEST(listing_on_a_connected_unit_from_its_position) {
  const std::string text =
      "ELEMENT DEFINITIONS\n"  // not the header (single spaces)
      "     N O D E   D E F I N I T I O N S\n"
      "  1  0.0 0.0 0.0\n  2  1.0 0.0 0.0\n  3  1.0 1.0 0.0\n  4  0.0 1.0 0.0\n  5  2.0 0.0 0.0\n  6  2.0 1.0 0.0\n\n"
      "     E L E M E N T   D E F I N I T I O N S\n"
      "  1  S4R  1  1 2 3 4\n\n"
      "     E L E M E N T   D E F I N I T I O N S\n"
      "  1  S4R  1  1 2 3 4\n  2  S4R  1  2 5 6 3\n\n";
  int istat = 0;
  for (int skip : {0, 11}) {  // at the start, and past the first element table
    datahandling::DeallocAll(istat);
    Fixture f(text, 12);
    f.skip(skip);
    getabqdatafromfile(f.path);
    // Two elements counted from the position; the filling pass from the first
    // line reads the first table (one element) and stops at its end.
    const int want_nelem = skip == 0 ? 1 : 2;
    CHECK_EQ(elementdata::nelem, want_nelem);
    CHECK_EQ(elementdata::elemlist(1), 1);
    CHECK_EQ(elementdata::elemnodes(4, 1), 4);
    CHECK_EQ(nodaldata::nodalcoords(1, 3, 1), 1.0);
    CHECK_EQ(nodaldata::nodalcoords(2, 3, 1), 1.0);
    CHECK(!units::connected(12));  // the listing is closed
  }
  datahandling::DeallocAll(istat);
}
