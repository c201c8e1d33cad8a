// One 8-node shell element of a laminated section with nodal motions, in the
// table layout of the transverse stress recovery; shared by its C++ test and
// its benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "fe/shellrecovery.hpp"
#include "mechanics/laminate.hpp"
#include "mechanics/laminate_shear.hpp"

namespace shellrecovery_fixture {

// Nine elastic constants of one ply, copied once per ply into elastic.
inline const double kPly[9] = {181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.4, 7170.0, 7170.0, 3700.0};

struct Element {
  int nplies, nsec = 1, nsp = 3, nnodes = 8, ndof = 5, nelem = 1, nzcoord, nint;
  // Brace initialisation makes these one-element vectors holding 3 and 4, not sizes.
  std::vector<int> sectionlist, elemsectionpoints{3}, elemkind{4};
  std::vector<double> angle, thick, zcoord, elastic, hmat, fmat, coords, motion, stress, curv, tnormal, tshear;

  // The layup repeats every 8 plies through i % 8; each ply is 0.125 thick, so 8 plies give
  // nzcoord = 17 and nint = 24.
  Element(int plies, double kx, double ky) : nplies(plies), nzcoord(2 * plies + 1), nint(3 * plies) {
    const double layup[8] = {0.0, 45.0, -45.0, 90.0, 90.0, -45.0, 45.0, 0.0};
    sectionlist.assign(nplies, 1);
    for (int i = 0; i < nplies; ++i) {
      angle.push_back(layup[i % 8]);
      thick.push_back(0.125);
      elastic.insert(elastic.end(), kPly, kPly + 9);
    }
    zcoord.assign(nzcoord, 0.0);
    // zcoord must be filled first, since the F matrix is built from it.
    taviro::laminate::GetSectionZCoord(sectionlist.data(), thick.data(), zcoord.data(), nplies, nsec);
    fmat.assign(4 * nzcoord, 0.0);
    taviro::laminate::GetSectionFMatrix(sectionlist.data(), angle.data(), thick.data(), zcoord.data(),
                                        elastic.data(), fmat.data(), nplies, nsec);
    hmat.assign(4, 0.0);
    taviro::laminate::GetSectionHMatrix(sectionlist.data(), angle.data(), thick.data(), elastic.data(),
                                        hmat.data(), nplies, nsec);
    // Natural coordinates of the eight nodes: the four corners, then the four mid-sides.
    const double nat[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    // The nodes lie on the surface whose curvatures along the local axes are
    // kx and ky.
    for (auto& p : nat) {
      // The nodes span a 4 x 4 square centred at (10, 5); corner (-1, -1) lands at (8, 3) with z =
      // 2 kx + 2 ky.
      const double x = 10.0 + 2.0 * p[0], y = 5.0 + 2.0 * p[1];
      const double z = kx * (x - 10.0) * (x - 10.0) / 2.0 + ky * (y - 5.0) * (y - 5.0) / 2.0;
      coords.insert(coords.end(), {x, y, z});
      motion.insert(motion.end(), {1e-4 * x, -2e-4 * y, 1e-3 * x * x + 2e-4 * x * y, 1e-4 * y, 3e-4 * x});
    }
    // Six components per point for nint * 4 points; 3 plies give 216 entries, each point with only
    // its first two components set, to 100 and -20.
    stress.assign(6 * static_cast<std::size_t>(nint) * 4, 0.0);
    for (std::size_t k = 0; k < stress.size(); k += 6) stress[k] = 100.0, stress[k + 1] = -20.0;
    // Principal curvatures, dominant first.
    curv = std::abs(kx) >= std::abs(ky) ? std::vector<double>{kx, ky} : std::vector<double>{ky, kx};
    tnormal.assign(nzcoord, 0.0);
    tshear.assign(static_cast<std::size_t>(nint) * 2 * 4, 0.0);
  }

  // Zeroes both outputs so that a following recover call starts from zero and its results can be
  // compared on their own.
  void clear() {
    std::fill(tnormal.begin(), tnormal.end(), 0.0);
    std::fill(tshear.begin(), tshear.end(), 0.0);
  }

  // Both flags default to 1, and the section and element arguments are fixed at 1, matching the
  // single section and element of the fixture.
  void recover(int gpid, int itnsflag = 1, int itshrflag = 1) {
    taviro::elementhandling::GetShellTransverseStresses(
        tnormal.data(), tshear.data(), coords.data(), motion.data(), stress.data(), hmat.data(), fmat.data(),
        angle.data(), thick.data(), zcoord.data(), elastic.data(), elemsectionpoints.data(), curv.data(),
        elemkind.data(), sectionlist.data(), 1, gpid, 1, itnsflag, itshrflag, nplies, nsec, nzcoord, nint, ndof,
        nnodes, nelem);
  }
};

}  // namespace shellrecovery_fixture
