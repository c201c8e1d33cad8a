// Strength estimates from image-correlation stress distributions and
// buckling records.
#include "failure/dic.hpp"

#include <cmath>
#include <vector>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/utility_search.hpp"
#include "math/arith.hpp"
#include "math/signalprocessing.hpp"
#include "mechanics/laminate.hpp"

namespace taviro::dic {

namespace {

// A peak is a fall or rise of more than 0.05 of the curve's range.  The
// normalised curve carries the rounding of the units the readings come
// in, so a step within 1e-12 of the range of the threshold counts as not
// exceeding it: the comparisons are those of exact arithmetic, and a window
// reads alike in any units.
constexpr double kPeakThreshold = 0.05 + 1e-12;

}  // namespace

namespace {

// What a reading of the curves records: nothing; -1, the descent reached
// both ends (the result stands); -2, no result.
enum class Note { None, NoFoot, NoTwoValues, EqualPeaks };

void record(Note n) {
  switch (n) {
    case Note::None: break;
    case Note::NoFoot:
      report(-1, "The extreme value point of weighted stressdistribution curve can not be found");
      break;
    case Note::NoTwoValues: report(-2, "The stress distribution has no two distinct values"); break;
    case Note::EqualPeaks: report(-2, "The peaks of the stress distribution are all equal"); break;
  }
}

// One reading of the ordered curves: the critical position (0-based in the
// reading's order) and what the reading records.
struct Reading {
  Note note = Note::None;
  std::size_t crit = 0;
  int status() const { return note == Note::None ? 0 : note == Note::NoFoot ? -1 : -2; }
};

// Steps 3 to 6 on the actual curve a and the weighted curve b, read in the
// order given (z, maxtab and mintab are work storage of n and 2 n values).
Reading read_curves(const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& z,
                    std::vector<double>& maxtab, std::vector<double>& mintab) {
  const index_t n = static_cast<index_t>(a.size());
  Reading r;
  // First positions of the largest and of the second-largest distinct value.
  index_t ma = 1;
  for (index_t k = 2; k <= n; ++k)
    if (a[k - 1] > a[ma - 1]) ma = k;
  index_t mb = 0;
  for (index_t k = 1; k <= n; ++k)
    if (a[k - 1] != a[ma - 1] && (mb == 0 || a[k - 1] > a[mb - 1])) mb = k;
  if (mb == 0) {
    r.note = Note::NoTwoValues;
    return r;
  }
  const index_t m1 = ma < mb ? ma : mb, m2 = ma < mb ? mb : ma;

  // Maximum peaks of the normalised actual curve (positions as indices).
  const int ni = static_cast<int>(n);
  math::VectorNormalize(a.data(), z.data(), ni);
  int nmax = 0, nmin = 0;
  signalprocessing::GetPeaks(maxtab.data(), mintab.data(), nmax, nmin, z.data(), kPeakThreshold, ni);
  auto MT = cmat(maxtab.data(), n, 2);
  // The peak detector records a maximum at the start of the curve (or next
  // to it, after a small rise) but never one at its end; so that a window
  // and its mirror image read alike, the first maximum counts as a peak
  // only when the curve rises to it by more than the threshold.
  index_t first = 1;
  if (nmax >= 1) {
    const index_t q = static_cast<index_t>(std::lround(MT(1, 1)));
    double low = z[q - 1];
    for (index_t k = 1; k < q; ++k)
      if (z[k - 1] < low) low = z[k - 1];
    if (!(z[q - 1] - low > kPeakThreshold)) first = 2;
  }

  index_t crit = 1;
  if (nmax - first + 1 <= 1) {
    for (index_t k = 2; k <= n; ++k)
      if (b[k - 1] < b[crit - 1]) crit = k;
  } else {
    // The highest peak and the highest peak of a different value.
    index_t p1 = first;
    for (index_t q = first + 1; q <= nmax; ++q)
      if (MT(q, 2) > MT(p1, 2)) p1 = q;
    index_t p2 = 0;
    for (index_t q = first; q <= nmax; ++q)
      if (MT(q, 2) != MT(p1, 2) && (p2 == 0 || MT(q, 2) > MT(p2, 2))) p2 = q;
    if (p2 == 0) {
      r.note = Note::EqualPeaks;
      return r;
    }
    const index_t q1 = static_cast<index_t>(std::lround(MT(p1, 1)));
    const index_t q2 = static_cast<index_t>(std::lround(MT(p2, 1)));
    index_t i1 = q1 < q2 ? q1 : q2, i2 = q1 < q2 ? q2 : q1;
    if (m2 - m1 != 1) {
      if (m1 < i1) i1 = m1;
      if (m2 > i2) i2 = m2;
    }
    index_t left = i1, right = i2;
    while (left > 1 && b[left - 2] <= b[left - 1]) --left;
    while (right < n && b[right] <= b[right - 1]) ++right;
    if (left == 1 && right == n) r.note = Note::NoFoot;
    crit = b[left - 1] > b[right - 1] ? left : right;
  }
  r.crit = static_cast<std::size_t>(crit - 1);
  return r;
}

}  // namespace

void GetComprFailurebyDIC(const double* avgcomprstress, const double* coords, const double* plythickness,
                          double alpha, double comprstrength, double load, double displacement, double length,
                          double width, double* fresult, double* fcomprstressdistribution, int nplies, int nstress) {
  auto R = vec(fresult, 4);
  for (int i = 1; i <= 4; ++i) R(i) = 0.0;
  if (nstress < 1) {
    report(-2, "The stress distribution has no points");
    return;
  }
  const index_t n = nstress;
  const std::size_t un = static_cast<std::size_t>(n);
  auto FD = mat(fcomprstressdistribution, n, 2);
  for (index_t i = 1; i <= n; ++i) FD(i, 1) = FD(i, 2) = 0.0;

  double tges = 0.0;
  auto T = cvec(plythickness, nplies > 0 ? nplies : 0);
  for (index_t i = 1; i <= nplies; ++i) tges += T(i);

  // Actual and weighted curves ordered by ascending signed coordinate.
  auto S = cvec(avgcomprstress, n);
  auto X = cvec(coords, n);
  std::vector<int> order(un);
  utility::fGetContinuous(coords, nstress, order.data(), 1);
  std::vector<double> a(un), b(un), xa(un), z(un), maxtab(2 * un), mintab(2 * un);
  for (index_t k = 1; k <= n; ++k) {
    const index_t j = order[k - 1];
    const double w = 1.0 + alpha * std::sqrt(2.0 * std::fabs(X(j) / width));
    a[k - 1] = std::fabs(S(j));
    b[k - 1] = std::fabs(w * S(j));
    xa[k - 1] = std::fabs(X(j));
  }

  // The curves read as ordered and reversed (the window seen from its other
  // edge).  Equal readings, or a rise exactly at the peak threshold, can
  // make the two readings judge differently; the lower failure load (the
  // smaller factor) counts, then the smaller |x| of the critical point,
  // then a reading that records -1; otherwise the ordered reading.  A
  // reading refused (-2) gives way to the other one.  So a window and its
  // mirror image give the same result.
  const Reading fwd = read_curves(a, b, z, maxtab, mintab);
  const std::vector<double> a_rev(a.rbegin(), a.rend()), b_rev(b.rbegin(), b.rend());
  Reading rev = read_curves(a_rev, b_rev, z, maxtab, mintab);
  if (rev.status() != -2) rev.crit = un - 1 - rev.crit;  // as a position of the ordered curves
  const Reading* kept = &fwd;
  if (fwd.status() == -2) {
    if (rev.status() != -2) kept = &rev;
  } else if (rev.status() != -2) {
    const double amp_fwd = std::fabs(comprstrength / b[fwd.crit]), amp_rev = std::fabs(comprstrength / b[rev.crit]);
    const double x_fwd = xa[fwd.crit], x_rev = xa[rev.crit];
    const bool same_amp = !(amp_fwd < amp_rev) && !(amp_rev < amp_fwd);
    const bool same_x = !(x_fwd < x_rev) && !(x_rev < x_fwd);
    if (amp_rev < amp_fwd || (same_amp && (x_rev < x_fwd || (same_x && rev.status() < fwd.status())))) kept = &rev;
  }
  record(kept->note);
  if (kept->status() == -2) return;

  const std::size_t crit = kept->crit;
  const double amp = std::fabs(comprstrength / b[crit]);
  R(1) = std::fabs(load) * amp;
  R(2) = std::fabs(displacement) * amp / length;
  R(3) = std::fabs(load) * amp / (tges * width);
  R(4) = xa[crit];
  for (index_t k = 1; k <= n; ++k) {
    FD(k, 1) = amp * a[k - 1];
    FD(k, 2) = amp * b[k - 1];
  }
}

double GetDmgInfluenceFactor(const double* plythickness, const double* bukrealdatalist, const int* bukintdatalist,
                             int nplies) {
  if (nplies < 1) return 1.0;
  const index_t n = nplies;
  const index_t ni = n - 1;
  auto T = cvec(plythickness, n);
  auto BR = cmat(bukrealdatalist, 12, ni);
  auto BI = cmat(bukintdatalist, 4, ni);
  std::vector<double> value(static_cast<std::size_t>(n), 1.0);
  double tges = 0.0;
  for (index_t i = 1; i <= n; ++i) tges += T(i);
  for (index_t i = 1; i <= n - 1; ++i) {
    const int f = BI(2, i), l = BI(3, i);
    if (f < 1 || l < f || l > nplies) continue;
    for (index_t p = f; p <= l; ++p) value[p - 1] = BR(2, i);
  }
  double tmax = 0.0, run = 0.0;
  for (index_t p = 1; p <= n; ++p) {
    run = (p > 1 && value[p - 1] == value[p - 2]) ? run + T(p) : T(p);
    if (run > tmax) tmax = run;
  }
  const double al = 1.0 - tmax / tges;
  if (al == 0.0) return 1.0;
  return std::pow(2.0 * al, al);
}

double GetCentralOpenHoleFactor(const double* plyelastic, const double* plyorientation, const double* plythickness,
                                double kt, double radius, double width, int nplies) {
  double tges = 0.0;
  for (int i = 0; i < nplies; ++i) tges += plythickness[i];
  double a[9], b[9], d[9], abd[36], eng[8];
  laminate::GetAMatrix(plyelastic, plyorientation, plythickness, a, nplies);
  laminate::GetBMatrix(plyelastic, plyorientation, plythickness, b, nplies);
  laminate::GetDMatrix(plyelastic, plyorientation, plythickness, d, nplies);
  laminate::GetABDMatrix(a, b, d, abd);
  laminate::GetEngConstsFromABDMatrix(abd, tges, eng);
  auto A = cmat(a, 3, 3);
  const double nuxy = eng[3];
  const double x = 2.0 * radius / width;
  return kt * (std::pow(x, x + 1.0) - x * x) +
         std::fabs((A(1, 1) + A(1, 2)) / (2.0 * A(2, 2) * ((kt - 3.0) * (kt - 3.0) + 1.0)) - nuxy);
}

}  // namespace taviro::dic
