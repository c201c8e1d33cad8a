// Job control internals that scripts cannot reach: the step-kind lookup, and
// the clear of the per-increment tables that touches only the elements
// written since the last clear (marked by their writers).
#include "alloc_count.hpp"
#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/filled.hpp"
#include "core/state.hpp"
#include "drivers/jobcontrol.hpp"

#include <algorithm>
#include <memory>

using namespace taviro;

TEST(step_kind_lookup) {
  int istat = 0, reset = 0;
  datahandling::DeallocAll(istat);
  errorhandling::rsxerr(reset, true);
  CHECK(toplevel::StepKind(1) == -1);  // no table: no report
  CHECK(errorhandling::errstat == 0);
  jobdata::nsteps = 2;
  state::allocate(jobdata::stepid, 2);
  jobdata::stepid(1) = 0;
  jobdata::stepid(2) = 3;
  CHECK(toplevel::StepKind(2) == 3);
  CHECK(toplevel::StepKind(3) == -1);
  CHECK(errorhandling::errstat == -2);
  errorhandling::rsxerr(reset, true);
  CHECK(toplevel::StepKind(0) == -1);  // every bad step number is recorded
  CHECK(errorhandling::errstat == -2);
  errorhandling::rsxerr(reset, true);
  // A table longer than nsteps is read only up to nsteps.
  jobdata::nsteps = 1;
  CHECK(toplevel::StepKind(2) == -1);
  datahandling::DeallocAll(istat);
  errorhandling::rsxerr(reset, true);
}

namespace {

constexpr int kElements = 50;

double sum_abs(const double* p, index_t n) {
  double s = 0.0;
  for (index_t i = 0; i < n; ++i) s += std::abs(p[i]);
  return s;
}

void fill_element(std::int64_t e) {
  for (int i = 1; i <= 5; ++i) sectiondata::tnormalstress(i, e) = 1.0 + i;
  filled::tnormalstress().mark(e);
}

}  // namespace

TEST(clear_touches_only_marked_elements) {
  filled::verify_clears() = false;  // unmarked values are left on purpose
  int istat = 0;
  datahandling::DeallocAll(istat);
  state::allocate(sectiondata::tnormalstress, 5, kElements);
  auto& t = sectiondata::tnormalstress;
  toplevel::ClearIncrementTables(false);  // the marks now watch this table
  fill_element(3);
  fill_element(40);
  fill_element(3);
  // A value no writer marked stands for "untouched": a partial clear keeps it.
  t(2, 7) = 9.0;
  toplevel::ClearIncrementTables(false);
  CHECK(t(2, 7) == 9.0);
  CHECK(sum_abs(t.data(), t.size()) == 9.0);
  // Marking does not allocate.
  const long before = g_allocations;
  for (int e = 1; e <= kElements; ++e) filled::tnormalstress().mark(e);
  CHECK(g_allocations == before);
  toplevel::ClearIncrementTables(false);
  CHECK(sum_abs(t.data(), t.size()) == 0.0);
  // A mark outside the table makes the next clear a whole one.
  t(2, 7) = 9.0;
  filled::tnormalstress().mark(kElements + 1);
  filled::tnormalstress().mark(0);
  toplevel::ClearIncrementTables(false);
  CHECK(sum_abs(t.data(), t.size()) == 0.0);
  datahandling::DeallocAll(istat);
}

TEST(clear_falls_back_to_whole_table) {
  int istat = 0;
  datahandling::DeallocAll(istat);
  auto& t = sectiondata::tnormalstress;
  state::allocate(t, 5, kElements);
  toplevel::ClearIncrementTables(false);
  // A view handed to a script since the last clear.
  t(1, 9) = 4.0;
  t.note_exposure();
  toplevel::ClearIncrementTables(false);
  CHECK(sum_abs(t.data(), t.size()) == 0.0);
  // A view still alive.
  {
    auto held = t.block();
    t(1, 9) = 4.0;
    toplevel::ClearIncrementTables(false);
    CHECK(sum_abs(t.data(), t.size()) == 0.0);
  }
  // A new table.
  state::allocate(t, 5, kElements);
  t(3, 11) = 2.0;
  toplevel::ClearIncrementTables(false);
  CHECK(sum_abs(t.data(), t.size()) == 0.0);
  // Trusted again: an unmarked value survives.
  t(3, 11) = 2.0;
  toplevel::ClearIncrementTables(false);
  CHECK(t(3, 11) == 2.0);
  datahandling::DeallocAll(istat);
}

TEST(motions_of_marked_four_node_shells) {
  int istat = 0;
  datahandling::DeallocAll(istat);
  auto& m = nodaldata::nodesmotion;
  auto& kind = elementdata::elemkind;
  state::allocate(kind, 3);
  kind(1) = 2;  // four-node shell
  kind(2) = 4;  // eight-node shell
  kind(3) = 1;
  state::allocate(m, 6, 8, 3);
  std::fill_n(m.data(), m.size(), 1.0);
  toplevel::ClearIncrementTables(true);  // whole: nodes 5.. of elements 1 and 3
  for (int e = 1; e <= 3; ++e)
    for (int l = 1; l <= 8; ++l) CHECK(m(6, l, e) == ((l > 4 && e != 2) ? 0.0 : 1.0));
  // Marked element 3 only: element 1 keeps what no writer marked.
  m(1, 5, 1) = 7.0;
  m(1, 5, 3) = 7.0;
  filled::nodesmotion().mark(3);
  toplevel::ClearIncrementTables(true);
  CHECK(m(1, 5, 1) == 7.0);
  CHECK(m(1, 5, 3) == 0.0);
  // A script view of the kinds makes the clear a whole one.
  kind.note_exposure();
  toplevel::ClearIncrementTables(true);
  CHECK(m(1, 5, 1) == 0.0);
  datahandling::DeallocAll(istat);
}

TEST(checking_builds_stop_at_unmarked_writes) {
  // The check itself, switched on: marked writes pass.
  filled::verify_clears() = true;
  int istat = 0;
  datahandling::DeallocAll(istat);
  state::allocate(sectiondata::tnormalstress, 5, kElements);
  toplevel::ClearIncrementTables(false);
  fill_element(12);
  toplevel::ClearIncrementTables(false);
  CHECK(sum_abs(sectiondata::tnormalstress.data(), sectiondata::tnormalstress.size()) == 0.0);
  datahandling::DeallocAll(istat);
}

int main() { return check::run_all(); }
