// Allocatable module arrays: unallocated, or allocated with extents of their
// own (1-based, column-major).
//
// The storage is reference counted so that a view handed out to a script
// keeps the memory alive after the library reallocates or frees the array:
// the view then refers to the old block, never to released memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/array.hpp"

namespace taviro {

// Element kinds of module variables, as seen by the Python frame.
enum class ElemKind : char { Int32 = 'i', Float64 = 'd', Complex128 = 'D', Char = 'S', Bool = '?' };

// A block of `bytes` zero bytes (at least one).  A large block comes as
// fresh pages of the system, zero until first written, so the parts of a big
// table that are never written cost neither time nor memory.  Throws
// std::bad_alloc when the memory cannot be had.
std::shared_ptr<unsigned char[]> zeroed_block(std::size_t bytes);

class AllocatableBase {
 public:
  // constexpr: module arrays are constant-initialised, so descriptor tables in
  // other files can read their kind and rank during static initialisation.
  constexpr AllocatableBase(ElemKind kind, std::size_t elsize, int rank) : kind_(kind), elsize_(elsize), rank_(rank) {}
  AllocatableBase(const AllocatableBase&) = delete;
  AllocatableBase& operator=(const AllocatableBase&) = delete;

  ElemKind kind() const { return kind_; }
  std::size_t elsize() const { return elsize_; }
  int rank() const { return rank_; }
  bool allocated() const { return static_cast<bool>(block_); }
  const index_t* extents() const { return ext_.data(); }
  index_t extent(int k) const { return ext_[k - 1]; }  // 1-based dimension
  index_t size() const {
    if (!block_) return 0;
    index_t s = 1;
    for (int k = 0; k < rank_; ++k) s *= ext_[k];
    return s;
  }
  void* raw() const { return block_.get(); }
  // Shared ownership of the current block, for views that must outlive it.
  std::shared_ptr<unsigned char[]> block() const { return block_; }
  // Number of views of the storage handed out to scripts so far (the module
  // frame counts them).  Caches derived from an array's contents compare it
  // to tell whether a script may have written into the array since.
  std::uint64_t exposures() const { return exposures_; }
  void note_exposure() const { ++exposures_; }

  // Allocates zero-filled storage; negative extents count as 0.  Any previous
  // block is released (views that still hold it keep it alive).
  // Throws std::bad_alloc when the size cannot be represented or allocated.
  void allocate(const index_t* ext) {
    std::array<index_t, 7> e{};
    std::size_t n = 1;
    for (int k = 0; k < rank_; ++k) {
      e[k] = ext[k] < 0 ? 0 : ext[k];
      const auto ek = static_cast<std::size_t>(e[k]);
      if (ek != 0 && n > static_cast<std::size_t>(PTRDIFF_MAX) / elsize_ / ek) throw std::bad_alloc();
      n *= ek;
    }
    // Keep a non-null block even for zero extents: allocated-but-empty is a
    // state of its own.
    block_ = zeroed_block(n * elsize_);
    ext_ = e;
  }
  void deallocate() {
    block_.reset();
    ext_ = {};
  }

 private:
  ElemKind kind_;
  std::size_t elsize_;
  int rank_;
  std::array<index_t, 7> ext_{};
  std::shared_ptr<unsigned char[]> block_;
  mutable std::uint64_t exposures_ = 0;
};

template <typename T>
constexpr ElemKind elem_kind_of();
template <>
constexpr ElemKind elem_kind_of<int>() { return ElemKind::Int32; }
template <>
constexpr ElemKind elem_kind_of<double>() { return ElemKind::Float64; }

template <typename T, int Rank>
class Allocatable : public AllocatableBase {
 public:
  constexpr Allocatable() : AllocatableBase(elem_kind_of<T>(), sizeof(T), Rank) {}

  template <typename... I>
  void allocate(I... ext) {
    static_assert(sizeof...(I) == Rank, "one extent per dimension");
    const index_t e[] = {static_cast<index_t>(ext)...};
    AllocatableBase::allocate(e);
  }
  T* data() const { return static_cast<T*>(raw()); }
  View<T, Rank> view() const {
    std::array<index_t, Rank> e{};
    for (int k = 0; k < Rank; ++k) e[k] = extents()[k];
    return View<T, Rank>(data(), e);
  }
  template <typename... I>
  T& operator()(I... idx) const {
    return view()(idx...);
  }
};

}  // namespace taviro
