// Job control: start and end of the job.
#include "drivers/jobcontrol.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "core/records.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"
#include "mechanics/laminate_shear.hpp"

namespace taviro::toplevel {

// Allocated in scan_deck as kWindow rows by one column per sensor and zero-filled at every job
// start; job_end frees it before DeallocAll runs.
Allocatable<double, 2> window;
Allocatable<int, 1> denom;

namespace {

using sv = std::string_view;
// The width every deck read in this file uses, and the length past which check_cut_keys reads the
// whole line again.
constexpr int kDeckColumns = 80;

// Only ASCII a to z change; every other byte passes through as it is.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_case(sv s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}

// Strips trailing blanks and NUL bytes, as in fixed-length padded text; an all-blank or empty view
// ends up empty.
sv right_trimmed(sv s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

struct DeckLine {
  std::string keyword;  // before the first comma, trailing blanks removed, upper case
  std::string option;   // after it, upper case
};

// Without a comma, substr(0, npos) takes the whole line as keyword and option stays empty. For
// example "*Step, name=S1, ZQV_IMPACT" gives keyword "*STEP" and option " NAME=S1, ZQV_IMPACT".
// Leading blanks stay in the keyword.
DeckLine split_line(sv line) {
  const std::size_t comma = line.find(',');
  DeckLine d;
  d.keyword = upper_case(right_trimmed(line.substr(0, comma)));
  if (comma != sv::npos) d.option = upper_case(line.substr(comma + 1));
  return d;
}

// The counting test of step lines: "*STEP" in the first five characters
// after leading blanks.
bool is_step_line(sv line) {
  // Unlike split_line, this test skips leading blanks and compares only five characters, so "
  // *Steps" counts too.
  std::size_t k = 0;
  while (k < line.size() && line[k] == ' ') ++k;
  if (line.size() < k + 5) return false;
  return upper_case(line.substr(k, 5)) == "*STEP";
}

// The index in this array is the step kind, so the order decides both the numbers and which key
// wins in step_kind.
constexpr sv kStepKeys[] = {"ZQV_INITIALIZATION", "ZQV_FATIGUE", "ZQV_STRUCTRESPONSE",
                            "ZQV_IMPACT",         "ZQV_RELAXATION", "ZQV_DIC"};

// A substring search, so the mark may stand anywhere in the option text.
bool is_marked(const DeckLine& d) {
  return (d.keyword == "*STEP" || d.keyword == "*INSTANCE") && d.option.find("ZQV_SENSORELEMENT") != std::string::npos;
}

// The kind a step line gives: the first key of kStepKeys its option text
// holds, 1 without a key.
int step_kind(const DeckLine& d) {
  // Keys are tried in table order, not text order: option "ZQV_DIC, ZQV_FATIGUE" gives 1, not 5.
  // No key also gives 1, the same as ZQV_FATIGUE.
  for (int k = 0; k < 6; ++k)
    if (d.option.find(kStepKeys[k]) != std::string::npos) return k;
  return 1;
}

// Deck lines are read in 80 columns.  A step line, or an "*INSTANCE" line,
// that would give another step kind or a sensor mark if it were read whole
// holds a key past (or across) column 80: reported at the line, the reading
// as it is.  Keys the first 80 columns already give, and other long lines,
// are no fault.
void check_cut_keys(int unit, sv line, const DeckLine& d) {
  // The line as it stands before the cut at column 80; a line no longer than that cannot hide a
  // key.
  const sv whole = units::whole_line(unit);
  if (whole.size() <= static_cast<std::size_t>(kDeckColumns)) return;
  const bool step = is_step_line(line);
  if (!step && d.keyword != "*INSTANCE") return;
  const DeckLine w = split_line(whole);
  // An error is raised only when the whole line changes the result, a different kind or a mark the
  // cut lacks. It is only reported, and scan_deck goes on with the 80-column reading.
  if ((step && step_kind(w) != step_kind(d)) || (is_marked(w) && !is_marked(d))) {
    const int n = units::line_number(unit);
    iohandling::report_card_error(
        unit, n, "Error: Deck line " + fortio::i0(n) + ": a ZQV_ key stands past column 80 and is not read.");
  }
}

// Reads x, y, z from the lines after a marked line; false (values left 0)
// when they are missing or not numbers.
bool read_position(int unit, double* xyz) {
  // Values gather across lines until three are found; any values beyond the third on a line are
  // dropped.
  std::vector<double> got;
  sv line;
  while (got.size() < 3) {
    if (units::read_line(unit, kDeckColumns, line) != units::Ok) return false;
    const int n = stringhandling::countitems(line);
    // Lines without items, such as blank lines, are skipped.
    if (n < 1) continue;
    // A line starting with '*' is the next keyword, so the position counts as missing; that line
    // has already been consumed.
    if (sv(line).find_first_not_of(' ') != sv::npos && line[line.find_first_not_of(' ')] == '*') return false;
    std::vector<double> v(static_cast<std::size_t>(n));
    if (freeformat::read_values(line, n, v.data()) != 0) return false;
    for (double x : v)
      if (got.size() < 3) got.push_back(x);
  }
  // Reached only with exactly three values in got.
  std::copy(got.begin(), got.end(), xyz);
  return true;
}

// Makes two passes over the deck: the first fills the step kinds and counts sensors, the second
// rewinds and reads the sensor positions.
void scan_deck(int unit) {
  using jobdata::nsteps;
  using jobdata::stepid;
  jobdata::solverid = 1;
  // The counter here and the slot count below use different tests, so the extent guard at the
  // assignment keeps extra step lines from writing past the table; unmatched slots keep kind 1.
  nsteps = iohandling::getnumberofkeywords(unit, "*Step", 5);
  state::allocate(stepid, nsteps);
  std::fill_n(stepid.data(), stepid.size(), 1);

  sv line;
  int slot = 0;
  int sensors = 0;
  while (units::read_line(unit, kDeckColumns, line) == units::Ok) {
    const DeckLine d = split_line(line);
    check_cut_keys(unit, line, d);
    if (is_step_line(line)) {
      ++slot;
      if (slot <= stepid.extent(1)) stepid(slot) = step_kind(d);
    }
    if (is_marked(d)) ++sensors;
  }
  loaddata::nimp = sensors;

  // Positions of the sensors.
  std::vector<double> pos(3 * static_cast<std::size_t>(sensors), 0.0);
  bool bad = false;
  if (sensors > 0) {
    units::rewind(unit);
    int k = 0;
    // The k-th marked line here matches the k-th one counted in the first pass.
    while (k < sensors && units::read_line(unit, kDeckColumns, line) == units::Ok) {
      if (!is_marked(split_line(line))) continue;
      double xyz[3] = {0, 0, 0};
      if (read_position(unit, xyz))
        std::copy(xyz, xyz + 3, pos.begin() + 3 * k);
      else
        bad = true;
      // k advances on failure too, so later sensors keep their slots.
      ++k;
    }
  }
  // A single report covers every sensor whose position failed.
  if (bad) report(-2, "Sensor position is not three numbers in UEXTERNALDB_IOControl");

  // Records, with their start values.
  using impactdata::cprops;
  using loaddata::dprops;
  // Existing tables are reused but still zeroed below, so start values never carry over from an
  // earlier job.
  state::ensure_allocated(cprops, records::kImpactorSlots, sensors);
  state::ensure_allocated(dprops, records::kLoadSlots, sensors);
  state::ensure_allocated(window, records::kWindow, sensors);
  state::ensure_allocated(denom, sensors);
  std::fill_n(cprops.data(), cprops.size(), 0.0);
  std::fill_n(dprops.data(), dprops.size(), 0.0);
  std::fill_n(window.data(), window.size(), 0.0);
  std::fill_n(denom.data(), denom.size(), 0);
  // Each write is guarded by the record length and the allocated columns. Sensor k's peak-force
  // slot takes k itself, so sensor 3 holds 3.0.
  if (cprops.extent(1) >= records::kImpactorSlots) {
    const index_t n = std::min<index_t>(sensors, cprops.extent(2));
    for (index_t k = 1; k <= n; ++k) {
      cprops(records::kImpAcceleration, k) = records::kGravity;
      cprops(records::kImpPeakForce, k) = static_cast<double>(k);
      cprops(records::kImpPeakDepth, k) = records::kMinTimeIncrement;
    }
  }
  // Sensor k's x, y, z come from pos[3(k-1)] to pos[3(k-1)+2]; sensor 2 takes pos[3..5].
  if (dprops.extent(1) >= records::kLoadZ) {
    const index_t n = std::min<index_t>(sensors, dprops.extent(2));
    for (index_t k = 1; k <= n; ++k)
      for (int i = 0; i < 3; ++i) dprops(records::kLoadX + i, k) = pos[static_cast<std::size_t>(3 * (k - 1) + i)];
  }
}

// Returns without a report when any table is missing or its shape disagrees with matidlist's np
// plies by ns sections.
void build_section_tables() {
  using namespace sectiondata;
  auto& mat = materialdata::matidlist;
  if (!mat.allocated() || !plyorientation.allocated() || !plythickness.allocated() || !plyzcoord.allocated() ||
      !sefmatrix.allocated() || !sehmatrix.allocated())
    return;
  const index_t np = mat.extent(1), ns = mat.extent(2);
  // Compares extents 1, 2, … in order against the listed values; the list gives the expected
  // shape.
  auto same = [&](const AllocatableBase& a, std::initializer_list<index_t> ext) {
    int k = 1;
    for (index_t e : ext)
      if (a.extent(k++) != e) return false;
    return true;
  };
  // With np = 4, plyzcoord needs 9 rows and sefmatrix 9 by 4 per section; sehmatrix is 2 by 2 per
  // section.
  if (!same(plyorientation, {np, ns}) || !same(plythickness, {np, ns}) || !same(plyzcoord, {2 * np + 1, ns}) ||
      !same(sefmatrix, {2 * np + 1, 4, ns}) || !same(sehmatrix, {2, 2, ns}))
    return;
  // The first nine values of every ply's elastic column.
  std::vector<double> elastic;
  try {
    // The size is 9·np·ns; when allocation fails the tables are reported and left unbuilt.
    elastic.assign(static_cast<std::size_t>(9 * np * ns), 0.0);
  } catch (const std::bad_alloc&) {
    report(-2, "Not enough memory for the section tables in UEXTERNALDB_IOControl");
    return;
  }
  auto& pe = materialdata::peprops;
  // Only plies and sections that peprops covers are copied; the rest stay zero. The layout is
  // ply-major within each section: with np = 3, section 2, ply 1, value 1 lands at index 27.
  if (pe.allocated() && pe.extent(1) >= 9) {
    const index_t pp = std::min(np, pe.extent(2)), ss = std::min(ns, pe.extent(3));
    for (index_t s = 1; s <= ss; ++s)
      for (index_t p = 1; p <= pp; ++p)
        for (int i = 1; i <= 9; ++i) elastic[static_cast<std::size_t>(9 * ((s - 1) * np + (p - 1)) + (i - 1))] = pe(i, p, s);
  }
  // The F tables are built before the H tables, and both read the same elastic buffer; np and ns
  // are narrowed to int.
  laminate::GetSectionFMatrix(mat.data(), plyorientation.data(), plythickness.data(), plyzcoord.data(),
                              elastic.data(), sefmatrix.data(), static_cast<int>(np), static_cast<int>(ns));
  laminate::GetSectionHMatrix(mat.data(), plyorientation.data(), plythickness.data(), elastic.data(),
                              sehmatrix.data(), static_cast<int>(np), static_cast<int>(ns));
}

// A ply whose material id no block of the material card names would get a
// zero stiffness in the section tables; the first such ply (sections and
// plies in order, up to each section's first empty slot) is reported, and
// the tables are built as they are.
void check_ply_materials(std::vector<int> ids) {
  // The largest int value marks the first unused ply slot of a section, ending its plies.
  constexpr int kEmptySlot = 2147483647;
  const auto& mat = materialdata::matidlist;
  if (!mat.allocated()) return;
  // Sorted so binary_search works; the vector is taken by value, so only this copy is reordered.
  std::sort(ids.begin(), ids.end());
  const auto& secids = sectiondata::secidlist;
  for (index_t j = 1; j <= mat.extent(2); ++j)
    for (index_t i = 1; i <= mat.extent(1) && mat(i, j) != kEmptySlot; ++i) {
      if (std::binary_search(ids.begin(), ids.end(), mat(i, j))) continue;
      // Uses the section's id from secidlist when it has entry j, else the column number j.
      const std::int64_t secid = secids.allocated() && j <= secids.extent(1) ? secids(j) : j;
      report(-2, "No material block with MATID=" + fortio::i0(mat(i, j)) + " (SECID=" + fortio::i0(secid) +
                     ", ply " + fortio::i0(i) + ")");
      return;
    }
}

// Counts are reset before the deck is read, so a failed open leaves them at these values.
void job_start() {
  const int unit = units::free_unit(iohandling::kFirstCardUnit, iohandling::kLastCardUnit);
  loaddata::nimp = 0;
  damagedata::ndmg = 0;
  sectiondata::nsec = 1;
  sectiondata::nplies = 1;
  debugdata::nupdate = 1;

  // jobfilepath is a fixed kTextLength buffer, so it is trimmed before the extension is added.
  const sv base = iohandling::trimmed_path(sv(jobdata::jobfilepath, jobdata::kTextLength));
  std::string deck = std::string(base) + ".pes";
  // A negative unit means no free unit was found, which counts as a failed open; .pes is tried
  // before .inp.
  bool open = unit >= 0 && units::open(unit, deck, units::Mode::Read) == units::Ok;
  if (!open) {
    deck = std::string(base) + ".inp";
    open = unit >= 0 && units::open(unit, deck, units::Mode::Read) == units::Ok;
  }
  // A step-kind table that already exists, left over from a job that was never ended, is also
  // refused; the opened unit is closed before the -3 report.
  if (!open || jobdata::stepid.allocated()) {
    if (open) units::close(unit);
    report(-3, "Cannot process any input file. Execution stops.", " Please check paths and your input deck format.");
  } else {
    units::UnitGuard guard(unit);
    scan_deck(unit);
  }

  const sv work = iohandling::trimmed_path(sv(jobdata::joboutdir, jobdata::kTextLength));
  // The card readers run even after a failed start, using the last deck name tried. The section
  // card is read first because the material and damage readers take nplies and nsec.
  iohandling::getstepdatafromfile(deck, work, jobdata::nsteps);
  iohandling::getsectiondatafromfile(deck, work);
  iohandling::MaterialBlocks materials;
  iohandling::read_material_card(deck, work, sectiondata::nplies, sectiondata::nsec, materials);
  iohandling::getdamagedatafromfile(deck, work, sectiondata::nplies, sectiondata::nsec);
  // The ids are moved into the check, which sorts its own copy.
  if (materials.count > 0) check_ply_materials(std::move(materials.ids));
  build_section_tables();
}

void job_end() {
  window.deallocate();
  denom.deallocate();
  int istat = 0;
  // The status DeallocAll returns is not examined.
  datahandling::DeallocAll(istat);
}

}  // namespace

// kstep is 1-based; the upper bound is the smaller of nsteps and the table extent.
int StepKind(int kstep) {
  const auto& t = jobdata::stepid;
  if (!t.allocated()) return -1;
  if (kstep < 1 || kstep > std::min<index_t>(jobdata::nsteps, t.extent(1))) {
    report(-2, "Step number outside the step-kind table");
    return -1;
  }
  return t(kstep);
}

void UEXTERNALDB_IOControl(int lop, int /*lrestart*/, const double* /*time*/, double dtime, int kstep, int kinc,
                           const int* exflag) {
  // A null exflag means an implicit analysis.
  const bool explicit_analysis = exflag != nullptr && *exflag == 1;
  // Operations 0 and 4 start the job, but only 4 or an explicit start sets the restart mark.
  // Operation 1 prepares only implicit increments, while 7 prepares in both analyses. Operation 3
  // clears the mark, and any other value does nothing.
  switch (lop) {
    case 0:
    case 4:
      job_start();
      NoteRestart(lop == 4 || explicit_analysis);
      break;
    case 1:
      if (!explicit_analysis) PrepareIncrement(kstep, kinc);
      break;
    case 7: PrepareIncrement(kstep, kinc); break;
    case 2: EndIncrement(dtime, kstep, kinc, explicit_analysis); break;
    case 3:
      job_end();
      NoteRestart(false);
      break;
    default: break;
  }
}

}  // namespace taviro::toplevel
