// Section card: the laminate sections of the model.
//
// A counting pass sizes the tables (nsec from the section headers, nplies
// from the option-less "+Orientation" blocks); the tables are created once
// per job, and a filling pass writes each section's column.  A section is
// closed by its "++End Section", or, when that line is missing, by the next
// header or the end of the file (with the report of the block frame, see
// iohandling.hpp); an end line with no open section moves nothing.  The
// angle count of a section is the value count of its "+Orientation" block,
// read or not.
//
// Reports (code -2, the card line in errintv(1)): the block frame's (a
// missing or stray end line, an unreadable or repeated SECID, a header the
// count takes but the card cannot open); a keyword line longer than 80 or a
// data line (the "+Strength" value line included) longer than 256
// characters (see iohandling.hpp); a section whose own "+Material" or
// "+Thickness" count is neither 1 nor its angle count, at that keyword's
// line; a "+Strength" with no value line before the next keyword line; a
// ply thickness that is negative or not finite, at the "+Thickness" line
// ("Error: SECID=<id>, ply <n>: +Thickness is negative or not finite.", n
// the first such value's position in the block, the table as read); values
// that follow a comment line which ended the data of "+Material",
// "+Orientation", "+Thickness" or "+Extension", up to the next line of a
// keyword, at their first line (they are passed over, as before).
// Every write is bounded by the table's own extents: a block with more
// values than the table holds (an "+Orientation" line with an option text is
// not counted), a third "+Extension" value, or tables left smaller by an
// earlier reading store only what fits and record the block reader's -2 at
// the line concerned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"
#include "mechanics/laminate.hpp"

namespace taviro::iohandling {
namespace {

using sv = std::string_view;
constexpr int kEmptySlot = 2147483647;

void count_pass(int unit) {
  const int headers = getnumberofkeywords(unit, "++BEGIN SECTION", 15);
  sectiondata::nsec = std::max(sectiondata::nsec, headers);
  sv line;
  while (units::read_line(unit, kCardColumns, line) == units::Ok)
    if (stringhandling::match(line, "+Orientation"))
      sectiondata::nplies = std::max(sectiondata::nplies, getsizeofdata(unit, "*+", 2));
  units::rewind(unit);
}

bool create_tables() {
  using namespace sectiondata;
  const std::int64_t np = std::max(nplies, 0), ns = std::max(nsec, 0);
  try {
    xcstrength.allocate(ns);
    secidlist.allocate(ns);
    materialdata::matidlist.allocate(np, ns);
    plyorientation.allocate(np, ns);
    plythickness.allocate(np, ns);
    plyzcoord.allocate(2 * np + 1, ns);
    seflags.allocate(2, ns);
    sehmatrix.allocate(2, 2, ns);
    sefmatrix.allocate(2 * np + 1, 4, ns);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int fill = np * ns == 1 ? 1 : kEmptySlot;
  std::fill_n(materialdata::matidlist.data(), materialdata::matidlist.size(), fill);
  return true;
}

// Writes a block's values into column s of a (rows, sections) table, as many
// as fit; -2 at the line whose values first do not fit, or at the keyword line
// when the section lies beyond the table.
// `values` (when given) receives the block's values as read.
// `reals`: whether the reals must be finite (the thickness has a check of
// its own and takes any).
template <typename T>
int fill_column(int unit, Allocatable<T, 2>& table, std::int64_t s, int keyline, std::vector<T>* values = nullptr,
                Reals reals = Reals::Finite) {
  std::vector<T> own;
  std::vector<T>& v = values ? *values : own;
  const bool have = table.allocated() && s >= 1 && s <= table.extent(2);
  const std::int64_t rows = have ? table.extent(1) : 0;
  int over = 0;
  bool read = false;
  if constexpr (std::is_same_v<T, double>)
    read = read_block(unit, v, rows, over, Lengths::Checked, reals);
  else
    read = read_block(unit, v, rows, over);
  if (!read) return -1;
  if (!have) {
    report_block_error(unit, keyline);
    return static_cast<int>(std::min<std::size_t>(v.size(), 2147483647u));
  }
  const std::int64_t m = std::min<std::int64_t>(static_cast<std::int64_t>(v.size()), rows);
  std::copy_n(v.begin(), m, table.data() + (s - 1) * rows);
  if (over != 0) report_block_error(unit, over);
  return static_cast<int>(std::min<std::size_t>(v.size(), 2147483647u));
}

// A ply thickness is 0 or more and finite (-0 counts as 0): the first value
// of the block that is not (negative, infinite or NaN) is reported at the
// keyword line with its position in the block; the table keeps it.
void check_thickness(int unit, const std::vector<double>& v, int secid, int keyline) {
  const int n = static_cast<int>(std::min<std::size_t>(v.size(), std::numeric_limits<int>::max()));
  for (int ply = 1; ply <= n; ++ply) {
    const double t = v[static_cast<std::size_t>(ply - 1)];
    if (t >= 0.0 && t <= std::numeric_limits<double>::max()) continue;
    report_card_error(unit, keyline,
                      "Error: SECID=" + fortio::i0(secid) + ", ply " + fortio::i0(ply) +
                          ": +Thickness is negative or not finite.");
    return;
  }
}

// "+Strength": the first value of the next line that is not blank.  When a
// keyword line (or the end of the file) comes first, the section gets no
// strength, the refusal names the section, and the keyword line is left to
// be read as such.
void read_strength(int unit, std::int64_t s, int secid, int keyline) {
  sv line;
  units::Status st;
  while ((st = units::read_line(unit, kDataColumns, line)) == units::Ok && freeformat::count_values(line) == 0) {
  }
  if (st != units::Ok || line[0] == '*' || line[0] == '+') {
    if (st == units::Ok) units::backspace(unit);
    report_card_error(unit, keyline, "Error: No value line after +Strength in section " + fortio::i0(secid) + ".");
    return;
  }
  if (line_beyond(unit, kDataColumns)) report_long_data_line(unit, units::line_number(unit));
  double x = 0.0;
  if (freeformat::read_values(line, 1, &x) != 0 || !std::isfinite(x)) {
    report_block_error(unit, units::line_number(unit));
    return;
  }
  auto& xc = sectiondata::xcstrength;
  if (!xc.allocated() || s < 1 || s > xc.extent(1)) {
    report_block_error(unit, keyline);
    return;
  }
  xc(s) = x;
}

// A comment line: "*" in column 1 followed by "*", a blank or nothing, or by
// any character but a letter.  "*" and a letter begin a line of the input
// deck ("*Node", "*Step"), whose data is the deck's.
bool comment_line(sv line) {
  if (line.empty() || line[0] != '*') return false;
  if (line.size() == 1) return true;
  const char c = line[1];
  return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// True for a line that holds values, all of them numbers.
bool numeric_line(sv line) {
  const int n = freeformat::count_values(line);
  if (n < 1) return false;
  std::vector<double> v(static_cast<std::size_t>(n));
  return freeformat::read_values(line, n, v.data()) == 0;
}

// Called after the data block of `keyword` was read, the file at the line
// that ended it.  When that line is a comment line, the values that follow
// (up to the next line of a card keyword or of the deck) belong to no
// keyword and are passed over: the first line of them is reported.  The
// position is kept.
void check_after_comment(int unit, sv keyword) {
  const units::Position at = units::tell(unit);
  sv line;
  if (units::read_line(unit, kDataColumns, line) == units::Ok && comment_line(line)) {
    while (units::read_line(unit, kDataColumns, line) == units::Ok) {
      if (comment_line(line)) continue;
      if (!line.empty() && (line[0] == '*' || line[0] == '+')) break;
      if (!numeric_line(line)) continue;
      report_card_error(unit, units::line_number(unit),
                        "Error: A comment ended the " + std::string(keyword) +
                            " data; the values after it are not read.");
      break;
    }
  }
  units::seek(unit, at);
}

}  // namespace

void getsectiondatafromfile(sv filepath, sv workspace) {
  const int unit = open_card(workspace, "SectionCard", filepath);
  if (unit < 0) return;
  units::UnitGuard guard(unit);

  count_pass(unit);
  if (!sectiondata::plyorientation.allocated() && !create_tables()) {
    report_block_error(unit, 0);
    return;
  }

  auto& mat = materialdata::matidlist;
  auto& ori = sectiondata::plyorientation;
  auto& thk = sectiondata::plythickness;
  std::int64_t s = 1;
  CardBlocks blocks(unit, "Section", "++Begin Section", "++End Section", "SECID", true);
  int secid = 0;
  int nm = -1, no = -1, nt = -1;  // value counts of the last blocks; -1 before the first
  int mline = 0, tline = 0;       // the open section's own "+Material" and "+Thickness" lines
  using stringhandling::match;

  // A single material id or thickness must be spread over the angles, or
  // there must be one per angle; compared when the section closes, since
  // "+Material" may come before "+Orientation".
  auto check_count = [&](int count, int line, sv keyword) {
    if (line == 0 || no < 0 || count == 1 || count == no) return;
    report_card_error(unit, line,
                      "Error: Section " + fortio::i0(secid) + ": " + fortio::i0(count) + " " + std::string(keyword) +
                          " values for " + fortio::i0(no) + " angles.");
  };
  // Closes the open section: its id, a single material id and thickness
  // spread over its angles, and the next position.
  auto close_section = [&](int line) {
    check_count(nm, mline, "+Material");
    check_count(nt, tline, "+Thickness");
    auto& ids = sectiondata::secidlist;
    if (!ids.allocated() || s > ids.extent(1)) {
      report_block_error(unit, line);  // tables smaller than the card (an earlier reading)
    } else {
      ids(s) = secid;
      if (nm == 1 && mat.allocated() && s <= mat.extent(2)) {
        const std::int64_t n = std::min<std::int64_t>(std::max(no, 1), mat.extent(1));
        for (std::int64_t i = 2; i <= n; ++i) mat(i, s) = mat(1, s);
      }
      if (nt == 1 && no >= 1 && thk.allocated() && s <= thk.extent(2)) {
        const std::int64_t n = std::min<std::int64_t>(no, thk.extent(1));
        for (std::int64_t i = 2; i <= n; ++i) thk(i, s) = thk(1, s);
      }
    }
    ++s;
  };

  CardLine cl;
  while (read_card_line(unit, cl)) {
    const sv kw = cl.keyword, opt = cl.option;
    const bool active = blocks.open();
    blocks.check_length(cl, {"+Material", "+Orientation", "+Thickness", "+Extension", "+Strength"});
    if (match(kw, "++Begin Section")) {
      // A section left open closes here, as its end line would close it.
      if (blocks.begin(cl, 7)) close_section(cl.line);
      secid = blocks.id();
      mline = tline = 0;
    } else if (active && match(kw, "+Material")) {
      if (const int c = fill_column(unit, mat, s, cl.line); c >= 0) {
        nm = c;
        mline = cl.line;
      }
      check_after_comment(unit, "+Material");
    } else if (active && match(kw, "+Orientation")) {
      // The angle count is the block's value count, read or not.
      const int count = getsizeofdata(unit, "*+", 2);
      const int c = fill_column(unit, ori, s, cl.line);
      no = c >= 0 ? c : count;
      check_after_comment(unit, "+Orientation");
    } else if (active && match(kw, "+Thickness")) {
      std::vector<double> v;
      if (const int c = fill_column(unit, thk, s, cl.line, &v, Reals::Any); c >= 0) {
        nt = c;
        tline = cl.line;
        check_thickness(unit, v, secid, cl.line);
      }
      check_after_comment(unit, "+Thickness");
    } else if (active && match(kw, "+Extension")) {
      fill_column(unit, sectiondata::seflags, s, cl.line);
      check_after_comment(unit, "+Extension");
    } else if (active && match(kw, "+Strength") && !match(opt, "TYPE=INSITU")) {
      read_strength(unit, s, secid, cl.line);
    } else if (match(kw, "++End Section")) {
      if (blocks.end(cl)) close_section(cl.line);  // a stray end line moves nothing
    } else {
      blocks.not_taken(cl);
    }
  }
  if (blocks.finish()) close_section(cl.line);

  // The z table of every section, when the tables agree in shape.
  auto& z = sectiondata::plyzcoord;
  if (mat.allocated() && thk.allocated() && z.allocated() && thk.extent(1) == mat.extent(1) &&
      thk.extent(2) == mat.extent(2) && z.extent(1) == 2 * mat.extent(1) + 1 && z.extent(2) == mat.extent(2)) {
    laminate::GetSectionZCoord(mat.data(), thk.data(), z.data(), static_cast<int>(mat.extent(1)),
                               static_cast<int>(mat.extent(2)));
  }
}

}  // namespace taviro::iohandling
