// Cycle counting and allowable cycle jumps of fatigue steps.
#include <cmath>
#include <limits>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "failure/fatigue.hpp"

namespace taviro::fatigue {

namespace {

// kHuge means "no limit". In case 4 an allowable jump equal to it gives a zero jump, and it is the
// start value of the scan for the next table cycle.
constexpr double kHuge = std::numeric_limits<double>::max();
constexpr double kL4 = 0.6020599913279624;

// Entry (row, col) of the cycle table, 1-based; false when the table does not
// hold it (unallocated, or outside its rows or columns).
bool table_entry(double row, double col, double& value) {
  // The cycle table is read with 1-based (row, column) indices, with rows and columns taken from
  // its extents.
  const auto& c = shokriehdata::cycles;
  if (!c.allocated()) return false;
  const index_t rows = c.extents()[0], cols = c.extents()[1];
  // The negated form also refuses a NaN row or column, because every comparison with NaN is false.
  if (!(row >= 1.0 && row <= static_cast<double>(rows) && col >= 1.0 && col <= static_cast<double>(cols)))
    return false;
  // Truncation to index_t: a row of 2.7 reads row 2.
  value = c(static_cast<index_t>(row), static_cast<index_t>(col));
  return true;
}

// A table miss leaves a zero jump, so the final n + njimp keeps n unchanged.
void no_table(double& njimp) {
  report(-2, "CycleCount: the cycle table does not hold the row of this step and period.");
  njimp = 0.0;
}

}  // namespace

// Sets the jump njimp by algorithm jumpalgo and then adds it to the cycle count n. A stepflag
// other than 1 resets both to 1 before any algorithm is looked at.
void CycleCount(double& njimp, double& n, double maxcycle, double time, double time_calc, double time_period,
                double njimp_min, double /*njimp_max*/, double njimp_zul, int ncycles, int /*nmaxcycles*/,
                int istep, int nstep, int jumpalgo, int stepflag) {
  using fortio::print;
  const bool dbg = debugdata::edebug == 1;
  const auto& table = shokriehdata::cycles;
  if (dbg) {
    print("StepFlag", stepflag);
    print("Allocated cycles?", table.allocated());
  }
  if (stepflag != 1) {
    n = 1.0;
    njimp = 1.0;
    return;
  }
  if (dbg) {
    print("jumpAlgo", jumpalgo);
    print("njimp_zul", njimp_zul);
  }
  switch (jumpalgo) {
    case 1: njimp = njimp_min; break;
    case 2: {
      // Case 2 grows the count as exp(k·t), with k chosen so it reaches maxcycle at time_calc -
      // time_period; the jump is the rounded growth over one period. Example: maxcycle 1e6,
      // time_calc 11, period 1 gives k ≈ 1.382; at time 5, n1 = 1000 and n0 = 251, so njimp = 749.
      const double k = std::log(maxcycle) / (time_calc - time_period);
      const double n1 = std::round(std::exp(k * time));
      const double n0 = std::round(std::exp(k * (time - time_period)));
      // A jump of at least 1 keeps the count moving until the cap.
      njimp = (n1 - n0 > 1.0) ? n1 - n0 : 1.0;
      // The last jump stops at maxcycle; a count that has reached it stays.
      if (n + njimp >= maxcycle) njimp = (maxcycle > n) ? maxcycle - n : 0.0;
      break;
    }
    case 3: {
      // Period p = whole periods completed + 1, judged in periods: a time
      // within the tolerance of a multiple kP starts period k + 1, so the row
      // does not depend on the time unit.
      const double p = std::floor(SnapToPeriodMultiple(time / time_period)) + 1.0;
      double target = 0.0;
      bool ok;
      // Past the listed rows of this step, the target is the first row of the next step's column;
      // on the last step it is the previous row. The target is an absolute cycle number, so the
      // jump is target - n.
      if (p <= static_cast<double>(ncycles))
        ok = table_entry(p, istep, target);
      else if (istep < nstep)
        ok = table_entry(1.0, static_cast<double>(istep) + 1.0, target);
      else
        ok = table_entry(p - 1.0, istep, target);
      if (!ok) {
        no_table(njimp);
        break;
      }
      njimp = target - n;
      break;
    }
    case 4: {
      // The allowable jump is truncated and raised by one: 37.6 gives 38.
      njimp = (njimp_zul == kHuge) ? 0.0 : std::trunc(njimp_zul) + 1.0;
      if (dbg) print("njimp", njimp);
      if (table.allocated()) {
        double nn = kHuge;
        const index_t size = table.size();
        // The scan over every table entry finds the smallest cycle number above n, so the jump
        // ends on the next listed cycle. nn stays kHuge when no entry lies above n.
        for (index_t k = 0; k < size; ++k) {
          const double c = table.data()[k];
          if (c > n && c < nn) nn = c;
        }
        if (dbg) {
          print("n_individual", nn);
          print("n_individual-n", nn - n);
          print("njimp", njimp);
          print("n+njimp", n + njimp);
        }
        if (n + njimp > nn) njimp = nn - n;
        if (dbg) {
          print("njimp", njimp);
          print("n+njimp", n + njimp);
        }
      }
      if (n + njimp >= maxcycle) njimp = maxcycle - n;
      if (dbg) {
        print("njimp", njimp);
        print("n+njimp", n + njimp);
      }
      break;
    }
    case 5: {
      double ni = 0.0;
      // Case 5 takes the first row of the step's column as the target; a target equal to n gives a
      // zero jump.
      if (!table_entry(1.0, istep, ni)) {
        no_table(njimp);
        break;
      }
      if (dbg) {
        fortio::ListWriter w;
        w << "allocated Cycles";
        for (index_t k = 0; k < table.size(); ++k) w << table.data()[k];
        w.print();
        print("nNew in CycleCount", ni);
      }
      njimp = (ni == n) ? 0.0 : ni - n;
      if (dbg) print("cycle jump for this block is ", njimp);
      break;
    }
    // For an unknown algorithm, njimp keeps its incoming value and is still added to n.
    default: report(-2, "Unknown cycle jump flag in CycleCount"); break;
  }
  n = n + njimp;
  if (dbg) print("new cycle number", n);
}

// Returns the cycles left before either residual level falls to the cycle's peak level. For
// strength that level is njimp_dtol·x_n against f0; for stiffness it is e_n against e0. The result
// is the smaller of the two cycle numbers, less the cycles already used, nm·N_f (at least 1).
double AllowableCycleJump(double speak, double& sbottom, double ft, double fc, double f0, double e0, double eps_f,
                          double a, double b, double u, double v, double nm, double alpha, double beta,
                          double gamma, double lambda, double x_n, double e_n, double /*de*/, double df,
                          double degr_fac, double njimp_dtol) {
  // A strength fraction already at the floor returns 1e8, so this component never holds down the
  // minimum jump.
  if (df == degr_fac) return 1e8;
  // sbottom is written back: a zero bottom becomes 1e-8 in the caller's slot too.
  if (sbottom == 0.0) sbottom = 1e-8;
  const double smax = std::fmax(std::fabs(speak), std::fabs(sbottom));
  double lognf;
  if (speak < 1.0) {
    // Here lognf reduces to 8, a life of 1e8 cycles.
    lognf = std::log10(a * std::pow(1e8, b) / a) / b;
  } else {
    const double hi = std::fmax(speak, sbottom), lo = std::fmin(speak, sbottom);
    const double r = lo / hi;
    // Amplitude and mean come from r = lo/hi. Example: hi 200, lo 20 gives r 0.1, sa 90, sm 110.
    const double sa = (1.0 - r) * hi / 2.0, sm = (1.0 + r) * hi / 2.0;
    const double qa = sa / ft, qm = sm / ft, c = std::fabs(fc) / ft;
    const double f = qa / (std::pow(1.0 - qm, u) * std::pow(c + qm, v));
    const double cap = a * std::pow(10.0, b);
    // Taking the larger of f and a·10^b means log10(cap/a)/b = 1 is the bound of lognf.
    lognf = std::log10((f > cap ? f : cap) / a) / b;
  }
  const double nf = std::pow(10.0, lognf);
  // l is the normalised log-life denominator shared by both inverse laws.
  const double l = lognf + kL4, t = njimp_dtol;
  const double nx = std::pow(
      10.0, std::pow(1.0 - std::pow((t * x_n - smax) / (f0 - smax), alpha), 1.0 / beta) * l - kL4);
  const double s_e = smax / eps_f;
  const double ne = std::pow(
      10.0, std::pow(1.0 - std::pow((t * e_n - s_e) / (e0 - s_e), gamma), 1.0 / lambda) * l - kL4);
  const double used = nm * (nf < kHuge ? nf : kHuge);
  return (ne < nx ? ne : nx) - (used > 1.0 ? used : 1.0);
}

}  // namespace taviro::fatigue
