// Isotropic nonlinear elastic laws of `elasticity`.
#include <cmath>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/state.hpp"
#include "mechanics/elasticity.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"
#include "mechanics/resin.hpp"

namespace taviro::elasticity {

namespace {

// 0.01f widened to double is the single-precision value nearest 0.01, slightly below it, and the
// loop compares against that value.
constexpr float kTolerance = 0.01f;       // single-precision tolerance of the secant loop
// The two caps keep 1 - 2 nu at no less than 0.08 and 0.06 respectively, so the denominators with
// 1 - 2 nu stay positive.
constexpr double kNuCap = 0.46;           // Poisson-ratio cap of the secant law
constexpr double kNuEffCap = 0.47;        // cap of the non-constant Poisson law
constexpr double kNuSlope = 4e-5;         // Poisson-ratio rise per unit modulus loss
constexpr double kSqrtThreeHalves = 1.224744871391589;
constexpr double kSqrtTwo = 1.414213562373095;

// `who` is the second part of the reports below and starts with its own
// blank: a report trims the trailing blanks of its first part.
bool dimensions_ok(double* stress, int ntens, int ndi, const char* who) {
  // On refusal, only the first ntens stress entries are zeroed.
  if (ntens == 6 && ndi == 3) return true;
  for (int i = 0; i < ntens; ++i) stress[i] = 0.0;
  report(-2, "Unsupported dimensions in", who);
  return false;
}

// A refusal writes nothing to the tensor.
bool tensor_ok(int ndi, const char* who) {
  if (ndi >= 1 && ndi <= 3) return true;
  report(-2, "Unsupported dimension in", who);
  return false;
}

// Strain tensor (tensor shear) of a six-component Nye strain.
void strain_tensor(const double* s, double e[3][3]) {
  // Nye positions 4, 5 and 6 are 12, 13 and 23; each engineering shear is halved into both
  // symmetric slots.
  e[0][0] = s[0], e[1][1] = s[1], e[2][2] = s[2];
  e[0][1] = e[1][0] = s[3] / 2.0;
  e[0][2] = e[2][0] = s[4] / 2.0;
  e[1][2] = e[2][1] = s[5] / 2.0;
}

// The Nye vector of a symmetric 3 x 3 tensor stored with leading dimension 3.
void nye(const double* t, double* v) { lamina::NyeNotation(t, v); }

// s(i,j) = a d(i,j) plus b tr on the diagonal, over the ndi x ndi block.
void split(double a, double b, double tr, const double* d, double* s, int ndi) {
  // s has leading dimension 3 and d has leading dimension ndi. For ndi 2, d[0..3] feed s[0], s[1],
  // s[3] and s[4], and the rest of s is left as it was.
  for (int j = 0; j < ndi; ++j)
    for (int i = 0; i < ndi; ++i) s[j * 3 + i] = a * d[j * ndi + i] + (i == j ? b * tr : 0.0);
}

}  // namespace

void GetStressFromNonlinearIsotropic(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                     int /*nprops*/) {
  if (!dimensions_ok(stress, ntens, ndi, " GetStressFromNonlinearIsotropic")) return;
  const double eini = props[0], gamman = props[1], gini = props[2], nuini = props[3], gammas = props[4];
  // nn is the norm of the normal strains and ns the norm of the engineering shears. The shear
  // modulus g softens with ns alone and is not iterated.
  const double nn = std::sqrt(strain[0] * strain[0] + strain[1] * strain[1] + strain[2] * strain[2]);
  const double ns = std::sqrt(strain[3] * strain[3] + strain[4] * strain[4] + strain[5] * strain[5]);
  const double g = gini / (1.0 + gammas * ns);
  const double tol = kTolerance;
  // update maps a Poisson ratio x to a modulus and a new ratio. The larger x is, the less nn
  // softens E, and nu rises by kNuSlope per unit of lost modulus, up to kNuCap.
  auto update = [&](double x, double& e, double& nu) {
    e = eini / (1.0 + gamman * nn / std::sqrt(1.0 + x * x));
    nu = std::fmin(nuini + kNuSlope * (eini - e), kNuCap);
  };
  double ea, nua, eb, nub;
  update(nuini, ea, nua);
  update(nua, eb, nub);
  double e = eb, nu = nub;
  // The loop runs only when the ratio changes by more than the relative tolerance between the
  // first two evaluations; a NaN ratio also enters the loop.
  if (!(std::fabs(nua - nub) / nub <= tol)) {
    double eprev = ea, ecur = eb, nucur = nub;
    int pass = 0;
    for (;;) {
      // The loop stops when E settles within the tolerance or after six passes (passes 0 to 5 are
      // printed), or inside the pass when nu settles.
      if (std::fabs(eprev - ecur) / ecur <= tol || pass > 5) break;
      fortio::print("Iteration ", pass);
      ++pass;
      double enew, nunew;
      update(nucur, enew, nunew);
      if (std::fabs(nucur - nunew) / nunew <= tol) {
        ecur = enew, nucur = nunew;
        break;
      }
      eprev = ecur;
      ecur = enew, nucur = nunew;
    }
    e = ecur, nu = nucur;
  }
  // For the normal block, E 1 and nu 0.25 give f = 1/(1.25*0.5) = 1.6, a diagonal of 1.2 and an
  // off-diagonal of 0.4. The shears get g times the engineering shear.
  const double f = e / ((1.0 + nu) * (1.0 - 2.0 * nu));
  const double diag = f * (1.0 - nu), off = f * nu;
  for (int i = 0; i < 3; ++i) {
    double acc = 0.0;
    for (int j = 0; j < 3; ++j) acc += (i == j ? diag : off) * strain[j];
    stress[i] = acc;
  }
  for (int i = 3; i < 6; ++i) stress[i] = g * strain[i];
}

void GetStressFromIsotropicViscoElasticity(double* stress, const double* strain, const double* props, int ntens,
                                           int ndi, int /*nprops*/) {
  if (!dimensions_ok(stress, ntens, ndi, " GetStressFromIsotropicViscoElasticity")) return;
  const double e = props[0], gamma = props[1], nu = props[2], num = props[3], law = props[4];
  double t[3][3];
  strain_tensor(strain, t);
  const double tr = lamina::GetTrace(strain, ntens);
  double d[9], s[9] = {};
  double normdev = 0.0, diag = 0.0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // d is the deviator stored column by column with leading dimension 3, as the tensor laws
      // expect. normdev is its Frobenius norm, and normvol is the magnitude of the diagonal sum.
      d[j * 3 + i] = t[i][j] - (i == j ? tr / 3.0 : 0.0);
      normdev += d[j * 3 + i] * d[j * 3 + i];
    }
  normdev = std::sqrt(normdev);
  for (int i = 0; i < 3; ++i) diag += t[i][i];
  const double normvol = std::fabs(diag);
  // The shear and bulk moduli come from E and nu: E 210 and nu 0.3 give g of about 80.77 and k of
  // 175. gamma is scaled separately for each part.
  const double g = e / (2.0 * (1.0 + nu)), k = e / (3.0 * (1.0 - 2.0 * nu));
  const double gammag = kSqrtThreeHalves * gamma / (1.0 + nu), gammak = gamma / (1.0 - 2.0 * nu);
  // The selector is a real props entry compared exactly with 0 to 3, so a value such as 1.0000001
  // is refused.
  if (law == 0.0) {
    GetLameStress(tr, d, g, k, s, 3);
  } else if (law == 1.0) {
    GetKaestnerStress(normdev, normvol, tr, d, g, gammag, gammak, k, s, 3);
  } else if (law == 2.0) {
    GetKrauseStress(normdev, normvol, tr, d, g, gammag, gammak, k, s, 3);
  } else if (law == 3.0) {
    GetStressFromNonConstPoisson(normdev, normvol, tr, d, e, g, nu, num, gamma, s, 3);
  } else {
    // An unknown selector zeroes all six entries and skips the Nye conversion.
    for (int i = 0; i < 6; ++i) stress[i] = 0.0;
    report(-2, "Unknown law selector in GetStressFromIsotropicViscoElasticity");
    return;
  }
  nye(s, stress);
}

void GetLameStress(double spureps, const double* endstrandev, double g, double komp, double* stresstens, int ndi) {
  if (!tensor_ok(ndi, " GetLameStress")) return;
  split(2.0 * g, komp, spureps, endstrandev, stresstens, ndi);
}

void GetKaestnerStress(double normdev, double normvol, double spureps, const double* endstrandev, double g,
                       double gammag, double gammak, double komp, double* stresstens, int ndi) {
  if (!tensor_ok(ndi, " GetKaestnerStress")) return;
  // Both moduli soften hyperbolically: a gammag |normdev| of 0.01 divides the deviatoric modulus
  // by 1.01.
  split(2.0 * g / (1.0 + gammag * std::fabs(normdev)), komp / (1.0 + gammak * std::fabs(normvol)), spureps,
        endstrandev, stresstens, ndi);
}

void GetKrauseStress(double normdev, double normvol, double spureps, const double* endstrandev, double g,
                     double gammag, double gammak, double komp, double* stresstens, int ndi) {
  if (!tensor_ok(ndi, " GetKrauseStress")) return;
  // Each factor works out to 1/exp of its product: 1 at zero strain, 0.5 where the product is ln
  // 2, and falling toward 0 beyond that.
  const double fg = 1.0 - (1.0 - 1.0 / std::exp(gammag * std::fabs(normdev)));
  const double fk = 1.0 - (1.0 - 1.0 / std::exp(gammak * std::fabs(normvol)));
  split(2.0 * g * fg, komp * fk, spureps, endstrandev, stresstens, ndi);
}

void GetStressFromNonConstPoisson(double normdev, double /*normvol*/, double spureps, const double* endstrandev,
                                  double e, double g, double nu, double num, double gamma, double* stresstens,
                                  int ndi) {
  if (!tensor_ok(ndi, " GetStressFromNonConstPoisson")) return;
  // gp softens the shear modulus with the deviatoric norm, and es is the secant modulus derived
  // from it. nueff rises with the modulus loss e - es, up to kNuEffCap. kp is the bulk modulus 2
  // gp (1 + nueff) / (3 (1 - 2 nueff)). With gamma 0, gp equals g. normvol is never read.
  const double gp = g / (1.0 + kSqrtTwo * gamma * normdev);
  const double es = 2.0 * gp * (1.0 + nu + num * e) / (1.0 + 2.0 * num * gp);
  const double nueff = std::fmin(nu + num * (e - es), kNuEffCap);
  const double kp = 2.0 * gp * (1.0 + nueff) / (3.0 * (1.0 - 2.0 * nueff));
  split(2.0 * gp, kp, spureps, endstrandev, stresstens, ndi);
}

void GetStressFromCubicElasticity(double* stress, const double* endstran, const double* props, int ntens, int ndi,
                                  int /*nprops*/, const double* /*c*/, int /*noel*/) {
  if (!dimensions_ok(stress, ntens, ndi, " GetStressFromCubicElasticity")) return;
  // The side comes from the sign of the trace, so the law is evaluated on the branch where the
  // strain lies.
  CubicElasticityOnSide(stress, endstran, props, CubicElasticitySide(endstran));
}

double CubicElasticitySide(const double* endstran) {
  // signbit makes a trace of -0.0 count as negative, which gives -1.
  return std::signbit(lamina::GetTrace(endstran, 6)) ? -1.0 : 1.0;
}

void CubicElasticityOnSide(double* stress, const double* endstran, const double* props, double sign) {
  double t[3][3];
  strain_tensor(endstran, t);
  const double tr = lamina::GetTrace(endstran, 6);
  // v holds tr/3 on the diagonal, n holds the diagonal deviator and sh holds the off-diagonal
  // tensor shears in both slots. sqrt(nsh) is therefore sqrt 2 times the tensor shear norm: an
  // engineering shear of 0.02 alone gives t12 = 0.01 and a shear argument of about 0.01414.
  double v[9] = {}, n[9] = {}, sh[9] = {};
  double nv = 0.0, nd = 0.0, nsh = 0.0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int m = j * 3 + i;
      if (i == j) {
        v[m] = tr / 3.0;
        n[m] = t[i][i] - v[m];
      } else {
        sh[m] = t[i][j];
      }
      nv += v[m] * v[m], nd += n[m] * n[m], nsh += sh[m] * sh[m];
    }
  using materialdata::alpha1props;
  using materialdata::alpha2props;
  using materialdata::alpha3props;
  const double temp = props[0];
  double a[3] = {};
  const Allocatable<double, 3>* tables[3] = {&alpha1props, &alpha2props, &alpha3props};
  const int rows[3] = {materialdata::nalpha1data, materialdata::nalpha2data, materialdata::nalpha3data};
  // The volumetric and normal deviatoric arguments carry `sign`, while the shear argument is never
  // negative.
  const double x[3] = {sign * std::sqrt(nv), sign * std::sqrt(nd), std::sqrt(nsh)};
  for (int k = 0; k < 3; ++k) {
    // A missing table is reported and its coefficient stays 0, so that part adds nothing while the
    // other parts are still computed.
    if (!tables[k]->allocated()) {
      report(-2, "Calibration table missing in GetStressFromCubicElasticity");
      continue;
    }
    a[k] = resin::GetExternalData(tables[k]->view(), rows[k], x[k], temp, "C");
  }
  double s[9];
  // The three parts, each scaled by its coefficient at temperature props[0], are summed and then
  // multiplied by props[1].
  for (int m = 0; m < 9; ++m) s[m] = props[1] * (a[0] * v[m] + a[1] * n[m] + a[2] * sh[m]);
  nye(s, stress);
}

}  // namespace taviro::elasticity
