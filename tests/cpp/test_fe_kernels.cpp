// The per-point kernels of the finite-element kit (shape-function matrices,
// shell Jacobians and B matrices, curvatures, 3-D adapters) run without heap
// allocation, and the element-kind set of the shell post-processing.
#include <cstdlib>
#include <new>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "fe/adapters.hpp"
#include "fe/elementkinds.hpp"
#include "fe/shapefunctions.hpp"
#include "fe/shellkinematics.hpp"

#include "alloc_count.hpp"

using namespace taviro;
using namespace taviro::elementhandling;

namespace {

// A distorted, slightly curved 8-node element: x, y, z per node.
const double kQuad8[24] = {0.1, -0.2, 0.0, 2.3, 0.3, 0.1,  1.6, 1.9, 0.2,  -0.3, 1.2, 0.05,
                           1.2, 0.0,  0.02, 2.0, 1.1, 0.1, 0.7, 1.6, 0.1, -0.2, 0.5, 0.0};

}  // namespace

TEST(kernels_do_not_allocate) {
  double ns[48], jac[4], b[320], db[80], r[2], u[40], hmat[4] = {3, 0.5, 0.5, 2};
  for (int i = 0; i < 40; ++i) u[i] = 0.01 * i;
  double s4[4] = {1, 2, 3, 4}, s3d[6], e3d[6], de3d[6], t6[36] = {}, sel[4], tel[16], sps[3], tps[9];
  for (int i = 0; i < 6; ++i) t6[7 * i] = 10.0 + i;
  t6[1] = t6[6] = 2.0;
  double lnc[24], delta, kappa[2];
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) lnc[k + 8 * c] = kQuad8[3 * k + c];

  const long before = g_allocations;
  Quad8ShapeFunMatrix(0.2, -0.3, ns);
  ShellJacobian(kQuad8, 0.2, -0.3, jac, ns, 8);
  ShellBMatrix(kQuad8, 0.2, -0.3, b, 8);
  ShellxDerivBMatrix(kQuad8, 0.2, -0.3, db, 8);
  ShellyDerivShearForces(u, hmat, kQuad8, 0.2, -0.3, r, 8);
  GetCurvatures(ns, lnc, delta, kappa, 8);
  GetDisplacementVector(u, b, 8, 5);
  const bool axial = true;
  Get3DInputFromElem(s4, s4, s4, s3d, e3d, de3d, 4, nullptr, nullptr, nullptr, &axial);
  GetElemOutputFrom3D(s3d, t6, sel, tel, 4, &axial);
  GetPlaneStressOutputFrom3D(s3d, t6, sps, tps);
  CHECK_EQ(g_allocations.load(), before);
  CHECK_EQ(errorhandling::errstat, 0);
  CHECK(sel[0] == 1.0 && sel[1] == 2.0 && sel[2] == 3.0 && sel[3] == 4.0);
}

TEST(ext2d_kinds) {
  const bool want[13] = {true, false, false, false, false, false, true, true, false, true, true, true, false};
  for (int kind = 0; kind <= 12; ++kind) CHECK_EQ(is_ext2d_kind(kind), want[kind]);
  CHECK(!is_ext2d_kind(-1));
}

int main() { return check::run_all(); }
