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

// a = 0, jdof = 0, lmpc = 0; ue unchanged.
void mpc_nullify(double* ue, double* a, int* jdof, int jtype, const double* x, const double* u, const double* uinit,
                 int& lmpc, int kstep, int kinc, const double* time, const double* temp, const double* field,
                 const int* ltran, const double* tran, int mdof, int n, int maxdof, int nt, int nf);

}  // namespace taviro::toplevel
