// Contact mechanics of an impactor pressed into a laminate: the stiffness of
// a force-indentation law chosen by a flag, the residual of the contact-force
// equation for a bracketed root finder, the indentation and contact radius of
// a force, the nearest element of each impactor and the Hugoniot elastic
// limit.  Nothing here allocates (a stiffness table of `ContactLaw` with more
// than 64 points excepted) or keeps state; `ContactArea` writes only the
// impactor table passed to it.
#pragma once

namespace taviro::interaction {

// The sentinel returned by the indentation and radius of an unknown flag.
inline constexpr double kHuge = 1.7976931348623157e308;

// Contact stiffness k and effective modulus eeff of the law `csflag` from the
// 13 parameters args = (r1, r2, e1, nu1, xcurv, ycurv, e2, nu2, pwr, fmax,
// amax, a0, fx).  eeff starts at 0.  Flags 4 and 5 (not provided), unknown
// flags and lists of fewer than 13 entries are reported and leave k as the
// caller passed it; so are the elastic laws (0, 1 and 6) given no positive
// finite E*, or no positive finite radius: 1 / (1/r1 + xcurv) for the sphere
// (0, 1), r1 and r2 for the cylinder (6).  The power laws are not checked.
void ContactStiffness(const double* args, int csflag, double& k, double& eeff, int numargs);

// Residual fx = k delta^pwr - xold and slope dfx of the contact-force
// equation, delta = q - wpn - a0 - |wiun + wpun| xold, with
// args = (k, q, wiun, wpn, wpun, pwr, a0[, table abscissae, table values]).
// Flag 1 takes k from the monotone cubic Hermite interpolant of the table
// at xold when that is positive.  A residual that is not a number becomes 0,
// a slope that is not a number -1 (also after a report).  Unknown flags and
// lists of fewer than 7 entries are reported and compute nothing.
void ContactLaw(double xold, const double* args, int clflag, double& fx, double& dfx, int numargs);

// The same with the monotone slopes of the flag-1 table computed beforehand
// by ContactLawSlopes (for a root finder that evaluates the law many times
// on one table); `slopes` is not read for other flags.
void ContactLawWithSlopes(double xold, const double* args, int clflag, double& fx, double& dfx, int numargs,
                          const double* slopes);

// Monotone slopes of the stiffness table of args (numargs entries, table of
// (numargs - 7) / 2 points) into slopes; the abscissae must rise strictly.
void ContactLawSlopes(const double* args, int numargs, double* slopes);

// Indentation of the force args(1) for the law `cdflag`, args = (f, reff,
// eeff, eps).  An unknown flag gives kHuge; a list shorter than the flag
// reads (3 entries, 4 for flag 2) is reported and also gives kHuge.
double ContactDepth(const double* args, int cdflag, int numargs);

// Contact radius of the force args(1), args = (f, eeff, reff, length):
// sphere for flags 0 to 4, cylinder for 5 and 6, kHuge otherwise; a list
// shorter than the flag reads (3 entries, 4 for flags 5 and 6) is reported
// and also gives kHuge.
double ContactRadius(const double* args, int cdflag, int numargs);

// Keeps in dprops(12, nimp) the element nearest to each impactor (rows 2-4
// the impactor position; row 5 the element number, row 6 its distance, rows
// 8-11 half the element lengths from elemlength(3) when known).  The first
// point of a record without an element (row 5 exactly 0, whatever row 6
// holds) and every strictly nearer one store the element, its distance and
// its half lengths; a distance of 0 stays.  A point without a positive
// element label leaves the records.
void ContactArea(double* dprops, const double* coord, int noel, int nimp, const double* elemlength = nullptr);

// Hugoniot elastic limit of an elastic-perfectly plastic solid of yield
// strength yc: yc (1 - nu) / (1 - 2 nu).
double GetHugonoitElasticLimit(double yc, double nu);

}  // namespace taviro::interaction
