// Whether a shared table still holds what an index was built from.
//
// An index over a table of the analysis state (element labels, element
// connectivity) is rebuilt on demand.  Its watch remembers the table's
// storage and extents and the frame's count of views handed to scripts:
// while no view has been handed out since the contents were last compared,
// and none was alive then, the table is as it was; otherwise its contents
// are compared with a copy taken at the last build (or comparison).
// Routines of the library that write a table in place say so through the
// index's own generation counter.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/allocatable.hpp"

namespace taviro::tablewatch {

// What an index was built from.
struct TableWatch {
  std::weak_ptr<unsigned char[]> block;
  bool allocated = false;
  std::vector<index_t> ext;
  std::uint64_t exposures = 0;
  bool clean = false;  // no script view alive when last compared

  template <typename T, int R>
  bool same_storage(const Allocatable<T, R>& a) const {
    if (a.allocated() != allocated) return false;
    if (!allocated) return true;
    auto b = a.block();
    if (block.expired() || block.owner_before(b) || b.owner_before(block)) return false;
    for (int k = 0; k < R; ++k)
      if (a.extents()[k] != ext[static_cast<std::size_t>(k)]) return false;
    return true;
  }
  template <typename T, int R>
  bool untouched(const Allocatable<T, R>& a) const {
    return !allocated || (clean && a.exposures() == exposures);
  }
  template <typename T, int R>
  void take(const Allocatable<T, R>& a) {
    allocated = a.allocated();
    ext.assign(a.extents(), a.extents() + R);
    block = a.block();
    exposures = a.exposures();
    // The table itself and the copy just taken hold the block.
    clean = !allocated || a.block().use_count() <= 2;
  }
};

template <typename T, int R>
bool same_contents(const Allocatable<T, R>& a, const std::vector<T>& copy) {
  if (!a.allocated()) return copy.empty();
  return static_cast<std::size_t>(a.size()) == copy.size() &&
         (copy.empty() || std::memcmp(a.data(), copy.data(), copy.size() * sizeof(T)) == 0);
}

template <typename T, int R>
void copy_contents(const Allocatable<T, R>& a, std::vector<T>& copy) {
  if (!a.allocated())
    copy.clear();
  else
    copy.assign(a.data(), a.data() + a.size());
}

}  // namespace taviro::tablewatch
