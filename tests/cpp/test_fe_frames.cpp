// What the Python tests cannot reach of the element frames and the node
// index: the release of the reference recordings at the end of a job, and
// the rebuild of the node index after writes made by the library itself or
// by a holder of the table.
#include <memory>

#include "check.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "fe/elementframes.hpp"
#include "fe/nodeindex.hpp"

using namespace taviro;
using namespace taviro::elementhandling;

namespace {

const double kEye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kPly[1] = {0.0};

void one_shell_model() {
  int istat = 0;
  datahandling::DeallocAll(istat);
  elementdata::nelem = 1;
  nodaldata::ndof = 6;
  datahandling::AllocateElementData(istat, 4, 1);
  datahandling::AllocateNodalData(istat, 6, 4, 1);
  elementdata::elemlist(1) = 42;
  elementdata::elemkind(1) = 2;
  for (int l = 1; l <= 4; ++l) elementdata::elemnodes(l, 1) = l;
}

}  // namespace

// A job that records and never drains leaves its labels behind; the end of
// the job releases them, so the next job records its elements again.
TEST(released_recordings_do_not_block_the_next_job) {
  one_shell_model();
  int istatus = -9;
  GetElementRefOrientation(istatus, 1, kEye, kEye, kPly, 42, 1, 1, 1, 1, 1, 0);
  CHECK(istatus == 1);
  GetElementRefOrientation(istatus, 1, kEye, kEye, kPly, 42, 1, 1, 1, 1, 1, 0);
  CHECK(istatus == 0);
  ReleaseElementRecordings();
  GetElementRefOrientation(istatus, 1, kEye, kEye, kPly, 42, 1, 1, 1, 1, 1, 0);
  CHECK(istatus == 1);
  int istat = 0;
  datahandling::DeallocAll(istat);  // the end-of-job release
  int nshell = -1, ierror = 0;
  GetElementReferenceData(nshell, ierror, 1);
  CHECK(ierror == -1);
}

TEST(node_index_follows_library_and_holder_writes) {
  one_shell_model();
  const double xyz[3] = {1, 2, 3};
  int label = 3;
  StoreNodalCoordinates(xyz, &label, 3, 1);
  CHECK(nodaldata::nodalcoords(2, 3, 1) == 2.0);
  // A library write announced through connectivity_changed.
  elementdata::elemnodes(1, 1) = 9;
  elementdata::elemnodes(3, 1) = 0;
  nodeindex::connectivity_changed();
  label = 9;
  StoreNodalCoordinates(xyz, &label, 3, 1);
  CHECK(nodaldata::nodalcoords(3, 1, 1) == 3.0);
  // A view handed to a script (counted as the frame counts it) writes
  // without notice, before and after the index is brought up to date.
  elementdata::elemnodes.note_exposure();
  auto hold = elementdata::elemnodes.block();
  reinterpret_cast<int*>(hold.get())[1] = 77;
  std::int64_t n = 0;
  const nodeindex::Index* idx = nodeindex::shared();
  CHECK(idx->find(77, n) != nullptr && n == 1);
  reinterpret_cast<int*>(hold.get())[1] = 78;
  idx = nodeindex::shared();
  CHECK(idx->find(77, n) == nullptr && idx->find(78, n) != nullptr);
  // A table freed and made again with the same extents is a new table.
  int istat = 0;
  hold.reset();
  datahandling::DeallocAll(istat);
  datahandling::AllocateElementData(istat, 4, 1);
  elementdata::nelem = 1;  // the end of the job set it to 0: the next job's count
  elementdata::elemnodes(4, 1) = 5;
  idx = nodeindex::shared();
  CHECK(idx->find(77, n) == nullptr && idx->find(5, n) != nullptr);
  datahandling::DeallocAll(istat);
  CHECK(nodeindex::shared() == nullptr);
}

int main() { return check::run_all(); }
