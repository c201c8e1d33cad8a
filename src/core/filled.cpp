/*
 * Tracks which element slices of a per-increment table were written, so a clear can visit only
 * those. Watch snapshots an allocatable's storage block, extents and exposure count; reset takes
 * fresh snapshots and resizes the mark storage, and trusted compares the current tables against
 * those snapshots. The three accessors hand out one process-wide ElementMarks per table.
 */
#include "core/filled.hpp"

#include <algorithm>

namespace taviro::filled {

void ElementMarks::Watch::take(const AllocatableBase& a) {
  allocated = a.allocated();
  block = a.block();
  std::fill(std::begin(ext), std::end(ext), 0);
  for (int k = 0; k < a.rank(); ++k) ext[k] = a.extents()[k];
  exposures = a.exposures();
}

bool ElementMarks::Watch::holds(const AllocatableBase& a) const {
  if (a.allocated() != allocated) return false;
  if (!allocated) return true;
  const auto b = a.block();
  // Comparing ownership both ways tests that the table still uses the very allocation seen at
  // reset, not just a block with equal contents; an expired pointer means that storage was freed.
  if (block.expired() || block.owner_before(b) || b.owner_before(block)) return false;
  for (int k = 0; k < a.rank(); ++k)
    if (a.extents()[k] != ext[k]) return false;
  // No view handed out since, and none alive now (the table and b hold it).
  return a.exposures() == exposures && b.use_count() <= 2;
}

bool ElementMarks::trusted(const AllocatableBase& table, const AllocatableBase* depends) const {
  return watching_ && !overflow_ && table_.holds(table) && (!depends || depends_.holds(*depends));
}

void ElementMarks::reset(const AllocatableBase& table, std::int64_t elements, const AllocatableBase* depends) {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(elements, 0));
  // A new element count rebuilds the flags and reserves list_ for n entries, so mark can never
  // reallocate; with the same count only the listed flags are cleared, costing the number of marks
  // rather than n.
  if (flags_.size() != n) {
    flags_.assign(n, 0);
    list_.clear();
    list_.shrink_to_fit();
    list_.reserve(n);
  } else {
    for (std::int64_t e : list_) flags_[static_cast<std::size_t>(e - 1)] = 0;
    list_.clear();
  }
  overflow_ = false;
  table_.take(table);
  if (depends) depends_.take(*depends);
  watching_ = true;
}

// On by default only in builds without NDEBUG; callers switch it through the returned reference,
// which stays valid for the whole run.
bool& verify_clears() {
#ifdef NDEBUG
  static bool on = false;
#else
  static bool on = true;
#endif
  return on;
}

ElementMarks& tnormalstress() {
  static ElementMarks m;
  return m;
}

ElementMarks& tshearstress() {
  static ElementMarks m;
  return m;
}

ElementMarks& nodesmotion() {
  static ElementMarks m;
  return m;
}

}  // namespace taviro::filled
