/*
 * Builds and caches node-label indexes over column-major connectivity tables. Index::build turns
 * en(nn, ne) into a compressed map from each label to its (element, first local node) pairs. That
 * map is a dense offset table by label or a sorted list of distinct labels. A sorted list of
 * positive labels repeated inside one element is kept apart from it. find and repeats only read
 * these lists. shared() keeps one Index for elementdata elemnodes, and for_array keeps one more
 * for a single caller array compared by contents.
 */
#include "fe/nodeindex.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "core/state.hpp"
#include "core/tablewatch.hpp"

namespace taviro::elementhandling::nodeindex {

// Works in two passes. The first records, element by element, the linear position of each label's
// first slot in that element, and collects the repeats. The second groups those positions by
// label, so each label's uses are contiguous in uses_. Earlier contents are discarded, so build
// may be called again on the same object.
void Index::build(const int* en, std::int64_t nn, std::int64_t ne, const std::vector<char>* selected) {
  ne_ = ne < 0 ? 0 : ne;
  nn = nn < 0 ? 0 : nn;
  sel_.clear();
  if (selected) sel_ = *selected;
  offsets_.clear();
  labels_.clear();
  uses_.clear();
  rep_labels_.clear();
  rep_uses_.clear();

  // First occurrence of each label within its element.
  std::vector<std::int64_t> first;  // linear positions (e-1)*nn + (l-1)
  first.reserve(static_cast<std::size_t>(ne_ * nn));
  std::int64_t lo = std::numeric_limits<std::int64_t>::max(), hi = std::numeric_limits<std::int64_t>::min();
  std::vector<int> seen;
  for (std::int64_t e = 0; e < ne_; ++e) {
    const int* col = en + e * nn;
    seen.clear();
    for (std::int64_t l = 0; l < nn; ++l) {
      const int v = col[l];
      bool dup = false;
      // Up to 32 local nodes, a scan of the earlier slots is cheap. Beyond that, seen keeps the
      // element's labels sorted, so each test is a binary search.
      if (nn <= 32) {
        for (std::int64_t k = 0; k < l && !dup; ++k) dup = col[k] == v;
      } else {
        auto it = std::lower_bound(seen.begin(), seen.end(), v);
        dup = it != seen.end() && *it == v;
        if (!dup) seen.insert(it, v);
      }
      if (dup) {
        // Empty slots (label 0) are not nodes: only positive labels repeat.
        if (v > 0) {
          rep_labels_.push_back(v);
          rep_uses_.push_back(Use{static_cast<int>(e + 1), static_cast<int>(l + 1)});
        }
        continue;
      }
      first.push_back(e * nn + l);
      lo = std::min<std::int64_t>(lo, v);
      hi = std::max<std::int64_t>(hi, v);
    }
  }
  // Repeats were pushed element by element and node by node. A stable sort on the label alone
  // therefore leaves each label's uses ascending, which the equal_range in repeats relies on.
  if (!rep_labels_.empty()) {
    // Stable by label: elements and nodes stay ascending within a label.
    std::vector<std::size_t> order(rep_labels_.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rep_labels_[a] < rep_labels_[b]; });
    std::vector<int> labels(order.size());
    std::vector<Use> uses(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) labels[k] = rep_labels_[order[k]], uses[k] = rep_uses_[order[k]];
    rep_labels_.swap(labels);
    rep_uses_.swap(uses);
  }
  const std::int64_t n = static_cast<std::int64_t>(first.size());
  uses_.resize(static_cast<std::size_t>(n));
  if (n == 0) {
    dense_ = true;
    base_ = 0;
    offsets_.assign(1, 0);
    return;
  }
  auto use_of = [&](std::int64_t p) {
    return Use{static_cast<int>(p / nn + 1), static_cast<int>(p % nn + 1)};
  };
  const std::int64_t range = hi - lo + 1;
  // Dense only when the label span is at most four times the number of uses plus 1024. For
  // example, 1000 uses over labels 1..5000 give 5000 <= 5024, so the table is dense; the same uses
  // over labels 1..100000 take the sorted form.
  dense_ = range <= 4 * n + 1024;
  if (dense_) {
    base_ = lo;
    offsets_.assign(static_cast<std::size_t>(range + 1), 0);
    // Counting sort: each count lands one slot up, so after the prefix sum offsets_[d] is the
    // start and offsets_[d + 1] the end of label base_ + d.
    for (std::int64_t p : first) ++offsets_[static_cast<std::size_t>(en[p] - lo + 1)];
    for (std::int64_t k = 1; k <= range; ++k) offsets_[k] += offsets_[k - 1];
    std::vector<std::int64_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::int64_t p : first) uses_[static_cast<std::size_t>(fill[static_cast<std::size_t>(en[p] - lo)]++)] = use_of(p);
  } else {
    // Stable by label, elements ascending within a label.
    std::stable_sort(first.begin(), first.end(), [&](std::int64_t a, std::int64_t b) { return en[a] < en[b]; });
    for (std::int64_t k = 0; k < n; ++k) {
      const int v = en[first[static_cast<std::size_t>(k)]];
      if (labels_.empty() || labels_.back() != v) {
        labels_.push_back(v);
        offsets_.push_back(k);
      }
      uses_[static_cast<std::size_t>(k)] = use_of(first[static_cast<std::size_t>(k)]);
    }
    offsets_.push_back(n);
  }
}

const Use* Index::find(int label, std::int64_t& n) const {
  n = 0;
  std::size_t k;
  if (dense_) {
    const std::int64_t d = static_cast<std::int64_t>(label) - base_;
    if (d < 0 || d + 1 >= static_cast<std::int64_t>(offsets_.size())) return nullptr;
    k = static_cast<std::size_t>(d);
  } else {
    auto it = std::lower_bound(labels_.begin(), labels_.end(), label);
    if (it == labels_.end() || *it != label) return nullptr;
    k = static_cast<std::size_t>(it - labels_.begin());
  }
  n = offsets_[k + 1] - offsets_[k];
  // A label inside the dense span that no element uses has equal neighbouring offsets, so it
  // yields n = 0 and null.
  return n ? uses_.data() + offsets_[k] : nullptr;
}

const Use* Index::repeats(int label, std::int64_t& n) const {
  n = 0;
  if (rep_labels_.empty()) return nullptr;
  const auto range = std::equal_range(rep_labels_.begin(), rep_labels_.end(), label);
  n = range.second - range.first;
  return n ? rep_uses_.data() + (range.first - rep_labels_.begin()) : nullptr;
}

namespace {

using tablewatch::copy_contents;
using tablewatch::same_contents;
using tablewatch::TableWatch;

struct Shared {
  Index index;
  bool valid = false;
  int nelem = 0;
  std::uint64_t generation = 0;
  TableWatch nodes, indices;
  std::vector<int> nodes_copy, indices_copy;
};

// connectivity_changed only increments this counter, so a stored generation that differs marks the
// shared index as stale.
std::uint64_t g_generation = 1;

Shared& shared_state() {
  static Shared s;
  return s;
}

}  // namespace

void connectivity_changed() { ++g_generation; }

const Index* shared() {
  using elementdata::elemindices;
  using elementdata::elemnodes;
  Shared& s = shared_state();
  if (!elemnodes.allocated()) {
    s.valid = false;
    return nullptr;
  }
  const bool same = s.valid && s.nelem == elementdata::nelem && s.generation == g_generation &&
                    s.nodes.same_storage(elemnodes) && s.indices.same_storage(elemindices);
  // The cheapest path comes first: no view has been handed out since the last check, so the index
  // is returned without a comparison.
  if (same && s.nodes.untouched(elemnodes) && s.indices.untouched(elemindices)) return &s.index;
  // Views were handed out, so the contents are compared with the copies. When they are equal, take
  // resets the watches so that the next call can use the fast path again.
  if (same && same_contents(elemnodes, s.nodes_copy) && same_contents(elemindices, s.indices_copy)) {
    s.nodes.take(elemnodes);
    s.indices.take(elemindices);
    return &s.index;
  }

  // Rebuild.
  const std::int64_t nn = elemnodes.extent(1);
  const std::int64_t ne = std::max<std::int64_t>(0, std::min<std::int64_t>(elementdata::nelem, elemnodes.extent(2)));
  std::vector<char> sel;
  if (elemindices.allocated()) {
    sel.assign(static_cast<std::size_t>(ne), 0);
    const index_t m = elemindices.extent(1);
    const int* p = elemindices.data();
    // Entries outside 1..ne are ignored, and a repeated entry only marks the same element again.
    for (index_t k = 0; k < m; ++k)
      if (p[k] >= 1 && p[k] <= ne) sel[static_cast<std::size_t>(p[k] - 1)] = 1;
  }
  s.index.build(elemnodes.data(), nn, ne, elemindices.allocated() ? &sel : nullptr);
  copy_contents(elemnodes, s.nodes_copy);
  copy_contents(elemindices, s.indices_copy);
  s.nodes.take(elemnodes);
  s.indices.take(elemindices);
  s.nelem = elementdata::nelem;
  s.generation = g_generation;
  s.valid = true;
  return &s.index;
}

const Index& for_array(const int* en, std::int64_t nn, std::int64_t ne) {
  struct Cache {
    Index index;
    bool valid = false;
    std::int64_t nn = -1, ne = -1;
    std::vector<int> copy;
  };
  static Cache c;
  const std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(nn, 0) * std::max<std::int64_t>(ne, 0));
  // The same contents count, wherever they are stored (a script may pass a
  // fresh copy of the same table every time).
  const bool same = c.valid && c.nn == nn && c.ne == ne && c.copy.size() == count &&
                    (count == 0 || std::memcmp(en, c.copy.data(), count * sizeof(int)) == 0);
  // Rebuilding replaces the contents of the one static Index, so a reference kept from an earlier
  // call now sees this array's index.
  if (!same) {
    c.copy.assign(en, en + count);
    c.index.build(en, nn, ne, nullptr);
    c.valid = true;
    c.nn = nn;
    c.ne = ne;
  }
  return c.index;
}

}  // namespace taviro::elementhandling::nodeindex
