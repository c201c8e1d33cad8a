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
