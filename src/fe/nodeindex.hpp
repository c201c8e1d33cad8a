// Node-label index of an element connectivity table: for each node label, the
// elements that use it and, per element, the first local node that holds it;
// apart, the later local nodes of an element that hold a positive label again
// (a collapsed element, e.g. an 8-node quadrilateral written as a triangle).
//
// The shared index (`shared()`) covers elementdata elemnodes over elements
// 1..min(nelem, columns of elemnodes) and marks the elements selected for
// the nodal data (the positive entries of elemindices when it is allocated,
// else all).  It is rebuilt on demand when the connectivity or the selection
// changes: a new table, other extents, another nelem, a write by the library
// (callers that write elemnodes call `connectivity_changed()`), or a write by
// a script.  Script writes are seen through the frame's view count: while no
// view of the two tables has been handed out since the contents were last
// compared, and none was alive then, the index is trusted as it is;
// otherwise the contents are compared with a copy taken at the last build
// and the index is rebuilt when they differ.
//
// Lookups cost the number of elements that hold the label (plus a binary
// search when the labels are sparse), independent of the model size.
#pragma once

#include <cstdint>
#include <vector>

namespace taviro::elementhandling::nodeindex {

struct Use {
  int elem;  // element position, 1-based
  int node;  // first local node of the element holding the label, 1-based
};

class Index {
 public:
  // Builds over en(nn, ne) (column-major); `selected` (ne entries, may be
  // null = all) marks the selected elements.
  void build(const int* en, std::int64_t nn, std::int64_t ne, const std::vector<char>* selected);

  // Every element using the label, ascending by element; sets n.
  const Use* find(int label, std::int64_t& n) const;
  // The later local nodes holding a positive label that an earlier local
  // node of the same element holds already, ascending by element and node;
  // sets n (0 for most models).
  const Use* repeats(int label, std::int64_t& n) const;
  // Calls f(elem, node) for every local node of every element holding the
  // label: the first ones (find), then the repeats.  Returns whether an
  // element uses the label.
  template <typename F>
  bool for_each_slot(int label, F&& f) const {
    std::int64_t n = 0;
    const Use* u = find(label, n);
    for (std::int64_t k = 0; k < n; ++k) f(u[k].elem, u[k].node);
    const bool used = n > 0;
    u = repeats(label, n);
    for (std::int64_t k = 0; k < n; ++k) f(u[k].elem, u[k].node);
    return used;
  }
  bool selected(int elem) const { return sel_.empty() || sel_[static_cast<std::size_t>(elem - 1)] != 0; }
  std::int64_t elements() const { return ne_; }

 private:
  std::int64_t ne_ = 0;
  std::vector<char> sel_;
  // Dense form: offsets by label - base_ (dense_ true); sparse form: sorted
  // distinct labels with offsets.
  bool dense_ = true;
  std::int64_t base_ = 0;
  std::vector<std::int64_t> offsets_;
  std::vector<int> labels_;
  std::vector<Use> uses_;
  // Repeated positive labels: sorted by label, then element and node.
  std::vector<int> rep_labels_;
  std::vector<Use> rep_uses_;
};

// The index of the shared tables, brought up to date; null when elemnodes
// is not allocated.
const Index* shared();

// Library routines that write elemnodes or elemindices in place call this.
void connectivity_changed();

// A cache of the index of one caller-given connectivity array (the patch
// routines): rebuilt when the storage, the extents or the contents differ
// from the last call.  All elements count as selected.
const Index& for_array(const int* en, std::int64_t nn, std::int64_t ne);

}  // namespace taviro::elementhandling::nodeindex
