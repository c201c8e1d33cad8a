/*
 * Keeps the check-in roll in jobdata::processid: ProcessLock rebuilds the table when its length
 * differs from maxid, sets the caller's slot to -1 and answers whether every slot is now -1.
 * ProcessUnLock refills the slots with 1..n.
 */
#include "core/checkin.hpp"

#include "core/state.hpp"

namespace taviro::utility {

namespace {
void reset_roll(Allocatable<int, 1>& roll) {
  for (index_t i = 1; i <= roll.size(); ++i) roll(i) = static_cast<int>(i);
}
}  // namespace

bool ProcessLock(int procid, int maxid, const int* /*wflag*/) {
  auto& roll = jobdata::processid;
  if (!roll.allocated() || roll.extent(1) != maxid) {
    state::allocate(roll, maxid);  // releases an old table; negative counts give an empty one
    reset_roll(roll);
  }
  // This check comes after the rebuild, so a count below 1 still leaves an empty table behind.
  if (maxid < 1) return false;

  const index_t n = roll.size();
  index_t slot = 0;
  for (index_t i = 1; i <= n; ++i) {
    if (roll(i) == procid) {
      slot = i;
      break;
    }
  }
  if (slot == 0) return false;
  // A worker that checks in twice finds no slot holding its number the second time, so that call
  // answers false.
  roll(slot) = -1;
  for (index_t i = 1; i <= n; ++i)
    if (roll(i) != -1) return false;
  return true;
}

void ProcessUnLock(int& ierror) {
  ierror = 0;
  if (jobdata::processid.allocated()) reset_roll(jobdata::processid);
}

}  // namespace taviro::utility
