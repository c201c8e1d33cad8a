// Surface loads and amplitudes of the impact analysis: the contact force of
// each sensor's impactor spread over its contact patch (dsload), an edge
// load (deload), the point-load conversion by load-law name (cload), and
// tabulated amplitudes with and without a hysteresis loop.
#pragma once

#include <string_view>

#include "core/array.hpp"

namespace taviro::sldcollection {

// Load-law codes of load-record slot 1.
enum LoadLaw : int {
  kPoint = 1, kUniform = 2, kPyramidal = 3, kParabolic = 4, kHertzian = 5,
  kAutomatic = 6, kSine = 7, kCosine = 8, kEdge = 9
};

// Pressure distributions at (rcorr, scorr) of a patch centred at (r0, s0)
// with half-extents (or radii) a, b; 0 outside the support where the law has
// one.  The cosine law is the half wave f pi^2/(16 a b) cos(pi dr/(2a))
// cos(pi ds/(2b)), which integrates to f over the patch.
double hertziansurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b);
double parabolicsurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b);
double cosinesurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b);
double sinesurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b);
double pyramidalsurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b);
double uniformsurfaceload(double f, double a, double b);

// Row (1..3) of the largest magnitude of v(3), NaN entries passed over; 1
// when all are NaN.
int DominantAxis(const double* v);

// Distributed surface load at one point; cprops(20, >= nimp), dprops(12, >= nimp).
void dsload(double& alpha, double* t_user, int kstep, const double* coords, const double* dircos,
            View<const double, 2> cprops, View<double, 2> dprops, int nimp, int elemid);

void deload(double& alpha, double* t_user, int kstep, int kinc, const double* time, int noel, int npt,
            const double* coords, const double* dircos, int jltyp, std::string_view sname,
            View<const double, 2> cprops, View<double, 2> dprops, int nimp);

void cload(double& f, int& ldflag, double cforce, std::string_view sname);

void camplitude(double& amp, View<const double, 1> xydata, double xvalue, int ndata, const bool* skip = nullptr);

void chysteresis(double& amp, double& passed, View<const double, 1> xydata, double xvalue, int ndata,
                 const bool* skip = nullptr);

// Element kind of the solver element `label` among the first nelem labels of
// elementdata elemlist (first position wins), 0 when unlisted or when the
// tables do not exist.  Looked up through the shared element label index
// (core/labelindex.hpp).
int ElementKindOfLabel(int label);

}  // namespace taviro::sldcollection
