// Transverse shell stress recovery from C++: the calls after the first one of
// a job allocate nothing, and the curved-shell table of one section equals
// that section's column of the table built for all sections.
#include <algorithm>
#include <cmath>
#include <vector>

#include "check.hpp"
#include "core/errorhandling.hpp"
#include "shellrecovery_fixture.hpp"

#include "alloc_count.hpp"

using namespace taviro;
using shellrecovery_fixture::Element;

namespace {

// Used to make sure a table is filled, so equality checks are not passing on all zeros.
bool any_nonzero(const std::vector<double>& v) {
  for (double x : v)
    if (x != 0.0) return true;
  return false;
}

}  // namespace

TEST(recovery_after_the_first_call_is_heap_free) {
  for (double kx : {0.0, 0.05}) {
    // The third value is 0.01 only when kx is nonzero, because the bool multiplies it.
    Element e(20, kx, 0.01 * (kx != 0.0));
    e.recover(1);  // sizes the work storage
    CHECK(any_nonzero(e.tnormal));
    // The snapshot is taken after the sizing call, so only the later calls are counted.
    const long before = g_allocations.load();
    for (int rep = 0; rep < 3; ++rep) {
      // The element is cleared before each round of four points, so every round starts the same
      // way.
      e.clear();
      for (int gpid = 1; gpid <= 4; ++gpid) e.recover(gpid);
    }
    CHECK(g_allocations.load() == before);
    CHECK(any_nonzero(e.tshear));
    // A smaller section reuses the storage too.
    Element small(6, kx, 0.0);
    const long again = g_allocations.load();
    small.recover(2);
    CHECK(g_allocations.load() == again);
  }
  // Resets the error record after the loop.
  int reset = 0;
  errorhandling::rsxerr(reset, true);
}

TEST(one_section_table_equals_its_column_of_all_sections) {
  constexpr int nplies = 5, nsec = 3;
  // INT_MAX marks unset entries in the list and is passed to the column routines as that marker.
  const int unset = 2147483647;
  // Three sections of five entries each. Section 2 has unset fourth and fifth entries.
  std::vector<int> list = {1, 1, 1, 1, 1, 1, 1, 1, unset, unset, 1, 1, 1, 1, 1};
  std::vector<double> angle(nplies * nsec), thick(nplies * nsec), elastic(9 * nplies * nsec);
  for (int p = 0; p < nplies * nsec; ++p) {
    // Angles cycle through -45..45 in steps of 15, and thicknesses run from 0.1 to 0.16.
    angle[p] = 15.0 * (p % 7) - 45.0;
    thick[p] = 0.1 + 0.02 * (p % 4);
    for (int c = 0; c < 9; ++c) elastic[9 * p + c] = shellrecovery_fixture::kPly[c];
  }
  // Eleven z values per section, from nplies = 5.
  const int rows = 2 * nplies + 1;
  std::vector<double> z(rows * nsec);
  laminate::GetSectionZCoord(list.data(), thick.data(), z.data(), nplies, nsec);
  const double curv[2] = {0.08, -0.03};
  for (int csflag : {0, 1}) {
    // Holds 11 rows x 4 x 3 sections = 132 values, with section k starting at rows*4*k.
    std::vector<double> all(rows * 4 * nsec);
    laminate::GetArbitrarySectionFG(list.data(), angle.data(), thick.data(), z.data(), elastic.data(), csflag, 1,
                                    all.data(), nplies, nsec, curv);
    // The work storage is sized once outside the loop, so the column call inside it can be checked
    // for zero allocations.
    std::vector<double> work(laminate::ArbitrarySectionFGWork(nplies)), one(rows * 4);
    std::vector<int> iwork(nplies + 1);
    for (int k = 0; k < nsec; ++k) {
      const long before = g_allocations.load();
      // Section k starts at nplies*k in the per-ply arrays, at rows*k in z and at 9*nplies*k in
      // elastic.
      laminate::GetSectionFGColumn(&list[nplies * k], &angle[nplies * k], &thick[nplies * k], &z[rows * k],
                                   &elastic[9 * nplies * k], csflag, 1, curv[0], curv[1], one.data(), nplies,
                                   unset, work.data(), iwork.data());
      CHECK(g_allocations.load() == before);
      // The comparison is exact, so both routines must sum in the same order.
      for (int i = 0; i < rows * 4; ++i) CHECK(one[i] == all[rows * 4 * k + i]);
    }
  }
  // Both forms from one set of integrals equal the two single-form tables.
  std::vector<double> work(laminate::ArbitrarySectionFGWork(nplies)), n1(rows * 4), s1(rows * 4), n2(rows * 4),
      s2(rows * 4);
  std::vector<int> iwork(nplies + 1);
  auto column = [&](int csflag, double* fg) {
    laminate::GetSectionFGColumn(list.data(), angle.data(), thick.data(), z.data(), elastic.data(), csflag, 1,
                                 curv[0], curv[1], fg, nplies, unset, work.data(), iwork.data());
  };
  column(0, n1.data());
  column(1, s1.data());
  // One call gives both forms, and each must equal its single-form column.
  laminate::GetSectionFGColumns(list.data(), angle.data(), thick.data(), z.data(), elastic.data(), 1, curv[0],
                                curv[1], n2.data(), s2.data(), nplies, unset, work.data(), iwork.data());
  CHECK(n1 == n2);
  CHECK(s1 == s2);
}

TEST(strided_tables_give_the_same_results) {
  for (double kx : {0.0, 0.07}) {
    Element e(7, kx, -0.02 * (kx != 0.0));
    e.recover(3);
    // plyelastic with 11 rows per ply, sestress with 27 point slices.
    const int lde = 11, ldp = 27;
    // Rows 10 and 11 of each ply hold -1, so reading them would change the results.
    std::vector<double> elastic(static_cast<std::size_t>(lde) * e.nplies, -1.0);
    for (int i = 0; i < e.nplies; ++i)
      for (int k = 0; k < 9; ++k) elastic[lde * i + k] = e.elastic[9 * i + k];
    // Slices past the element's points hold 1e9, so reading them would change the results.
    std::vector<double> stress(6 * static_cast<std::size_t>(e.nint) * ldp, 1e9);
    std::copy(e.stress.begin(), e.stress.end(), stress.begin());
    std::vector<double> tn(e.tnormal.size(), 0.0), ts(e.tshear.size(), 0.0);
    elementhandling::GetShellTransverseStressesStrided(
        tn.data(), ts.data(), e.coords.data(), e.motion.data(), stress.data(), e.hmat.data(), e.fmat.data(),
        e.angle.data(), e.thick.data(), e.zcoord.data(), elastic.data(), e.elemsectionpoints.data(), e.curv.data(),
        e.elemkind.data(), e.sectionlist.data(), 1, 3, 1, 1, 1, e.nplies, e.nsec, e.nzcoord, e.nint, e.ndof,
        e.nnodes, e.nelem, lde, ldp);
    CHECK(any_nonzero(tn));
    CHECK(tn == e.tnormal);
    CHECK(ts == e.tshear);
    // Leading extents below the packed ones are refused.
    std::fill(tn.begin(), tn.end(), 0.0);
    elementhandling::GetShellTransverseStressesStrided(
        tn.data(), ts.data(), e.coords.data(), e.motion.data(), stress.data(), e.hmat.data(), e.fmat.data(),
        e.angle.data(), e.thick.data(), e.zcoord.data(), elastic.data(), e.elemsectionpoints.data(), e.curv.data(),
        e.elemkind.data(), e.sectionlist.data(), 1, 3, 1, 1, 1, e.nplies, e.nsec, e.nzcoord, e.nint, e.ndof,
        e.nnodes, e.nelem, 8, ldp);
    CHECK(errorhandling::errstat == -2);
    // After the refusal tn stays all zeros.
    CHECK(!any_nonzero(tn));
    int reset = 0;
    errorhandling::rsxerr(reset, true);
  }
}

int main() { return check::run_all(); }
