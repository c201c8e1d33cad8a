// Resin property sets and calibration tables (module `resin`): the
// isotropic and plastic property sets interpolated between two measured
// temperatures with an optional modulus-temperature law, strain-softened
// orthotropic constants, lookups in the calibration tables of
// `materialdata`, the signed equivalent strain, and the endochronic
// viscoplastic resin law.
#pragma once

#include <string_view>

#include "core/array.hpp"

namespace taviro::resin {

// Isotropic set at temp (kelvin) from props(1..21), with the modulus law of
// props(22..32) above 293.15 K.  Lists shorter than 21 or of 29 to 31
// entries are refused (-2, zero results).  Prints debug lines when
// debugdata::prints_debug(noel).
void GetResinProperties(const double* props, int nprops, double temp, double& e, double& nu, double& num,
                        double& gamma, double& degr, double& xt, double& xc, double& np, double& a_woehler,
                        double& exp_woehler, int noel);

// Plasticity set at temp from props(1..25), with the modulus law of
// props(26..36); a0, a1 from the flow table at eqplaststrain.  Lists
// shorter than 25 or of 26 to 35 entries are refused (-2, zero results).
void GetResinPlasticProperties(const double* props, int nprops, double temp, double eqplaststrain, double& et,
                               double& ec, double& g, double& nut, double& nuc, double& a0, double& a1,
                               double& alpha, double& degr, double& xt, double& xc, double& np,
                               double& a_woehler, double& exp_woehler);

// Orthotropic constants of the resin softened by the end strain through the
// normal and shear calibration tables.
void GetResinOrthotropicProperties(const double* props, int nprops, double temp, double dt, const double* stran,
                                   const double* endstran, double& e1, double& e2, double& e3, double& nu12,
                                   double& nu13, double& nu23, double& nu21, double& nu31, double& nu32,
                                   double& g12, double& g13, double& g23, double& xt, double& xc, double& np,
                                   double& a_woehler, double& exp_woehler, double& degr, int noel, double d);

// Column 2 over column 1 of temperature blocks 1 and 2 (rows 1..ndata) at
// x0, then over the first two temperatures of materialdata::temperatures at
// temp; cubic Hermite for stype "C" (either case), else linear.  ndata
// beyond the rows, fewer than two blocks or columns, or a grid of fewer
// than two temperatures: -2, result 0.
double GetExternalData(View<const double, 3> datafield, int ndata, double x0, double temp, std::string_view stype);

// a0, a1 of the flow table (materialdata::flowprops) at eqplaststrain and
// temp; an unallocated or too small table: -2, zeros.
void GetFlowParameters(double eqplaststrain, double temp, double& a0, double& a1);

// Secant modulus of materialdata::secantprops at eqstrain and temp.
void GetModulusFromTable(double eqstrain, double& e, double temp);

// Magnitude of the strain (shear halved in the square) with the sign of its
// trace: ntens 3 (e11, e22, g12), 4 (e11, e22, e33, g12), else six.
void EquivalentStrain(const double* strain, double& eqstrain, int ndi, int ntens);

// Endochronic viscoplastic resin stress at the end of the increment:
// nonlinear elastic part, endochronic plastic part (statev 1..6) and six
// Maxwell branches (statev 7..42), the state rewritten only with writesdv;
// matstate false takes E = 15, b = 0 and returns the elastic part.  Fewer
// than 11 properties or 42 state values: -2, zero stress, statev untouched.
void EndochroneViscoPlasticity(const double* stran, const double* dstrain, const double* props, double* stress,
                               double* statev, double dtime, int nprops, int nstatev, bool writesdv, bool matstate);

}  // namespace taviro::resin
