#include "drivers/hooks.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/state.hpp"
#include "drivers/jobcontrol.hpp"
#include "fe/nodemotion.hpp"
#include "io/iohandling.hpp"

namespace taviro::toplevel {

void vucharlength_cel(double* charlength, int ncomp, int, int, int, const int* jeltype, const int*, double, double,
                      double, std::string_view, const double*, const double* coordnode, const double* tdirect,
                      const double*, const double*, const double*, const double*, int nblock, int, int, int ndim,
                      int nnode, int) {
  if (nblock <= 0 || ncomp <= 0) return;
  const std::int64_t nb = nblock;
  for (std::int64_t i = 0; i < nb * ncomp; ++i) charlength[i] = 0.0;
  const int kind = jeltype[0];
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
    for (int c = 0; c < 3 && c < ncomp; ++c) charlength[k + nb * c] = len[c];
  }
}

void uvarm_report(double*, const double*, const double*, const double*, double, std::string_view, std::string_view,
                  int noel, int npt, int, int, int kstep, int kinc, int, int, const double* coord, const int*,
                  const int*, int, int, int) {
  if (kinc != 1 || StepKind(kstep) != 0) return;
  std::string path(jobdata::jobfilepath, strnlen(jobdata::jobfilepath, sizeof(jobdata::jobfilepath)));
  path.erase(path.find_last_not_of(' ') + 1);
  iohandling::getgausspointreport(path + ".rst", coord, noel, npt);
}

void mpc_nullify(double*, double* a, int* jdof, int, const double*, const double*, const double*, int& lmpc, int, int,
                 const double*, const double*, const double*, const int*, const double*, int mdof, int n, int, int,
                 int) {
  lmpc = 0;
  if (mdof <= 0 || n <= 0) return;
  const std::int64_t m = mdof;
  const std::int64_t na = m * m * n;
  for (std::int64_t i = 0; i < na; ++i) a[i] = 0.0;
  for (std::int64_t i = 0; i < m * n; ++i) jdof[i] = 0;
}

}  // namespace taviro::toplevel
