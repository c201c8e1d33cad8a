// Column-major, 1-based array views over caller-owned storage.
//
// Library routines receive plain pointers plus explicit extents (the way the
// solver interfaces pass them) or, for arrays that carry their own extents, a
// View.  Inside a routine, wrap pointers in a view instead of writing index
// arithmetic by hand:
//
//     void MatrixTranspose(const double* a, double* b, int n, int m) {
//         auto A = cmat(a, n, m);
//         auto B = mat(b, m, n);
//         for (int j = 1; j <= m; ++j)
//             for (int i = 1; i <= n; ++i) B(j, i) = A(i, j);
//     }
//
// Views never own or allocate; they are trivially copyable and free to pass
// around on the per-point hot path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace taviro {

using index_t = std::ptrdiff_t;

template <typename T, int Rank>
class View {
  static_assert(Rank >= 1 && Rank <= 7, "rank 1..7");

 public:
  using value_type = T;
  static constexpr int rank = Rank;

  constexpr View() = default;
  constexpr View(T* data, const std::array<index_t, Rank>& ext) : data_(data), ext_(ext) {}

  template <typename... I>
  constexpr View(T* data, I... ext) : data_(data), ext_{static_cast<index_t>(ext)...} {
    static_assert(sizeof...(I) == Rank, "one extent per dimension");
  }

  // Implicit conversion from a view of T to a view of const T.
  template <typename U>
  constexpr View(const View<U, Rank>& o) : data_(o.data()), ext_(o.extents()) {}

  constexpr T* data() const { return data_; }
  constexpr const std::array<index_t, Rank>& extents() const { return ext_; }
  // Extent of dimension k, 1-based like the routines count dimensions.
  constexpr index_t extent(int k) const { return ext_[k - 1]; }
  constexpr index_t size() const {
    index_t s = 1;
    for (auto e : ext_) s *= (e > 0 ? e : 0);
    return s;
  }

  // 1-based element access, first index fastest.
  template <typename... I>
  constexpr T& operator()(I... idx) const {
    static_assert(sizeof...(I) == Rank, "one index per dimension");
    const index_t ii[] = {static_cast<index_t>(idx)...};
    index_t off = 0, stride = 1;
    for (int k = 0; k < Rank; ++k) {
      off += (ii[k] - 1) * stride;
      stride *= ext_[k];
    }
    return data_[off];
  }

  // Flat 1-based access in column-major order.
  constexpr T& flat(index_t i) const { return data_[i - 1]; }

  // Column j of a matrix as a vector view.
  constexpr View<T, 1> col(index_t j) const {
    static_assert(Rank == 2, "col() is for matrices");
    return View<T, 1>(data_ + (j - 1) * ext_[0], ext_[0]);
  }

 private:
  T* data_ = nullptr;
  std::array<index_t, Rank> ext_{};
};

template <typename T>
using Vec = View<T, 1>;
template <typename T>
using Mat = View<T, 2>;

// Shorthands: vec/mat for writable storage, cvec/cmat for read-only.
template <typename T>
constexpr View<T, 1> vec(T* p, index_t n) { return View<T, 1>(p, n); }
template <typename T>
constexpr View<const T, 1> cvec(const T* p, index_t n) { return View<const T, 1>(p, n); }
template <typename T>
constexpr View<T, 2> mat(T* p, index_t n, index_t m) { return View<T, 2>(p, n, m); }
template <typename T>
constexpr View<const T, 2> cmat(const T* p, index_t n, index_t m) { return View<const T, 2>(p, n, m); }
template <typename T>
constexpr View<T, 3> arr3(T* p, index_t n, index_t m, index_t k) { return View<T, 3>(p, n, m, k); }
template <typename T>
constexpr View<const T, 3> carr3(const T* p, index_t n, index_t m, index_t k) {
  return View<const T, 3>(p, n, m, k);
}

}  // namespace taviro
