// Elements written in the per-increment tables since they were last cleared.
//
// The interlaminar stress tables (sectiondata tnormalstress, tshearstress)
// and the node motions (nodaldata nodesmotion) are filled element by element
// during an increment and cleared by job control at its end; a slice that is
// entirely zero means "not computed in this increment".  The routines that
// write a slice mark its element here, so that the clear can touch only the
// marked elements instead of the whole model.
//
// The marks are trusted only while they can cover every write: the clear
// falls back to the whole table when the table was replaced or reshaped since
// the marks were last reset, when a script was handed a view of the table (or
// of a table the clear depends on) since then or still holds one, or when a
// mark fell outside the element range known at the reset.  Either way the
// table ends up as after a clear of every element.
//
// Marking never allocates: the mark storage is sized to the table's element
// count when the marks are reset.  Process-wide and unsynchronised, like the
// tables themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/allocatable.hpp"

namespace taviro::filled {

class ElementMarks {
 public:
  // Marks element e (1-based) as written.
  void mark(std::int64_t e) {
    if (e < 1 || e > static_cast<std::int64_t>(flags_.size())) {
      overflow_ = true;
      return;
    }
    char& f = flags_[static_cast<std::size_t>(e - 1)];
    if (!f) {
      f = 1;
      list_.push_back(e);  // capacity reserved at the reset: no reallocation
    }
  }

  // True when the marks cover every write into `table` since the last reset
  // (and, for `depends`, when that table was not exposed to a script since).
  bool trusted(const AllocatableBase& table, const AllocatableBase* depends = nullptr) const;

  // Forgets the marks and watches the current storage of `table` (and
  // `depends`); `elements` is the number of element slices of the table.
  void reset(const AllocatableBase& table, std::int64_t elements, const AllocatableBase* depends = nullptr);

  // The marked elements, in marking order.
  const std::vector<std::int64_t>& marked() const { return list_; }

 private:
  struct Watch {
    std::weak_ptr<unsigned char[]> block;
    bool allocated = false;
    index_t ext[7] = {};
    std::uint64_t exposures = 0;
    void take(const AllocatableBase& a);
    bool holds(const AllocatableBase& a) const;
  };
  Watch table_, depends_;
  bool watching_ = false;
  bool overflow_ = false;
  std::vector<char> flags_;
  std::vector<std::int64_t> list_;
};

// Checking builds (without NDEBUG) verify after every clear of the marked
// elements that the whole cleared range is zero, so that a writer that does
// not mark its element ends the run (taviro::stop) instead of leaving stale
// slices behind.  Tests that leave unmarked values on purpose switch it off.
bool& verify_clears();

// The marks of sectiondata tnormalstress, sectiondata tshearstress and
// nodaldata nodesmotion.
ElementMarks& tnormalstress();
ElementMarks& tshearstress();
ElementMarks& nodesmotion();

}  // namespace taviro::filled
