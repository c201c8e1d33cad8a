// Two-node truss user elements for the implicit and the explicit solver.
//
// Implicit element (one element per call, host argument order): a linear
// elastic bar E A / L with lumped mass 0.5 rho A L per degree of freedom,
// for static, implicit-dynamic (HHT), linear-perturbation and frequency
// procedures, and axial loads of type 1001 on node 2.  State variables 1-6
// hold the nodal internal force of the current increment, 7-12 that of the
// previous one.
//
// Explicit element (a block of nblock elements): mass, internal force with
// the logarithmic strain at constant volume and the stable time increment,
// axial load of type 123 on node 2.  State (b, 1) is the current length,
// state (b, 2) the axial force.
//
// Extents the element needs (6 degrees of freedom, 2 nodes of 3
// coordinates, 3 properties, 12 state variables for the dynamic and
// perturbation rows, 2 state columns for the explicit element) are checked:
// a call that lacks them records error -2 and returns zeroed results.
#pragma once

namespace taviro::toplevel {

void UEL_Truss(double* rhs, double* amatrx, double* svars, double* energy, int ndofel, int nrhs, int nsvars,
               const double* props, int nprops, const double* coords, int mcrd, int nnode, const double* u,
               const double* du, const double* v, const double* a, int jtype, const double* time, double dtime,
               int kstep, int kinc, int jelem, const double* params, int ndload, const int* jdltyp,
               const double* adlmag, const double* predef, int npredf, const int* lflags, int mlvarx,
               const double* ddlmag, int mdload, double& pnewdt, const int* jprops, int njprop, double period);

void VUEL_Truss(int nblock, double* rhs, double* amass, double* dtimestable, double* svars, int nsvars,
                double* energy, int nnode, int ndofel, const double* props, int nprops, const int* jprops,
                int njprops, const double* coords, int ncrd, const double* u, const double* du, const double* v,
                const double* a, int jtype, const int* jelem, const double* time, double period, double dtimecur,
                double dtimeprev, int kstep, int kinc, const int* lflags, double dmassscalefactor,
                const double* predef, int npredef, int jdltyp, const double* adlmag);

// Energy columns of the explicit element.
inline constexpr int kExplicitEnergies = 12;

}  // namespace taviro::toplevel

namespace taviro::toplevel {

// Implicit impactor element: the implicit truss with negligible properties
// for its structural part.  It loads the impactor into the record cprops(20)
// in the initialisation step, measures the structural compliance under a
// unit test force in structural-response steps (a falling sequence of time
// increments through pnewdt, kept in impactdata csvars when nsvars is above
// 20 and even) and, in impact steps, solves the contact of impactor and
// structure by jprops(1) (0 keep, 1 cubic Hertz, 2 safeguarded root of the
// contact law jprops(3)) and writes force, radius and indentation into
// record slots 1 to 3.  Needs 20 state variables, 11 properties and 2
// integer properties (more for the laws that read them).  Without a job
// (no step-kind table) it returns the truss results and the record with the
// solver's parameters only, and records the note -1 that says so.
void UEL_Impact(double* rhs, double* amatrx, double* svars, double* energy, int ndofel, int nrhs, int nsvars,
                const double* props, int nprops, const double* coords, int mcrd, int nnode, const double* u,
                const double* du, const double* v, const double* a, int jtype, const double* time, double dtime,
                int kstep, int kinc, int jelem, const double* params, int ndload, const int* jdltyp,
                const double* adlmag, const double* predef, int npredf, const int* lflags, int mlvarx,
                const double* ddlmag, int mdload, double& pnewdt, const int* jprops, int njprop, double period,
                double* cprops);

// Explicit impactor element: the explicit truss with negligible properties
// (1e-20, 1e-20, 0.001) for its structural part; in internal-force calls of
// explicit dynamics it records the elongation (state column 16), loads the
// impactor into the record cprops(20) in the initialisation step and, in
// impact steps, writes the contact force, radius and indentation of the
// force law jprops(1) (0 keep, 1 Hertz, 2 Tan-Sun with unloading) into
// record slots 1 to 3.  Needs 18 state columns and 11 properties (12 for
// the unloading law); the impactor mass must not be 0 at initialisation.
// An internal-force call without a job (no step-kind table) returns the
// truss results and the elongation only, and records the note -1 that says
// so.
void VUEL_Impact(int nblock, double* rhs, double* amass, double* dtimestable, double* svars, int nsvars,
                 double* energy, int nnode, int ndofel, const double* props, int nprops, const int* jprops,
                 int njprops, const double* coords, int ncrd, const double* u, const double* du, const double* v,
                 const double* a, int jtype, const int* jelem, const double* time, double period, double dtimecur,
                 double dtimeprev, int kstep, int kinc, const int* lflags, double dmassscalefactor,
                 const double* predef, int npredef, int jdltyp, const double* adlmag, double* cprops);

}  // namespace taviro::toplevel
