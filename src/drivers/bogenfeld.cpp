// Explicit Bogenfeld ply material: fibre damage with bilinear softening and an
// inter-fibre crack band on the Wiegand fracture plane.
#include "drivers/bogenfeld.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "core/utility_arrays.hpp"
#include "failure/degradation.hpp"
#include "failure/evocollection.hpp"
#include "failure/mccollection.hpp"
#include "math/arith.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

namespace {

// State positions (1-based, as the host numbers them).
constexpr int kDamage = 1;          // 1-4   fibre tension, fibre compression, inter-fibre, fourth (limit 0)
constexpr int kIffOnsetStrain = 7;  // 7     inter-fibre onset strain
constexpr int kIffOnsetStress = 8;  // 8     inter-fibre onset stress
constexpr int kIffEnergy = 9;       // 9     inter-fibre mixed fracture energy
constexpr int kIffEffort = 10;      // 10    largest inter-fibre (Wiegand) effort
constexpr int kIffFinalStrain = 11; // 11    inter-fibre final strain
constexpr int kIffAngle = 12;       // 12    fracture-plane angle, degrees from the XZ plane
constexpr int kFtOnsetStrain = 13;  // 13-15 fibre tension: onset strain, final strain, fracture energy
constexpr int kFtFinalStrain = 14;
constexpr int kFtEnergy = 15;
constexpr int kFcOnsetStrain = 16;  // 16-17 fibre compression: onset strain, final strain
constexpr int kFcFinalStrain = 17;
constexpr int kFtEffort = 18;       // 18    largest fibre-tension effort
constexpr int kStatus = 19;         // 19    1 active, 0 deleted (the host's deletion variable)
constexpr int kFcEffort = 20;       // 20    largest fibre-compression effort
constexpr int kStrain = 21;         // 21-26 total strain (tensor shear)
constexpr int kStrainIn = 27;       // 27-32 inelastic strain (read, kept)
constexpr int kPlyLayer = 33;       // 33    one-value property list: layer id of the card ply (first point)
constexpr int kPlySection = 34;     // 34    one-value property list: section id of the card ply (first point)
constexpr int kFtOnsetStress = 45;  // 45    fibre-tension onset stress
constexpr int kFcOnsetStress = 46;  // 46    fibre-compression onset stress
constexpr int kCrackState = 47;     // 47    1 open, -1 closed, 0 no crack yet
constexpr int kNumState = 47;
constexpr int kNumPropsDamage = 29;

constexpr double kWmax[4] = {0.999, 0.97, 0.99, 0.0};
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kUnitX[3] = {1.0, 0.0, 0.0};

// Cyclic (11, 22, 33, 12, 23, 13) to Voigt (11, 22, 33, 23, 13, 12) vector.
inline void cyclic_to_voigt(const double* c, double* v) {
  v[0] = c[0]; v[1] = c[1]; v[2] = c[2]; v[3] = c[4]; v[4] = c[5]; v[5] = c[3];
}

// Bilinear softening damage at the equivalent strain e; no damage while e is
// not positive.
inline double softening(double eps0, double eps1, double e) {
  if (!(e > 0.0)) return 0.0;
  return eps1 * (e - eps0) / (e * (eps1 - eps0));
}

// Keeps the plane-stress form of a shell stiffness held in a 6 x 6 cyclic
// matrix: only the 11, 22, 12 rows and columns carry terms.
inline void plane_stress_form(double* c) {
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) {
      const bool inplane = (i == 0 || i == 1 || i == 3) && (j == 0 || j == 1 || j == 3);
      if (!inplane) c[i + 6 * j] = 0.0;
    }
}

// Plane-stress reduction of a 6 x 6 cyclic stiffness (shear diagonal on
// tensor components, engineering strains): condenses 33, 23 and 13 and gives
// the thickness-strain coefficients (33 strain per 11, 22 and 12 stress).
// False when the matrix is singular.
bool plane_stress_reduction(const double* c, double* q, double* eps33) {
  // Gauss-Jordan inverse (6 x 6, partial pivoting).
  double a[36];
  std::copy(c, c + 36, a);
  double inv[36] = {};
  for (int i = 0; i < 6; ++i) inv[i + 6 * i] = 1.0;
  for (int col = 0; col < 6; ++col) {
    int p = col;
    for (int r = col + 1; r < 6; ++r)
      if (std::fabs(a[r + 6 * col]) > std::fabs(a[p + 6 * col])) p = r;
    if (!(std::fabs(a[p + 6 * col]) > 0.0)) return false;
    if (p != col)
      for (int j = 0; j < 6; ++j) {
        std::swap(a[p + 6 * j], a[col + 6 * j]);
        std::swap(inv[p + 6 * j], inv[col + 6 * j]);
      }
    const double piv = a[col + 6 * col];
    for (int j = 0; j < 6; ++j) {
      a[col + 6 * j] /= piv;
      inv[col + 6 * j] /= piv;
    }
    for (int r = 0; r < 6; ++r) {
      if (r == col) continue;
      const double f = a[r + 6 * col];
      if (f == 0.0) continue;
      for (int j = 0; j < 6; ++j) {
        a[r + 6 * j] -= f * a[col + 6 * j];
        inv[r + 6 * j] -= f * inv[col + 6 * j];
      }
    }
  }
  // In-plane compliance (11, 22, 12) and its inverse.
  constexpr int ip[3] = {0, 1, 3};
  double m[9];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) m[i + 3 * j] = inv[ip[i] + 6 * ip[j]];
  const double det = m[0] * (m[4] * m[8] - m[7] * m[5]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
                     m[6] * (m[1] * m[5] - m[4] * m[2]);
  if (!(std::fabs(det) > 0.0)) return false;
  double mi[9];
  mi[0] = (m[4] * m[8] - m[7] * m[5]) / det;
  mi[3] = (m[6] * m[5] - m[3] * m[8]) / det;
  mi[6] = (m[3] * m[7] - m[6] * m[4]) / det;
  mi[1] = (m[7] * m[2] - m[1] * m[8]) / det;
  mi[4] = (m[0] * m[8] - m[6] * m[2]) / det;
  mi[7] = (m[6] * m[1] - m[0] * m[7]) / det;
  mi[2] = (m[1] * m[5] - m[4] * m[2]) / det;
  mi[5] = (m[3] * m[2] - m[0] * m[5]) / det;
  mi[8] = (m[0] * m[4] - m[3] * m[1]) / det;
  std::fill(q, q + 36, 0.0);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) q[ip[i] + 6 * ip[j]] = mi[i + 3 * j];
  for (int i = 0; i < 3; ++i) eps33[i] = inv[2 + 6 * ip[i]];
  return true;
}

// Material constants of one call.
struct Material {
  double c[36];            // undamaged stiffness, cyclic order, G on the shear diagonal (shells: plane stress)
  double eps33[3];         // shells: thickness strain per 11, 22, 12 stress increment
  double x11t, x22t, x11c, x22c, x12;
  double gc_ft, gc_fc;
  double frac[4];          // inter-fibre fracture energies: normal tension, compression, shear, shear
  bool damage;             // the damage model runs (full property list)
  bool allzero;            // every property is 0
};

// Property source by the length of the list.  False (after a -2 report) when
// the list gives no stiffness.
bool read_material(Material& m, const double* props, int nprops, const double* stateold, std::int64_t nb,
                   bool shell) {
  m = Material{};
  m.allzero = true;
  for (int i = 0; i < nprops; ++i)
    if (props[i] != 0.0) m.allzero = false;
  double ply[9] = {};
  bool have_ply = false;
  double c6[36] = {};  // cyclic 6 x 6 from a packed list
  if (nprops == 1) {
    using materialdata::peprops;
    // The ids sit in slots the material leaves alone, apart from the strain.
    const double l = stateold[0 + nb * (kPlyLayer - 1)], s = stateold[0 + nb * (kPlySection - 1)];
    const bool ok = peprops.allocated() && peprops.extent(1) >= 9 && l >= 1.0 && s >= 1.0 &&
                    l < peprops.extent(2) + 1.0 && s < peprops.extent(3) + 1.0;
    if (!ok) {
      report(-2, "vumat_bogenfeld: no ply properties for the layer and section ids of the block");
      return false;
    }
    double elastic[9];
    for (int i = 0; i < 9; ++i) elastic[i] = peprops(i + 1, static_cast<index_t>(l), static_cast<index_t>(s));
    lamina::GetNyeProperties(elastic, ply, 9);
    have_ply = true;
  } else if (nprops >= 2 && nprops <= 9) {
    if (nprops != 2 && nprops != 5 && nprops != 9) {
      report(-2, "vumat_bogenfeld: unsupported number of elastic properties");
      return false;
    }
    lamina::GetNyeProperties(props, ply, nprops);
    have_ply = true;
  } else if (nprops == 21) {
    double lu[36];
    utility::GetUnpackedTriangle(lu, props, 6, 21, "F");
    utility::Symmetrize(lu, c6, 6);
  } else if (nprops >= kNumPropsDamage) {
    const double p[9] = {props[0], props[1], props[2], props[6], props[7], props[8], props[3], props[4], props[5]};
    std::copy(p, p + 9, ply);
    have_ply = true;
    m.damage = true;
    m.x11t = props[9];
    m.x22t = props[10];
    m.x11c = std::fabs(props[12]);
    m.x22c = std::fabs(props[13]);
    m.x12 = props[15];
    m.gc_ft = props[24];
    m.gc_fc = props[25];
    m.frac[0] = props[26];
    m.frac[1] = props[27];
    m.frac[2] = props[28];
    m.frac[3] = props[28];
  } else {
    report(-2, "vumat_bogenfeld: the damage model needs 29 properties");
    return false;
  }

  if (m.allzero) {
    // An all-zero list carries no stiffness (its moduli would divide 0 by 0):
    // the predictor keeps the old stress.
    std::fill(m.c, m.c + 36, 0.0);
  } else if (have_ply) {
    if (shell) {
      // Reduced plane-stress form, in the block order 11, 22, 33, 12.
      const int psflag = 0;
      double c4[16];
      lamina::GetNyeStiffnessMatrix(ply, c4, 4, &psflag);
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) m.c[i + 6 * j] = c4[i + 4 * j];
      // d_eps33 = -(nu13/E1) d_s11 - (nu23/E2) d_s22.
      m.eps33[0] = -ply[4] / ply[0];
      m.eps33[1] = -ply[5] / ply[1];
      m.eps33[2] = 0.0;
    } else {
      double nye[36], voigt[36];
      lamina::GetNyeStiffnessMatrix(ply, nye, 6);
      lamina::FlipVoigtNyeNotation(nye, voigt, 6);
      lamina::FlipVoigtCyclicNotation(voigt, m.c, 6, -1);
    }
  } else if (shell) {
    if (!plane_stress_reduction(c6, m.c, m.eps33)) {
      report(-2, "vumat_bogenfeld: the packed stiffness is singular");
      return false;
    }
  } else {
    std::copy(c6, c6 + 36, m.c);
  }
  return true;
}

}  // namespace

void vumat_bogenfeld(int ndir, int /*lanneal*/, double /*steptime*/, double totaltime, double dt,
                     std::string_view /*cmname*/, const double* /*coordmp*/, const double* charlength,
                     const double* props, const double* density, double* straininc,
                     const double* /*relspininc*/, const double* /*tempold*/, const double* /*stretchold*/,
                     const double* /*defgradold*/, const double* /*fieldold*/, const double* stressold,
                     const double* stateold, const double* enerinternold, const double* /*enerinelasold*/,
                     const double* /*tempnew*/, const double* /*stretchnew*/, const double* /*defgradnew*/,
                     const double* /*fieldnew*/, double* stressnew, double* statenew, double* enerinternnew,
                     double* enerinelasnew, int nblock, int nshr, int nstatev, int /*nfieldv*/, int nprops) {
  if (nblock <= 0) return;
  const std::int64_t nb = nblock;
  const std::int64_t ntens64 = static_cast<std::int64_t>(ndir) + nshr;
  // Outputs as zeroed at the start of the call; the state starts as the old state.
  if (ntens64 > 0) std::fill(stressnew, stressnew + nb * ntens64, 0.0);
  std::fill(enerinternnew, enerinternnew + nb, 0.0);
  std::fill(enerinelasnew, enerinelasnew + nb, 0.0);
  if (nstatev > 0) std::copy(stateold, stateold + nb * nstatev, statenew);

  if (ndir != 3 || (nshr != 3 && nshr != 1)) {
    report(-2, "vumat_bogenfeld: only 3 direct with 3 or 1 shear components are supported");
    return;
  }
  if (nstatev < kNumState) {
    report(-2, "vumat_bogenfeld: at least 47 state variables are needed");
    return;
  }
  if (!(dt > 0.0)) {
    report(-2, "vumat_bogenfeld: the time increment must be positive");
    return;
  }
  for (std::int64_t k = 0; k < nb; ++k) {
    if (!(density[k] > 0.0)) {
      report(-2, "vumat_bogenfeld: density must be positive");
      return;
    }
    for (int j = 0; j < 3; ++j)
      if (!(charlength[k + nb * j] > 0.0)) {
        report(-2, "vumat_bogenfeld: characteristic lengths must be positive");
        return;
      }
  }
  const bool shell = nshr == 1;
  const int ntens = static_cast<int>(ntens64);
  // Block component i sits at cyclic position i (11, 22, 33, 12 first).
  Material m;
  if (nprops < 1 || !read_material(m, props, nprops, stateold, nb, shell)) {
    if (nprops < 1) report(-2, "vumat_bogenfeld: the damage model needs 29 properties");
    return;
  }
  const bool skip_damage = m.allzero || totaltime == 0.0;

  const double zero6[6] = {};
  const int face = 2;
  const double sainc = 5.0;
  const int gsflag = 1;
  auto sv = [&](std::int64_t k, int pos) -> double& { return statenew[k + nb * (pos - 1)]; };
  auto so = [&](std::int64_t k, int pos) { return stateold[k + nb * (pos - 1)]; };

  for (std::int64_t k = 0; k < nb; ++k) {
    double de[6] = {}, s_old[6] = {}, ds[6] = {}, stress[6], ela[6] = {};
    for (int i = 0; i < ntens; ++i) {
      de[i] = straininc[k + nb * i];
      s_old[i] = stressold[k + nb * i];
    }
    // Elastic predictor; shells take their thickness strain from plane stress.
    lamina::GetStressVector(ds, m.c, zero6, de, 3, false, true, 6);
    if (shell) {
      de[2] = m.eps33[0] * ds[0] + m.eps33[1] * ds[1] + m.eps33[2] * ds[3];
      straininc[k + nb * 2] = de[2];
    }
    for (int i = 0; i < 6; ++i) stress[i] = s_old[i] + ds[i];

    if (!skip_damage) {
      double total[6] = {};
      for (int i = 0; i < ntens; ++i) {
        total[i] = so(k, kStrain + i) + de[i];
        ela[i] = total[i] - so(k, kStrainIn + i);
      }
      double cdeg[36];
      std::copy(m.c, m.c + 36, cdeg);
      double dmg[4] = {so(k, kDamage), so(k, kDamage + 1), so(k, kDamage + 2), so(k, kDamage + 3)};

      if (m.damage) {
        const double d_ft_old = dmg[0], d_fc_old = dmg[1], d_iff_old = dmg[2];
        // Fibre tension, judged by the stress at the start of the increment.
        if (s_old[0] > 0.0) {
          const double f = std::fabs(s_old[0]) / m.x11t;
          sv(k, kFtEffort) = std::max(so(k, kFtEffort), f);
          const double e = std::sqrt(ela[0] * ela[0] + ela[3] * ela[3] + ela[5] * ela[5]);
          double eps0 = so(k, kFtOnsetStrain), eps1 = so(k, kFtFinalStrain);
          bool evolve = d_ft_old > 0.0;
          if (!(d_ft_old > 0.0) && f >= 1.0) {
            eps0 = e / (f * f);
            const double s = std::fabs(s_old[0]);
            eps1 = evocollection::CrackBandFinalStrain(eps0, s, m.gc_ft, charlength[k]);
            sv(k, kFtOnsetStrain) = eps0;
            sv(k, kFtFinalStrain) = eps1;
            sv(k, kFtEnergy) = m.gc_ft;
            sv(k, kFtOnsetStress) = s;
            evolve = true;
          }
          if (evolve) dmg[0] = std::min(std::max(d_ft_old, softening(eps0, eps1, e)), kWmax[0]);
        }
        // Fibre compression.
        if (s_old[0] < 0.0) {
          const double f = std::fabs(s_old[0]) / m.x11c;
          sv(k, kFcEffort) = std::max(so(k, kFcEffort), f);
          const double ec = std::max(-ela[0], 0.0);
          const double e = std::sqrt(ec * ec + ela[3] * ela[3] + ela[5] * ela[5]);
          double eps0 = so(k, kFcOnsetStrain), eps1 = so(k, kFcFinalStrain);
          bool evolve = d_fc_old > 0.0;
          if (!(d_fc_old > 0.0) && f >= 1.0) {
            eps0 = e / std::sqrt(std::sqrt(f));
            const double s = std::fabs(s_old[0]);
            eps1 = std::max(2.0 * m.gc_fc / (charlength[k] * s), 1.5 * eps0);
            sv(k, kFcOnsetStrain) = eps0;
            sv(k, kFcFinalStrain) = eps1;
            sv(k, kFcOnsetStress) = s;
            evolve = true;
          }
          if (evolve) dmg[1] = std::min(std::max(d_fc_old, softening(eps0, eps1, e)), kWmax[1]);
        }
        // Combined fibre damage on the fibre direction and the shears 12, 13.
        const double w = 1.0 - (1.0 - dmg[0]) * (1.0 - dmg[1]);
        if (w != 0.0) {
          double dm[36];
          std::fill(dm, dm + 36, 1.0);
          const double r = 1.0 - w, rs = 1.0 - 2.0 * w / 3.0;
          dm[0 + 6 * 0] = dm[1 + 6 * 0] = dm[2 + 6 * 0] = dm[0 + 6 * 1] = dm[0 + 6 * 2] = r;
          dm[3 + 6 * 3] = dm[5 + 6 * 5] = rs;
          double t[36];
          math::HadamardProduct(m.c, dm, t, 6, 6);
          std::copy(t, t + 36, cdeg);
        }

        // Inter-fibre cracking on the Wiegand fracture plane.
        double rec[4] = {so(k, kIffOnsetStrain), so(k, kIffOnsetStress), so(k, kIffEnergy), so(k, kIffFinalStrain)};
        const double chl[3] = {charlength[k], charlength[k + nb], charlength[k + 2 * nb]};
        // The crack band works on engineering shear strains, the strains
        // conjugate to the stress: with the tensor shears of the explicit
        // increments a shear crack would dissipate twice its energy.
        double ela_v[6];
        cyclic_to_voigt(ela, ela_v);
        for (int i = 3; i < 6; ++i) ela_v[i] *= 2.0;
        if (!(so(k, kIffEffort) >= 1.0)) {
          double st[6];
          lamina::GetStressVector(st, cdeg, ela, zero6, 3, true, true, 6);
          double theta = -1.0;
          const double effort = mccollection::MCrckWiegand(st[1], st[2], st[3], st[5], st[4], m.x22t, m.x22c, m.x12,
                                                           &theta, nullptr, &sainc, &gsflag);
          const double top = std::max(so(k, kIffEffort), effort);
          sv(k, kIffEffort) = top;
          if (top >= 1.0) {
            const double phi = lamina::GetPhiMeasuredFromXZPlane(theta, true);
            sv(k, kIffAngle) = phi * kDegPerRad;
            double st_v[6];
            cyclic_to_voigt(st, st_v);
            const double fp[5] = {phi, m.frac[0], m.frac[1], m.frac[2], m.frac[3]};
            for (double& r : rec) r = -1.0;
            degradation::BogenfeldDegradation(rec, st_v, ela_v, chl, fp, 3, 4, 5);
            sv(k, kIffOnsetStrain) = rec[0];
            sv(k, kIffOnsetStress) = rec[1];
            sv(k, kIffEnergy) = rec[2];
            sv(k, kIffFinalStrain) = rec[3];
          }
        } else {
          const double phi = so(k, kIffAngle) / kDegPerRad;
          const double fp[5] = {phi, m.frac[0], m.frac[1], m.frac[2], m.frac[3]};
          const double d = degradation::BogenfeldDegradation(rec, zero6, ela_v, chl, fp, 3, 4, 5);
          dmg[2] = std::max(d_iff_old, std::min(std::max(d, 0.0), kWmax[2]));
          if (dmg[2] != 0.0) {
            // Crack state from the stress at the start of the increment.
            double tv[3] = {0.0, 0.0, 0.0};
            lamina::GetTVectorFromArbitraryRotation(phi, kUnitX, s_old[0], s_old[1], s_old[2], s_old[3], s_old[5],
                                                    s_old[4], tv, &face);
            const int crack = tv[0] < 0.0 ? -1 : 1;
            sv(k, kCrackState) = crack;
            double cv[36], dv[36];
            lamina::FlipVoigtCyclicNotation(cdeg, cv, 6, 1);
            degradation::TensorDegradation(cv, dv, phi, dmg[2], 2, crack);
            lamina::FlipVoigtCyclicNotation(dv, cdeg, 6, -1);
            if (shell) plane_stress_form(cdeg);
          }
        }
      }

      lamina::GetStressVector(stress, cdeg, ela, zero6, 3, true, true, 6);
      for (int i = 0; i < 4; ++i) dmg[i] = std::min(std::max(dmg[i], 0.0), kWmax[i]);
      if (m.damage && (dmg[0] >= kWmax[0] || dmg[1] >= kWmax[1])) sv(k, kStatus) = 0.0;
      for (int i = 0; i < 4; ++i) sv(k, kDamage + i) = dmg[i];
      for (int i = 0; i < ntens; ++i) sv(k, kStrain + i) = total[i];
    }

    for (int i = 0; i < ntens; ++i) stressnew[k + nb * i] = stress[i];
    // Energies per unit mass.
    double work = 0.0, u = 0.0;
    lamina::GetSpecificStrainEnergy(work, stress, s_old, zero6, de, 3, false, true, 6);
    lamina::GetSpecificStrainEnergy(u, stress, zero6, ela, zero6, 3, true, true, 6);
    const double q = sv(k, kStatus), rho = density[k];
    enerinternnew[k] = enerinternold[k] + q * work / rho;
    enerinelasnew[k] = enerinternnew[k] - q * u / rho;
  }
}

}  // namespace taviro::toplevel
