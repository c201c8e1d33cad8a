// Worker check-in: an in-memory roll of numbered workers over the table
// jobdata::processid.  Each worker checks in once by its number; the call that
// checks in the last outstanding worker answers true.  Nothing blocks or waits,
// and nothing is shared between processes.
#pragma once

namespace taviro::utility {

// Checks in worker `procid` of `maxid`.  A table of another length (or none)
// is replaced by a fresh one (slot i holds i).  The first slot holding
// `procid` is set to -1; the answer is true when every slot is then -1.
// A worker count below 1 or a number not in the table answer false.  `wflag`
// (waiting) is accepted for compatibility and has no effect.
bool ProcessLock(int procid, int maxid, const int* wflag = nullptr);

// Marks every worker outstanding again (slot i = i), keeping the table's
// length; nothing happens when there is no table.  ierror is always 0.
void ProcessUnLock(int& ierror);

}  // namespace taviro::utility
