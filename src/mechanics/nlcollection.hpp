// Nonlinear property laws: strain softening (Kaestner, Krause), the Hahn-Tsai
// shear law and its consistent-stress fixed point, cycle-dependent residual
// properties (Adam) and temperature laws (Mahieux, Gibson); the secant
// property dispatcher of `lamina`; and in-situ strength estimates of embedded
// plies (`isscollection`).  Stateless, heap-free.
#pragma once

namespace taviro::nlcollection {

double NLKaestner(double beta, double eps);
double NLKrause(double beta, double eps);
// Reduction of the Hahn-Tsai secant shear modulus at (sig, eps).
double NLHahnTsai(double tg, double beta, double sig, double eps);
// args = (sig, eps, tg, beta): ns 2 the fixed-point map tg (1 - dnl) eps,
// ns 1 dnl at the consistent stress, otherwise dnl(args(1)).
double FPHahnTsai(const double* args, int na, int ns);
double NLAdam(double l, double x, double n, double nf, double alpha, double beta, const double* lg);
double NLMahieux(double t, const double* props, const double* m, int ntrans);
double NLGibson(double t, const double* props, const double* xi, int ntrans);

}  // namespace taviro::nlcollection

namespace taviro::lamina {

// Secant property by the law `nlflag` (1 Kaestner, 2 Krause, 3 Hahn-Tsai,
// otherwise the initial property l).
double GetMatParamByCurveFitting(double l, double eta, double stress0, double strain0, double dstrain, int nlflag);

}  // namespace taviro::lamina

namespace taviro::isscollection {

// (Yt, S) in situ after LaRC04: thin-ply fracture mechanics up to tlim,
// thick-ply factors above.
void InSituLaRC04(const double* elastic, const double* gxc, double xt22, double x12, double t, double* ys,
                  double tlim);
// Compressive strength of an off-axis ply (theta in degrees) after Puck.
double InSituPuckPS(double xc11, double xc22, double x12, double theta, const double* gp);
// (Yt, S) after Chang and Lessard; atod null: (1.3, 0.7, 0, 1).
void InSituChangLessard(double xt22, double ilss, double tratio, double dtmin_d, double* ys,
                        const double* atod = nullptr);

}  // namespace taviro::isscollection
