// Ply stresses: rotations and tractions, stress update, strain energy,
// hardening table, strain and stress measures.
#include "mechanics/lamina_stress.hpp"

#include <cmath>
#include <limits>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "interp/interp.hpp"
#include "math/arith.hpp"
#include "math/linalg.hpp"
#include "math/rotation.hpp"
#include "math/unitscale.hpp"
#include "mechanics/cancellation.hpp"

namespace taviro::lamina {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kThird = 0.3333333333333333;

// S' = R^T S R of the stress given by its six components, R the Rodrigues
// matrix about nrot; sp(3,3) column-major.
inline void rotate_stress(double theta_r, const double* nrot, double s11, double s22, double s33, double s12,
                          double s13, double s23, double* sp) {
  double r[9];
  math::GetRotationMatrix(r, nrot, theta_r);
  const double s[9] = {s11, s12, s13, s12, s22, s23, s13, s23, s33};
  double w[9];  // S R
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double acc = 0.0;
      for (int k = 0; k < 3; ++k) acc += s[i + 3 * k] * r[k + 3 * j];
      w[i + 3 * j] = acc;
    }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double acc = 0.0;
      for (int k = 0; k < 3; ++k) acc += r[k + 3 * i] * w[k + 3 * j];
      sp[i + 3 * j] = acc;
    }
}

// Entry j (1-based) of the strain that the update multiplies: strain0 +
// dstrain (total form) or dstrain, the shear entries after ndi doubled for
// tensor shear.  Doubling the sum gives the sum of the doubled entries
// exactly.
inline double update_strain(const double* strain0, const double* dstrain, int j, int ndi, bool issekant,
                            bool istensor) {
  const double e = issekant ? strain0[j - 1] + dstrain[j - 1] : dstrain[j - 1];
  return istensor && j > ndi ? 2.0 * e : e;
}

template <int N>
inline void update_strains(const double* strain0, const double* dstrain, int ndi, bool issekant, bool istensor,
                           double (&e)[N]) {
  if (issekant)
    for (int j = 0; j < N; ++j) e[j] = strain0[j] + dstrain[j];
  else
    for (int j = 0; j < N; ++j) e[j] = dstrain[j];
  if (istensor)
    for (int j = ndi > 0 ? ndi : 0; j < N; ++j) e[j] *= 2.0;
}

// The stress update for the common counts: each product entry sums its
// terms over j ascending, as the matrix-vector product does.
template <int N>
inline void update_fixed(double* stress, const double* ddsdde, const double* strain0, const double* dstrain, int ndi,
                         bool issekant, bool istensor) {
  double e[N];
  update_strains<N>(strain0, dstrain, ndi, issekant, istensor, e);
  double acc[N] = {};
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < N; ++i) acc[i] += ddsdde[i + N * j] * e[j];
  if (issekant)
    for (int i = 0; i < N; ++i) stress[i] = acc[i];
  else
    for (int i = 0; i < N; ++i) stress[i] += acc[i];
}

template <int N>
inline void energy_fixed(double& sse, const double* stress, const double* stress0, const double* strain0,
                         const double* dstrain, int ndi, bool issekant, bool istensor) {
  double e[N];
  update_strains<N>(strain0, dstrain, ndi, issekant, istensor, e);
  double acc = 0.0;
  if (issekant) {
    for (int j = 0; j < N; ++j) acc += stress[j] * e[j];
    sse = 0.5 * acc;
  } else {
    for (int j = 0; j < N; ++j) acc += (stress[j] + stress0[j]) * e[j];
    sse = sse + 0.5 * acc;
  }
}

// The counts the measures define: 3, 4 and six or more; the trace also
// takes any count from 3 on (it reads three entries at most).
inline bool measure_count(int n) { return n == 3 || n == 4 || n >= 6; }
inline bool trace_count(int n) { return n >= 3; }

// The report of a refused count; the routine name follows a blank.
void refuse_count(const char* routine) { report(-2, "Unsupported number of components in", routine); }

// Trace of a count already accepted.
inline double trace_of(const double* s, int n) { return n == 3 ? s[0] + s[1] : s[0] + s[1] + s[2]; }

// Von Mises stress of a count already accepted, formed on the components
// scaled to a largest magnitude of order 1 (no square underflows or
// overflows at any magnitude of the stress).
inline double mises_of(const double* s, int n) {
  const int k = math::UnitExponent(s, n >= 6 ? 6 : n);
  const double down = math::PowerOfTwo(-k);
  const auto at = [&](int i) { return s[i] * down; };
  double s11, s22, s33, shear;
  if (n == 3) {
    s11 = at(0), s22 = at(1), s33 = 0.0;
    shear = at(2) * at(2);
  } else if (n == 4) {
    s11 = at(0), s22 = at(1), s33 = at(2);
    shear = at(3) * at(3);
  } else {
    s11 = at(0), s22 = at(1), s33 = at(2);
    shear = at(3) * at(3) + at(4) * at(4) + at(5) * at(5);
  }
  const double d12 = s11 - s22, d23 = s22 - s33, d31 = s33 - s11;
  return math::FromUnitScale(std::sqrt(0.5 * (d12 * d12 + d23 * d23 + d31 * d31) + 3.0 * shear), k);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rotated stresses and tractions.

void GetRotatedStresses(double theta_r, const double* nrot, double s11, double s22, double s33, double s12,
                        double s13, double s23, double* sv, const int* soutflag) {
  double sp[9];
  rotate_stress(theta_r, nrot, s11, s22, s33, s12, s13, s23, sp);
  auto S = cmat(sp, 3, 3);
  auto V = vec(sv, 6);
  V(1) = S(1, 1);
  V(2) = S(2, 2);
  V(3) = S(3, 3);
  const int order = soutflag ? *soutflag : 0;
  if (order == 1) {  // Voigt: 23, 13, 12
    V(4) = S(2, 3);
    V(5) = S(1, 3);
    V(6) = S(1, 2);
  } else if (order == 2) {  // cyclic: 12, 23, 13
    V(4) = S(1, 2);
    V(5) = S(2, 3);
    V(6) = S(1, 3);
  } else {  // Nye: 12, 13, 23
    V(4) = S(1, 2);
    V(5) = S(1, 3);
    V(6) = S(2, 3);
  }
}

void GetTVectorFromArbitraryRotation(double theta_r, const double* nrot, double s11, double s22, double s33,
                                     double s12, double s13, double s23, double* tv, const int* tflag) {
  const int face = tflag ? *tflag : 3;
  if (face != 1 && face != 2 && face != 3) {
    report(-2, "Unknown PFlag in GetTVectorFromArbitraryRotation");
    return;
  }
  double sp[9];
  rotate_stress(theta_r, nrot, s11, s22, s33, s12, s13, s23, sp);
  auto S = cmat(sp, 3, 3);
  auto T = vec(tv, 3);
  if (face == 1) {
    T(1) = S(1, 1), T(2) = S(1, 2), T(3) = S(1, 3);
  } else if (face == 2) {
    T(1) = S(2, 2), T(2) = S(1, 2), T(3) = S(2, 3);
  } else {
    T(1) = S(3, 3), T(2) = S(1, 3), T(3) = S(2, 3);
  }
}

void GetTVectorOnRotatedXYPlane(double theta_r, double s22, double s33, double s12, double s13, double s23,
                                double* tv) {
  const double c = std::cos(theta_r), s = std::sin(theta_r);  // one sincos call
  const double cc = c * c, ss = s * s, sc = s * c;
  tv[0] = s33 * cc + s22 * ss - 2.0 * s23 * sc;
  tv[1] = s13 * c - s12 * s;
  tv[2] = (s33 - s22) * sc + s23 * (cc - ss);
}

double GetPhiMeasuredFromXZPlane(double phixy, bool clockwise) {
  static constexpr double e1[3] = {1.0, 0.0, 0.0}, e2[3] = {0.0, 1.0, 0.0}, e3[3] = {0.0, 0.0, 1.0};
  // The fracture plane normal turned about the fibre axis.
  double r[9];
  math::GetRotationMatrix(r, e1, phixy);
  if (clockwise) {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < j; ++i) {
        const double t = r[i + 3 * j];
        r[i + 3 * j] = r[j + 3 * i];
        r[j + 3 * i] = t;
      }
  }
  double ns[3];
  math::MatrixVectorProduct(r, e2, ns, 3, 3);
  // nt = e1 x ns.
  const double nt[3] = {e1[1] * ns[2] - e1[2] * ns[1], e1[2] * ns[0] - e1[0] * ns[2],
                        e1[0] * ns[1] - e1[1] * ns[0]};
  // Expressed in the base (e3, e2, e1).
  double base[9], w[3];
  math::GetTransformationMatrix(base, e3, e2, e1);
  math::MatrixVectorProduct(base, nt, w, 3, 3);
  // The reference normal points down unless w1 w2 is negative; the test is
  // on the sign bit, so a product of -0 counts as negative.
  const double nfrac[3] = {0.0, 0.0, std::signbit(w[0] * w[1]) ? 1.0 : -1.0};
  const double u[3] = {w[1] * nfrac[2] - w[2] * nfrac[1], w[2] * nfrac[0] - w[0] * nfrac[2],
                       w[0] * nfrac[1] - w[1] * nfrac[0]};
  return math::EuclideanAngle(e1, u, 3);
}

void GetOffAxisShearRigidMatrix(double g13, double g23, double dangle, double* hoff) {
  const double a = dangle * kDegToRad;
  const double c = std::cos(a), s = std::sin(a);
  hoff[0] = c * c * g23 + s * s * g13;
  hoff[3] = s * s * g23 + c * c * g13;
  hoff[1] = hoff[2] = s * c * (g13 - g23);
}

// ---------------------------------------------------------------------------
// Stress update and strain energy.

void GetStressVector(double* stress, const double* ddsdde, const double* strain0, const double* dstrain, int ndi,
                     bool issekant, bool istensor, int ntens) {
  switch (ntens) {
    case 3: return update_fixed<3>(stress, ddsdde, strain0, dstrain, ndi, issekant, istensor);
    case 4: return update_fixed<4>(stress, ddsdde, strain0, dstrain, ndi, issekant, istensor);
    case 6: return update_fixed<6>(stress, ddsdde, strain0, dstrain, ndi, issekant, istensor);
    default: break;
  }
  if (ntens < 1) return;
  auto C = cmat(ddsdde, ntens, ntens);
  for (int i = 1; i <= ntens; ++i) {
    double acc = 0.0;
    for (int j = 1; j <= ntens; ++j) acc += C(i, j) * update_strain(strain0, dstrain, j, ndi, issekant, istensor);
    stress[i - 1] = issekant ? acc : stress[i - 1] + acc;
  }
}

void GetSpecificStrainEnergy(double& sse, const double* stress, const double* stress0, const double* strain0,
                             const double* dstrain, int ndi, bool issekant, bool istensor, int ntens) {
  switch (ntens) {
    case 3: return energy_fixed<3>(sse, stress, stress0, strain0, dstrain, ndi, issekant, istensor);
    case 4: return energy_fixed<4>(sse, stress, stress0, strain0, dstrain, ndi, issekant, istensor);
    case 6: return energy_fixed<6>(sse, stress, stress0, strain0, dstrain, ndi, issekant, istensor);
    default: break;
  }
  double acc = 0.0;
  for (int j = 1; j <= ntens; ++j) {
    const double e = update_strain(strain0, dstrain, j, ndi, issekant, istensor);
    acc += (issekant ? stress[j - 1] : stress[j - 1] + stress0[j - 1]) * e;
  }
  sse = issekant ? 0.5 * acc : sse + 0.5 * acc;
}

void GetHardeningFromTable(double strain, const double* table, double& yield, double& gradient, int ntable) {
  gradient = 0.0;
  if (ntable < 1) {
    yield = -std::numeric_limits<double>::max();
    return;
  }
  const index_t n = ntable;
  auto T = cmat(table, n, 2);
  const double* x = &T(1, 2);  // plastic strains
  const double* y = &T(1, 1);  // yield stresses
  double ymax = T(1, 1), xmax = T(1, 2);
  for (int i = 2; i <= ntable; ++i) {
    if (T(i, 1) > ymax) ymax = T(i, 1);
    if (T(i, 2) > xmax) xmax = T(i, 2);
  }
  yield = ymax;
  if (!(xmax > strain)) return;  // flat at and beyond the last row

  // Yield by linear interpolation (which also ends the process on plastic
  // strains that do not increase strictly).
  interp::interp_linear(1, ntable, x, y, 1, &strain, &yield);
  if (ntable < 2) return;  // a single row is a constant curve
  // The slope interpolated in the same interval from the difference
  // quotients at its two rows (forward at the first row, central inside,
  // backward at the last).
  auto X = cvec(x, n), Y = cvec(y, n);
  auto quotient = [&](int i) {
    if (i == 1) return (Y(2) - Y(1)) / (X(2) - X(1));
    if (i == ntable) return (Y(i) - Y(i - 1)) / (X(i) - X(i - 1));
    return (Y(i + 1) - Y(i - 1)) / (X(i + 1) - X(i - 1));
  };
  int left = 1, right = 2;
  interp::r8vec_bracket(ntable, x, strain, left, right);
  const double dl = quotient(left), dr = quotient(right);
  gradient = ((X(right) - strain) * dl + (strain - X(left)) * dr) / (X(right) - X(left));
}

// ---------------------------------------------------------------------------
// Strain measures.

void GetGreenStrain(const double* dfgrd, double* green) {
  auto Fg = cmat(dfgrd, 3, 3);
  auto G = mat(green, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      double c = 0.0;
      for (int k = 1; k <= 3; ++k) c += Fg(k, i) * Fg(k, j);
      G(i, j) = 0.5 * (c - (i == j ? 1.0 : 0.0));
    }
}

void GetAlmansiStrain(const double* dfgrd, double* almansi) {
  auto Fg = cmat(dfgrd, 3, 3);
  double b[9], binv[9];
  auto B = mat(b, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      double c = 0.0;
      for (int k = 1; k <= 3; ++k) c += Fg(i, k) * Fg(j, k);
      B(i, j) = c;
    }
  math::MatrixInverse(b, binv, 3);
  auto Bi = cmat(binv, 3, 3);
  auto A = mat(almansi, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) A(i, j) = 0.5 * ((i == j ? 1.0 : 0.0) - Bi(i, j));
}

void GetSmallStrain(const double* dfgrd, double* small) {
  auto Fg = cmat(dfgrd, 3, 3);
  auto E = mat(small, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) E(i, j) = 0.5 * (Fg(i, j) + Fg(j, i)) - (i == j ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------
// Stress measures.

double GetTrace(const double* stress, int nstress) {
  if (!trace_count(nstress)) {
    refuse_count(" GetTrace");
    return 0.0;
  }
  return trace_of(stress, nstress);
}

double GetHydrostaticPressure(const double* stress, int nstress) {
  if (!trace_count(nstress)) {
    refuse_count(" GetHydrostaticPressure");
    return 0.0;
  }
  return trace_of(stress, nstress) * kThird;
}

void GetMeanStress(const double* stress, double* cm, int nstress) {
  for (int k = 0; k < 9; ++k) cm[k] = 0.0;
  if (!trace_count(nstress)) {
    refuse_count(" GetMeanStress");
    return;
  }
  const double m = trace_of(stress, nstress) * kThird;
  cm[0] = cm[4] = cm[8] = m;
}

void GetDeviatoricStress(const double* svoigt, double* cd) {
  auto V = cvec(svoigt, 6);
  auto C = mat(cd, 3, 3);
  const double m = (V(1) + V(2) + V(3)) * kThird;
  for (int i = 1; i <= 3; ++i) C(i, i) = V(i) - m;
  C(1, 2) = C(2, 1) = V(6);
  C(1, 3) = C(3, 1) = V(5);
  C(2, 3) = C(3, 2) = V(4);
}

double GetMisesStress(const double* stress, int nstress) {
  if (!measure_count(nstress)) {
    refuse_count(" GetMisesStress");
    return 0.0;
  }
  return mises_of(stress, nstress);
}

void GetStassiStress(const double* stress, double xt, double xc, double& eq_stress) {
  // Formed at the unit scale of the stress, so that the squares neither
  // underflow nor overflow (of degree 1 in the stress).
  double s[6];
  for (int i = 0; i < 6; ++i) s[i] = stress[i];
  const int scale = math::ToUnitScale(s, 6);
  // A first invariant within the rounding of its terms counts as 0 (the
  // tension form), so pure shear takes one form in every frame.
  const double i1 = mechanics::CancelledToZero(s[0] + s[1] + s[2], mechanics::LargestMagnitude(s, 3));
  const double vm = mises_of(s, 6);
  const double k = xc / xt;
  const double km1 = k - 1.0;
  const double root = std::sqrt(i1 * i1 * km1 * km1 + 4.0 * k * vm * vm);
  eq_stress = math::FromUnitScale(i1 >= 0.0 ? (i1 * km1 + root) / (2.0 * k) : (i1 * km1 - root) / (2.0 * k), scale);
}

double GetTrescaStress(const double* principals) {
  const double p1 = principals[0], p2 = principals[1], p3 = principals[2];
  const double a = std::fabs(p1 - p2), b = std::fabs(p2 - p3), c = std::fabs(p3 - p1);
  double t = a > b ? a : b;
  return c > t ? c : t;
}

double GetRankineStress(const double* principals) {
  const double p1 = principals[0], p3 = principals[2];
  if (p1 >= 0.0 && p1 >= std::fabs(p3)) return p1;
  if (p3 < 0.0) return -p3;
  return p1;
}

void GetPrincipals(const double* svoigt, double* ps, int nvoigt) {
  ps[0] = ps[1] = ps[2] = 0.0;
  if (!measure_count(nvoigt)) {
    refuse_count(" GetPrincipals");
    return;
  }
  const double* s = svoigt;
  double t[9] = {};
  auto T = mat(t, 3, 3);
  if (nvoigt == 3) {
    T(1, 1) = s[0], T(2, 2) = s[1];
    T(1, 2) = T(2, 1) = s[2];
  } else if (nvoigt == 4) {
    T(1, 1) = s[0], T(2, 2) = s[1], T(3, 3) = s[2];
    T(1, 2) = T(2, 1) = s[3];
  } else {
    T(1, 1) = s[0], T(2, 2) = s[1], T(3, 3) = s[2];
    T(2, 3) = T(3, 2) = s[3];
    T(1, 3) = T(3, 1) = s[4];
    T(1, 2) = T(2, 1) = s[5];
  }
  double d[3];
  math::MatrixEigenvalues(t, d, 3);
  // Descending order; equal values keep their order.
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && d[j] > d[j - 1]; --j) {
      const double x = d[j];
      d[j] = d[j - 1];
      d[j - 1] = x;
    }
  ps[0] = d[0], ps[1] = d[1], ps[2] = d[2];
}

void GetMisesFlow(const double* stress, double* flow, int nstress) {
  if (nstress < 1) return;
  for (int i = 0; i < nstress; ++i) flow[i] = 0.0;
  if (!measure_count(nstress)) {
    refuse_count(" GetMisesFlow");
    return;
  }
  const double m = trace_of(stress, nstress) * kThird;
  const double vm = mises_of(stress, nstress);
  const int ndirect = nstress == 3 ? 2 : 3;
  for (int i = 0; i < ndirect; ++i) flow[i] = (stress[i] - m) / vm;
  for (int i = ndirect; i < nstress; ++i) flow[i] = stress[i] / vm;
}

}  // namespace taviro::lamina
