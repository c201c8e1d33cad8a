/*
 * Solver hooks that read element or node data without prescribing anything. vucharlength_cel fills
 * characteristic lengths from each element's orientation and node coordinates. uvarm_report
 * appends a Gauss-point line to a report named after the job file. vdisp_nullify hands node
 * coordinates or motions to the element handling on chosen steps and increments, depending on the
 * step-kind table and UpdateDue. mpc_nullify switches its constraint off by zeroing its outputs.
 */
#include "drivers/hooks.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "drivers/jobcontrol.hpp"
#include "fe/elementframes.hpp"
#include "fe/nodemotion.hpp"
#include "io/iohandling.hpp"

namespace taviro::toplevel {

void vucharlength_cel(double* charlength, int ncomp, int, int, int, const int* jeltype, const int*, double, double,
                      double, std::string_view, const double*, const double* coordnode, const double* tdirect,
                      const double*, const double*, const double*, const double*, int nblock, int, int, int ndim,
                      int nnode, int) {
  // An empty block or zero columns leaves charlength unwritten.
  if (nblock <= 0 || ncomp <= 0) return;
  const std::int64_t nb = nblock;
  // Every entry is zeroed first, so unsupported element types and short inputs leave 0. The 64-bit
  // count keeps nblock*ncomp from overflowing int.
  for (std::int64_t i = 0; i < nb * ncomp; ++i) charlength[i] = 0.0;
  const int kind = jeltype[0];
  // Only types 3 (four nodes) and 6 (eight nodes) are measured.
  const int nodes = kind == 3 ? 4 : kind == 6 ? 8 : 0;
  // Elements with fewer nodes or coordinates than the type needs keep 0.
  if (nodes == 0 || nnode < nodes || ndim < 3) return;
  for (std::int64_t k = 0; k < nb; ++k) {
    double td[9];
    double xyz[24];
    double len[3];
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) td[r + 3 * c] = tdirect[k + nb * (r + 3 * c)];
    for (int j = 0; j < nodes; ++j)
      for (int c = 0; c < 3; ++c) xyz[c + 3 * j] = coordnode[k + nb * (j + static_cast<std::int64_t>(nnode) * c)];
    if (kind == 3)
      elementhandling::GetQuad4ElemLength(len, td, xyz);
    else
      elementhandling::GetHex8ElemLength(len, td, xyz);
    // At most three columns are written; with ncomp below 3 the extra lengths are dropped, and
    // columns past 3 stay 0.
    for (int c = 0; c < 3 && c < ncomp; ++c) charlength[k + nb * c] = len[c];
  }
}

void uvarm_report(double*, const double*, const double*, const double*, double, std::string_view, std::string_view,
                  int noel, int npt, int, int, int kstep, int kinc, int, int, const double* coord, const int*,
                  const int*, int, int, int) {
  // Reports only in increment 1 of a step whose kind is 0.
  if (kinc != 1 || StepKind(kstep) != 0) return;
  // jobfilepath is a fixed-size buffer, so strnlen bounds it, and trailing blanks are cut. An
  // all-blank path becomes empty (npos+1 is 0), giving just ".rst".
  std::string path(jobdata::jobfilepath, strnlen(jobdata::jobfilepath, sizeof(jobdata::jobfilepath)));
  path.erase(path.find_last_not_of(' ') + 1);
  iohandling::getgausspointreport(path + ".rst", coord, noel, npt);
}

void vdisp_nullify(int kstep, int kinc, double, double, double, double, std::string_view, int, int,
                   const int* jnodeuid, double, const double* coordnp, const double* u, const double*, const double*,
                   const double*, const double*, const double*, const double*, int nblock, int mdof, int ncoord) {
  // StepKind is only consulted once the step table exists and there are nodes.
  if (!jobdata::stepid.allocated() || kstep == 0 || nblock <= 0) return;
  // Step 1, increment 1 returns here in every case; coordinates are passed on only when step 1 has
  // kind 0.
  if (kinc == 1 && kstep == 1) {
    if (StepKind(1) == 0) elementhandling::GetNodalCoordinates(coordnp, jnodeuid, ncoord, nblock);
    return;
  }
  // Motions are passed from increment 2 of step 2 onward, only in steps of kind 1 or 3 and on
  // increments UpdateDue accepts.
  if (kinc < 2 || kstep < 2) return;
  const int kind = StepKind(kstep);
  if (kind != 1 && kind != 3) return;
  if (!UpdateDue(kinc)) return;
  // Only the rows u has are passed; missing ones hold the "not given" value 0.
  const int nrot = std::max(mdof - 3, 2);
  const std::int64_t nb = nblock;
  std::vector<double> trans(3 * nb, 0.0);
  std::vector<double> rot(static_cast<std::size_t>(nrot) * nb, 0.0);
  for (std::int64_t j = 0; j < nb; ++j) {
    // u is (mdof,nblock) column-major, so node j, row r is u[r + mdof*j].
    for (int r = 0; r < 3 && r < mdof; ++r) trans[3 * j + r] = u[r + mdof * j];
    for (int r = 3; r < mdof; ++r) rot[nrot * j + (r - 3)] = u[r + mdof * j];
  }
  // The value rotation rows without data carry, passed by address.
  const double none = 0.0;
  elementhandling::GetNodesMotion(trans.data(), rot.data(), jnodeuid, nrot, nblock, &none);
}

void mpc_nullify(double*, double* a, int* jdof, int, const double*, const double*, const double*, int& lmpc, int, int,
                 const double*, const double*, const double*, const int*, const double*, int mdof, int n, int, int,
                 int) {
  // lmpc is set to 0 before the size checks, so even empty calls switch the constraint off.
  lmpc = 0;
  if (mdof <= 0 || n <= 0) return;
  const std::int64_t m = mdof;
  // a is (mdof,mdof,n), hence mdof*mdof*n entries; jdof is (mdof,n).
  const std::int64_t na = m * m * n;
  for (std::int64_t i = 0; i < na; ++i) a[i] = 0.0;
  for (std::int64_t i = 0; i < m * n; ++i) jdof[i] = 0;
}

}  // namespace taviro::toplevel
