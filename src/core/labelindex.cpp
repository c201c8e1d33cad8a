#include "core/labelindex.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/state.hpp"
#include "core/tablewatch.hpp"

namespace taviro::elementdata::labelindex {

namespace {

struct Index {
  // Dense form: slot[label - base] is the label's position (0: not listed).
  // Sparse form: an open-addressing hash table of (label, position) with
  // linear probing; a position of 0 marks an empty entry.
  bool dense = true;
  std::int64_t base = 0;
  std::vector<int> slot;
  struct Entry {
    int label;
    int position;
  };
  std::vector<Entry> table;
  int shift = 64;

  // What the index was built from.
  bool valid = false;
  int nelem = 0;
  std::uint64_t generation = 0;
  tablewatch::TableWatch list;
  std::vector<int> copy;

  std::size_t home(int label) const {
    // Fibonacci hashing: the top bits of the label times 2^64 / golden ratio.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(label)) *
                                     0x9E3779B97F4A7C15ull) >> shift);
  }
};

std::uint64_t g_generation = 1;

Index& shared() {
  static Index s;
  return s;
}

index_t covered() {
  return std::max<index_t>(0, std::min<index_t>(elementdata::nelem, elemlist.extent(1)));
}

void rebuild(Index& s) {
  // Positions fit an int: the list covers at most nelem entries.
  const index_t n = covered();
  const int* l = elemlist.data();
  s.slot.clear();
  s.table.clear();
  s.dense = true;
  s.base = 0;
  if (n > 0) {
    const auto [lo, hi] = std::minmax_element(l, l + n);
    const std::int64_t range = static_cast<std::int64_t>(*hi) - *lo + 1;
    s.dense = range <= 4 * n + 1024;  // no more memory than the hash table
    if (s.dense) {
      s.base = *lo;
      s.slot.assign(static_cast<std::size_t>(range), 0);
      for (index_t i = n; i >= 1; --i)  // the first position wins
        s.slot[static_cast<std::size_t>(l[i - 1] - s.base)] = static_cast<int>(i);
    } else {
      int bits = 1;
      while ((index_t{1} << bits) < 2 * n) ++bits;  // at most half full
      s.shift = 64 - bits;
      const std::size_t mask = (std::size_t{1} << bits) - 1;
      s.table.assign(std::size_t{1} << bits, Index::Entry{0, 0});
      for (index_t i = 1; i <= n; ++i) {
        const int label = l[i - 1];
        std::size_t h = s.home(label);
        while (s.table[h].position != 0 && s.table[h].label != label) h = (h + 1) & mask;
        if (s.table[h].position == 0) s.table[h] = Index::Entry{label, static_cast<int>(i)};  // the first wins
      }
    }
  }
  tablewatch::copy_contents(elemlist, s.copy);
  s.list.take(elemlist);
  s.nelem = elementdata::nelem;
  s.generation = g_generation;
  s.valid = true;
}

index_t find(const Index& s, int label) {
  if (s.dense) {
    const std::int64_t d = static_cast<std::int64_t>(label) - s.base;
    if (d < 0 || d >= static_cast<std::int64_t>(s.slot.size())) return -1;
    const int p = s.slot[static_cast<std::size_t>(d)];
    return p > 0 ? p : -1;
  }
  const std::size_t mask = s.table.size() - 1;
  for (std::size_t h = s.home(label);; h = (h + 1) & mask) {
    const Index::Entry& e = s.table[h];
    if (e.position == 0) return -1;
    if (e.label == label) return e.position;
  }
}

}  // namespace

void changed() { ++g_generation; }

index_t position(int label) {
  if (!elemlist.allocated()) return -1;
  Index& s = shared();
  bool same = s.valid && s.nelem == elementdata::nelem && s.generation == g_generation &&
              s.list.same_storage(elemlist);
  if (same && !s.list.untouched(elemlist)) {  // a script may have written the list
    same = tablewatch::same_contents(elemlist, s.copy);
    if (same) s.list.take(elemlist);
  }
  if (!same) rebuild(s);
  index_t p = find(s, label);
  if (p > 0 && elemlist(p) != label) {  // written in place by a routine that did not say so
    rebuild(s);
    p = find(s, label);
  }
  return p;
}

}  // namespace taviro::elementdata::labelindex
