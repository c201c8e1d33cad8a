// Ritz matrices, buckling strain and progressive buckling of delaminated
// sublaminates.
#include "mechanics/sublaminate.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/utility_arrays.hpp"
#include "math/arith.hpp"
#include "math/lapack.hpp"
#include "math/linalg.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/laminate.hpp"

namespace taviro::sublaminate {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kUnsetInt = 2147483647;
constexpr double kMinSize = 1e-10;  // smallest size of a delamination that takes part
constexpr double kNoCandidate = 1e20;

// One stored entry (i, j) of a symmetric table; (j, i) gets the same value.
struct Entry {
  int i, j;
  double v;
};

template <std::size_t N>
struct Table {
  double factor;  // 1 for the exact ellipse tables
  Entry e[N];
};

// Zeroes kk(6,6), stores the entries of the table and its mirror, then
// multiplies every non-zero entry by the factor.
template <std::size_t N>
void store(const Table<N>& t, double* kk) {
  auto K = mat(kk, 6, 6);
  for (const Entry& x : t.e) {
    K(x.i, x.j) = x.v;
    K(x.j, x.i) = x.v;
  }
  if (t.factor != 1.0)
    for (index_t m = 1; m <= 36; ++m)
      if (K.flat(m) != 0.0) K.flat(m) *= t.factor;
}

void zero36(double* x) {
  for (int m = 0; m < 36; ++m) x[m] = 0.0;
}

// Table number 1..5 of a KK selector (1|11, 2|22, 3|33, 4|16, 5|26), 0 for
// anything else.
int kk_index(int kktype) {
  switch (kktype) {
    case 1: case 11: return 1;
    case 2: case 22: return 2;
    case 3: case 33: return 3;
    case 4: case 16: return 4;
    case 5: case 26: return 5;
    default: return 0;
  }
}

int kg_index(int kgtype) {
  switch (kgtype) {
    case 1: case 11: return 1;
    case 2: case 22: return 2;
    case 3: case 33: return 3;
    default: return 0;
  }
}

void default_case(std::string_view routine) {
  // "Error: Default case in subroutine <name>. Please check your input
  // parameters." cut to 80 characters.
  char first[64];
  std::size_t n = 0;
  for (char c : std::string_view("Error: Default case in subroutine ")) first[n++] = c;
  for (char c : routine) first[n++] = c;
  report(-2, std::string_view(first, n), ". Please check your input parameters.");
}

// ----------------------------------------------------------------- tables
// Ellipse, exact fractions.
constexpr Table<9> kKKE1{1.0, {{1, 1, 4.0}, {1, 5, 1.0 / 2}, {1, 6, 1.0 / 2}, {2, 2, 5.0 / 2}, {3, 3, 1.0 / 2},
                               {4, 4, 1.0 / 4}, {5, 5, 27.0 / 20}, {5, 6, 1.0 / 20}, {6, 6, 3.0 / 20}}};
constexpr Table<9> kKKE2{1.0, {{1, 1, 4.0}, {1, 5, 1.0 / 2}, {1, 6, 1.0 / 2}, {2, 2, 1.0 / 2}, {3, 3, 5.0 / 2},
                               {4, 4, 1.0 / 4}, {5, 5, 3.0 / 20}, {5, 6, 1.0 / 20}, {6, 6, 27.0 / 20}}};
constexpr Table<9> kKKE3{1.0, {{1, 1, 8.0 / 3}, {1, 5, 1.0 / 3}, {1, 6, 1.0 / 3}, {2, 2, 1.0}, {3, 3, 1.0},
                               {4, 4, 3.0 / 10}, {5, 5, 11.0 / 30}, {5, 6, 1.0 / 6}, {6, 6, 11.0 / 30}}};
constexpr Table<3> kKKE4{1.0, {{2, 3, 2.0}, {4, 5, 4.0 / 5}, {4, 6, 2.0 / 5}}};
constexpr Table<3> kKKE5{1.0, {{2, 3, 2.0}, {4, 5, 2.0 / 5}, {4, 6, 4.0 / 5}}};

constexpr Table<7> kKGE1{1.0, {{1, 1, 1.0 / 3}, {1, 6, 1.0 / 30}, {2, 2, 1.0 / 10}, {3, 3, 1.0 / 30},
                               {4, 4, 1.0 / 120}, {5, 5, 1.0 / 40}, {6, 6, 1.0 / 120}}};
constexpr Table<7> kKGE2{1.0, {{1, 1, 1.0 / 3}, {1, 5, 1.0 / 30}, {2, 2, 1.0 / 30}, {3, 3, 1.0 / 10},
                               {4, 4, 1.0 / 120}, {5, 5, 1.0 / 120}, {6, 6, 1.0 / 40}}};
constexpr Table<4> kKGE3{1.0, {{1, 4, -1.0 / 30}, {2, 3, 1.0 / 15}, {4, 5, 1.0 / 120}, {4, 6, 1.0 / 120}}};

// Rectangle: small numbers times a common factor.
constexpr double kFR1 = 16384.0 / 1576575.0;
constexpr double kFR3 = 65536.0 / 1091475.0;
constexpr double kFR4 = 32768.0 / 363825.0;
constexpr Table<9> kKKR1{kFR1, {{1, 1, 1001}, {1, 5, 143}, {1, 6, 91}, {2, 2, 715}, {3, 3, 91}, {4, 4, 65},
                                {5, 5, 429}, {5, 6, 13}, {6, 6, 21}}};
constexpr Table<9> kKKR2{kFR1, {{1, 1, 1001}, {1, 5, 91}, {1, 6, 143}, {2, 2, 91}, {3, 3, 715}, {4, 4, 65},
                                {5, 5, 21}, {5, 6, 13}, {6, 6, 429}}};
constexpr Table<6> kKKR3{kFR3, {{1, 1, 99}, {2, 2, 33}, {3, 3, 33}, {4, 4, 11}, {5, 5, 9}, {6, 6, 9}}};
constexpr Table<4> kKKR4{kFR4, {{1, 4, -33}, {2, 3, 33}, {4, 5, 11}, {4, 6, 3}}};
constexpr Table<4> kKKR5{kFR4, {{1, 4, -33}, {2, 3, 33}, {4, 5, 3}, {4, 6, 11}}};

constexpr double kFRG1 = 32768.0 / 14189175.0;
constexpr double kFRG3 = 16384.0 / 1091475.0;
constexpr Table<7> kKGR1{kFRG1, {{1, 1, 429}, {1, 6, 39}, {2, 2, 143}, {3, 3, 39}, {4, 4, 13}, {5, 5, 39},
                                 {6, 6, 9}}};
constexpr Table<7> kKGR2{kFRG1, {{1, 1, 429}, {1, 5, 39}, {2, 2, 39}, {3, 3, 143}, {4, 4, 13}, {5, 5, 9},
                                 {6, 6, 39}}};
constexpr Table<4> kKGR3{kFRG3, {{1, 4, -11}, {2, 3, 11}, {4, 5, 1}, {4, 6, 1}}};

// Rectangle, tangent variant.  KK2 is the mirror of KK1 (coefficients 2, 3
// and 5, 6 exchanged): (3,3) 63 and (5,6) 3 are the integrals of its Ritz
// functions.
constexpr double kFT1 = 64.0 / 315.0;
constexpr double kFT4 = 64.0 / 105.0;
constexpr double kFTG = 64.0 / 1575.0;
constexpr Table<9> kKKT1{kFT1, {{1, 1, 21}, {1, 5, 21}, {1, 6, 3}, {2, 2, 63}, {3, 3, 3}, {4, 4, 9},
                                {5, 5, 88.2}, {5, 6, 3}, {6, 6, 1}}};
constexpr Table<9> kKKT2{kFT1, {{1, 1, 21}, {1, 5, 3}, {1, 6, 21}, {2, 2, 3}, {3, 3, 63}, {4, 4, 9},
                                {5, 5, 1}, {5, 6, 3}, {6, 6, 88.2}}};
constexpr Table<9> kKKT3{kFT1, {{1, 1, 35}, {1, 5, 7}, {1, 6, 7}, {2, 2, 21}, {3, 3, 21}, {4, 4, 12.6},
                                {5, 5, 11}, {5, 6, 1.4}, {6, 6, 11}}};
constexpr Table<4> kKKT4{kFT4, {{1, 4, -7}, {2, 3, 7}, {4, 5, 4.2}, {4, 6, 1}}};
constexpr Table<4> kKKT5{kFT4, {{1, 4, -7}, {2, 3, 7}, {4, 5, 1}, {4, 6, 4.2}}};

constexpr Table<9> kKGT1{kFTG, {{1, 1, 35}, {1, 5, 7}, {1, 6, 5}, {2, 2, 21}, {3, 3, 5}, {4, 4, 3},
                                {5, 5, 11}, {5, 6, 1}, {6, 6, 5.0 / 3}}};
constexpr Table<9> kKGT2{kFTG, {{1, 1, 35}, {1, 5, 5}, {1, 6, 7}, {2, 2, 5}, {3, 3, 21}, {4, 4, 3},
                                {5, 5, 5.0 / 3}, {5, 6, 1}, {6, 6, 11}}};
constexpr Table<4> kKGT3{kFTG, {{1, 4, -7}, {2, 3, 7}, {4, 5, 1}, {4, 6, 1}}};

using KKFetch = void (*)(int, double*);

KKFetch kk_of_shape(int dshape) {
  return dshape == 1 ? &GetKKEllipse : dshape == 2 ? &GetKKRectangle : &GetKKRectTang;
}
KKFetch kg_of_shape(int dshape) {
  return dshape == 1 ? &GetKGEllipse : dshape == 2 ? &GetKGRectangle : &GetKGRectTang;
}

// --------------------------------------------------------- stack stiffness
// Reduced off-axis stiffness of each ply of a stack turned by -shift degrees,
// q(9, n).
void ply_q(const double* pe, const double* orient, int n, double shift, double* q) {
  for (int k = 0; k < n; ++k) lamina::GetNyeOffAxisSC(orient[k] - shift, pe + 9 * static_cast<index_t>(k), q + 9 * k, 3, 1);
}

// A, B and D of a stack from its ply stiffnesses q(9, n): the same sums, in
// the same order, as laminate::GetAMatrix, GetBMatrix and GetDMatrix (z from
// the stack's own mid-plane).
void stack_abd(const double* q, const double* thick, int n, double* a, double* b, double* d) {
  for (int m = 0; m < 9; ++m) a[m] = b[m] = d[m] = 0.0;
  double total = 0.0;
  for (int k = 0; k < n; ++k) total += thick[k];
  const double z0 = -total / 2.0;
  double cum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double zb = z0 + cum;
    cum += thick[k];
    const double zt = z0 + cum;
    const double f1 = zt - zb, f2 = zt * zt - zb * zb, f3 = zt * zt * zt - zb * zb * zb;
    const double* qk = q + 9 * static_cast<index_t>(k);
    for (int m = 0; m < 9; ++m) {
      a[m] += qk[m] * f1;
      b[m] += qk[m] * f2;
      d[m] += qk[m] * f3;
    }
  }
  for (int m = 0; m < 9; ++m) {
    b[m] *= 0.5;
    d[m] /= 3.0;
  }
}

// Largest positive eigenvalue lambda of kg v = lambda kk v and its mode
// (unit norm, largest entry positive), from the symmetric problem
// R^-T kg R^-1 y = lambda y with kk = R^T R and v = R^-1 y.  False when kk
// is not positive definite or no eigenvalue is positive.
bool largest_positive_eigenpair(const double* kk, const double* kg, double& lambda, double* mode) {
  double f[36], r[36], rinv[36], rinvt[36], t[36], c[36], z[36], w[6];
  math::CholeskyFactorization(kk, f, 6);
  if (f[0] == math::kCholeskyFailed) return false;
  const bool upper = true;
  utility::GetTriangularMatrix(r, f, 6, &upper);  // the factor R (the rest of f is kk's)
  math::MatrixInverse(r, rinv, 6);
  math::MatrixTranspose(rinv, rinvt, 6, 6);
  math::MatrixProduct(kg, rinv, t, 6, 6, 6);     // kg R^-1
  math::MatrixProduct(rinvt, t, c, 6, 6, 6);     // R^-T kg R^-1
  for (double& x : w) x = -1.0;
  math::MatrixEigenVectors(c, z, 6, w);
  lambda = w[5];
  if (!(lambda > 0.0) || !std::isfinite(lambda)) return false;
  math::MatrixVectorProduct(rinv, z + 30, mode, 6, 6);
  int big = 0;
  for (int i = 1; i < 6; ++i)
    if (std::fabs(mode[i]) > std::fabs(mode[big])) big = i;
  math::VectorAmplify(mode, (mode[big] < 0.0 ? -1.0 : 1.0) / math::VectorNorm(mode, 6), 6);
  return true;
}

// Buckling of a stack of n plies over one delamination, from the ply
// stiffnesses at their own orientations (q0) and turned into the
// delamination frame (qr).  With positive_only, a dominant eigenvalue that
// is not positive gives way to the largest positive one (a load that
// buckles the sublaminate in compression), and a sublaminate without one
// has no buckling load.
void buckling_strain(const double* dsize, const double* nglob, const double* q0, const double* qr,
                     const double* thick, int dshape, int n, double& eps, double& nx, double* mode,
                     bool positive_only = false) {
  const double a = dsize[0], b = dsize[1], theta = dsize[2];
  double h = 0.0;
  for (int k = 0; k < n; ++k) h += thick[k];

  double am[9], bm[9], dm[9], abd[36], abdinv[36];
  stack_abd(q0, thick, n, am, bm, dm);
  laminate::GetABDMatrix(am, bm, dm, abd);
  math::MatrixInverse(abd, abdinv, 6);

  // The plies in the frame of the delamination.
  double ar[9], br[9], dr[9], abdr[36], abdrinv[36], dred[9];
  stack_abd(qr, thick, n, ar, br, dr);
  laminate::GetABDMatrix(ar, br, dr, abdr);
  math::MatrixInverse(abdr, abdrinv, 6);
  laminate::GetReducedBendingStiffness(ar, br, dr, dred);

  double kk[36], kg[36], kkinv[36], m[36];
  GetSubKK(dred, a, b, dshape, kk);
  const double load[3] = {-nglob[0], -nglob[1], -nglob[2]};  // compression counts positive
  GetSubKG(load, abdr, abdrinv, a, b, theta, dshape, kg);
  math::MatrixInverse(kk, kkinv, 6);
  math::MatrixProduct(kkinv, kg, m, 6, 6, 6);

  const int maxiter = 2000;
  const double start[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  const double tol = 1e-10;
  double lambda = 0.0;
  math::PowerIteration(lambda, mode, m, 6, &maxiter, start, &tol);

  bool finite = std::isfinite(lambda);
  for (int i = 0; i < 6; ++i) finite = finite && std::isfinite(mode[i]);
  if (finite && positive_only && !(lambda > 0.0)) finite = largest_positive_eigenpair(kk, kg, lambda, mode);
  if (!finite) {
    // A singular problem (no delamination shape, zero stiffness) has no
    // buckling load: infinite strain, no mode.
    for (int i = 0; i < 6; ++i) mode[i] = 0.0;
    eps = nx = std::numeric_limits<double>::infinity();
    return;
  }
  nx = 1.0 / lambda / h;
  eps = abdinv[0] / lambda;
}

// Ply stiffnesses of a whole stack at a few frame angles: the progressive
// analysis turns every sublaminate into the frame of its delamination, and
// the delaminations of a laminate share few orientations.
class PlyQCache {
 public:
  PlyQCache(const double* pe, const double* orient, int n) : pe_(pe), orient_(orient), n_(n) {}
  const double* at(double shift) {
    for (int k = 0; k < used_; ++k)
      if (shift_[k] == shift) return slot_[k].data();
    const int k = used_ < kSlots ? used_++ : (next_++ % kSlots);
    if (!slot_[k].data()) slot_[k] = Buffer(9 * static_cast<index_t>(n_));
    shift_[k] = shift;
    ply_q(pe_, orient_, n_, shift, slot_[k].data());
    return slot_[k].data();
  }

 private:
  struct Buffer {
    Buffer() = default;
    explicit Buffer(index_t count) : p(new double[static_cast<std::size_t>(count > 0 ? count : 1)]) {}
    double* data() const { return p.get(); }
    std::unique_ptr<double[]> p;
  };
  static constexpr int kSlots = 8;
  const double* pe_;
  const double* orient_;
  int n_;
  double shift_[kSlots] = {};
  Buffer slot_[kSlots];
  int used_ = 0, next_ = 0;
};

// Contiguous copy of the plyelastic columns of a stack when its rows are not
// exactly 9 apart.
class PlyElastic {
 public:
  PlyElastic(const double* pe, index_t ld, int n) : buf_(ld == 9 ? 0 : 9 * static_cast<index_t>(n > 0 ? n : 0)) {
    if (ld == 9) {
      p_ = pe;
      return;
    }
    double* q = buf_.data();
    for (index_t k = 0; k < n; ++k)
      for (int r = 0; r < 9; ++r) q[9 * k + r] = pe[ld * k + r];
    p_ = q;
  }
  const double* data() const { return p_; }

 private:
  lapack::Work<double, 1> buf_;
  const double* p_ = nullptr;
};

// One stack: plies pe(9, n) contiguous, orient(n), thick(n); delaminations
// delam(>= 3, n - 1) and their shapes shape(i).
struct Stack {
  const double* pe;
  const double* orient;
  const double* thick;
  View<const double, 2> delam;
  const int* shape;
  index_t shape_stride;
  int n;
  int dshape(int i) const { return shape[(i - 1) * shape_stride]; }
};

void write_row(View<double, 2> R, View<int, 2> I, index_t row, const double* real, const int* ints) {
  for (int k = 0; k < 12; ++k) R(k + 1, row) = real[k];
  for (int k = 0; k < 4; ++k) I(k + 1, row) = ints[k];
}

// The progressive analysis into R(12, >= rowcap), I(4, >= rowcap); rows
// beyond rowcap are never written.
void progressive(double cs, const Stack& s, double& epsbuck, View<double, 2> R, View<int, 2> I, index_t rowcap) {
  const int n = s.n;
  epsbuck = 0.0;
  if (n >= 2) {
    for (index_t r = 1; r <= n - 1; ++r) {
      for (int k = 1; k <= 12; ++k) R(k, r) = 0.0;
      for (int k = 1; k <= 4; ++k) I(k, r) = 0;
    }
  }
  const double nglob[3] = {-1.0, 0.0, 0.0};
  int first = 1, last = n;
  index_t row = 1;
  bool written = false;  // a row has been written (the real list is no longer all zero)

  PlyQCache qcache(s.pe, s.orient, n);
  auto evaluate = [&](int i, int lo, int hi, double* real) {
    const double* dsize = &s.delam(1, i);
    const double* q0 = qcache.at(0.0) + 9 * static_cast<index_t>(lo - 1);
    const double* qr = qcache.at(dsize[2]) + 9 * static_cast<index_t>(lo - 1);
    double eps = 0.0, nx = 0.0, mode[6];
    buckling_strain(dsize, nglob, q0, qr, s.thick + (lo - 1), s.dshape(i), hi - lo + 1, eps, nx, mode, true);
    real[0] = eps;
    real[1] = nx / cs;
    real[2] = nx;
    real[3] = dsize[0];
    real[4] = dsize[1];
    real[5] = dsize[2];
    for (int k = 0; k < 6; ++k) real[6 + k] = mode[k];
  };
  // A removal moves one end of the stack only: the sublaminates that keep the
  // other end are the same in the next pass, so their records are reused.
  // side(i, 0) holds the lower sublaminate of interface i (valid for the
  // `first` it was computed with), side(i, 1) the upper one (for `last`).
  const index_t nint = n > 1 ? n - 1 : 0;
  lapack::Work<double, 12 * 16> side_buf(2 * 12 * nint);
  lapack::Work<int, 2 * 16> side_tag(2 * nint);
  for (index_t k = 0; k < 2 * nint; ++k) side_tag[k] = 0;
  auto side = [&](int i, int upper) { return side_buf.data() + 12 * (2 * static_cast<index_t>(i - 1) + upper); };

  while (last - 1 >= first) {
    double best = kNoCandidate;
    double cand_real[12] = {};
    int cand_int[4] = {};
    for (int i = first; i <= last - 1; ++i) {
      if (!(s.delam(1, i) >= kMinSize && s.delam(2, i) >= kMinSize)) continue;
      for (int upper = 0; upper <= 1; ++upper) {
        const int lo = upper ? i + 1 : first, hi = upper ? last : i;
        double* real = side(i, upper);
        int& tag = side_tag[2 * static_cast<index_t>(i - 1) + upper];
        const int key = upper ? last : first;
        if (tag != key) {
          evaluate(i, lo, hi, real);
          tag = key;
        }
        if (real[0] < best) {
          best = real[0];
          for (int k = 0; k < 12; ++k) cand_real[k] = real[k];
          cand_int[0] = i;
          cand_int[1] = lo;
          cand_int[2] = hi;
          cand_int[3] = upper;
          if (!written) epsbuck = real[0];
        }
      }
    }
    if (best >= 1e19) break;
    if (cand_int[3] == 1)
      last = cand_int[0];
    else
      first = cand_int[0] + 1;
    if (row <= rowcap) write_row(R, I, row, cand_real, cand_int);
    written = true;
    ++row;
    if (first == last) break;
  }

  // Closing row for the remaining stack, with a delamination next to it.
  auto p = [&](int k) { return s.delam(1, k) * s.delam(2, k); };
  int t = 0;
  if (first >= 2 && last < n && p(last) >= 0.0)
    t = p(first - 1) > p(last) ? first - 1 : last;
  else if (first >= 2) {
    if (p(first - 1) >= 0.0) t = first - 1;
  } else if (last < n && p(last) >= 0.0) {
    t = last;
  }
  // No row left for it (every removal took one ply, or a single ply): the
  // closing row is dropped and epsbuck stays as it is.
  if (row > rowcap) return;
  if (t > 0) {
    double real[12];
    evaluate(t, first, last, real);
    const int ints[4] = {t, first, last, 0};
    write_row(R, I, row, real, ints);
  } else {
    const double real[12] = {0.0, 1.0, cs, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int ints[4] = {first, first, last, 0};
    write_row(R, I, row, real, ints);
    epsbuck = 0.0;
  }
}

}  // namespace

// ------------------------------------------------------------ table routines

#define TV_TABLE_ROUTINE(name, index_of, t1, t2, t3, t4, t5)   \
  void name(int type, double* out) {                           \
    zero36(out);                                               \
    switch (index_of(type)) {                                  \
      case 1: store(t1, out); break;                           \
      case 2: store(t2, out); break;                           \
      case 3: store(t3, out); break;                           \
      case 4: store(t4, out); break;                           \
      case 5: store(t5, out); break;                           \
      default: default_case(#name); break;                     \
    }                                                          \
  }

TV_TABLE_ROUTINE(GetKKEllipse, kk_index, kKKE1, kKKE2, kKKE3, kKKE4, kKKE5)
TV_TABLE_ROUTINE(GetKKRectangle, kk_index, kKKR1, kKKR2, kKKR3, kKKR4, kKKR5)
TV_TABLE_ROUTINE(GetKKRectTang, kk_index, kKKT1, kKKT2, kKKT3, kKKT4, kKKT5)
// The KG selectors give table numbers 1..3 only; the fourth and fifth slots
// are never reached.
TV_TABLE_ROUTINE(GetKGEllipse, kg_index, kKGE1, kKGE2, kKGE3, kKGE3, kKGE3)
TV_TABLE_ROUTINE(GetKGRectangle, kg_index, kKGR1, kKGR2, kKGR3, kKGR3, kKGR3)
TV_TABLE_ROUTINE(GetKGRectTang, kg_index, kKGT1, kKGT2, kKGT3, kKGT3, kKGT3)

#undef TV_TABLE_ROUTINE

// ---------------------------------------------------------------- assembly

void GetSubKK(const double* dred, double a, double b, int dshape, double* subkk) {
  zero36(subkk);
  if (dshape == 0) return;
  if (dshape < 0 || dshape > 3) {
    report(-2, "Error: Default case in subroutine GetSubKK", ". DShape has to be an integer between 0 and 3.");
    return;
  }
  auto D = cmat(dred, 3, 3);
  const double w[5] = {D(1, 1) * b / (a * a * a), D(2, 2) * a / (b * b * b), (D(1, 2) + 2.0 * D(3, 3)) / (a * b),
                       D(1, 3) / (a * a), D(2, 3) / (b * b)};
  const KKFetch fetch = kk_of_shape(dshape);
  double t[36];
  for (int k = 0; k < 5; ++k) {
    fetch(k + 1, t);
    for (int m = 0; m < 36; ++m) subkk[m] += w[k] * t[m];
  }
}

void GetSubKG(const double* nglob, const double* abd, const double* abdinv, double a, double b, double dangle,
              int dshape, double* subkg) {
  const double rangle = dangle * kDegToRad;
  zero36(subkg);
  if (dshape == 0) return;
  if (dshape < 0 || dshape > 3) {
    report(-2, "Error: Default case in subroutine GetSubKG", ". DShape has to be an integer between 0 and 3.");
    return;
  }
  double t[9], nd[3], e0[3], nn[3], am[9], aminv[9];
  lamina::GetNyeTransformationMatrix(rangle, t, 3, 0, 0);
  math::MatrixVectorProduct(t, nglob, nd, 3, 3);
  auto X = cmat(abd, 6, 6), Y = cmat(abdinv, 6, 6);
  for (int j = 1; j <= 3; ++j)
    for (int i = 1; i <= 3; ++i) {
      am[(i - 1) + 3 * (j - 1)] = X(i, j);
      aminv[(i - 1) + 3 * (j - 1)] = Y(i, j);
    }
  math::MatrixVectorProduct(aminv, nd, e0, 3, 3);
  math::MatrixVectorProduct(am, e0, nn, 3, 3);
  const double w[3] = {nn[0] * b / a, nn[1] * a / b, nn[2]};
  const KKFetch fetch = kg_of_shape(dshape);
  double g[36];
  for (int k = 0; k < 3; ++k) {
    fetch(k + 1, g);
    for (int m = 0; m < 36; ++m) subkg[m] += w[k] * g[m];
  }
}

// ------------------------------------------------------------------ buckling

void GetSubLamBucklingStrain(const double* dsize, const double* nglob, const double* plyelastic,
                             const double* plyorientation, const double* plythickness, int dshape, double& eps,
                             double& nx, double* eigvec, int nplies) {
  const int n = nplies > 0 ? nplies : 0;
  lapack::Work<double, 9 * 16> q0(9 * static_cast<index_t>(n)), qr(9 * static_cast<index_t>(n));
  ply_q(plyelastic, plyorientation, n, 0.0, q0.data());
  ply_q(plyelastic, plyorientation, n, dsize[2], qr.data());
  buckling_strain(dsize, nglob, q0.data(), qr.data(), plythickness, dshape, n, eps, nx, eigvec);
}

void DelaminatedBucklingAnalysis(double comprstrength, const double* plyelastic, const double* plyorientation,
                                 const double* plythickness, const double* plydelamination, const int* plydshape,
                                 double& epsbuck, double* bukrealdatalist, int* bukintdatalist, int nplies) {
  const int n = nplies > 0 ? nplies : 0;
  const index_t ni = n > 1 ? n - 1 : 0;
  const Stack s{plyelastic, plyorientation, plythickness, cmat(plydelamination, 3, ni), plydshape, 1, n};
  progressive(comprstrength, s, epsbuck, mat(bukrealdatalist, 12, ni), mat(bukintdatalist, 4, ni), ni);
}

namespace detail {

void BukDataFromDDS(View<double, 4> real, View<int, 4> ints, View<const double, 3> delamdds, ShapeCodes shapes,
                    View<const double, 1> comprstrength, View<const double, 3> plyelastic,
                    View<const double, 2> plyorientation, View<const double, 2> plythickness,
                    View<const int, 2> sectionlist, int ndmg, int nplies, int nsec, int defint) {
  if (nsec < 1) return;
  const int np = nplies > 0 ? nplies : 0;
  const index_t ni = np > 1 ? np - 1 : 0;
  if (np >= 2) {
    for (index_t m = 1; m <= ints.size(); ++m) ints.flat(m) = -1;
    for (index_t m = 1; m <= real.size(); ++m) real.flat(m) = 0.0;
  }
  const index_t rrows = real.extent(2), irows = ints.extent(2);
  for (int sec = 1; sec <= nsec; ++sec) {
    int ns = 0;
    bool any = false;
    for (int k = 1; k <= np; ++k) any = any || sectionlist(k, sec) != defint;
    if (!any) continue;
    while (ns < np && sectionlist(ns + 1, sec) != defint) ++ns;
    const PlyElastic pe(&plyelastic(1, 1, sec), plyelastic.extent(1), ns);
    for (int e = 1; e <= ndmg; ++e) {
      const Stack s{pe.data(), &plyorientation(1, sec), &plythickness(1, sec),
                    View<const double, 2>(&delamdds(1, 1, e), delamdds.extent(1), ni),
                    &shapes.p[(e - 1) * shapes.se], shapes.si, ns};
      double epsbuck = 0.0;
      progressive(comprstrength(sec), s, epsbuck, View<double, 2>(&real(1, 1, e, sec), real.extent(1), rrows),
                  View<int, 2>(&ints(1, 1, e, sec), ints.extent(1), irows), ni);
    }
  }
}

}  // namespace detail

void GetBukDataFromDDS(double* bukrealdatalist, int* bukintdatalist, const double* delamdds, const int* plydshape,
                       const double* comprstrength, const double* plyelastic, const double* plyorientation,
                       const double* plythickness, const int* sectionlist, int ndmg, int nplies, int nsec,
                       const int* defint) {
  const index_t np = nplies > 0 ? nplies : 0, ni = np > 1 ? np - 1 : 0;
  const index_t nd = ndmg > 0 ? ndmg : 0, ns = nsec > 0 ? nsec : 0;
  detail::BukDataFromDDS(View<double, 4>(bukrealdatalist, 12, ni, nd, ns), View<int, 4>(bukintdatalist, 4, ni, nd, ns),
                         View<const double, 3>(delamdds, 3, ni, nd), detail::ShapeCodes{plydshape, 1, ni},
                         View<const double, 1>(comprstrength, ns), View<const double, 3>(plyelastic, 9, np, ns),
                         View<const double, 2>(plyorientation, np, ns), View<const double, 2>(plythickness, np, ns),
                         View<const int, 2>(sectionlist, np, ns), ndmg, nplies, nsec, defint ? *defint : kUnsetInt);
}

}  // namespace taviro::sublaminate
