#include "core/labelindex.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/state.hpp"

namespace taviro::elementdata::labelindex {

namespace {

struct Index {
  // Dense form: first[label - base] is the position (0 = not listed);
  // sparse form: (label, position) pairs sorted by label, one per label.
  bool dense = true;
  std::int64_t base = 0;
  std::vector<int> first;
  std::vector<std::pair<int, index_t>> pairs;

  // What the index was built from.
  bool valid = false;
  std::weak_ptr<unsigned char[]> block;
  index_t extent = -1;
  int nelem = 0;
  std::uint64_t exposures = 0;
  std::uint64_t generation = 0;
};

std::uint64_t g_generation = 1;

Index& shared() {
  static Index s;
  return s;
}

index_t covered() {
  return std::max<index_t>(0, std::min<index_t>(elementdata::nelem, elemlist.extent(1)));
}

index_t scan(int label) {
  const index_t n = covered();
  const int* l = elemlist.data();
  for (index_t i = 0; i < n; ++i)
    if (l[i] == label) return i + 1;
  return -1;
}

void rebuild(Index& s) {
  const index_t n = covered();
  const int* l = elemlist.data();
  s.first.clear();
  s.pairs.clear();
  if (n > 0) {
    const auto [lo, hi] = std::minmax_element(l, l + n);
    const std::int64_t range = static_cast<std::int64_t>(*hi) - *lo + 1;
    s.dense = range <= 2 * n + 1024;
    if (s.dense) {
      s.base = *lo;
      s.first.assign(static_cast<std::size_t>(range), 0);
      for (index_t i = n; i >= 1; --i)  // the first position wins
        s.first[static_cast<std::size_t>(l[i - 1] - s.base)] = static_cast<int>(i);
    } else {
      s.pairs.reserve(static_cast<std::size_t>(n));
      for (index_t i = 1; i <= n; ++i) s.pairs.emplace_back(l[i - 1], i);
      std::sort(s.pairs.begin(), s.pairs.end());  // by label, then position
      s.pairs.erase(std::unique(s.pairs.begin(), s.pairs.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    s.pairs.end());
    }
  } else {
    s.dense = true;
    s.base = 0;
  }
  s.block = elemlist.block();
  s.extent = elemlist.extent(1);
  s.nelem = elementdata::nelem;
  s.exposures = elemlist.exposures();
  s.generation = g_generation;
  s.valid = true;
}

index_t find(const Index& s, int label) {
  if (s.dense) {
    const std::int64_t d = static_cast<std::int64_t>(label) - s.base;
    if (d < 0 || d >= static_cast<std::int64_t>(s.first.size())) return -1;
    const index_t p = s.first[static_cast<std::size_t>(d)];
    return p > 0 ? p : -1;
  }
  auto it = std::lower_bound(s.pairs.begin(), s.pairs.end(), std::pair<int, index_t>(label, 0));
  return it != s.pairs.end() && it->first == label ? it->second : -1;
}

}  // namespace

void changed() { ++g_generation; }

index_t position(int label) {
  if (!elemlist.allocated()) return -1;
  const auto b = elemlist.block();
  // A view alive in a script: the list may change under any index.
  if (b.use_count() > 2) return scan(label);
  Index& s = shared();
  const bool same = s.valid && !s.block.expired() && !s.block.owner_before(b) && !b.owner_before(s.block) &&
                    s.extent == elemlist.extent(1) && s.nelem == elementdata::nelem &&
                    s.exposures == elemlist.exposures() && s.generation == g_generation;
  if (!same) rebuild(s);
  index_t p = find(s, label);
  if (p > 0 && elemlist(p) != label) {  // written in place by a routine that did not say so
    rebuild(s);
    p = find(s, label);
  }
  return p;
}

}  // namespace taviro::elementdata::labelindex
