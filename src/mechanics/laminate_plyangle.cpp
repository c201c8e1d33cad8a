// Ply-angle relations of a stack and the Chai factors of an interface.
#include "mechanics/laminate_plyangle.hpp"

#include <cmath>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "math/lapack.hpp"

namespace taviro::laminate {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

// Angles closer than this (degrees) count as equal.
constexpr double kAngleTol = 1e-9;
// Family weights within this relative distance of the largest are a tie
// (for the decoupling angle alone).
constexpr double kWeightTol = 1e-12;
// Families closer than this (degrees, modulo 90) share their weights in the
// shear shape's blend.
constexpr double kBlendWidth = 1.0;

// Does angle theta belong to the family of angle a: do the two differ by a
// multiple of 90 degrees (however they are written)?
inline bool same_family(double theta, double a) {
  const double d = theta - a;
  return std::fabs(d - 90.0 * std::round(d / 90.0)) <= kAngleTol;
}

// The angle reduced into [0, 90) degrees; a value next to 90 counts as 0.
inline double reduced_angle(double a) {
  const double r = a - 90.0 * std::floor(a / 90.0);
  return r >= 90.0 - kAngleTol ? 0.0 : r;
}

// Opens the angle families of a stack (two or more plies) in ply order:
// their angles (the first ply's, as written) into fangle and accumulated
// weights into fweight, room for nplies each; returns their count.
int open_families(const double* plyelastic, const double* plyorientation, const double* plythickness, int nplies,
                  double* fangle, double* fweight) {
  const index_t n = nplies;
  auto theta = cvec(plyorientation, n);
  auto PE = cmat(plyelastic, 9, n);
  auto t = cvec(plythickness, n);
  double h = 0.0;
  for (int i = 1; i <= nplies; ++i) h += t(i);
  const double emax1 = std::fmax(PE(1, 1), PE(2, 1));
  auto weight = [&](int i) {
    const double e1 = PE(1, i), e2 = PE(2, i);
    if (e1 == e2) return 0.0;
    const double lo = e1 < e2 ? e1 : e2, hi = e1 < e2 ? e2 : e1;
    const double w = (t(i) / h) * (std::fabs(e1 - e2) / lo);
    return i == 1 ? w : w * (hi / emax1);
  };
  int nfam = 1;
  fangle[0] = theta(1);
  fweight[0] = weight(1);
  for (int i = 2; i <= nplies; ++i) {
    const double th = theta(i);
    int f = 0;
    while (f < nfam && !same_family(th, fangle[f])) ++f;
    if (f == nfam) {
      fangle[f] = th;
      fweight[f] = 0.0;
      ++nfam;
    }
    fweight[f] += weight(i);
  }
  return nfam;
}

// Distance of two family angles (degrees) modulo 90, in [0, 45].
inline double family_distance(double a, double b) {
  const double e = std::fmod(std::fabs(a - b), 90.0);
  return e < 90.0 - e ? e : 90.0 - e;
}

// Inserts a family (angle a, share part) as entry `count` of a list ordered
// by the reduced angle (stable), so that the listing does not depend on the
// ply order; `shares` may be null.
void insert_by_reduced_angle(double a, double part, int count, double* angles, double* shares) {
  const double r = reduced_angle(a);
  int k = count;
  while (k > 0 && reduced_angle(angles[k - 1]) > r) {
    angles[k] = angles[k - 1];
    if (shares) shares[k] = shares[k - 1];
    --k;
  }
  angles[k] = a;
  if (shares) shares[k] = part;
}

// The families that tie for the largest weight, into `angles` ordered by
// the reduced angle; returns their count (one without a tie).
int tied_families(const double* plyelastic, const double* plyorientation, const double* plythickness, int nplies,
                  double* angles) {
  lapack::Work<double, 64> fangle(nplies), fweight(nplies);
  const int nfam = open_families(plyelastic, plyorientation, plythickness, nplies, fangle.data(), fweight.data());
  // The first family of the largest weight, and those that tie with it.
  int best = 0;
  for (int f = 1; f < nfam; ++f)
    if (fweight[f] > fweight[best]) best = f;
  const double tie = (1.0 - kWeightTol) * fweight[best];
  int count = 0;
  for (int f = 0; f < nfam; ++f) {
    if (f != best && !(fweight[f] >= tie)) continue;
    insert_by_reduced_angle(fangle[f], 0.0, count++, angles, nullptr);
  }
  return count;
}

}  // namespace

double GetDecoupAngle(const double* plyelastic, const double* plyorientation, const double* plythickness,
                      int nplies) {
  if (nplies < 1) return 0.0;
  if (nplies == 1) return plyorientation[0];
  // Families of (nearly) the largest weight tie; the tie goes to the smallest
  // reduced angle, the first of the tied families listed, so that neither
  // the ply order nor the way the angles are written decides it.
  lapack::Work<double, 64> angles(nplies);
  tied_families(plyelastic, plyorientation, plythickness, nplies, angles.data());
  return angles[0];
}

int GetDecoupFamilyShares(const double* plyelastic, const double* plyorientation, const double* plythickness,
                          int nplies, double* angles, double* shares) {
  if (nplies < 1) return 0;
  if (nplies == 1) {
    angles[0] = plyorientation[0];
    shares[0] = 1.0;
    return 1;
  }
  lapack::Work<double, 64> fangle(nplies), fweight(nplies), smooth(nplies);
  const int nfam = open_families(plyelastic, plyorientation, plythickness, nplies, fangle.data(), fweight.data());
  // Each family's weight with those of its neighbours closer than the blend
  // width, each falling linearly with the distance (its own in full).
  double wmax = 0.0;
  for (int f = 0; f < nfam; ++f) {
    double s = 0.0;
    for (int g = 0; g < nfam; ++g) {
      const double d = family_distance(fangle[f], fangle[g]);
      if (d < kBlendWidth) s += fweight[g] * (1.0 - d / kBlendWidth);
    }
    smooth[f] = s;
    if (s > wmax) wmax = s;
  }
  int count = 0;
  double total = 0.0;
  if (!(wmax > 0.0)) {
    // No family has weight (plies with E1 = E2): all take equal shares.
    for (int f = 0; f < nfam; ++f) insert_by_reduced_angle(fangle[f], 1.0, count++, angles, shares);
    total = static_cast<double>(nfam);
  } else {
    // A family takes part from half the largest smoothed weight on, its part
    // rising to full at the largest; its own weight's fraction of its
    // smoothed weight splits a part between close neighbours.
    for (int f = 0; f < nfam; ++f) {
      const double rise = 2.0 * (smooth[f] / wmax) - 1.0;
      if (!(rise > 0.0)) continue;
      const double part = (rise < 1.0 ? rise : 1.0) * (fweight[f] / smooth[f]);
      if (!(part > 0.0)) continue;
      insert_by_reduced_angle(fangle[f], part, count++, angles, shares);
      total += part;
    }
  }
  for (int k = 0; k < count; ++k) shares[k] /= total;
  return count;
}

double GetdAngle(const double* plyorientation, int luflag, int iply, int nplies) {
  if (iply < 1 || iply > nplies) {
    report(-2, "Ply number out of range in GetdAngle");
    return 0.0;
  }
  auto theta = cvec(plyorientation, nplies);
  if (luflag == 0) return iply == 1 ? 0.0 : theta(iply) - theta(iply - 1);
  if (luflag == 1) return iply == nplies ? 0.0 : theta(iply) - theta(iply + 1);
  report(-3, "Error: Default case in GetdAngle. Please check your input parameters.");
  return 0.0;
}

void GetChaiDelamFactors(const double* qonl, const double* qonu, double dangl_d, double plythickl, double plythicku,
                         double g23l, double g23u, double g13l, double g13u, double* chaidfactors) {
  auto QL = cmat(qonl, 3, 3);
  auto QU = cmat(qonu, 3, 3);
  const double a = dangl_d * kDegToRad;
  const double c = std::cos(a), s = std::sin(a);
  const double c2 = c * c, s2 = s * s;
  const double qu11 = QU(1, 1) * c2 * c2 + 2.0 * (QU(1, 2) + 2.0 * QU(3, 3)) * c2 * s2 + QU(2, 2) * s2 * s2;
  const double ql11 = QL(1, 1), qu22 = QU(2, 2);
  auto F = vec(chaidfactors, 3);
  // f1 = (tl/tu) N / D with N = QL11 - Qu11(rot) and D = QL11 - QU22.
  // Writing N = D s^4 + R (R = 0 at 90 degrees, and at 0 for two plies of
  // one material), f1 = (tl/tu) (s^4 + R / D): only R / D has a pole, at
  // D = 0 (a balanced fabric).  Where |D| is at least b, a tenth of the
  // larger of |QL11| and |QU22|, the quotient is taken as it stands; inside
  // that band R / D becomes R D / b^2, equal to it at the band's edges and
  // bounded through D = 0, so f1 is continuous in the ply constants.
  const double d = ql11 - qu22;
  const double al = std::fabs(ql11), au = std::fabs(qu22);
  const double band = 0.1 * (au > al ? au : al);
  if (band == 0.0) {
    F(1) = 0.0;
  } else if (std::fabs(d) >= band) {
    F(1) = (ql11 - qu11) * (plythickl / plythicku) / d;
  } else {
    const double s4 = s2 * s2;
    const double r = (ql11 - qu11) - d * s4;
    F(1) = (s4 + r * d / (band * band)) * (plythickl / plythicku);
  }
  F(2) = 0.5 * (1.0 + (g23u / g23l) * c2 + (g23u / g13l) * s2);
  F(3) = 0.5 * (1.0 + (g13l / g13u) * c2 + (g13l / g23u) * s2);
}

}  // namespace taviro::laminate
