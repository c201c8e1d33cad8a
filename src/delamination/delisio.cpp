// Strip model of a delaminated specimen, fatigue growth and allowable strains.
#include "delamination/delisio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "math/linalg.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/laminate.hpp"

namespace taviro::delisio {

namespace {

constexpr double kPiSquared = 9.869604401089358;
constexpr double kPi = 3.141592653589793;
constexpr double kDegPerRad = 57.29577951308232;
constexpr int kSearchSteps = 100;
constexpr int kTensionColumns = 1000;

// Sublaminate i (1 or 2) of abdsub(2,6,6) as a 6 x 6 matrix.
void sublaminate(const double* abdsub, int i, double* out) {
  auto S = carr3(abdsub, 2, 6, 6);
  auto O = mat(out, 6, 6);
  for (int k = 1; k <= 6; ++k)
    for (int j = 1; j <= 6; ++j) O(j, k) = S(i, j, k);
}

// Row i of forcecases(3,6).
void force_row(const double* forcecases, int i, double* out) {
  auto C = cmat(forcecases, 3, 6);
  for (int j = 1; j <= 6; ++j) out[j - 1] = C(i, j);
}

// The ply set of a driver: every ply with props(1..9) and thickness tply.
struct PlySet {
  std::vector<double> elastic, thickness;
  const double* layup;
  int n;
  PlySet(const double* props, const double* layup_, double tply, int nplies)
      : elastic(static_cast<std::size_t>(9) * static_cast<std::size_t>(std::max(nplies, 0))),
        thickness(static_cast<std::size_t>(std::max(nplies, 0)), tply),
        layup(layup_),
        n(nplies) {
    for (int i = 0; i < nplies; ++i)
      for (int j = 0; j < 9; ++j) elastic[static_cast<std::size_t>(9) * i + j] = props[j];
  }
  // ABD of plies first..last taken alone (about their own mid-plane).
  void abd(int first, int last, double* out) const {
    double a[9], b[9], d[9];
    const int run[2] = {first, last};
    laminate::GetSubLaminateXMatrix("A", elastic.data(), layup, thickness.data(), run, a, n);
    laminate::GetSubLaminateXMatrix("B", elastic.data(), layup, thickness.data(), run, b, n);
    laminate::GetSubLaminateXMatrix("D", elastic.data(), layup, thickness.data(), run, d, n);
    laminate::GetABDMatrix(a, b, d, out);
  }
};

void matvec6(const double* m, const double* x, double* y) {
  auto M = cmat(m, 6, 6);
  for (int i = 1; i <= 6; ++i) {
    double s = 0.0;
    for (int j = 1; j <= 6; ++j) s += M(i, j) * x[j - 1];
    y[i - 1] = s;
  }
}

// The strip model of the compression driver: laminate and sublaminate
// stiffness of one interface and the force cases of one applied strain.
struct CompModel {
  double abd[36];
  double abdsub[72];
  double forcecases[18];
  double dof[6];
  double force;  // (ABD dof)(1)

  CompModel(const PlySet& plies, int interface) {
    plies.abd(1, plies.n, abd);
    double s1[36], s2[36];
    plies.abd(1, interface, s1);
    plies.abd(interface + 1, plies.n, s2);
    auto S = arr3(abdsub, 2, 6, 6);
    auto A1 = cmat(s1, 6, 6), A2 = cmat(s2, 6, 6);
    for (int k = 1; k <= 6; ++k)
      for (int j = 1; j <= 6; ++j) {
        S(1, j, k) = A1(j, k);
        S(2, j, k) = A2(j, k);
      }
    set_strain(nullptr);
  }

  // Applied strain (six values) or zero.
  void set_strain(const double* d) {
    for (int j = 0; j < 6; ++j) dof[j] = d ? d[j] : 0.0;
    double f[6], s1[36], s2[36];
    sublaminate(abdsub, 1, s1);
    sublaminate(abdsub, 2, s2);
    auto C = mat(forcecases, 3, 6);
    const double* m[3] = {abd, s1, s2};
    for (int r = 0; r < 3; ++r) {
      matvec6(m[r], dof, f);
      for (int j = 1; j <= 6; ++j) C(r + 1, j) = f[j - 1];
    }
    force = C(1, 1);
  }

  // Energy release rates at half sizes (a, b).
  void rates(double a, double b, double width, double length, double e, double inc, double g[4]) const {
    const double bf = 1.0, r = 0.0;
    EnergyReleaseRate(dof, abd, abdsub, a, b, width, length, 0.0, forcecases, g[0], g[1], g[2], g[3], &e, &inc,
                      &inc, &bf, &r);
  }
};

// Threshold energy release rate of the allowable searches; prints the
// invalid-life lines when the life is below 1 (and not 0).
double threshold(const double* props, const double* inloadcycles) {
  double gth = props[9];
  if (inloadcycles && *inloadcycles != 0.0 && *inloadcycles != 1.0) {
    if (*inloadcycles > 1.0) {
      gth = props[10] * std::pow(*inloadcycles, 1.0 / props[11]);
    } else {
      fortio::print("Invalid number of cycles was given");
      fortio::print("Static limit is calculated");
    }
  }
  return gth;
}

// State of the tension model for one cracked ply at one applied strain.
struct TensionState {
  double force;       // (ABD dof)(1)
  double g1, g2;      // energy release rates in directions 1 and 2
  double l1, l2;      // projected crack lengths
};

TensionState tension_state(const PlySet& plies, const double* abd, const double* dof, int ncrack, double tply,
                           double l_crack) {
  TensionState st{};
  double f[6];
  matvec6(abd, dof, f);
  st.force = f[0];
  // Ply stress in laminate axes and its principal direction.
  const double* pe = plies.elastic.data() + static_cast<std::size_t>(9) * (ncrack - 1);
  const double angle = plies.layup[ncrack - 1];
  double ac[9];
  laminate::GetAMatrix(pe, &angle, &tply, ac, 1);
  auto Ac = cmat(ac, 3, 3);
  double sc[3];
  for (int i = 1; i <= 3; ++i) sc[i - 1] = (Ac(i, 1) * dof[0] + Ac(i, 2) * dof[1] + Ac(i, 3) * dof[2]) / tply;
  const double num = 2.0 * sc[2], den = sc[0] - sc[1];
  // A stress without a principal direction (no stress at all) keeps the ply axes.
  const double alpha = (num == 0.0 && den == 0.0) ? 0.0 : 0.5 * std::atan(num / den) * kDegPerRad;
  const double theta = angle - alpha;
  double ar[9];
  laminate::GetAMatrix(pe, &theta, &tply, ar, 1);
  const double axis[3] = {0.0, 0.0, 1.0};
  double sv[6];
  lamina::GetRotatedStresses(alpha / kDegPerRad, axis, dof[0], dof[1], 0.0, dof[2] / 2.0, 0.0, 0.0, sv);
  const double dr[3] = {sv[0], sv[1], 2.0 * sv[3]};
  st.l1 = l_crack * std::cos(theta / kDegPerRad);
  st.l2 = l_crack * std::sin(theta / kDegPerRad);
  const int outer = (ncrack == 1 || ncrack == plies.n) ? 1 : 0;
  st.g1 = sERR_delaTension(dr, ar, 0.0, 0.0, st.l1, 0.0, 1, &outer);
  st.g2 = sERR_delaTension(dr, ar, 0.0, 0.0, st.l2, 0.0, 2, &outer);
  return st;
}

// Linear search of the strain at which G first exceeds gth.  `step(k)` runs
// load step k (strain k s) and returns (G_k, F_k).  A search that never
// exceeds gth in 100 steps keeps the strain and force of step 100 and notes
// it (-1) under the name of the routine.
template <typename Step>
void search(const char* routine, double s, double gth, Step&& step, double& strain_allow, double& force_allow) {
  double gprev = 0.0, fprev = 0.0;
  for (int k = 1; k <= kSearchSteps; ++k) {
    const double strain = k * s;
    double g = 0.0, f = 0.0;
    step(k, strain, g, f);
    if (g > gth) {
      strain_allow = strain + (gth - g) * s / (g - gprev);
      force_allow = f + (gth - g) * (f - fprev) / (g - gprev);
      return;
    }
    gprev = g;
    fprev = f;
  }
  strain_allow = kSearchSteps * s;
  force_allow = fprev;
  report(-1, routine, ": no step up to the largest strain exceeded Gth");
}

// Growth rate of a driver: the Paris law for a positive energy release rate,
// no growth without a driving force (G <= 0, or G undefined).
double driven_rate(double g, double cf, double nf) { return g > 0.0 ? GrowthRateParis(g, cf, nf) : 0.0; }

// Whether everything the strip model computes from is finite (the half
// sizes are checked at each step).
bool finite_input(const CompModel& m, double width, double length, double extensdmg, double inc) {
  auto all = [](const double* v, int n) { return std::all_of(v, v + n, [](double x) { return std::isfinite(x); }); };
  return all(m.abd, 36) && all(m.abdsub, 72) && all(m.forcecases, 18) && all(m.dof, 6) && std::isfinite(m.force) &&
         std::isfinite(width) && std::isfinite(length) && std::isfinite(extensdmg) && std::isfinite(inc);
}

// Whether a sublaminate of the compression model buckles at half sizes
// (a, b), (a + inc, b) or (a, b + inc): it then sheds force onto the strips.
bool any_buckled(const CompModel& m, double a, double b, double inc) {
  double s[36], f[6];
  const double sizes[3][2] = {{a, b}, {a + inc, b}, {a, b + inc}};
  for (int i = 1; i <= 2; ++i) {
    sublaminate(m.abdsub, i, s);
    force_row(m.forcecases, i + 1, f);
    for (const auto& ab : sizes) {
      double energy = 0.0, nsub = 0.0;
      bool buckled = false;
      EnergySublaminat(s, m.dof, ab[0], ab[1], f, energy, nsub, buckled);
      if (nsub > f[0]) return true;
    }
  }
  return false;
}

}  // namespace

double LinearElasticEnergy(const double* strain, const double* abdmatrix, double area, int ncomp) {
  if (ncomp < 1) return 0.0;
  auto S = cvec(strain, ncomp);
  auto M = cmat(abdmatrix, ncomp, ncomp);
  double u = 0.0;
  for (int j = 1; j <= ncomp; ++j) {
    double row = 0.0;  // (strain^T M)(j)
    for (int i = 1; i <= ncomp; ++i) row += S(i) * M(i, j);
    u += row * S(j);
  }
  return u * area / 2.0;
}

double reducedElasticEnergy(const double* strain, const double* abdin, double area, int stresszero, int strainzero,
                            int ncomp) {
  (void)area;
  if (ncomp < 1) return 0.0;
  auto S = cvec(strain, ncomp);
  auto M = cmat(abdin, ncomp, ncomp);
  double u = 0.0;
  for (int j = 1; j <= ncomp; ++j) {
    if (j == strainzero) continue;
    double row = 0.0;
    for (int i = 1; i <= ncomp; ++i)
      if (i != stresszero) row += S(i) * M(i, j);
    u += row * S(j);
  }
  return u / 2.0;
}

void MomentumBalance(double n11, double nsub, double b, double wr, double wl, double w, double e, double& n_left,
                     double& n_right) {
  const double fsub = 2.0 * b * nsub;
  const double ftot = n11 * w;
  const double el = (b - e) / 2.0 + w / 4.0;
  const double er = (b + e) / 2.0 + w / 4.0;
  n_left = (ftot - e * fsub / el - fsub) / (er / el + 1.0) / wl;
  n_right = (ftot + e * fsub / er - fsub) / (el / er + 1.0) / wr;
}

void ForceTransfer(const double* abd, const double* abdsub, const double* forces, double nsub1in, double nsub2in,
                   double width, double leftwidth, double rightwidth, double damagewidth, double w, double e,
                   double& nleft_m, double& nright_m, double& nsub1, double& nsub2, double& deltadof,
                   double& ie1_delta, double& ie2_delta, const double* r_in) {
  (void)width;
  const double r = r_in ? *r_in : 0.0;
  const double t = damagewidth;
  auto C = cmat(forces, 3, 6);
  auto S = carr3(abdsub, 2, 6, 6);
  const double f1 = C(2, 1), f2 = C(3, 1);
  const double a11 = abd[0], a1 = S(1, 1, 1), a2 = S(2, 1, 1);
  const double df = (f1 - nsub1in + f2 - nsub2in) * t;
  const bool buck1 = nsub1in > f1, buck2 = nsub2in > f2;
  const double c1 = buck1 ? r * a1 : a1;
  const double c2 = buck2 ? r * a2 : a2;
  if (buck1 || buck2) {
    deltadof = df / ((c1 + c2) * t + a11 * (leftwidth + rightwidth));
    nsub1 = nsub1in + c1 * deltadof;
    nsub2 = nsub2in + c2 * deltadof;
    ie1_delta = (nsub1in + nsub1) * deltadof / 2.0;
    ie2_delta = (nsub2in + nsub2) * deltadof / 2.0;
  } else {
    nsub1 = nsub1in;
    nsub2 = nsub2in;
    deltadof = 0.0;
    ie1_delta = 0.0;
    ie2_delta = 0.0;
  }
  MomentumBalance(C(1, 1), nsub1 + nsub2, t / 2.0, rightwidth, leftwidth, w, e, nleft_m, nright_m);
}

double EquivDisp(const double* abd, double a, double b, double width, const double* dof, double deltadof,
                 double nleft, double nright, double l, double r) {
  (void)deltadof;
  const double eps0 = dof[0], a11 = abd[0];
  const double ql = nleft / (a11 * eps0), qr = nright / (a11 * eps0);
  return 2.0 * a * eps0 * std::sqrt((ql * ql * l + qr * qr * r) / (width - 2.0 * b));
}

void EnergySublaminat(const double* abd_in, const double* dof_in, double a_el, double b_el, const double* forces,
                      double& energy, double& nsub, bool& bstatus, const double* buckfactor_in, const double* r_in) {
  const double bf = buckfactor_in ? *buckfactor_in : 1.0;
  const double r = r_in ? *r_in : 0.0;
  const double a = a_el, b = b_el, f1 = forces[0];
  auto M = cmat(abd_in, 6, 6);
  const double a11 = M(1, 1);
  // Reduced bending stiffness D~ = D - B^T A^-1 B.
  double am[9], bm[9], dm[9], ainv[9];
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      am[(i - 1) + 3 * (j - 1)] = M(i, j);
      bm[(i - 1) + 3 * (j - 1)] = M(i, j + 3);
      dm[(i - 1) + 3 * (j - 1)] = M(i + 3, j + 3);
    }
  math::MatrixInverse(am, ainv, 3);
  auto B = cmat(bm, 3, 3);
  auto AI = cmat(ainv, 3, 3);
  double dt[9];
  auto DT = mat(dt, 3, 3);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) s += B(k, i) * AI(k, l) * B(l, j);
      DT(i, j) = dm[(i - 1) + 3 * (j - 1)] - s;
    }
  const double d11 = DT(1, 1), d22 = DT(2, 2), d12 = DT(1, 2), d66 = DT(3, 3);
  // Mean of the buckling forces of a long plate of width 2b with simply
  // supported and with clamped long edges.
  const double k = kPiSquared / ((2.0 * b) * (2.0 * b));
  const double root = std::sqrt(d11 * d22);
  double nb = -(k / 2.0) * (2.0 * (d12 + 2.0 * d66) + 2.0 * root + 4.53 * root + 2.62 * d11 * b * b / (a * a) +
                            2.62 * (d12 + 2.0 * d66));
  double epsbuck[6];
  for (int j = 0; j < 6; ++j) epsbuck[j] = dof_in[j] * nb / f1;
  if (bf != 1.0) {
    epsbuck[0] *= bf;
    nb = epsbuck[0] * a11;
  }
  nsub = std::max(nb, f1);
  const double area = 4.0 * a * b;
  const double flat = LinearElasticEnergy(dof_in, abd_in, area, 6);
  if (f1 <= nb) {
    bstatus = true;
    const double d = dof_in[0] - epsbuck[0];
    nsub = r * a11 * d + nb;
    // Work of the mean sublaminate force over the strain beyond buckling.
    const double x = nb + r * a11 * d / 2.0;
    energy = LinearElasticEnergy(epsbuck, abd_in, area, 6) + area * d * x;
    // Buckling never stores more than the flat sublaminate at the same
    // strain: the buckled expression scales every strain to the buckling
    // state but carries only the axial force beyond it, which overshoots
    // where the other resultants do negative work.  The force stays shed.
    if (flat < energy) energy = flat;
  } else {
    bstatus = false;
    energy = flat;
  }
}

void EnergyReleaseRate(const double* dof, const double* abd, const double* abdsub, double a, double b, double width,
                       double length, double areaclean, const double* forcecases, double& gx, double& gy,
                       double& gy_left, double& gy_right, const double* e_in, const double* da_in,
                       const double* db_in, const double* buckfactor_in, const double* r_in) {
  (void)areaclean;
  const double e = e_in ? *e_in : 0.0;
  const double da = da_in ? *da_in : 0.1;
  const double db = db_in ? *db_in : 0.1;
  const double bf = buckfactor_in ? *buckfactor_in : 1.0;
  const double r = r_in ? *r_in : 0.0;
  const double W = width, L = length;

  const double up = LinearElasticEnergy(dof, abd, 1.0, 6);
  const double wl = W / 2.0 - b - e, wr = W / 2.0 - b + e;
  const double al = 2.0 * a * wl, ar = 2.0 * a * wr, at = (L - 2.0 * a) * W;

  double s1[36], s2[36], f1[6], f2[6];
  sublaminate(abdsub, 1, s1);
  sublaminate(abdsub, 2, s2);
  force_row(forcecases, 2, f1);
  force_row(forcecases, 3, f2);
  struct Sub {
    double e1, e2, p1, p2;
  };
  auto sub = [&](double ah, double bh) {
    Sub s{};
    bool st = false;
    EnergySublaminat(s1, dof, ah, bh, f1, s.e1, s.p1, st, &bf, &r);
    EnergySublaminat(s2, dof, ah, bh, f2, s.e2, s.p2, st, &bf, &r);
    return s;
  };
  const Sub base = sub(a, b), lng = sub(a + da, b), wid = sub(a, b + db);

  const double F = forcecases[0];
  const double a11 = abd[0], eps0 = dof[0];
  // Internal energy and end displacement of one case.
  struct Case {
    double energy, disp;
  };
  auto evaluate = [&](const Sub& s, double lw, double rw, double dw, double off, double ahalf, double bhalf,
                      double aleft, double atop, double aright, double lfree) {
    double nl = 0.0, nr = 0.0, n1 = 0.0, n2 = 0.0, dd = 0.0, ie1 = 0.0, ie2 = 0.0;
    ForceTransfer(abd, abdsub, forcecases, s.p1, s.p2, W, lw, rw, dw, W, off, nl, nr, n1, n2, dd, ie1, ie2, &r);
    Case c{};
    c.energy = up * aleft * (nl / F) * (nl / F) + up * atop + up * aright * (nr / F) * (nr / F) + s.e1 + s.e2 +
               4.0 * ahalf * bhalf * (ie1 + ie2);
    const double ql = nl / (a11 * eps0), qr = nr / (a11 * eps0);
    const double ratio = std::sqrt((ql * ql * lw + qr * qr * rw) / (W - 2.0 * bhalf));
    c.disp = 2.0 * ahalf * ratio * eps0 + lfree * eps0;
    return c;
  };
  const Case c0 = evaluate(base, wl, wr, 2.0 * b, e, a, b, al, at, ar, L);
  const Case ca = evaluate(lng, wl, wr, 2.0 * b, e, a + da, b, al + 2.0 * da * wl, at - 2.0 * da * W,
                           ar + 2.0 * da * wr, L - 2.0 * da);
  const Case cw = evaluate(wid, wl - db, wr - db, 2.0 * (b + db), e, a, b + db, al - 2.0 * a * db, at,
                           ar - 2.0 * a * db, L);
  const Case cl = evaluate(wid, wl - 2.0 * db, wr, 2.0 * (b + db), e + db, a, b + db, al - 4.0 * a * db, at, ar, L);
  const Case cr = evaluate(wid, wl, wr - 2.0 * db, 2.0 * (b + db), e - db, a, b + db, al, at, ar - 4.0 * a * db, L);
  // The drop of internal energy plus the work of the applied force F W.
  const double fw = F * W;
  gx = (c0.energy - ca.energy + fw * (ca.disp - c0.disp)) / (4.0 * b * da);
  gy = (c0.energy - cw.energy + fw * (cw.disp - c0.disp)) / (4.0 * a * db);
  gy_left = (c0.energy - cl.energy + fw * (cl.disp - c0.disp)) / (4.0 * a * db);
  gy_right = (c0.energy - cr.energy + fw * (cr.disp - c0.disp)) / (4.0 * a * db);
}

double GrowthRateParis(double deltag, double cf, double nf) { return cf * std::pow(deltag, nf); }

void GrowthInitiationParis(double& deltag, double& n, double c1, double c2) {
  if (n < 0.0)
    n = std::pow(c1 / deltag, c2);
  else
    deltag = c1 * std::pow(n, 1.0 / c2);
}

double fiber_tension_lefm(double sigma11_ply, double b_crack, double gic, const double* props, int nprops) {
  (void)gic;
  (void)nprops;
  const double k = sigma11_ply * std::sqrt(kPi * b_crack);
  return k * k / props[0];
}

double sERR_delaTension(const double* dof_r, const double* a_r, double a_dmg, double b_dmg, double l_crack_proj,
                        double delta_angle, int dir, const int* outer) {
  (void)a_dmg;
  (void)b_dmg;
  (void)delta_angle;
  const double u = LinearElasticEnergy(dof_r, a_r, 1.0, 3);
  const double ur = reducedElasticEnergy(dof_r, a_r, 1.0, dir, 0, 3);
  const double n = (outer && *outer == 1) ? 1.0 : 2.0;
  // Released area of a strip 0.01 wide along the projected crack.
  const double da = 2.0 * 0.01 * (l_crack_proj + 0.01);
  return (u - ur) * da / (da * n);
}

void DelaCompGrowth(const double* layup, double tply, const double* indof, int dela_interface, const double* props,
                    double length, double width, double extensdmg, double dmgwidth, double dmglength,
                    int totalcycles, double* results, int nplies, int nprops, int ndof, const int* incyclejump,
                    const double* instressratio, const double* dmgincrement_in) {
  (void)instressratio;
  (void)nprops;
  (void)ndof;
  if (totalcycles < 0) return;
  const int cj = incyclejump ? *incyclejump : 1;
  const double inc = dmgincrement_in ? *dmgincrement_in : 0.1;
  auto R = mat(results, 13, static_cast<index_t>(totalcycles) + 1);
  for (index_t m = 1; m <= R.size(); ++m) R.flat(m) = 0.0;
  if (cj < 1 || dela_interface < 1 || dela_interface >= nplies) return;  // refused by the Python entry
  if (dmgwidth <= 0.0 || dmglength <= 0.0) {
    report(-2, "delacompgrowth: the delamination width and length must be positive");
    return;
  }

  const PlySet plies(props, layup, tply, nplies);
  CompModel model(plies, dela_interface);
  model.set_strain(indof);
  const double cf = props[11], nf = props[10];

  // Columns are 1-based in the view: column c + 1 holds cycle step c.
  R(1, 1) = 0.0;
  R(2, 1) = model.force;
  R(3, 1) = model.dof[0] * length;
  R(4, 1) = dmglength;
  R(5, 1) = dmgwidth;
  R(6, 1) = dmglength * dmgwidth;
  // The strip model divides by the axial strain and the axial force: at
  // either zero its energy release rates are undefined, and near zero they
  // can come out as NaN.  Without a buckled sublaminate every strip carries
  // the same strain and nothing is released (G = 0); with one the limits
  // from either side differ: no growth.
  const bool zero = model.dof[0] == 0.0 || model.force == 0.0;
  const bool finite = finite_input(model, width, length, extensdmg, inc);
  // The delamination (half sizes a, b) lies inside the specimen: its side
  // strips and the strip ahead of it keep a positive size (a NaN fails too).
  auto inside = [&](double a, double b, double enlarge) {
    const double wl = width / 2.0 - b - extensdmg, wr = width / 2.0 - b + extensdmg;
    return std::isfinite(a) && std::isfinite(b) && wl - 2.0 * enlarge > 0.0 && wr - 2.0 * enlarge > 0.0 &&
           width - 2.0 * (b + enlarge) > 0.0 && length - 2.0 * (a + enlarge) > 0.0;
  };
  auto stop = [&](std::int64_t at) {
    char msg[errorhandling::kMessageLength + 1];
    std::snprintf(msg, sizeof msg, "delacompgrowth: delamination at the specimen edge, stopped at cycle %lld",
                  static_cast<long long>(at));
    report(-1, msg);
  };
  std::int64_t cycle = 0;
  index_t col = 1;
  while (cycle < totalcycles) {
    const double a = R(4, col) / 2.0, b = R(5, col) / 2.0;
    // Every strip of the five cases must keep a positive size.
    if (!inside(a, b, inc)) {
      stop(cycle);
      break;
    }
    double g[4];
    model.rates(a, b, width, length, extensdmg, inc, g);
    const bool nan = finite && (std::isnan(g[0]) || std::isnan(g[1]) || std::isnan(g[2]) || std::isnan(g[3]));
    if (zero || nan) {
      if (!any_buckled(model, a, b, inc))
        g[0] = g[1] = g[2] = g[3] = 0.0;
      else if (zero)
        report(-2, "delacompgrowth: G undefined (zero axial strain or force, buckled sublaminate)");
      else
        report(-2, "delacompgrowth: G undefined (not a number, buckled sublaminate)");
    }
    const double dadn = driven_rate(g[0], cf, nf), dbdn = driven_rate(g[1], cf, nf);
    const double an = a + cj * dadn, bn = b + cj * dbdn;
    // A step that takes the delamination past the specimen is not written.
    if (!inside(an, bn, 0.0)) {
      stop(cycle);
      break;
    }
    cycle += cj;
    ++col;
    const double column[13] = {static_cast<double>(cycle), model.force, model.dof[0] * length, 2.0 * an, 2.0 * bn,
                               4.0 * an * bn, dadn, dbdn, g[0], g[1], g[2], g[3], 0.0};
    for (int i = 1; i <= 13; ++i) R(i, col) = column[i - 1];
  }
}

void delaTension(const double* layup, double tply, const double* indof, int ncrack, const double* props,
                 double length, double width, double extensdmg, double indmgwidth, double indmglength,
                 double l_crack, int totalcycles, double* results, int nplies, int nprops, int ndof,
                 const int* incyclejump, const double* instressratio, const double* paris_ng) {
  (void)length;
  (void)width;
  (void)extensdmg;
  (void)instressratio;
  (void)nprops;
  (void)ndof;
  auto R = mat(results, 13, kTensionColumns);
  for (index_t m = 1; m <= R.size(); ++m) R.flat(m) = 0.0;
  const int cj = incyclejump ? *incyclejump : std::max(1, totalcycles / 10);
  if (cj < 1 || ncrack < 1 || ncrack > nplies) return;  // refused by the Python entry
  const std::int64_t steps = totalcycles >= cj ? totalcycles / cj : 0;
  if (steps > kTensionColumns - 1) return;  // refused by the Python entry
  const double c1 = paris_ng ? paris_ng[0] : 1.0, c2 = paris_ng ? paris_ng[1] : 0.0;

  const PlySet plies(props, layup, tply, nplies);
  double abd[36];
  plies.abd(1, nplies, abd);
  const TensionState st = tension_state(plies, abd, indof, ncrack, tply, l_crack);
  const double cf = props[11], nf = props[10];
  const double dadn = driven_rate(st.g1, cf, nf), dbdn = driven_rate(st.g2, cf, nf);
  // The crack opens the same area whichever side of the ply axes it lies on.
  const double l1 = std::fabs(st.l1), l2 = std::fabs(st.l2);
  const double dAdn = 2.0 * l1 * dadn + 2.0 * l2 * dbdn;
  double g = st.g1, ni = -1.0;
  GrowthInitiationParis(g, ni, c1, c2);
  // A negative G1 with a non-integer exponent: no initiation.
  if (st.g1 < 0.0 && c2 != std::trunc(c2)) ni = std::numeric_limits<double>::max();

  double len = indmglength, wid = indmgwidth, area = kPi / 4.0 * indmglength * indmgwidth;
  const double first[13] = {0.0, st.force, indof[0], len, wid, area, st.g1, 2.0 * l1 * dadn, st.g2, ni,
                            0.0, 0.0, 0.0};
  for (int i = 1; i <= 13; ++i) R(i, 1) = first[i - 1];
  for (std::int64_t j = 1; j <= steps; ++j) {
    len += cj * dadn;
    wid += cj * dbdn;
    area += cj * dAdn;
    const double column[13] = {static_cast<double>(j * cj), st.force, indof[0], len, wid, area, st.g1,
                               2.0 * l1 * dadn, st.g2, 0.0, 0.0, 0.0, 0.0};
    for (int i = 1; i <= 13; ++i) R(i, static_cast<index_t>(j) + 1) = column[i - 1];
  }
}

void Find_Allowable_nogrowth_comp(const double* layup, double tply, double extensdmg, double length, double width,
                                  const double* props, const double* dmgsizes, double& strainallowable,
                                  double* forceallowables_perinterface, double* eps_th_results,
                                  double* allowables_perinterface, int nplies, int nprops, int ninter,
                                  const double* inincrement, const double* dmgincrement_in,
                                  const double* inloadcycles) {
  (void)nprops;
  const double gth = threshold(props, inloadcycles);
  fortio::print("ERR for a life of ", "Ncycles", " cycles is ", gth);
  const double s = -std::fabs(inincrement ? *inincrement : -0.001);
  const double inc = dmgincrement_in ? *dmgincrement_in : 0.1;
  strainallowable = -std::numeric_limits<double>::max();
  if (ninter < 1) return;
  auto sizes = cmat(dmgsizes, ninter, 2);
  auto rec = arr3(eps_th_results, ninter, 6, kSearchSteps);
  for (index_t m = 1; m <= rec.size(); ++m) rec.flat(m) = 0.0;
  auto strain_out = vec(allowables_perinterface, ninter);
  auto force_out = vec(forceallowables_perinterface, ninter);
  const PlySet plies(props, layup, tply, nplies);
  bool any = false;
  for (int i = 1; i <= ninter; ++i) {
    const double li = sizes(i, 1), wi = sizes(i, 2);
    if (li == 0.0 || wi == 0.0) continue;
    if (i >= nplies) continue;  // no such interface; refused by the Python entry
    CompModel model(plies, i);
    auto step = [&](int k, double strain, double& g, double& f) {
      const double d[6] = {strain, 0.0, 0.0, 0.0, 0.0, 0.0};
      model.set_strain(d);
      double rates[4];
      model.rates(li / 2.0, wi / 2.0, width, length, extensdmg, inc, rates);
      f = model.force;
      const double row[6] = {strain, rates[0], rates[1], f, rates[2], rates[3]};
      for (int j = 1; j <= 6; ++j) rec(i, j, k) = row[j - 1];
      g = std::max(rates[0], rates[1]);
    };
    search("find_allowable_nogrowth_comp", s, gth, step, strain_out(i), force_out(i));
    strainallowable = any ? std::max(strainallowable, strain_out(i)) : strain_out(i);
    any = true;
  }
}

void Find_Allowable_nogrowth_tension(const double* layup, double tply, double extensdmg, double length,
                                     double width, const double* props, const double* fibercrack,
                                     const double* dmgsizes, double* allowables_perply, double& strainallowable,
                                     double* forceallowables_perply, int nplies, int nprops, int ninter,
                                     const double* inincrement, const double* inloadcycles) {
  (void)nprops;
  (void)extensdmg;
  (void)length;
  (void)width;
  const double gth = threshold(props, inloadcycles);
  const double s = std::fabs(inincrement ? *inincrement : 0.001);
  strainallowable = std::numeric_limits<double>::max();
  if (nplies < 1) return;
  // The largest length and the largest width, taken separately (they feed
  // only the growth table of the delamination, not the search).
  double lmax = 0.0, wmax = 0.0;
  if (ninter >= 1) {
    auto sizes = cmat(dmgsizes, ninter, 2);
    lmax = sizes(1, 1);
    wmax = sizes(1, 2);
    for (int i = 2; i <= ninter; ++i) {
      lmax = std::max(lmax, sizes(i, 1));
      wmax = std::max(wmax, sizes(i, 2));
    }
  }
  (void)lmax;
  (void)wmax;
  auto crack = cvec(fibercrack, nplies);
  auto strain_out = vec(allowables_perply, nplies);
  auto force_out = vec(forceallowables_perply, nplies);
  const PlySet plies(props, layup, tply, nplies);
  double abd[36];
  plies.abd(1, nplies, abd);
  bool any = false;
  for (int i = 1; i <= nplies; ++i) {
    if (crack(i) == 0.0) continue;
    auto step = [&](int, double strain, double& g, double& f) {
      const double d[6] = {strain, 0.0, 0.0, 0.0, 0.0, 0.0};
      const TensionState st = tension_state(plies, abd, d, i, tply, crack(i));
      g = std::max(st.g1, st.g2);
      f = st.force;
    };
    search("find_allowable_nogrowth_tension", s, gth, step, strain_out(i), force_out(i));
    strainallowable = any ? std::min(strainallowable, strain_out(i)) : strain_out(i);
    any = true;
  }
}

}  // namespace taviro::delisio
