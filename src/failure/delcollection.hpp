// Delamination onset criteria at a ply interface (`delcollection`) and core
// crushing criteria of a sandwich core (`cccollection`).
//
// Interlaminar stresses: s33 normal, s13 and s23 shear; a trailing l or u
// marks the lower or upper ply of the interface.  Y is Xt22 when the named
// normal stress is positive and Xc22 otherwise, Z likewise with Xt33, Xc33
// (a zero normal stress takes the compressive strength).  Efforts: 0 for no
// load, 1 at onset.  Stresses that are not finite: failure/nonfinite.hpp.
// Arithmetic on scalars only.
#pragma once

namespace taviro::delcollection {

// sqrt(df1 (s22l/Y)^2 + df2 (s23u/x23u)^2 + 1.875 df3 (s13l/ilssl)^2), 0
// when the sum is not positive.
double DelChai(double s22l, double s13l, double s23u, double xt22l, double xc22l, double x23u, double ilssl,
               double df1, double df2, double df3);
// sqrt(da ((s23u/ilssu)^2 + (s22l/Y)^2 + (s13l/ilssl)^2)), da default 1.8.
double DelChoiChang(double s22l, double s13l, double s23u, double xt22l, double xc22l, double ilssl, double ilssu,
                    const double* da = nullptr);
// Puck's inter-fibre criterion on the ply plane with ILSS as longitudinal
// shear strength; gp default (0.3, 0.2, 0.15, 0.15).
double DelPuck(double s33, double s13, double s23, double xt22, double xc22, double ilss,
               const double* gp = nullptr);
// sqrt((s33/Y)^2 + (s23/ilss)^2 + (s13/ilss)^2), Y by s33.
double DelHashin(double s33, double s13, double s23, double xt22, double xc22, double ilss);
// sqrt((s13^2 + s23^2)/ilss^2 + (s33/Z)^2).
double DelOchoaEngblom(double s33, double s13, double s23, double xt33, double xc33, double ilss);
// max(s33/Z, sqrt(s12^2 + s13^2)/ilss), the normal ratio signed.
double DelLee(double s33, double s12, double s13, double xt33, double xc33, double ilss);

}  // namespace taviro::delcollection

namespace taviro::cccollection {

// Core crushing at the upper, middle and lower point of the core (normal
// stress s33 and shear pair tau = (against X23, against X13)); only points
// in compression (or unloaded) count, each starting at 1e-20; the effort is
// the largest point effort, points whose effort is not a number skipped.  A
// stress value that is not a number, a point under infinite tension, or a
// point effort that an infinite stress leaves undefined gives an effort that
// is not a number.
// Petras: |s33|/xc33 + |tau(1)|/x23 + |tau(2)|/x13.
double CCPetras(double s33u, double s33m, double s33l, const double* taou, const double* taom, const double* taol,
                double xc33, double x13, double x23);
// Besant: ((|s33|/xc33)^n + (|tau(1)|/x23)^n + (|tau(2)|/x13)^n)^(1/n), formed
// relative to the largest ratio (no overflow at large exponents).
double CCBesant(double s33u, double s33m, double s33l, const double* taou, const double* taom, const double* taol,
                double xc33, double x13, double x23, double besantexponent);

}  // namespace taviro::cccollection
