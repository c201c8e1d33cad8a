#include "io/iohandling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "io/freeformat.hpp"
#include "io/units.hpp"

namespace taviro::iohandling {
namespace {

using sv = std::string_view;

constexpr sv kReadTail = "Read operation exited with an error.";
constexpr sv kDataPoints = "Error: Error in GetDataPoints";
constexpr sv kXYDataPoints = "Error: Error in GetXYDataPoints";
constexpr sv kNextKey = "Error: Error in Get2NextKey";
constexpr sv kKeywords = "Error: Error in GetNumberOfKeywords";
constexpr sv kFileLength = "Error: Error in GetFileLength";
constexpr sv kCardStops = "*+";

// Records the code (-2 unless given) with the file line and the unit as
// integer context.
void record(int unit, int line, sv first, sv second, int code = -2) {
  if (errorhandling::errstat != 0) return;
  const auto msg = make_message(first, second);
  const int intv[2] = {line, unit};
  static const double realv[2] = {0.0, 0.0};
  static const int asciim[16] = {};
  errorhandling::xerr(code, sv(msg.data(), msg.size()), View<const int, 1>(intv, 2), View<const double, 1>(realv, 2),
                      View<const int, 2>(asciim, 8, 2));
}

void read_error(int unit, int line, sv op) { record(unit, line, op, kReadTail); }

// True when the unit can be read; otherwise records `op`'s read error.
bool readable(int unit, sv op) {
  if (units::line_count(unit) >= 0) return true;
  read_error(unit, 0, op);
  return false;
}

// The same for the routines without a read-error message of their own: the
// message names the routine and the unit.
bool readable_named(int unit, sv routine) {
  if (units::line_count(unit) >= 0) return true;
  std::string m = "Error: " + std::string(routine) + ": unit " + fortio::i0(unit) +
                  (units::in_range(unit) ? (units::connected(unit) ? " is not open for reading." : " is not connected.")
                                         : " is out of range.");
  record(unit, 0, m, {});
  return false;
}

sv left_adjusted(sv s) {
  std::size_t k = 0;
  while (k < s.size() && s[k] == ' ') ++k;
  return s.substr(k);
}

sv right_trimmed(sv s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_stop(sv line, sv stops) {
  const char c = line.empty() ? ' ' : line.front();
  return stops.find(c) != sv::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first lkey characters of the left-adjusted line equal those of keyword,
// regardless of case; positions past either text read as blanks.
bool key_matches(sv line, sv keyword, int lkey) {
  const sv l = left_adjusted(line);
  const std::size_t span = std::max<std::size_t>(kDataColumns, keyword.size());
  const std::size_t n = lkey < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(lkey), span);
  for (std::size_t i = 0; i < n; ++i) {
    const char a = i < l.size() ? l[i] : ' ';
    const char b = i < keyword.size() ? keyword[i] : ' ';
    if (lower(a) != lower(b)) return false;
  }
  return true;
}

int clamp_int(std::int64_t v) {
  return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(v);
}

// Reads the data block (stop characters "*+") after the current position and
// leaves the file at the line that ended it.  `cap`: the number of values the
// caller can take (-1: any); `over_line` receives the line whose values first
// pass it (0 when none does).  `bad_line`: the first line holding a value that
// is not a number, or with `finite` a real that is not finite (0 when none);
// from there on values are no longer read.  `long_line` (when given) receives
// the first line longer than 256 characters (0 when none is).
template <typename T>
void scan_block(int unit, std::vector<T>& values, std::int64_t cap, int& over_line, int& bad_line,
                int* long_line = nullptr, bool finite = false) {
  values.clear();
  over_line = 0;
  bad_line = 0;
  if (long_line) *long_line = 0;
  sv line;
  while (units::read_line(unit, kDataColumns, line) == units::Ok) {
    if (is_stop(line, kCardStops)) break;
    if (long_line && *long_line == 0 && line_beyond(unit, kDataColumns)) *long_line = units::line_number(unit);
    if (bad_line != 0) continue;
    const sv adj = left_adjusted(line);
    const int c = freeformat::count_values(adj);
    if (c <= 0) continue;
    const std::size_t at = values.size();
    values.resize(at + static_cast<std::size_t>(c));
    if (freeformat::read_values(adj, c, values.data() + at) != 0) {
      bad_line = units::line_number(unit);
      continue;
    }
    if constexpr (std::is_floating_point_v<T>) {
      if (finite && !std::all_of(values.begin() + static_cast<std::ptrdiff_t>(at), values.end(),
                                 [](T x) { return std::isfinite(x); })) {
        bad_line = units::line_number(unit);
        continue;
      }
    }
    if (cap >= 0 && over_line == 0 && static_cast<std::int64_t>(values.size()) > cap)
      over_line = units::line_number(unit);
  }
  // Back onto the line that ended the block (at the end, the end again).
  units::backspace(unit);
}

template <typename T>
void getdatapoints(int fileid, T* outdata, int n) {
  if (!readable(fileid, kDataPoints)) return;
  const int cap = n < 0 ? 0 : n;
  std::vector<T> v;
  int over = 0, bad = 0;
  scan_block(fileid, v, cap, over, bad);
  if (bad != 0) {
    read_error(fileid, bad, kDataPoints);
    return;
  }
  const std::size_t m = std::min<std::size_t>(v.size(), static_cast<std::size_t>(cap));
  std::copy_n(v.begin(), m, outdata);
  if (over != 0) read_error(fileid, over, kDataPoints);
}

template <typename T>
bool read_block_t(int unit, std::vector<T>& values, std::int64_t cap, int* over_line, Lengths lengths,
                  Reals reals = Reals::Any) {
  if (!readable(unit, kDataPoints)) {
    values.clear();
    return false;
  }
  int over = 0, bad = 0, longest = 0;
  scan_block(unit, values, cap, over, bad, lengths == Lengths::Checked ? &longest : nullptr,
             reals == Reals::Finite);
  if (over_line) *over_line = over;
  // The reports in the order of their lines (a long line before the value
  // that cannot be read, or on its line, comes first).
  if (longest != 0 && (bad == 0 || longest <= bad)) report_long_data_line(unit, longest);
  if (bad != 0) {
    read_error(unit, bad, kDataPoints);
    values.clear();
    return false;
  }
  return true;
}

}  // namespace

void skip_block(int unit) {
  sv line;
  while (units::read_line(unit, kDataColumns, line) == units::Ok)
    if (is_stop(line, kCardStops)) break;
  units::backspace(unit);
}

// ---------------------------------------------------------------------------
// Scanning routines.

int getsizeofdata(int fileid, sv skeys, int ls) {
  if (!readable_named(fileid, "GetSizeOfData")) return 0;
  const sv stops = skeys.substr(0, ls < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(ls), skeys.size()));
  const units::Position start = units::tell(fileid);
  std::int64_t count = 0;
  sv line;
  while (units::read_line(fileid, kDataColumns, line) == units::Ok) {
    if (is_stop(line, stops)) break;
    count += freeformat::count_values(line);
  }
  units::seek(fileid, start);
  return clamp_int(count);
}

void real_getdatapoints(int fileid, double* outdata, int n) { getdatapoints(fileid, outdata, n); }
void int_getdatapoints(int fileid, int* outdata, int n) { getdatapoints(fileid, outdata, n); }

void getddsfromfile(int fileid, double* xdds, int nplies) {
  if (!readable(fileid, kDataPoints)) return;
  const std::int64_t plies = nplies < 0 ? 0 : nplies;
  std::vector<double> v;
  int over = 0, bad = 0;
  // A further complete record passes 4 * nplies + 3 values.
  scan_block(fileid, v, 4 * plies + 3, over, bad);
  if (bad != 0) {
    read_error(fileid, bad, kDataPoints);
    return;
  }
  const std::int64_t records = std::min<std::int64_t>(static_cast<std::int64_t>(v.size()) / 4, plies);
  auto X = mat(xdds, 3, plies);
  for (std::int64_t k = 1; k <= records; ++k) {
    X(1, k) = v[static_cast<std::size_t>(4 * (k - 1) + 1)];
    X(2, k) = v[static_cast<std::size_t>(4 * (k - 1) + 2)];
  }
  if (over != 0) read_error(fileid, over, kDataPoints);
}

void getxydatapoints(int fileid, double* xydata, int ndata, int nrows) {
  if (!readable(fileid, kXYDataPoints)) return;
  const std::int64_t count = getsizeofdata(fileid, kCardStops, 2);
  if (ndata < 1 || nrows < 0 || count / ndata != nrows) {
    read_error(fileid, units::line_number(fileid) + 1, kXYDataPoints);
    return;
  }
  std::vector<double> v;
  int over = 0, bad = 0;
  scan_block(fileid, v, -1, over, bad);
  if (bad != 0) {
    read_error(fileid, bad, kDataPoints);
    return;
  }
  auto T = mat(xydata, ndata, nrows);
  for (std::int64_t i = 1; i <= ndata; ++i)
    for (std::int64_t j = 1; j <= nrows; ++j) T(i, j) = v[static_cast<std::size_t>((i - 1) * nrows + (j - 1))];
}

bool get2nextkey(int fileid, int dirflag, sv keyword, int lkey, int ulimit, const int* returnkey) {
  if (!readable(fileid, kNextKey)) return false;
  const bool step_back = returnkey && *returnkey == 1;
  bool found = false;
  sv line;
  for (int i = 0; i < ulimit; ++i) {
    if (dirflag == -1) {
      units::backspace(fileid);
      units::backspace(fileid);
    }
    if (units::read_line(fileid, kDataColumns, line) != units::Ok) break;
    if (key_matches(line, keyword, lkey)) {
      found = true;
      break;
    }
  }
  if (step_back) units::backspace(fileid);
  return found;
}

int getnumberofkeywords(int fileid, sv keyword, int lkey, const bool* rwd) {
  if (!readable(fileid, kKeywords)) return 0;
  std::int64_t count = 0;
  sv line;
  while (units::read_line(fileid, kDataColumns, line) == units::Ok)
    if (key_matches(line, keyword, lkey)) ++count;
  if (!rwd || *rwd) units::rewind(fileid);
  return clamp_int(count);
}

int GetFileLength(int fileid, const bool* rwd) {
  if (!readable(fileid, kFileLength)) return 0;
  const units::Position p = units::tell(fileid);
  const std::int64_t n = units::line_count(fileid);
  const std::int64_t count = p.at_end ? 0 : n - p.line;
  units::seek(fileid, units::Position{n, true});  // as reading on to the end does
  if (!rwd || *rwd) units::rewind(fileid);
  return clamp_int(count);
}

int getunitnumber(sv filename) { return units::find_unit(trimmed_path(filename)); }

int GetFreeUnitNumber(int first, int last) { return units::free_unit(first, last); }

void RewindFile(int fileid, int nrwd) {
  if (!readable_named(fileid, "RewindFile")) return;
  // More steps than lines (and the end mark) change nothing further.
  const std::int64_t steps = std::min<std::int64_t>(nrwd, units::line_count(fileid) + 1);
  for (std::int64_t i = 0; i < steps; ++i) units::backspace(fileid);
}

int getxidfromstring(sv s, int ls, sv xind, const int* notfound) {
  const int nf = notfound ? *notfound : -1;
  const char x = xind.empty() ? ' ' : lower(xind.front());
  if (sv("dilms").find(x) == sv::npos) return nf;
  const sv head = s.substr(0, ls < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(ls), s.size()));
  std::string t(head);
  for (char& c : t) c = lower(c);
  const char prefix[3] = {'_', x, '@'};
  const std::size_t at = t.rfind(sv(prefix, 3));
  if (at == std::string::npos) return nf;
  const std::size_t b = at + 3;
  const std::size_t e = t.find('@', b);
  if (e == std::string::npos) return nf;
  int v = 0, istat = 0;
  stringhandling::str2int(left_adjusted(sv(t).substr(b, e - b)), v, istat);
  return istat == 0 ? v : nf;
}

// ---------------------------------------------------------------------------
// Card frame.

sv trimmed_path(sv path) {
  while (!path.empty() && (path.back() == ' ' || path.back() == '\0')) path.remove_suffix(1);
  return path;
}

int open_card(sv workspace, sv name, sv filepath) {
  const int unit = units::free_unit(kFirstCardUnit, kLastCardUnit);
  if (unit < 0) return -1;
  std::string card(trimmed_path(workspace));
  card += '/';
  card += name;
  card += ".zqv";
  if (units::open(unit, card, units::Mode::Read) == units::Ok) return unit;
  if (units::open(unit, trimmed_path(filepath), units::Mode::Read) == units::Ok) return unit;
  return -1;
}

bool read_card_line(int unit, CardLine& out) {
  sv line;
  if (units::read_line(unit, kCardColumns, line) != units::Ok) return false;
  out.line = units::line_number(unit);
  out.beyond = line_beyond(unit, kCardColumns);
  const std::size_t comma = line.find(',');
  if (comma == sv::npos) {
    out.keyword = right_trimmed(line);
    out.option = {};
  } else {
    out.keyword = right_trimmed(line.substr(0, comma));
    out.option = right_trimmed(left_adjusted(line.substr(comma + 1)));
  }
  return true;
}

bool line_beyond(int unit, int columns) {
  sv whole = units::whole_line(unit);
  const std::size_t n = columns < 0 ? 0 : static_cast<std::size_t>(columns);
  if (whole.size() <= n) return false;  // the common case, at no cost
  while (!whole.empty() && (whole.back() == ' ' || whole.back() == '\t')) whole.remove_suffix(1);
  return whole.size() > n;
}

void check_keyword_line(int unit, const CardLine& cl) {
  if (cl.beyond)
    report_card_error(unit, cl.line, "Error: Keyword line " + fortio::i0(cl.line) + " is longer than 80 characters.");
}

void report_long_data_line(int unit, int line) {
  report_card_error(unit, line,
                    "Error: Line " + fortio::i0(line) + " is longer than 256 characters; split its values.");
}

bool header_integer(sv option, int position, int& value) {
  if (position < 1 || static_cast<std::size_t>(position) > option.size()) return false;
  int v = 0, istat = 0;
  stringhandling::str2int(option.substr(static_cast<std::size_t>(position - 1)), v, istat);
  if (istat != 0) return false;
  value = v;
  return true;
}

bool read_block(int unit, std::vector<double>& values, Lengths lengths, Reals reals) {
  return read_block_t(unit, values, -1, nullptr, lengths, reals);
}
bool read_block(int unit, std::vector<int>& values, Lengths lengths) {
  return read_block_t(unit, values, -1, nullptr, lengths);
}
bool read_block(int unit, std::vector<double>& values, std::int64_t cap, int& over_line, Lengths lengths,
                Reals reals) {
  return read_block_t(unit, values, cap, &over_line, lengths, reals);
}
bool read_block(int unit, std::vector<int>& values, std::int64_t cap, int& over_line, Lengths lengths) {
  return read_block_t(unit, values, cap, &over_line, lengths);
}

void report_block_error(int unit, int line) { read_error(unit, line, kDataPoints); }
void report_card_error(int unit, int line, sv message, int code) { record(unit, line, message, {}, code); }

// ---------------------------------------------------------------------------
// Block structure.

CardBlocks::CardBlocks(int unit, sv name, sv header, sv end, sv option, bool unique)
    : unit_(unit), name_(name), header_(header), end_(end), option_(option), unique_(unique) {}

void CardBlocks::missing_end(sv before) {
  const std::string id = id_ok_ ? fortio::i0(id_) : std::string("(no id)");
  report_card_error(unit_, line_,
                    "Error: " + std::string(name_) + " " + id + " has no " + std::string(end_) + " before " +
                        std::string(before) + ".");
}

bool CardBlocks::begin(const CardLine& cl, int position) {
  const bool was_open = open_;
  if (was_open) missing_end("line " + fortio::i0(cl.line));
  int id = 0;
  id_ok_ = header_integer(cl.option, position, id);
  id_ = id_ok_ ? id : 0;
  open_ = true;
  line_ = cl.line;
  if (!option_.empty() && !id_ok_)
    report_card_error(unit_, cl.line,
                      "Error: No readable id in " + std::string(header_) + " (write " + std::string(option_) +
                          "=<integer>).");
  if (unique_ && id_ok_ && !seen_.insert(id_).second)
    report_card_error(unit_, cl.line, "Error: " + std::string(option_) + "=" + fortio::i0(id_) + " is given twice.");
  return was_open;
}

bool CardBlocks::end(const CardLine& cl, bool report_stray) {
  if (open_) {
    open_ = false;
    return true;
  }
  if (report_stray) report_card_error(unit_, cl.line, "Error: " + std::string(end_) + " closes no open block.");
  return false;
}

bool CardBlocks::finish() {
  if (!open_) return false;
  missing_end("the end of the file");
  open_ = false;
  return true;
}

void CardBlocks::not_taken(const CardLine& cl) {
  // The header count compares the left-adjusted line's first characters, so
  // the keyword (the text before the first comma) begins with the header.
  if (key_matches(cl.keyword, header_, static_cast<int>(header_.size())) && !stringhandling::match(cl.keyword, header_))
    report_card_error(unit_, cl.line,
                      "Error: Header not read; write " + std::string(header_) + " in column 1, then a comma.");
}

void CardBlocks::check_length(const CardLine& cl, std::initializer_list<sv> in_block,
                              std::initializer_list<sv> anywhere) const {
  if (!cl.beyond) return;
  auto any = [&](std::initializer_list<sv> words) {
    for (sv w : words)
      if (stringhandling::match(cl.keyword, w)) return true;
    return false;
  };
  if (stringhandling::match(cl.keyword, header_) || stringhandling::match(cl.keyword, end_) ||
      (open_ && any(in_block)) || any(anywhere))
    check_keyword_line(unit_, cl);
}

// ---------------------------------------------------------------------------
// Step card.

namespace {

struct Held {
  bool set = false;
  int value = 0;
  void hold(const std::vector<int>& v) {
    if (v.empty()) return;  // an empty block leaves the setting alone
    set = true;
    value = v.front();
  }
};

// The values of a "+Cycle" block, read here before they go to their table.
// The buffer is kept from one block and card to the next: a long cycle block
// then needs no fresh memory each time.
std::vector<double>& cycle_values() {
  static std::vector<double> v;
  return v;
}

// Whether the values of a "+Cycle" block fill whole columns of its table:
// `ncols` columns of `nrows` values each, or of any one length when `nrows`
// is negative.  A block that does not is refused at its keyword line, so no
// value lands in another step's column.
bool fills_whole_columns(int unit, int keyline, std::int64_t count, std::int64_t ncols, std::int64_t nrows) {
  const bool whole = nrows < 0 ? count % ncols == 0 : count == nrows * ncols;
  if (whole) return true;
  if (nrows < 0)
    report_card_error(unit, keyline,
                      "Error: +Cycle block of " + fortio::i0(count) + " values, not a multiple of " +
                          fortio::i0(ncols) + ".");
  else
    report_card_error(unit, keyline,
                      "Error: +Cycle block of " + fortio::i0(count) + " values, not " + fortio::i0(nrows) + " x " +
                          fortio::i0(ncols) + ".");
  return false;
}

// "+Cycle" parameters: nrows = values / nsteps, stored column by column.
void read_cycle_parameters(int unit, int nsteps, int keyline) {
  if (nsteps < 1) {
    report_block_error(unit, keyline);
    skip_block(unit);
    return;
  }
  std::vector<double>& v = cycle_values();
  if (!read_block(unit, v)) return;
  if (!fills_whole_columns(unit, keyline, static_cast<std::int64_t>(v.size()), nsteps, -1)) return;
  const std::int64_t nrows = static_cast<std::int64_t>(v.size()) / nsteps;
  auto& cp = shokriehdata::cycleprops;
  cp.allocate(nrows, nsteps);
  std::copy_n(v.begin(), nrows * nsteps, cp.data());
}

// "+Cycle, TYPE=INDIVIDUAL": cycle numbers from the first step whose
// algorithm (row 3) is 3 or more, column after column.
void read_cycle_numbers(int unit, int nsteps, int keyline) {
  const auto& cp = shokriehdata::cycleprops;
  auto& cy = shokriehdata::cycles;
  const std::int64_t ncols = cp.allocated() ? std::min<std::int64_t>(cp.extent(2), nsteps) : 0;
  if (nsteps < 1 || !cp.allocated() || cp.extent(1) < 6 || ncols < 1) {
    report_block_error(unit, keyline);
    skip_block(unit);
    return;
  }
  double largest = -std::numeric_limits<double>::infinity();
  for (std::int64_t k = 1; k <= ncols; ++k) largest = std::max(largest, cp(6, k));
  if (!(std::fabs(largest) < 2147483647.0)) {  // NaN or a row count beyond any table
    report_block_error(unit, keyline);
    skip_block(unit);
    return;
  }
  const std::int64_t nmax = std::max<std::int64_t>(std::lround(largest), 0);
  if (!cy.allocated()) {
    try {
      cy.allocate(nmax, nsteps);
    } catch (const std::bad_alloc&) {
      report_block_error(unit, keyline);
      skip_block(unit);
      return;
    }
  }
  const std::int64_t kmax = std::min<std::int64_t>(ncols, cy.extent(2));
  std::int64_t k0 = 0;
  for (std::int64_t k = 1; k <= kmax && k0 == 0; ++k)
    if (cp(3, k) >= 3.0) k0 = k;
  if (k0 == 0) {
    skip_block(unit);
    return;
  }
  const std::int64_t rows = cy.extent(1);
  const std::int64_t room = rows * (cy.extent(2) - k0 + 1);
  std::vector<double>& v = cycle_values();
  int over = 0;
  if (!read_block(unit, v, room, over)) return;
  // Every step from k0 on takes nmax values, its own row-6 count padded; a
  // block longer than the table stores what fits and is reported below.
  if (over == 0 && !fills_whole_columns(unit, keyline, static_cast<std::int64_t>(v.size()), nsteps - k0 + 1, nmax))
    return;
  const std::int64_t m = std::min<std::int64_t>(static_cast<std::int64_t>(v.size()), room);
  std::copy_n(v.begin(), m, cy.data() + (k0 - 1) * rows);
  if (over != 0) report_block_error(unit, over);
}

}  // namespace

void getstepdatafromfile(sv filepath, sv workspace, int nsteps) {
  const int unit = open_card(workspace, "StepCard", filepath);
  if (unit < 0) return;
  units::UnitGuard guard(unit);

  debugdata::edebug = 0;
  debugdata::ndebug = 0;
  debugdata::fdebug = 0;
  debugdata::nupdate = 1;
  debugdata::verbose = 0;
  debugdata::unitid = -3;

  Held update, edebug, ndebug, fdebug;
  std::vector<int> verbose;
  // The step number is read for the messages only.  A header while a block
  // is open keeps the held values for the next "++End Step"; the end of the
  // file drops them.  An "++End Step" outside a block commits what is held.
  CardBlocks blocks(unit, "Step", "++Begin Step", "++End Step", {}, false);
  using stringhandling::match;

  CardLine cl;
  while (read_card_line(unit, cl)) {
    const sv kw = cl.keyword, opt = cl.option;
    const bool inblock = blocks.open();
    blocks.check_length(cl, {"+Debug", "+Verbose"}, {"+Update", "+Cycle"});
    if (match(kw, "++Begin Step")) {
      blocks.begin(cl, 8);
    } else if (match(kw, "+Debug") && inblock &&
               (match(opt, "TYPE=ELEMENT") || match(opt, "TYPE=NODAL") || match(opt, "TYPE=FILE"))) {
      Held& h = match(opt, "TYPE=ELEMENT") ? edebug : match(opt, "TYPE=NODAL") ? ndebug : fdebug;
      std::vector<int> v;
      if (read_block(unit, v)) h.hold(v);
    } else if (match(kw, "+Verbose") && inblock) {
      std::vector<int> v;
      if (read_block(unit, v) && !v.empty()) verbose = std::move(v);
    } else if (match(kw, "+Update") && (opt.empty() || (inblock && match(opt, "TYPE=INC")))) {
      std::vector<int> v;
      if (read_block(unit, v)) update.hold(v);
    } else if (match(kw, "+Cycle") && (opt.empty() || (inblock && stringhandling::occurs(opt, "TYPE=GENERAL")))) {
      read_cycle_parameters(unit, nsteps, cl.line);
    } else if (match(kw, "+Cycle") && inblock && match(opt, "TYPE=INDIVIDUAL")) {
      read_cycle_numbers(unit, nsteps, cl.line);
    } else if (match(kw, "+Cycle") && inblock && match(opt, "TYPE=DIRECT")) {
      if (nsteps >= 1 && !shokriehdata::cycles.allocated()) {
        try {
          shokriehdata::cycles.allocate(1, nsteps);
          std::fill_n(shokriehdata::cycles.data(), nsteps, 1.0);
        } catch (const std::bad_alloc&) {
          report_block_error(unit, cl.line);
          skip_block(unit);
          continue;
        }
      }
      read_cycle_parameters(unit, nsteps, cl.line);
    } else if (match(kw, "++End Step")) {
      if (update.set) debugdata::nupdate = update.value;
      if (edebug.set) debugdata::edebug = edebug.value;
      if (ndebug.set) debugdata::ndebug = ndebug.value;
      if (fdebug.set) debugdata::fdebug = fdebug.value;
      if (!verbose.empty()) {
        debugdata::unitid = -3;
        debugdata::verbose = verbose[0];
        if (verbose.size() > 1) debugdata::unitid = verbose[1];
      }
      update = edebug = ndebug = fdebug = Held{};
      verbose.clear();
      blocks.end(cl, false);
    }
  }
  blocks.finish();
}

}  // namespace taviro::iohandling
