// Explicit continuum-damage ply material: nine failure modes, bilinear
// softening regularised by the characteristic length, Matzenmiller stiffness.
//
// Everything that depends only on the call (material constants, the four
// elastic stiffnesses of the tension/compression sign combinations of the
// strains 11 and 22 and their undamaged Matzenmiller forms) is formed once
// before the point loop.  The loop itself works on fixed-size stack arrays
// and allocates nothing; an undamaged point takes its stiffness from the
// per-call table instead of rebuilding it.
#include "drivers/explicitdamage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "core/utility_arrays.hpp"
#include "failure/degradation.hpp"
#include "failure/fbcollection.hpp"
#include "failure/mccollection.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::toplevel {

namespace {

// State positions (1-based, as the host numbers them).
constexpr int kWStat = 1;          // 1-9   stiffness damage per mode
constexpr int kRs = 10;            // 10-18 damage variable per mode
constexpr int kStatus = 19;        // 19    1 active, 0 deleted
constexpr int kStrain = 21;        // 21-26 total strain
constexpr int kStrainIn = 27;      // 27-32 inelastic strain
constexpr int kTauMax = 36;        // 36-38 largest shear stress (shear laws)
constexpr int kStrainMaxTau = 39;  // 39-44 shear strain at the largest shear stress; 39 fibre plateau strain
constexpr int kStrainR0 = 45;      // 45-53 onset strain per mode
constexpr int kStrainR1 = 54;      // 54-62 final strain per mode
constexpr int kSigEq = 63;         // 63-71 equivalent stress at onset
constexpr int kEffort = 72;        // 72-80 failure effort per mode
constexpr int kPhiFrac = 81;       // 81    fracture-plane angle of the matrix mode
constexpr int kLayerId = 21;       // one-value property list: layer and section ids of the first point
constexpr int kSectionId = 22;
constexpr int kNumStateBase = 80;
constexpr int kNumStateAngle = 81;
constexpr int kNumPropsDamage = 39;
constexpr double kDeleteSum = 1.7901;

// Fracture-plane search settings of the criteria (degrees).
constexpr double kAngle0 = 53.0;
constexpr double kAngleInc = 4.0;
constexpr int kGoldenSearch = 1;
constexpr int kNoCutOff = 0;

// Direction (0-based) of normal modes 1..6 and the paired shear modes of each
// direction (0-based modes): direction 1 with 7 and 9, 2 with 8 and 7, 3 with
// 9 and 8.
constexpr int kModeDir[6] = {0, 0, 1, 1, 2, 2};
constexpr int kPairP[3] = {6, 7, 8};
constexpr int kPairQ[3] = {8, 6, 7};
// Characteristic-length column of each mode under the maximum criterion.
constexpr int kLenDir[9] = {0, 0, 1, 1, 2, 2, 1, 2, 1};

struct Material {
  double e11t, e22t, e33, g12, g13, g23, nu12, nu13, nu23;
  double e11c, e22c;
  double alpha_sh, g_ini;
  double shearfactor[3];  // components 12, 23, 13
  double strainx0[9], xi[9], wmax[9], a_shear[6], sigc_end[3], gc[9], xstr[9];
  // In-situ strengths of the fibre criterion (ply strength-vector order):
  // of the allowables xi and of the stress strengths xstr.
  double x_is[9], xstr_is[9];
  double damp1, damp2, damp3;
  int nls_flag, es_flag, criterion_flag, perm_flag, comp_flag, dmgacc_flag, stiff_deg_flag, strength_deg_flag;
  // Per sign combination s = (strain 11 > 0) + 2 (strain 22 > 0): the elastic
  // stiffness, its undamaged Matzenmiller form (cyclic order) and the
  // property vector of the Matzenmiller form.
  double cstiff[4][36];
  double cund[4][36];
  double propvec[4][9];
  double cmean[36];  // first call: tension/compression mean moduli
};

// Orthotropic stiffness in cyclic order with 2G on the shear diagonal.
void Stiffness(const Material& m, double e11, double e22, double* c) {
  const double e33 = m.e33;
  const double nu12 = m.nu12, nu13 = m.nu13, nu23 = m.nu23;
  const double nu21 = nu12 * e22 / e11, nu32 = nu23 * e33 / e22, nu31 = nu13 * e33 / e11;
  const double delta = (1.0 - nu12 * nu21 - nu23 * nu32 - nu13 * nu31 - 2.0 * nu21 * nu32 * nu13) / (e11 * e22 * e33);
  std::fill(c, c + 36, 0.0);
  auto at = [c](int i, int j) -> double& { return c[i + 6 * j]; };
  at(0, 0) = (1.0 - nu23 * nu32) / (e22 * e33 * delta);
  at(1, 1) = (1.0 - nu13 * nu31) / (e11 * e33 * delta);
  at(2, 2) = (1.0 - nu12 * nu21) / (e11 * e22 * delta);
  at(0, 1) = at(1, 0) = (nu21 + nu31 * nu23) / (e22 * e33 * delta);
  at(0, 2) = at(2, 0) = (nu31 + nu21 * nu32) / (e22 * e33 * delta);
  at(1, 2) = at(2, 1) = (nu32 + nu12 * nu31) / (e11 * e33 * delta);
  at(3, 3) = 2.0 * m.g12 * m.shearfactor[0];
  at(4, 4) = 2.0 * m.g23 * m.shearfactor[1];
  at(5, 5) = 2.0 * m.g13 * m.shearfactor[2];
}

// y = c x for the stiffnesses of this material: a coupled normal block and a
// diagonal shear block (all other terms are 0).
inline void MatVec(const double* c, const double* x, double* y) {
  for (int i = 0; i < 3; ++i) y[i] = c[i] * x[0] + c[i + 6] * x[1] + c[i + 12] * x[2];
  y[3] = c[21] * x[3];
  y[4] = c[28] * x[4];
  y[5] = c[35] * x[5];
}

// Damaged stiffness (cyclic order) from the damage in force w_deg (11, 22,
// 33, 12, 23, 13).
void DamagedStiffness(const double* propvec, const double* w_deg, double* c_deg) {
  double voigt[36];
  const double dnorm[3] = {w_deg[0], w_deg[1], w_deg[2]};
  degradation::MatzenmillerDegradation(propvec, voigt, dnorm, w_deg[4], w_deg[5], w_deg[3]);
  lamina::FlipVoigtCyclicNotation(voigt, c_deg, 6, 2);
}

// The stiffness for the damage in force: the per-call undamaged one while no
// damage acts, else built into `work`.
inline const double* StiffnessFor(const Material& m, int s, const double* w_deg, double* work) {
  if (w_deg[0] == 0.0 && w_deg[1] == 0.0 && w_deg[2] == 0.0 && w_deg[3] == 0.0 && w_deg[4] == 0.0 &&
      w_deg[5] == 0.0)
    return m.cund[s];
  DamagedStiffness(m.propvec[s], w_deg, work);
  return work;
}

inline void DamageInForce(const double* w_stat, const double* strain, double* w_deg) {
  for (int d = 0; d < 3; ++d) w_deg[d] = strain[d] > 0.0 ? w_stat[2 * d] : w_stat[2 * d + 1];
  for (int s = 0; s < 3; ++s) w_deg[3 + s] = w_stat[6 + s];
}

void ReadMaterial(const double* p, Material& m) {
  m.e11t = p[0]; m.e22t = p[1]; m.e33 = p[2];
  m.g12 = p[3]; m.g13 = p[4]; m.g23 = p[5];
  m.nu12 = p[6]; m.nu13 = p[7]; m.nu23 = p[8];
  const double x11t = p[9], x22t = p[10], x33t = p[11];
  const double x11c = std::fabs(p[12]), x22c = std::fabs(p[13]), x33c = std::fabs(p[14]);
  const double x12 = p[15], x13 = p[16], x23 = p[17];
  m.e11c = p[18]; m.e22c = p[19];
  m.alpha_sh = p[20];
  m.g_ini = p[21];
  m.nls_flag = static_cast<int>(p[22]);
  // p[23] (damage-evolution damping) is not used by the point update.
  m.gc[0] = p[24]; m.gc[1] = p[25]; m.gc[2] = p[26]; m.gc[3] = p[27]; m.gc[4] = p[28]; m.gc[5] = p[28];
  m.gc[6] = m.gc[7] = m.gc[8] = 0.0;  // the shear modes have no fracture energy of their own
  m.damp1 = p[29]; m.damp2 = p[30]; m.damp3 = p[31];
  m.es_flag = static_cast<int>(p[32]);
  m.criterion_flag = static_cast<int>(p[33]);
  m.perm_flag = static_cast<int>(p[34]);
  m.comp_flag = static_cast<int>(p[35]);
  m.dmgacc_flag = static_cast<int>(p[36]);
  m.stiff_deg_flag = static_cast<int>(p[37]);
  // 1 would knock the allowables down through a mode-interaction matrix that
  // has no input; no knock-down is applied.
  m.strength_deg_flag = static_cast<int>(p[38]);
  for (double& f : m.shearfactor) f = 1.0;
  if (m.nls_flag == 2 || m.nls_flag == 11) {
    m.shearfactor[0] = m.g_ini / m.g12; m.shearfactor[1] = m.g_ini / m.g23; m.shearfactor[2] = m.g_ini / m.g13;
  } else if (m.nls_flag == 1 || m.nls_flag == 6) {
    for (double& f : m.shearfactor) f = m.g_ini / m.g12;
  }
  const double x[9] = {x11t, x11c, x22t, x22c, x33t, x33c, x12, x23, x13};
  const double e[6] = {m.e11t, m.e11c, m.e22t, m.e22c, m.e33, m.e33};
  for (int i = 0; i < 6; ++i) m.strainx0[i] = x[i] / e[i];
  m.strainx0[6] = x12 / (2.0 * m.g12);
  m.strainx0[7] = x23 / (2.0 * m.g23);
  m.strainx0[8] = x13 / (2.0 * m.g13);
  for (int i = 0; i < 9; ++i) {
    m.xstr[i] = x[i];
    m.xi[i] = m.es_flag == 1 ? m.strainx0[i] : (m.es_flag == 2 ? x[i] : 0.0);
  }
  // In-situ strengths of the fibre criterion, ply strength-vector order.
  const int is[9] = {0, 2, 4, 1, 3, 5, 6, 8, 7};
  for (int i = 0; i < 9; ++i) {
    m.x_is[i] = m.xi[is[i]];
    m.xstr_is[i] = m.xstr[is[i]];
  }
  const double wmax[9] = {0.999, 0.99, 0.9999, 0.9, 0.0, 0.7, 0.99, 0.999, 0.99};
  std::copy(wmax, wmax + 9, m.wmax);
  if (m.comp_flag == 1) { m.wmax[3] = 0.99; m.wmax[5] = 0.8; }
  const double a[6] = {0.0, 0.25, 1.0, 0.0, 1.0, 0.0};
  std::copy(a, a + 6, m.a_shear);
  m.sigc_end[0] = x11c / 4.0; m.sigc_end[1] = x22c / 4.0; m.sigc_end[2] = x33c / 4.0;

  Stiffness(m, 0.5 * (m.e11t + m.e11c), 0.5 * (m.e22t + m.e22c), m.cmean);
  const double zero[6] = {};
  for (int s = 0; s < 4; ++s) {
    const double e11 = (s & 1) ? m.e11t : m.e11c, e22 = (s & 2) ? m.e22t : m.e22c;
    Stiffness(m, e11, e22, m.cstiff[s]);
    const double pv[9] = {e11, e22, m.e33, m.g23 * m.shearfactor[1], m.g13 * m.shearfactor[2],
                          m.g12 * m.shearfactor[0], m.nu23, m.nu13, m.nu12};
    std::copy(pv, pv + 9, m.propvec[s]);
    DamagedStiffness(m.propvec[s], zero, m.cund[s]);
  }
}

// Damage of the bilinear law at the equivalent strain x.
inline double Damage(double eps0, double eps1, double x) {
  if (!(x > 0.0)) return 0.0;
  if (std::isinf(eps1)) return (x - eps0) / x;
  return eps1 * (x - eps0) / (x * (eps1 - eps0));
}

// The damage of which the softening stress falls to sigc_end, for a mode of
// stiffness c with onset and final strains eps0, eps1.
inline double PlateauDamage(double eps0, double eps1, double c, double sigc_end) {
  const double a = eps1 / (eps1 - eps0);
  const double b = c * eps0 * eps1 / (std::fabs(sigc_end) * (eps1 - eps0));
  return (a - b) / (1.0 - b);
}

// Inverse of a 6 x 6 matrix by Gauss-Jordan elimination with partial
// pivoting; false when singular.
bool Invert6(const double* a, double* inv) {
  double w[6][12];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      w[i][j] = a[i + 6 * j];
      w[i][6 + j] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 6; ++col) {
    int piv = col;
    for (int r = col + 1; r < 6; ++r)
      if (std::fabs(w[r][col]) > std::fabs(w[piv][col])) piv = r;
    if (!(std::fabs(w[piv][col]) > 0.0) || !std::isfinite(w[piv][col])) return false;
    if (piv != col) std::swap(w[piv], w[col]);
    const double d = w[col][col];
    for (double& v : w[col]) v /= d;
    for (int r = 0; r < 6; ++r)
      if (r != col) {
        const double f = w[r][col];
        if (f != 0.0)
          for (int j = 0; j < 12; ++j) w[r][j] -= f * w[col][j];
      }
  }
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) inv[i + 6 * j] = w[i][6 + j];
  for (int k = 0; k < 36; ++k)
    if (!std::isfinite(inv[k])) return false;
  return true;
}

// Elastic stiffness (cyclic order, tensor shear strains) of the short
// property lists: 1 value (ply vector of the material card for the layer and
// section ids of the first point), 2, 5 or 9 values (ply vector) or 21 values
// (packed upper triangle of the stiffness itself).  False with a record when
// the list cannot be used.
bool ElasticStiffness(const double* props, int nprops, const double* stateold, std::int64_t nb, int nstatev,
                      double* c) {
  if (nprops == 21) {
    double lu[36];
    utility::GetUnpackedTriangle(lu, props, 6, nprops, "F");
    utility::Symmetrize(lu, c, 6);
    return true;
  }
  double ply[9];
  if (nprops == 1) {
    using materialdata::peprops;
    bool ok = nstatev >= kSectionId && peprops.allocated() && peprops.extent(1) >= 9;
    const double l = ok ? stateold[nb * (kLayerId - 1)] : 0.0, s = ok ? stateold[nb * (kSectionId - 1)] : 0.0;
    ok = ok && l >= 1.0 && s >= 1.0 && l < peprops.extent(2) + 1.0 && s < peprops.extent(3) + 1.0;
    if (!ok) {
      report(-2, "vumat_cartesian: no ply properties for the layer and section ids of the point");
      return false;
    }
    double v[9];
    for (int i = 0; i < 9; ++i) v[i] = peprops(i + 1, static_cast<index_t>(l), static_cast<index_t>(s));
    lamina::GetNyeProperties(v, ply, 9);
  } else if (nprops == 2 || nprops == 5 || nprops == 9) {
    lamina::GetNyeProperties(props, ply, nprops);
  } else {
    report(-2, "vumat_cartesian: an elastic property list holds 1, 2, 5, 9 or 21 values");
    return false;
  }
  double nye[36];
  lamina::GetNyeStiffnessMatrix(ply, nye, 6);
  // Nye (11, 22, 33, 12, 13, 23) to cyclic order; shear columns doubled for
  // tensor shear strains.
  constexpr int p[6] = {0, 1, 2, 3, 5, 4};
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) c[i + 6 * j] = nye[p[i] + 6 * p[j]] * (j < 3 ? 1.0 : 2.0);
  return true;
}

// Linear-elastic response of the short property lists: the stress grows by
// c x straininc from the old stress (the first call from zero); the state is
// left as it was (it holds the layer and section ids of a one-value list).
void ElasticBlock(const double* c, const double* s, double totaltime, const double* straininc,
                  const double* stressold, const double* stateold, const double* density,
                  const double* enerinternold, double* stressnew, double* enerinternnew, double* enerinelasnew,
                  std::int64_t nb) {
  for (std::int64_t k = 0; k < nb; ++k) {
    double de[6], so[6], sn[6], ela[6];
    for (int i = 0; i < 6; ++i) {
      de[i] = straininc[k + nb * i];
      so[i] = totaltime == 0.0 ? 0.0 : stressold[k + nb * i];
    }
    for (int i = 0; i < 6; ++i) {
      double v = 0.0;
      for (int j = 0; j < 6; ++j) v += c[i + 6 * j] * de[j];
      sn[i] = so[i] + v;
    }
    for (int i = 0; i < 6; ++i) {
      double v = 0.0;
      for (int j = 0; j < 6; ++j) v += s[i + 6 * j] * sn[j];
      ela[i] = v;
    }
    const double q = stateold[k + nb * (kStatus - 1)], rho = density[k];
    double enerela = 0.0, power = 0.0;
    for (int i = 0; i < 6; ++i) {
      const double mid = 0.5 * (stressold[k + nb * i] + sn[i]);
      enerela += (i < 3 ? 0.5 : 1.0) * sn[i] * ela[i];
      power += (i < 3 ? 1.0 : 2.0) * mid * de[i];
      stressnew[k + nb * i] = sn[i];
    }
    enerinternnew[k] = enerinternold[k] + q * power / rho;
    enerinelasnew[k] = enerinternnew[k] - q * enerela / rho;
  }
}

// Failure measures of one point, and the trial stress.
struct Measures {
  double effort[9], deg_ctrl[9], s_ctrl[9], effort6[6], stress[6];
};

inline void Split(const double* v, double* out) {
  for (int d = 0; d < 3; ++d) {
    out[2 * d] = std::max(v[d], 0.0);
    out[2 * d + 1] = std::min(v[d], 0.0);
  }
  out[6] = v[3]; out[7] = v[4]; out[8] = v[5];
}

// The fibre criterion with s11, the other components from v (cyclic order)
// and the allowables x with their in-situ list.
inline double FibreCriterion(const Material& m, double s11, const double* v, const double* x, const double* x_is) {
  return fbcollection::FBLaRC05_is(s11, v[1], v[2], v[3], v[5], v[4], x[0], x[1], x[2], x[7], x[6], m.g12, &kAngle0,
                                   &kAngleInc, &kGoldenSearch, &kNoCutOff, x_is);
}

// Fibre tension (z 0) on the failure measure; fibre compression (z 1) on the
// trial stress against the stress strengths whatever the measure, since its
// kinking law mixes strengths with stresses and the shear modulus.
inline double FibreEffort(const Material& m, const Measures& ms, int z) {
  if (z == 1) return FibreCriterion(m, std::min(ms.stress[0], 0.0), ms.stress, m.xstr, m.xstr_is);
  return FibreCriterion(m, ms.effort[z], ms.effort6, m.xi, m.x_is);
}

// Effort of normal mode z (0-based) under criteria 1, 3 to 6.  A matrix
// search writes the fracture angle into a negative `angle` when the effort
// reaches 1 (left as it is otherwise).
inline double NormalEffort(const Material& m, const Measures& ms, int crit, int z, double* angle) {
  const double* e = ms.effort;
  const double* e6 = ms.effort6;
  const double* xi = m.xi;
  const bool fibre = z < 2;
  if (crit == 1 || (crit == 5 && z != 1)) {
    const int d = kModeDir[z], p = kPairP[d], q = kPairQ[d];
    const double w = m.a_shear[z];
    const double rz = e[z] / xi[z];
    if (w == 0.0) return std::fabs(rz);  // sqrt(r^2) is |r| exactly
    const double rp = e[p] / xi[p], rq = e[q] / xi[q];
    return std::sqrt(rz * rz + w * rp * rp + w * rq * rq);
  }
  if (fibre) return FibreEffort(m, ms, z);
  if (crit == 3) {
    if (e[2] == 0.0) return 0.0;
    return mccollection::MCrckLaRC05(e6[1], e6[2], e6[3], e6[5], e6[4], xi[2], xi[3], xi[6], &kAngle0, angle,
                                     &kAngleInc, &kGoldenSearch);
  }
  if (crit == 4) {
    if (e[2] == 0.0) return 0.0;
    return mccollection::MCrckCamanho(e[2], e6[2], e6[3], e6[5], e6[4], xi[2], xi[3], xi[6], xi[7], angle,
                                      &kAngle0, &kAngleInc, &kGoldenSearch);
  }
  // criterion 6, modes 3 and 4
  return mccollection::MCrckPuck(e[z], e6[2], e6[3], e6[5], e6[4], xi[2], xi[3], xi[6], angle, nullptr, &kAngleInc,
                                 &kGoldenSearch, nullptr);
}

// Number of normal modes (from mode 1) a criterion evaluates.
inline int NormalModes(int crit) {
  switch (crit) {
    case 1: case 5: return 6;
    case 3: case 4: return 3;
    case 6: return 4;
    default: return 0;
  }
}

}  // namespace

void vumat_cartesian(int ndir, int /*lanneal*/, double /*steptime*/, double totaltime, double dt,
                     std::string_view /*cmname*/, const double* /*coordmp*/, const double* charlength,
                     const double* props, const double* density, const double* straininc,
                     const double* /*relspininc*/, const double* /*tempold*/, const double* /*stretchold*/,
                     const double* /*defgradold*/, const double* /*fieldold*/, const double* stressold,
                     const double* stateold, const double* enerinternold, const double* /*enerinelasold*/,
                     const double* /*tempnew*/, const double* /*stretchnew*/, const double* /*defgradnew*/,
                     const double* /*fieldnew*/, double* stressnew, double* statenew, double* enerinternnew,
                     double* enerinelasnew, int nblock, int nshr, int nstatev, int /*nfieldv*/, int nprops) {
  if (nblock <= 0) return;
  const std::int64_t nb = nblock;
  const std::int64_t ntens = static_cast<std::int64_t>(ndir) + nshr;
  // Refused input: the outputs stay as zeroed at the start of the call (the
  // state as the old state).  Accepted input writes every output below.
  auto zero_outputs = [&] {
    if (ntens > 0) std::fill(stressnew, stressnew + nb * ntens, 0.0);
    std::fill(enerinternnew, enerinternnew + nb, 0.0);
    std::fill(enerinelasnew, enerinelasnew + nb, 0.0);
    if (nstatev > 0) std::copy(stateold, stateold + nb * nstatev, statenew);
  };
  auto refuse = [&](const char* message) {
    zero_outputs();
    report(-2, message);
  };

  if (ndir != 3 || nshr != 3)
    return refuse("vumat_cartesian: only 3 direct and 3 shear components are supported");
  const bool elastic_only = nprops == 1 || (nprops >= 2 && nprops <= 9) || nprops == 21;
  if (!elastic_only && nprops < kNumPropsDamage) return refuse("vumat_cartesian: the damage model needs 39 properties");
  // The material lives on the stack: per-call constants only.
  Material m{};
  if (!elastic_only) ReadMaterial(props, m);
  const int nneed = (!elastic_only && (m.criterion_flag == 3 || m.criterion_flag == 4)) ? kNumStateAngle
                                                                                       : kNumStateBase;
  if (nstatev < nneed) return refuse("vumat_cartesian: too few state variables");
  if (!(dt > 0.0)) return refuse("vumat_cartesian: the time increment must be positive");
  for (std::int64_t k = 0; k < nb; ++k)
    if (!(density[k] > 0.0)) return refuse("vumat_cartesian: density must be positive");
  for (int j = 0; j < 3; ++j)
    for (std::int64_t k = 0; k < nb; ++k)
      if (!(charlength[k + nb * j] > 0.0)) return refuse("vumat_cartesian: characteristic lengths must be positive");

  if (elastic_only) {
    double c[36], s[36];
    zero_outputs();
    if (!ElasticStiffness(props, nprops, stateold, nb, nstatev, c)) return;
    if (!Invert6(c, s)) {
      report(-2, "vumat_cartesian: the elastic stiffness is singular");
      return;
    }
    ElasticBlock(c, s, totaltime, straininc, stressold, stateold, density, enerinternold, stressnew, enerinternnew,
                 enerinelasnew, nb);
    return;
  }

  // State columns beyond the routine's own are copied as they are.
  if (nstatev > kNumStateAngle)
    std::copy(stateold + nb * kNumStateAngle, stateold + nb * nstatev, statenew + nb * kNumStateAngle);
  const int ncol = std::min(nstatev, kNumStateAngle);
  const bool first = totaltime == 0.0;
  const int crit = m.criterion_flag;
  // Without a failure measure (es_flag other than 1 or 2) nothing is evaluated.
  const bool measured = m.es_flag == 1 || m.es_flag == 2;
  const int nnormal = measured ? NormalModes(crit) : 0;
  const bool maxcrit = measured && crit == 2;
  const bool shear_exp = m.nls_flag == 1 || m.nls_flag == 11;
  const bool shear_bil = m.nls_flag == 2;
  const bool damping = m.damp1 != 0.0 || m.damp2 != 0.0 || m.damp3 != 0.0;
  const double inv_dt = 1.0 / dt;

  // Points run in tiles: the state columns of a tile are gathered into a
  // small buffer (contiguous runs of each column), updated in place there
  // (every old value is read before its position is written) and scattered
  // to the new state.
  constexpr int kTile = 32;
  double tile[kNumStateAngle * kTile];
  for (std::int64_t k0 = 0; k0 < nb; k0 += kTile) {
    const int ntile = static_cast<int>(std::min<std::int64_t>(kTile, nb - k0));
    for (int j = 0; j < ncol; ++j)
      for (int t = 0; t < ntile; ++t) tile[j * kTile + t] = stateold[k0 + t + nb * j];
    for (int t = 0; t < ntile; ++t) {
      const std::int64_t k = k0 + t;
      double* const st = tile + t;
      auto S = [st](int pos) -> double& { return st[(pos - 1) * kTile]; };
      double de[6], strain_ela[6], stress[6];
      for (int i = 0; i < 6; ++i) de[i] = straininc[k + nb * i];

      if (first) {
        MatVec(m.cmean, de, stress);
        for (int p = kWStat; p < kRs + 9; ++p) S(p) = 0.0;
        for (int p = kStrainIn; p < kTauMax + 3; ++p) S(p) = 0.0;
        for (int i = 0; i < 6; ++i) {
          S(kStrain + i) = de[i];
          S(kStrainMaxTau + i) = de[i];
          strain_ela[i] = de[i];
        }
      } else {
        double straintotal[6], strain_in[6], strain_maxtau[6], rs_old[9], w_stat[9], w_deg[6];
        double work[36], stress_tmp[6];
        for (int i = 0; i < 6; ++i) {
          straintotal[i] = S(kStrain + i) + de[i];
          strain_in[i] = S(kStrainIn + i);
          strain_ela[i] = straintotal[i] - strain_in[i];
          strain_maxtau[i] = S(kStrainMaxTau + i);
        }
        for (int i = 0; i < 9; ++i) {
          rs_old[i] = S(kRs + i);
          w_stat[i] = S(kWStat + i);
        }
        const int sc = (straintotal[0] > 0.0 ? 1 : 0) + (straintotal[1] > 0.0 ? 2 : 0);
        const double* cstiff = m.cstiff[sc];
        DamageInForce(w_stat, straintotal, w_deg);

        // Nonlinear shear laws (components 12, 23, 13).
        if (shear_exp) {
          const double g0 = m.g_ini, a = m.alpha_sh;
          // The law rises to its peak at 1/(2a) and holds it there.
          const double eps_peak = 1.0 / (2.0 * a);
          for (int i = 3; i < 6; ++i) {
            const double tau_max = S(kTauMax + i - 3);
            const double s = strain_ela[i] >= 0.0 ? 1.0 : -1.0;
            double eps_eff = straintotal[i] - (s * tau_max / (2.0 * g0) + strain_in[i] - s * strain_maxtau[i]);
            if (a > 0.0 && std::fabs(eps_eff) > eps_peak) eps_eff = std::copysign(eps_peak, eps_eff);
            const double tau = 2.0 * g0 * eps_eff / std::exp(2.0 * a * std::fabs(eps_eff));
            if (!(std::fabs(tau_max) > std::fabs(tau))) strain_maxtau[i] = std::fabs(eps_eff);
            S(kTauMax + i - 3) = std::max(std::fabs(tau_max), std::fabs(tau));
            const double shear = s * std::min(std::fabs(2.0 * g0 * strain_ela[i]), std::fabs(tau));
            strain_ela[i] = shear / (2.0 * g0);
            strain_in[i] = straintotal[i] - strain_ela[i];
          }
        } else if (shear_bil) {
          for (int i = 3; i < 6; ++i) {
            if (w_stat[3 + i] != 0.0) continue;  // shear modes 7, 8, 9 for 12, 23, 13
            const double tau_max = S(kTauMax + i - 3);
            const double cii = cstiff[i + 6 * i], f = m.shearfactor[i - 3];
            const double s = cii * strain_ela[i] >= 0.0 ? 1.0 : -1.0;
            const double eps0 = s * tau_max / cii + strain_in[i] - s * tau_max * f / cii;
            const double tau = (straintotal[i] - eps0) * cii / f;
            S(kTauMax + i - 3) = std::max(std::fabs(tau_max), std::fabs(tau));
            const double shear = s * std::min(std::fabs(cii * strain_ela[i]), std::fabs(tau));
            strain_ela[i] = shear / cii;
            strain_in[i] = straintotal[i] - strain_ela[i];
          }
        }

        // Trial stress on the old damage.
        MatVec(StiffnessFor(m, sc, w_deg, work), strain_ela, stress_tmp);

        // Failure measures.
        Measures ms{};
        std::copy(stress_tmp, stress_tmp + 6, ms.stress);
        if (m.es_flag == 1) {
          Split(strain_ela, ms.effort);
          for (int s = 0; s < 3; ++s) ms.effort[6 + s] = std::min(std::fabs(m.xi[6 + s]), std::fabs(strain_ela[3 + s]));
          Split(strain_ela, ms.deg_ctrl);
          Split(stress_tmp, ms.s_ctrl);
          std::copy(strain_ela, strain_ela + 6, ms.effort6);
        } else if (m.es_flag == 2) {
          Split(stress_tmp, ms.effort);
          std::copy(stress_tmp, stress_tmp + 6, ms.effort6);
          Split(strain_ela, ms.deg_ctrl);
          Split(stress_tmp, ms.s_ctrl);
        }

        // Failure criterion, onset and evolution.
        double rs[9] = {}, dlim[6] = {};
        const double* dc = ms.deg_ctrl;
        const double* sctl = ms.s_ctrl;
        if (nnormal > 0) {
          const bool nominal_weights = crit == 1 || crit == 5;
          for (int z = 0; z < nnormal; ++z) {
            const int d = kModeDir[z], p = kPairP[d], q = kPairQ[d];
            const double w = nominal_weights ? m.a_shear[z] : 1.0;
            const double eps_eq = std::sqrt(dc[z] * dc[z] + w * dc[p] * dc[p] + w * dc[q] * dc[q]);
            const bool matrix_angle = (crit == 3 || crit == 4) && z == 2;
            double eps0, eps1;
            if (rs_old[z] <= 0.0) {
              double angle = -1.0;  // negative: asks the search for the angle at an effort of 1
              const double f = NormalEffort(m, ms, crit, z, &angle);
              S(kEffort + z) = f;
              if (matrix_angle && angle >= 0.0) S(kPhiFrac) = angle;
              // A mode does not initiate while its equivalent strain is 0.
              if (!(f >= 1.0) || !(eps_eq > 0.0)) {
                rs[z] = std::min(std::max(rs_old[z], 0.0), 1.0);
                continue;
              }
              eps0 = eps_eq / std::pow(f, 0.25);
              const double pp = w * dc[p] * sctl[p], pq = w * dc[q] * sctl[q];
              const double sig_eq =
                  (sctl[z] * dc[z] + (nominal_weights ? std::fabs(pp) + std::fabs(pq) : pp + pq)) / eps0;
              const double g = (m.gc[z] * sctl[z] * sctl[z] + w * m.gc[p] * sctl[p] * sctl[p] +
                                w * m.gc[q] * sctl[q] * sctl[q]) / (sig_eq * sig_eq);
              // No stress at onset: no energy to release, the final strain
              // takes its floor.
              eps1 = std::max(1.1 * eps0, 2.0 * g / (std::fabs(sig_eq) * charlength[k + nb * d]));
              S(kStrainR0 + z) = eps0;
              S(kStrainR1 + z) = eps1;
              S(kSigEq + z) = sig_eq;
            } else {
              if (matrix_angle) {
                double angle = -1.0;
                NormalEffort(m, ms, crit, z, &angle);
                if (angle >= 0.0) S(kPhiFrac) = angle;
              }
              eps0 = S(kStrainR0 + z);
              eps1 = S(kStrainR1 + z);
            }
            dlim[z] = PlateauDamage(eps0, eps1, cstiff[d * 7], m.sigc_end[d]);
            const double dz = Damage(eps0, eps1, eps_eq);
            rs[z] = std::min(std::max(std::max(rs_old[z], 0.0), dz), 1.0);
          }
        } else if (maxcrit) {
          for (int z = 0; z < 9; ++z) {
            const double x = std::fabs(dc[z]);
            double eps0, eps1;
            if (rs_old[z] <= 0.0) {
              const double f = ms.effort[z] != 0.0 ? std::fabs(ms.effort[z] / m.xi[z]) : 0.0;
              if (!(f >= 1.0) || !(x > 0.0)) {
                rs[z] = std::min(std::max(rs_old[z], 0.0), 1.0);
                continue;
              }
              eps0 = x / std::pow(f, 0.25);
              const double len = charlength[k + nb * kLenDir[z]];
              const double strainx1 = std::max(2.0 * m.gc[z] / (m.xstr[z] * len), 1.1 * m.strainx0[z]);
              eps1 = std::max(strainx1 * m.strainx0[z] / eps0, 1.1 * eps0);
              S(kStrainR0 + z) = eps0;
              S(kStrainR1 + z) = eps1;
            } else {
              eps0 = S(kStrainR0 + z);
              eps1 = S(kStrainR1 + z);
            }
            if (z < 6) dlim[z] = PlateauDamage(eps0, eps1, cstiff[kModeDir[z] * 7], m.sigc_end[kModeDir[z]]);
            rs[z] = std::min(std::max(std::max(rs_old[z], 0.0), Damage(eps0, eps1, x)), 1.0);
          }
        }

        // Stiffness damage from the mode damage, limited per mode.
        bool any = false;
        for (int i = 0; i < 9; ++i) any = any || rs[i] != 0.0;
        if (m.stiff_deg_flag == 1 && any) {
          double scratch[36];
          degradation::DegradationFromModes(rs, w_stat, m.dmgacc_flag == 1, scratch);
          for (int i = 0; i < 9; ++i) w_stat[i] = std::min(std::max(w_stat[i], 0.0), m.wmax[i]);
        } else {
          std::fill(w_stat, w_stat + 9, 0.0);
        }
        DamageInForce(w_stat, straintotal, w_deg);

        // Compressive plateaus.  The damage in force and the retention factor
        // of a direction are one quantity here (retention = 1 - damage).
        if (m.comp_flag == 1) {
          if (rs[1] > 0.0 && rs[1] >= dlim[1] && straintotal[0] < 0.0) {
            const double eps_min = std::min(strain_maxtau[0], straintotal[0]);
            strain_maxtau[0] = eps_min;
            const double c11 = cstiff[0];
            w_deg[0] = std::min(1.0 - (m.sigc_end[0] - (eps_min - straintotal[0]) * c11 / 10.0) / (c11 * strain_ela[0]),
                                0.99);
          }
        } else if (m.comp_flag == 2) {
          for (int d = 0; d < 3; ++d) {
            const int md = 2 * d + 1;
            if (rs[md] > 0.0 && rs[md] >= dlim[md] && straintotal[d] < 0.0) {
              const double eps_lim = m.sigc_end[d] / (cstiff[d * 7] * (1.0 - dlim[md]));
              strain_in[d] = std::max(std::min(straintotal[d] - eps_lim, strain_in[d]), -10.0 * m.strainx0[md]);
              strain_ela[d] = straintotal[d] - strain_in[d];
              w_deg[d] = dlim[md];
            }
          }
        }
        // Permanent strains of the normal directions.
        if (m.perm_flag == 1) {
          if (rs[0] >= 1.0) {
            strain_in[0] = std::min(std::max(0.9 * straintotal[0], strain_in[0]), 10.0 * 3.0 * m.strainx0[0]);
            const double e = straintotal[0] - strain_in[0];
            strain_ela[0] = std::max(e, 0.0) + std::min(0.5 * std::max(-m.strainx0[1], e), 0.0);
            if (strain_ela[0] < 0.0) w_deg[0] = 0.2;
          }
          if (rs[2] >= 1.0) {
            strain_in[1] =
                std::min(std::max(std::max(strain_in[1], 0.0), 0.8 * straintotal[1]), 10.0 * 5.0 * m.strainx0[2]);
            const double e = straintotal[1] - strain_in[1];
            strain_ela[1] = std::max(e, 0.0) + std::min(std::max(-0.75 * m.strainx0[3], e), 0.0);
            if (strain_ela[1] < 0.0) w_deg[1] = 0.2;
          }
        }

        // Final stiffness and the stress with rate damping.
        const double* c_deg = StiffnessFor(m, sc, w_deg, work);
        double comb[6];
        if (damping) {
          for (int i = 0; i < 6; ++i) {
            const double r1 = de[i] * inv_dt;
            const double ex = std::min(std::max(std::fabs(r1) - 500.0, 0.0), 5000.0);
            const double r2 = std::copysign(ex * ex, r1);
            const double r3 = std::fabs(r2) * r1;
            comb[i] = strain_ela[i] + m.damp1 * r1 + m.damp2 * r2 + m.damp3 * r3;
          }
        } else {
          std::copy(strain_ela, strain_ela + 6, comb);
        }
        MatVec(c_deg, comb, stress);

        if (S(kStatus) != 0.0 && w_stat[0] + w_stat[1] >= kDeleteSum) S(kStatus) = 0.0;
        for (int i = 0; i < 9; ++i) {
          S(kWStat + i) = w_stat[i];
          S(kRs + i) = rs[i];
        }
        for (int i = 0; i < 6; ++i) {
          S(kStrain + i) = straintotal[i];
          S(kStrainIn + i) = strain_in[i];
          S(kStrainMaxTau + i) = strain_maxtau[i];
        }
      }

      // Energies per unit mass.
      const double q = S(kStatus), rho = density[k];
      double enerela = 0.0, power = 0.0;
      for (int i = 0; i < 6; ++i) {
        stressnew[k + nb * i] = stress[i];
        const double mid = 0.5 * (stressold[k + nb * i] + stress[i]);
        enerela += (i < 3 ? 0.5 : 1.0) * stress[i] * strain_ela[i];
        power += (i < 3 ? 1.0 : 2.0) * mid * de[i];
      }
      enerinternnew[k] = enerinternold[k] + q * power / rho;
      enerinelasnew[k] = enerinternnew[k] - q * enerela / rho;
    }
    for (int j = 0; j < ncol; ++j)
      for (int t = 0; t < ntile; ++t) statenew[k0 + t + nb * j] = tile[j * kTile + t];
  }
}

}  // namespace taviro::toplevel
