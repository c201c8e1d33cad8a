// Job control around every increment: preparing it (impactor contact reset,
// element lengths, section stress tables, cycle count from the message file)
// and ending it (impactor integration and bookkeeping, clearing of the
// per-increment tables).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errorhandling.hpp"
#include "core/filled.hpp"
#include "core/state.hpp"
#include "core/stop.hpp"
#include "drivers/jobcontrol.hpp"
#include "fe/elementkinds.hpp"
#include "core/records.hpp"
#include "io/freeformat.hpp"
#include "io/iohandling.hpp"
#include "io/units.hpp"
#include "math/signalprocessing.hpp"

namespace taviro::toplevel {

namespace {

using sv = std::string_view;
constexpr int kInitialisation = 0;
constexpr int kFatigue = 1;
constexpr int kStructResponse = 2;
constexpr int kImpact = 3;
// Third cycle parameter of a step whose cycle table is fed from the message file.
constexpr double kCyclesFromMessages = 5.0;

// Number of usable impactor records: columns 1..min(nimp, columns), 0 when
// the table is missing or shorter than a record.
std::int64_t impactor_records() {
  const auto& c = impactdata::cprops;
  if (!c.allocated() || c.extent(1) < records::kImpactorSlots) return 0;
  return std::min<std::int64_t>(std::max(loaddata::nimp, 0), c.extent(2));
}

double* record(std::int64_t k) { return &impactdata::cprops(1, k); }

// --- Preparing an increment ------------------------------------------------

void reset_contact() {
  const std::int64_t n = impactor_records();
  bool pending = false;  // a force the last element call did not update
  for (std::int64_t k = 1; k <= n; ++k) pending |= !(record(k)[records::kImpForce - 1] >= 0.0);
  for (std::int64_t k = 1; k <= n; ++k) {
    double* r = record(k);
    if (!pending && r[records::kImpMass - 1] > 0.0) r[records::kImpForce - 1] = 0.0;
    if (pending || r[records::kImpMass - 1] > 0.0) {
      r[records::kImpRadius - 1] = 0.0;
      r[records::kImpDepth - 1] = 0.0;
      r[records::kImpStructure - 1] = 0.0;
    }
  }
}

// The peak force of an impact (record slot 14) starts from 0: a job that
// has had a structural-response step has cleared the slot there; in one
// without, the first increment of its first impact step clears the sensor
// number that job start left in it.  A later impact step keeps the peak.
void start_peak_force(int kstep, int kinc) {
  if (kinc > 1) return;
  for (int s = 1; s < kstep; ++s) {
    const int kind = StepKind(s);
    if (kind == kStructResponse || kind == kImpact) return;
  }
  const std::int64_t n = impactor_records();
  for (std::int64_t k = 1; k <= n; ++k) record(k)[records::kImpPeakForce - 1] = 0.0;
}

template <typename F>
bool any_kind(F&& test) {
  const auto& k = elementdata::elemkind;
  const int* p = k.data();
  for (index_t e = 0; e < k.size(); ++e)
    if (test(p[e])) return true;
  return false;
}

// Creates the element lengths and the section stress tables; false when the
// preparation ends here.
bool create_element_tables(int kstep, int kind) {
  using namespace sectiondata;
  if (!elementdata::elemkind.allocated()) return true;
  const std::int64_t ne = std::max(elementdata::nelem, 0);
  const bool solids = any_kind([](int k) { return k > 9; });
  if (solids && !elementdata::elemlength.allocated()) {
    state::allocate(elementdata::elemlength, 3, ne);
    std::fill_n(elementdata::elemlength.data(), elementdata::elemlength.size(), -1.0);
  }
  // The directions of every shell point, from the first increment of the
  // job on (the damage field routine writes them at every call).
  if (!sedirect.allocated() && any_kind(elementhandling::is_recovered_shell))
    state::allocate(sedirect, 9, 4, ne);
  if (!nsectionpoints.allocated() || sestress.allocated() || kstep <= 1) return true;
  if (kind != kFatigue && kind != kImpact) return false;
  int nsp = 0;
  for (index_t e = 1; e <= nsectionpoints.extent(1); ++e) nsp = std::max(nsp, nsectionpoints(e));
  const std::int64_t points = static_cast<std::int64_t>(nsp) * std::max(nplies, 0);
  state::allocate(sestress, 6, points, solids ? 27 : 4, ne);
  if (!any_kind(elementhandling::is_recovered_shell)) return false;
  const std::int64_t zrows =
      plyzcoord.allocated() ? plyzcoord.extent(1) : 2 * static_cast<std::int64_t>(std::max(nplies, 0)) + 1;
  if (state::ensure_allocated(tnormalstress, zrows, ne)) filled::tnormalstress().reset(tnormalstress, ne);
  if (state::ensure_allocated(tshearstress, points, 2, 4, ne)) filled::tshearstress().reset(tshearstress, ne);
  return true;
}

// The second word of a "CYCLE" line as a number.
bool cycle_number(sv line, double& value) {
  auto sep = [](char c) { return c == ' ' || c == '\t' || c == ','; };
  std::size_t i = 0;
  for (int word = 1;; ++word) {
    while (i < line.size() && sep(line[i])) ++i;
    const std::size_t b = i;
    while (i < line.size() && !sep(line[i])) ++i;
    if (b == i) return false;  // fewer than two words
    if (word == 2) return freeformat::read_values(line.substr(b, i - b), 1, &value) == 0 && std::isfinite(value);
  }
}

// The number on the last line of the message file that begins with "CYCLE";
// false when there is none or the file cannot be read.
bool last_cycle(int unit, double& value) {
  const bool keep_position = false;
  const int lines = iohandling::GetFileLength(unit, &keep_position);
  const int step_back = 1;
  if (!iohandling::get2nextkey(unit, -1, "CYCLE", 5, lines, &step_back)) return false;
  sv line;
  if (units::read_line(unit, iohandling::kDataColumns, line) != units::Ok) return false;
  return cycle_number(line, value);
}

void count_cycles(int kstep) {
  auto& cycles = shokriehdata::cycles;
  const auto& props = shokriehdata::cycleprops;
  if (props.extent(1) < 3 || kstep > props.extent(2) || cycles.extent(1) < 1 || kstep > cycles.extent(2)) {
    report(-2, "Cycle tables without the step in UEXTERNALDB_IOControl");
    return;
  }
  const std::string path =
      std::string(iohandling::trimmed_path(sv(jobdata::jobfilepath, jobdata::kTextLength))) + ".msg";
  const int unit = units::free_unit(iohandling::kFirstCardUnit, iohandling::kLastCardUnit);
  const bool open = unit >= 0 && units::open(unit, path, units::Mode::Read) == units::Ok;
  units::UnitGuard guard(open ? unit : -1);
  if (props(3, kstep) != kCyclesFromMessages) return;
  double value = 0.0;
  if (open && last_cycle(unit, value))
    cycles(1, kstep) = value;
  else if (!(cycles(1, kstep) >= 1.0))
    cycles(1, kstep) = 1.0;
}

// A restart rebuilds the impactor records from the deck (mass 0, the
// impactor at rest, the peaks cleared): what the initialisation step loaded
// and the motion of an impact in progress live only there, and the element
// states the host restores cannot give them back.  Set by a restart,
// cleared by the preparation of an initialisation step (which loads the
// impactors again), by the first preparation of a structural-response or
// impact step, by an implicit start and by the end of the job.
bool restarted = false;

// At the first preparation of a structural-response or impact step after a
// restart: a job with sensors whose step plan loads the impactors in an
// initialisation step before this step cannot continue its impact.
void check_restart(int kstep, int kind) {
  if (kind == kInitialisation) restarted = false;
  if (!restarted || (kind != kStructResponse && kind != kImpact)) return;
  restarted = false;
  if (loaddata::nimp <= 0) return;
  for (int s = 1; s < kstep; ++s)
    if (StepKind(s) == kInitialisation) {
      report(-3, "Impactor records were rebuilt at a restart; the impact cannot continue");
      return;
    }
}

// --- Ending an increment ---------------------------------------------------

template <typename T, int R>
void clear_slices(const Allocatable<T, R>& a, filled::ElementMarks& marks) {
  if (!a.allocated()) return;
  const std::int64_t elements = a.extent(R);
  const std::int64_t slice = elements > 0 ? a.size() / elements : 0;
  if (marks.trusted(a)) {
    for (std::int64_t e : marks.marked())
      if (e <= elements) std::fill_n(a.data() + (e - 1) * slice, slice, T{});
    if (filled::verify_clears() && std::any_of(a.data(), a.data() + a.size(), [](T x) { return x != T{}; }))
      stop(3, "A per-increment table was written without marking the element");
  } else {
    std::fill_n(a.data(), a.size(), T{});
  }
  marks.reset(a, elements);
}

// Motions of local nodes 5 and beyond of the four-node shells.
void clear_motions() {
  const auto& m = nodaldata::nodesmotion;
  const auto& kind = elementdata::elemkind;
  if (!m.allocated() || !kind.allocated()) return;
  const std::int64_t rows = m.extent(1), nodes = m.extent(2), elements = m.extent(3);
  const std::int64_t kinds = kind.extent(1);
  auto clear = [&](std::int64_t e) {
    if (e > elements || e > kinds || nodes < 5) return;
    const int k = kind(e);
    if (k >= 1 && k <= 3) std::fill_n(&m(1, 5, e), rows * (nodes - 4), 0.0);
  };
  filled::ElementMarks& marks = filled::nodesmotion();
  if (marks.trusted(m, &kind)) {
    for (std::int64_t e : marks.marked()) clear(e);
    if (filled::verify_clears())
      for (std::int64_t e = 1; e <= std::min(elements, kinds); ++e) {
        const int k = kind(e);
        if (k < 1 || k > 3 || nodes < 5) continue;
        const double* p = &m(1, 5, e);
        if (std::any_of(p, p + rows * (nodes - 4), [](double x) { return x != 0.0; }))
          stop(3, "Node motions were written without marking the element");
      }
  } else {
    for (std::int64_t e = 1; e <= elements; ++e) clear(e);
  }
  marks.reset(m, elements, &kind);
}

}  // namespace

bool UpdateDue(int kinc) {
  const std::int64_t every = debugdata::nupdate;
  return every == 0 || (static_cast<std::int64_t>(kinc) + 1) % every == 0;
}

void ClearIncrementTables(bool motions) {
  clear_slices(sectiondata::tnormalstress, filled::tnormalstress());
  clear_slices(sectiondata::tshearstress, filled::tshearstress());
  if (motions) clear_motions();
}

void NoteRestart(bool restart) { restarted = restart; }

void PrepareIncrement(int kstep, int kinc) {
  const int kind = StepKind(kstep);
  check_restart(kstep, kind);
  if (kind == kImpact) {
    reset_contact();
    start_peak_force(kstep, kinc);
  }
  if (!create_element_tables(kstep, kind)) return;
  if (kind == kFatigue && shokriehdata::cycles.allocated() && shokriehdata::cycleprops.allocated())
    count_cycles(kstep);
}

void AdvanceImpactor(double* r, double dtime, double* window, int* denom) {
  auto S = [r](int slot) -> double& { return r[slot - 1]; };
  using namespace records;
  const double F = S(kImpForce), m = S(kImpMass), dt = dtime, a0 = S(kImpAcceleration);
  if (m == 0.0) {
    S(kImpForceOld) = F;
    S(kImpRadiusOld) = S(kImpRadius);
    return;
  }
  const double alpha = S(kImpAlpha), beta = S(kImpBeta), gamma = S(kImpGamma);
  const double u = S(kImpDisplacement), v = S(kImpVelocity);
  auto is = [&](double x) { return alpha == x && beta == x && gamma == x; };
  if (is(0.0)) {
    // no integration
  } else if (is(-1.0)) {  // central difference
    // The force of this increment acts at the impactor's position u (the
    // element evaluated it there), so its acceleration a carries the
    // half-step velocity over u: v(n+1/2) = v(n-1/2) + (dt(n-1) + dt(n))/2 a(n).
    const double a = kGravity - F / m;
    const double vh = S(kImpHalfVelocity) + 0.5 * (S(kImpSchemeValue) + dt) * a;
    S(kImpAcceleration) = a;
    S(kImpDisplacement) = u + dt * vh;
    S(kImpVelocity) = vh + 0.5 * dt * a;
    S(kImpHalfVelocity) = vh;
    S(kImpSchemeValue) = dt;
  } else if (is(-2.0)) {  // explicit, velocity weighted by slot 20
    const double a = kGravity - F / m;
    const double w = S(kImpSchemeValue);
    S(kImpAcceleration) = a;
    S(kImpDisplacement) = u + dt * v + 0.5 * dt * dt * a;
    S(kImpVelocity) = v + dt * ((1.0 - w) * a0 + w * a);
  } else {  // HHT-alpha / Newmark
    const double a = kGravity - ((1.0 + alpha) * F - alpha * S(kImpForceOld)) / m;
    S(kImpAcceleration) = a;
    S(kImpDisplacement) = u + dt * v + dt * dt * ((0.5 - beta) * a0 + beta * a);
    S(kImpVelocity) = v + dt * ((1.0 - gamma) * a0 + gamma * a);
  }
  S(kImpForceOld) = F;
  S(kImpRadiusOld) = S(kImpRadius);
  S(kImpStructure) = 0.0;
  if (F > S(kImpPeakForce)) S(kImpPeakForce) = F;
  if (S(kImpDepth) > S(kImpPeakDepth)) S(kImpPeakDepth) = S(kImpDepth);
  if (window && denom) {
    double mean = 0.0;
    signalprocessing::WeightedMovingAverage(mean, F, window, *denom, kWindow);
    if (mean > F && *denom == kWindow) S(kImpRebound) = 1.0;
  }
}

void EndIncrement(double dtime, int kstep, int kinc, bool explicit_analysis) {
  const int kind = StepKind(kstep);
  const std::int64_t n = impactor_records();
  if (kind == kStructResponse) {
    for (std::int64_t k = 1; k <= n; ++k) {
      record(k)[records::kImpPeakForce - 1] = 0.0;
      record(k)[records::kImpPeakDepth - 1] = 0.0;
    }
  } else if (kind == kImpact) {
    const bool averages = window.allocated() && window.extent(1) >= records::kWindow && denom.allocated();
    for (std::int64_t k = 1; k <= n; ++k) {
      double* r = record(k);
      if (std::all_of(r, r + 6, [](double x) { return x == 0.0; })) continue;
      const bool has = averages && k <= window.extent(2) && k <= denom.extent(1);
      AdvanceImpactor(r, dtime, has ? &window(1, k) : nullptr, has ? &denom(k) : nullptr);
    }
  }
  if (!explicit_analysis || UpdateDue(kinc)) ClearIncrementTables(true);
}

}  // namespace taviro::toplevel
