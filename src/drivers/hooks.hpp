// Small solver hooks that prescribe nothing: the explicit characteristic
// length from the element geometry, the output-variable routine that writes
// the Gauss-point report, and the constraint routine that switches itself off
// (module `toplevel`).
#pragma once

#include <string_view>

namespace taviro::toplevel {

// charlength(nblock, ncomp): for element type jeltype(1) 3 the quad lengths
// of the first four nodes, for 6 the brick lengths of the first eight, in
// columns 1..3; everything else 0.
void vucharlength_cel(double* charlength, int ncomp, int ksecpt, int klayer, int kintpt, const int* jeltype,
                      const int* jelem, double totaltime, double steptime, double dt, std::string_view cmname,
                      const double* coordmp, const double* coordnode, const double* tdirect, const double* t,
                      const double* props, const double* field, const double* stateold, int nblock, int nfieldv,
                      int nprops, int ndim, int nnode, int nstatev);

// In the first increment of an initialisation step appends the point to the
// report "<jobfilepath>.rst"; uvar is left as it is.
void uvarm_report(double* uvar, const double* tdirect, const double* t, const double* time, double dtime,
                  std::string_view cmname, std::string_view orname, int noel, int npt, int layer, int kspt, int kstep,
                  int kinc, int ndi, int nshr, const double* coord, const int* jmac, const int* jmatyp, int matlayo,
                  int laccfla, int nuvarm);

// Captures node data for the stress recovery and prescribes nothing: in the
// first increment of step 1, when it is an initialisation step, the node
// coordinates coordnp(ncoord, nblock); from increment 2 of step 2 on, in
// fatigue and impact steps and on the increments of the nupdate rule, the
// motions u(mdof, nblock) (rows 1..3 translations, 4.. rotations; rotation
// rows u does not have count as not given).  Without a step-kind table or
// with kstep 0 nothing happens.
void vdisp_nullify(int kstep, int kinc, double steptime, double totaltime, double dtnext, double dt,
                   std::string_view cbname, int jbctype, int jdof, const int* jnodeuid, double amp,
                   const double* coordnp, const double* u, const double* v, const double* a, const double* rf,
                   const double* rmass, const double* rotaryi, const double* rval, int nblock, int mdof, int ncoord);

// a = 0, jdof = 0, lmpc = 0; ue unchanged.
void mpc_nullify(double* ue, double* a, int* jdof, int jtype, const double* x, const double* u, const double* uinit,
                 int& lmpc, int kstep, int kinc, const double* time, const double* temp, const double* field,
                 const int* ltran, const double* tran, int mdof, int n, int maxdof, int nt, int nf);

}  // namespace taviro::toplevel
