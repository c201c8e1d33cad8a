// Explicit continuum-damage ply material: nine failure modes, bilinear
// softening regularised by the characteristic length, Matzenmiller stiffness.
#include "drivers/explicitdamage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "failure/degradation.hpp"
#include "mechanics/lamina.hpp"

namespace taviro::toplevel {

namespace {

// State positions (1-based, as the host numbers them).
constexpr int kWStat = 1;        // 1-9   stiffness damage per mode
constexpr int kRs = 10;          // 10-18 damage variable per mode
constexpr int kStatus = 19;      // 19    1 active, 0 deleted
constexpr int kStrain = 21;      // 21-26 total strain
constexpr int kStrainIn = 27;    // 27-32 inelastic strain
constexpr int kTauMax = 36;      // 36-38 largest shear stress (shear laws)
constexpr int kStrainMaxTau = 39;  // 39-44
constexpr int kStrainR0 = 45;    // 45-53 onset strain per mode
constexpr int kStrainR1 = 54;    // 54-62 final strain per mode
constexpr int kSigEq = 63;       // 63-71 equivalent stress at onset
constexpr int kEffort = 72;      // 72-80 failure effort per mode
constexpr int kPhiFrac = 81;     // 81    fracture-plane angle
constexpr int kNumStateBase = 80;
constexpr int kNumStateAngle = 81;
constexpr int kNumPropsDamage = 39;
constexpr double kDeleteSum = 1.7901;

// Direction (0-based) of normal modes 1..6 and their paired shear modes.
constexpr int kModeDir[6] = {0, 0, 1, 1, 2, 2};
constexpr int kPairP[3] = {6, 7, 8};  // direction 1: 7, 9; 2: 8, 7; 3: 9, 8 (0-based below)
constexpr int kPairQ[3] = {8, 6, 7};

struct Material {
  double e11t, e22t, e33, g12, g13, g23, nu12, nu13, nu23;
  double e11c, e22c;
  double shearfactor[3];  // components 12, 23, 13
  double strainx0[9], xi[9], wmax[9], a_shear[6], sigc_end[3], gc[9], xstr[9];
  double damp1, damp2, damp3;
  int nls_flag, es_flag, criterion_flag, perm_flag, comp_flag, dmgacc_flag, stiff_deg_flag;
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

void MatVec(const double* c, const double* x, double* y) {
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += c[i + 6 * j] * x[j];
    y[i] = s;
  }
}

// Damaged stiffness (cyclic order) from the damage in force w_deg (11, 22,
// 33, 12, 23, 13).
void DamagedStiffness(const Material& m, double e11, double e22, const double* w_deg, double* c_deg) {
  const double propvec[9] = {e11, e22, m.e33, m.g23 * m.shearfactor[1], m.g13 * m.shearfactor[2],
                             m.g12 * m.shearfactor[0], m.nu23, m.nu13, m.nu12};
  double voigt[36];
  const double dnorm[3] = {w_deg[0], w_deg[1], w_deg[2]};
  degradation::MatzenmillerDegradation(propvec, voigt, dnorm, w_deg[4], w_deg[5], w_deg[3]);
  lamina::FlipVoigtCyclicNotation(voigt, c_deg, 6, 2);
}

void DamageInForce(const double* w_stat, const double* strain, double* w_deg) {
  for (int d = 0; d < 3; ++d) w_deg[d] = strain[d] > 0.0 ? w_stat[2 * d] : w_stat[2 * d + 1];
  for (int s = 0; s < 3; ++s) w_deg[3 + s] = w_stat[6 + s];
}

bool ReadMaterial(const double* p, Material& m) {
  m.e11t = p[0]; m.e22t = p[1]; m.e33 = p[2];
  m.g12 = p[3]; m.g13 = p[4]; m.g23 = p[5];
  m.nu12 = p[6]; m.nu13 = p[7]; m.nu23 = p[8];
  const double x11t = p[9], x22t = p[10], x33t = p[11];
  const double x11c = std::fabs(p[12]), x22c = std::fabs(p[13]), x33c = std::fabs(p[14]);
  const double x12 = p[15], x13 = p[16], x23 = p[17];
  m.e11c = p[18]; m.e22c = p[19];
  const double g_ini = p[21];
  m.nls_flag = static_cast<int>(p[22]);
  m.gc[0] = p[24]; m.gc[1] = p[25]; m.gc[2] = p[26]; m.gc[3] = p[27]; m.gc[4] = p[28]; m.gc[5] = p[28];
  m.gc[6] = m.gc[7] = m.gc[8] = 0.0;  // shear modes have no fracture energy of their own
  m.damp1 = p[29]; m.damp2 = p[30]; m.damp3 = p[31];
  m.es_flag = static_cast<int>(p[32]);
  m.criterion_flag = static_cast<int>(p[33]);
  m.perm_flag = static_cast<int>(p[34]);
  m.comp_flag = static_cast<int>(p[35]);
  m.dmgacc_flag = static_cast<int>(p[36]);
  m.stiff_deg_flag = static_cast<int>(p[37]);
  for (double& f : m.shearfactor) f = 1.0;
  if (m.nls_flag == 2 || m.nls_flag == 11) {
    m.shearfactor[0] = g_ini / m.g12; m.shearfactor[1] = g_ini / m.g23; m.shearfactor[2] = g_ini / m.g13;
  } else if (m.nls_flag == 1 || m.nls_flag == 6) {
    for (double& f : m.shearfactor) f = g_ini / m.g12;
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
  const double wmax[9] = {0.999, 0.99, 0.9999, 0.9, 0.0, 0.7, 0.99, 0.999, 0.99};
  std::copy(wmax, wmax + 9, m.wmax);
  if (m.comp_flag == 1) { m.wmax[3] = 0.99; m.wmax[5] = 0.8; }
  const double a[6] = {0.0, 0.25, 1.0, 0.0, 1.0, 0.0};
  std::copy(a, a + 6, m.a_shear);
  m.sigc_end[0] = x11c / 4.0; m.sigc_end[1] = x22c / 4.0; m.sigc_end[2] = x33c / 4.0;
  return true;
}

inline double Damage(double eps0, double eps1, double x) {
  if (x <= 0.0) return 0.0;
  return eps1 * (x - eps0) / (x * (eps1 - eps0));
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
  const int ntens = ndir + nshr;
  // Outputs as zeroed at the start of the call; the state starts as the old state.
  if (ntens > 0) std::fill(stressnew, stressnew + nb * ntens, 0.0);
  std::fill(enerinternnew, enerinternnew + nb, 0.0);
  std::fill(enerinelasnew, enerinelasnew + nb, 0.0);
  if (nstatev > 0) std::copy(stateold, stateold + nb * nstatev, statenew);

  if (ndir != 3 || nshr != 3) {
    report(-2, "vumat_cartesian: only 3 direct and 3 shear components are supported");
    return;
  }
  if (nprops < kNumPropsDamage) {
    report(-2, "vumat_cartesian: the damage model needs 39 properties");
    return;
  }
  Material m{};
  ReadMaterial(props, m);
  const int nneed = (m.criterion_flag == 3 || m.criterion_flag == 4) ? kNumStateAngle : kNumStateBase;
  if (nstatev < nneed) {
    report(-2, "vumat_cartesian: too few state variables");
    return;
  }
  if (!(dt > 0.0)) {
    report(-2, "vumat_cartesian: the time increment must be positive");
    return;
  }
  for (std::int64_t k = 0; k < nb; ++k) {
    if (!(density[k] > 0.0)) {
      report(-2, "vumat_cartesian: density must be positive");
      return;
    }
    for (int j = 0; j < 3; ++j)
      if (!(charlength[k + nb * j] > 0.0)) {
        report(-2, "vumat_cartesian: characteristic lengths must be positive");
        return;
      }
  }
  if (m.criterion_flag >= 3 && m.criterion_flag <= 6) {
    report(-2, "vumat_cartesian: criteria 3 to 6 are not available in this build");
    return;
  }

  auto sv = [&](std::int64_t k, int pos) -> double& { return statenew[k + nb * (pos - 1)]; };
  auto so = [&](std::int64_t k, int pos) { return stateold[k + nb * (pos - 1)]; };
  const double e11m = 0.5 * (m.e11t + m.e11c), e22m = 0.5 * (m.e22t + m.e22c);

  for (std::int64_t k = 0; k < nb; ++k) {
    double de[6], strain_ela[6], stress[6], cstiff[36];
    for (int i = 0; i < 6; ++i) de[i] = straininc[k + nb * i];

    if (totaltime == 0.0) {
      Stiffness(m, e11m, e22m, cstiff);
      MatVec(cstiff, de, stress);
      for (int p = kWStat; p <= kRs + 8; ++p) sv(k, p) = 0.0;
      for (int p = kStrainIn; p <= kTauMax + 2; ++p) sv(k, p) = 0.0;
      for (int i = 0; i < 6; ++i) {
        sv(k, kStrain + i) = de[i];
        sv(k, kStrainMaxTau + i) = de[i];
        strain_ela[i] = de[i];
      }
    } else {
      double straintotal[6], strain_in[6], rs_old[9], w_stat[9], w_deg[6], c_deg[36], stress_tmp[6];
      for (int i = 0; i < 6; ++i) {
        straintotal[i] = so(k, kStrain + i) + de[i];
        strain_in[i] = so(k, kStrainIn + i);
        strain_ela[i] = straintotal[i] - strain_in[i];
      }
      for (int i = 0; i < 9; ++i) {
        rs_old[i] = so(k, kRs + i);
        w_stat[i] = so(k, kWStat + i);
      }
      const double e11 = straintotal[0] > 0.0 ? m.e11t : m.e11c;
      const double e22 = straintotal[1] > 0.0 ? m.e22t : m.e22c;
      DamageInForce(w_stat, straintotal, w_deg);
      Stiffness(m, e11, e22, cstiff);
      DamagedStiffness(m, e11, e22, w_deg, c_deg);
      MatVec(c_deg, strain_ela, stress_tmp);

      // Failure measures.
      double effort[9] = {}, deg_ctrl[9] = {}, s_ctrl[9] = {}, effort6[6] = {};
      auto split = [](const double* v, double* out) {
        for (int d = 0; d < 3; ++d) {
          out[2 * d] = std::max(v[d], 0.0);
          out[2 * d + 1] = std::min(v[d], 0.0);
        }
        out[6] = v[3]; out[7] = v[4]; out[8] = v[5];
      };
      if (m.es_flag == 1) {
        split(strain_ela, effort);
        for (int s = 0; s < 3; ++s) effort[6 + s] = std::min(std::fabs(m.xi[6 + s]), std::fabs(strain_ela[3 + s]));
        split(strain_ela, deg_ctrl);
        split(stress_tmp, s_ctrl);
        std::copy(strain_ela, strain_ela + 6, effort6);
      } else if (m.es_flag == 2) {
        split(stress_tmp, effort);
        std::copy(stress_tmp, stress_tmp + 6, effort6);
        split(strain_ela, deg_ctrl);
        split(stress_tmp, s_ctrl);
      }

      double rs[9];
      for (int i = 0; i < 9; ++i) rs[i] = std::min(std::max(rs_old[i], 0.0), 1.0);
      if (m.criterion_flag == 1) {
        for (int z = 0; z < 6; ++z) {
          const int d = kModeDir[z], p = kPairP[d], q = kPairQ[d];
          const double w = m.a_shear[z];
          auto ratio = [&](int j) { return m.xi[j] != 0.0 ? effort[j] / m.xi[j] : 0.0; };
          const double f = std::sqrt(ratio(z) * ratio(z) + w * ratio(p) * ratio(p) + w * ratio(q) * ratio(q));
          const double eps_eq = std::sqrt(deg_ctrl[z] * deg_ctrl[z] + w * deg_ctrl[p] * deg_ctrl[p] +
                                          w * deg_ctrl[q] * deg_ctrl[q]);
          double eps0, eps1;
          if (rs_old[z] <= 0.0) {
            sv(k, kEffort + z) = f;
            // A mode does not initiate while its equivalent strain is 0.
            if (!(f >= 1.0) || eps_eq <= 0.0) continue;
            eps0 = eps_eq / std::pow(f, 0.25);
            const double sig_eq = (s_ctrl[z] * deg_ctrl[z] + std::fabs(w * deg_ctrl[p] * s_ctrl[p]) +
                                   std::fabs(w * deg_ctrl[q] * s_ctrl[q])) / eps0;
            const double g = (m.gc[z] * s_ctrl[z] * s_ctrl[z] + w * m.gc[p] * s_ctrl[p] * s_ctrl[p] +
                              w * m.gc[q] * s_ctrl[q] * s_ctrl[q]) / (sig_eq * sig_eq);
            const double len = charlength[k + nb * d];
            eps1 = std::max(2.0 * g / (std::fabs(sig_eq) * len), 1.1 * eps0);
            sv(k, kStrainR0 + z) = eps0;
            sv(k, kStrainR1 + z) = eps1;
            sv(k, kSigEq + z) = sig_eq;
          } else {
            eps0 = so(k, kStrainR0 + z);
            eps1 = so(k, kStrainR1 + z);
          }
          rs[z] = std::min(std::max({rs_old[z], 0.0, Damage(eps0, eps1, eps_eq)}), 1.0);
        }
      } else if (m.criterion_flag == 2) {
        static constexpr int kLen[9] = {0, 0, 1, 1, 2, 2, 1, 2, 1};
        for (int z = 0; z < 9; ++z) {
          const double x = std::fabs(deg_ctrl[z]);
          double eps0, eps1;
          if (rs_old[z] <= 0.0) {
            if (effort[z] == 0.0 || m.xi[z] == 0.0) continue;
            const double f = std::fabs(effort[z] / m.xi[z]);
            if (!(f >= 1.0) || x <= 0.0) continue;
            eps0 = x / std::pow(f, 0.25);
            const double len = charlength[k + nb * kLen[z]];
            const double strainx1 = std::max(2.0 * m.gc[z] / (m.xstr[z] * len), 1.1 * m.strainx0[z]);
            eps1 = std::max(strainx1 * m.strainx0[z] / eps0, 1.1 * eps0);
            sv(k, kStrainR0 + z) = eps0;
            sv(k, kStrainR1 + z) = eps1;
          } else {
            eps0 = so(k, kStrainR0 + z);
            eps1 = so(k, kStrainR1 + z);
          }
          rs[z] = std::min(std::max({rs_old[z], 0.0, Damage(eps0, eps1, x)}), 1.0);
        }
      }

      // Stiffness damage from the mode damage.
      if (m.stiff_deg_flag == 1) {
        double scratch[36];
        degradation::DegradationFromModes(rs, w_stat, m.dmgacc_flag == 1, scratch);
      } else {
        std::fill(w_stat, w_stat + 9, 0.0);
      }
      for (int i = 0; i < 9; ++i) w_stat[i] = std::min(std::max(w_stat[i], 0.0), m.wmax[i]);
      DamageInForce(w_stat, straintotal, w_deg);

      // Permanent strains of the normal directions.
      if (m.perm_flag == 1) {
        if (rs[0] >= 1.0) {
          strain_in[0] = std::min(std::max(0.9 * straintotal[0], strain_in[0]), 30.0 * m.strainx0[0]);
          const double e = straintotal[0] - strain_in[0];
          strain_ela[0] = std::max(e, 0.0) + std::min(0.5 * std::max(-m.strainx0[1], e), 0.0);
          if (strain_ela[0] < 0.0) w_deg[0] = 0.2;
        }
        if (rs[2] >= 1.0) {
          strain_in[1] = std::min(std::max({strain_in[1], 0.0, 0.8 * straintotal[1]}), 50.0 * m.strainx0[2]);
          const double e = straintotal[1] - strain_in[1];
          strain_ela[1] = std::max(e, 0.0) + std::min(std::max(-0.75 * m.strainx0[3], e), 0.0);
          if (strain_ela[1] < 0.0) w_deg[1] = 0.2;
        }
      }

      DamagedStiffness(m, e11, e22, w_deg, c_deg);
      double r1[6], r2[6], r3[6];
      for (int i = 0; i < 6; ++i) {
        r1[i] = de[i] / dt;
        const double ex = std::min(std::max(std::fabs(r1[i]) - 500.0, 0.0), 5000.0);
        r2[i] = std::copysign(ex * ex, r1[i]);
        r3[i] = std::fabs(r2[i]) * r1[i];
      }
      double comb[6];
      for (int i = 0; i < 6; ++i) comb[i] = strain_ela[i] + m.damp1 * r1[i] + m.damp2 * r2[i] + m.damp3 * r3[i];
      MatVec(c_deg, comb, stress);

      if (so(k, kStatus) != 0.0 && w_stat[0] + w_stat[1] >= kDeleteSum) sv(k, kStatus) = 0.0;
      for (int i = 0; i < 9; ++i) {
        sv(k, kWStat + i) = w_stat[i];
        sv(k, kRs + i) = rs[i];
      }
      for (int i = 0; i < 6; ++i) {
        sv(k, kStrain + i) = straintotal[i];
        sv(k, kStrainIn + i) = strain_in[i];
      }
    }

    for (int i = 0; i < 6; ++i) stressnew[k + nb * i] = stress[i];
    // Energies per unit mass.
    const double q = sv(k, kStatus), rho = density[k];
    double enerela = 0.0, power = 0.0;
    for (int i = 0; i < 6; ++i) {
      const double mid = 0.5 * (stressold[k + nb * i] + stress[i]);
      const double w = i < 3 ? 1.0 : 2.0;
      enerela += (i < 3 ? 0.5 : 1.0) * stress[i] * strain_ela[i];
      power += w * mid * de[i];
    }
    enerinternnew[k] = enerinternold[k] + q * power / rho;
    enerinelasnew[k] = enerinternnew[k] - q * enerela / rho;
  }
  (void)kPhiFrac;
}

}  // namespace taviro::toplevel
