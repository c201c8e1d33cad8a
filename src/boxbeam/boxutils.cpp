#include "boxbeam/boxutils.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "core/array.hpp"

namespace taviro::boxutils {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool negative_zero(double v) { return v == 0.0 && std::signbit(v); }

// The sum in ascending column order of a(s) * x(s) over the entries held
// (cols, vals; ascending) and over the columns `bad` (ascending) where x is
// not finite: there an entry not held, +0, gives NaN as well.
template <typename It>
double ordered_sum(const int* cols, const double* vals, std::size_t count, const double* x, It bad, It bad_end) {
  double sum = 0.0;
  if (bad == bad_end) {
    for (std::size_t j = 0; j < count; ++j) sum += vals[j] * x[cols[j] - 1];
    return sum;
  }
  std::size_t j = 0;
  while (j < count || bad != bad_end) {
    if (bad == bad_end || (j < count && cols[j] <= *bad)) {
      if (bad != bad_end && cols[j] == *bad) ++bad;
      sum += vals[j] * x[cols[j] - 1];
      ++j;
    } else {
      sum += 0.0 * x[*bad - 1];
      ++bad;
    }
  }
  return sum;
}

// Entries by (row, column): open addressing on the packed pair.
class EntryIndex {
 public:
  // Empties the index, with room for `expected` entries to start with (it
  // grows as needed; the storage of a much larger earlier use is given
  // back).
  void reset(std::size_t expected) {
    std::size_t cap = 64;
    while (cap < 2 * expected) cap *= 2;
    if (keys_.size() < cap || keys_.size() > 8 * cap) {
      keys_.assign(cap, 0);
      slots_.assign(cap, 0);
      bits_ = 0;
      while ((std::size_t{1} << bits_) < cap) ++bits_;
    } else {
      std::fill(keys_.begin(), keys_.end(), 0);
    }
    used_ = 0;
  }
  std::size_t find(int r, int c) const {
    const std::uint64_t k = key(r, c);
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t h = home(k);; h = (h + 1) & mask) {
      if (keys_[h] == k) return slots_[h];
      if (keys_[h] == 0) return kNone;
    }
  }
  void insert(int r, int c, std::size_t e) {
    if (2 * (used_ + 1) > keys_.size()) grow();
    place(key(r, c), e);
    ++used_;
  }
  // Removes (r, c), which is present; the entries after it in its probe
  // run move back so that every entry stays reachable from its home slot.
  void erase(int r, int c) {
    const std::uint64_t k = key(r, c);
    const std::size_t mask = keys_.size() - 1;
    std::size_t hole = home(k);
    while (keys_[hole] != k) hole = (hole + 1) & mask;
    for (std::size_t j = (hole + 1) & mask; keys_[j] != 0; j = (j + 1) & mask) {
      const std::size_t h = home(keys_[j]);
      // The entry at j may fill the hole when its home is not in (hole, j].
      const bool stays = hole < j ? (h > hole && h <= j) : (h > hole || h <= j);
      if (!stays) {
        keys_[hole] = keys_[j];
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    keys_[hole] = 0;
    --used_;
  }

 private:
  // Rows count from 1, so no key is 0, the mark of a free slot.
  static std::uint64_t key(int r, int c) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(r)) << 32) | static_cast<std::uint32_t>(c);
  }
  std::size_t home(std::uint64_t k) const {
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  void place(std::uint64_t k, std::size_t e) {
    const std::size_t mask = keys_.size() - 1;
    std::size_t h = home(k);
    while (keys_[h] != 0) h = (h + 1) & mask;
    keys_[h] = k;
    slots_[h] = e;
  }
  void grow() {
    std::vector<std::uint64_t> keys(keys_.size() * 2, 0);
    std::vector<std::size_t> slots(keys.size());
    keys.swap(keys_);
    slots.swap(slots_);
    ++bits_;
    for (std::size_t h = 0; h < keys.size(); ++h)
      if (keys[h] != 0) place(keys[h], slots[h]);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::size_t> slots_;
  int bits_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

// The state of TvertFactors::factor.  The entries of the matrix given stay
// where they are, found by row (its range) and by column (a column-wise
// index, rows ascending); the entries the elimination creates (fill) are
// kept apart, linked by row and by column and found through a small hash
// index that holds the fill of the active rows only.  Entry handles below
// m_ are the given entries, the others fill.  Rows keep their numbers;
// positions are the pivot order of the dense elimination, exchanged as it
// exchanges them.
class Elimination {
 public:
  explicit Elimination(TvertFactors& f) : F(f) {}
  void start(const SparseRows& a, int n);
  void run(double eps);

 private:
  int row_of(std::size_t e) const { return e < m_ ? irow_[e] : frow_[e - m_]; }
  int col_of(std::size_t e) const { return e < m_ ? a_->col[e] : fcol_[e - m_]; }
  double& val(std::size_t e) { return e < m_ ? ival_[e] : fval_[e - m_]; }
  std::size_t find(int r, int c) const;
  double value(int r, int c) {
    const std::size_t e = find(r, c);
    return e == kNone ? 0.0 : val(e);
  }
  void add_fill(int r, int c, double v);
  template <typename Fn>
  void for_row(int r, Fn&& fn) const {
    const std::size_t ri = static_cast<std::size_t>(r);
    for (std::size_t e = a_->begin_of(r); e < rend_[ri]; ++e) fn(e);
    for (std::size_t e = fhead_row_[ri]; e != kNone; e = fnext_row_[e - m_]) fn(e);
  }
  void exchange(int p, int q);
  std::size_t pivot(int i);
  void eliminate(int i, int p, std::size_t ep, double v);
  void follow_negative_zeros(int i, double pivot);
  void keep_rows_from(int i);
  void go_dense(int t, double eps);

  TvertFactors& F;
  const SparseRows* a_ = nullptr;
  int n_ = 0;
  std::size_t m_ = 0;                  // handles of the given entries: 0..m_ - 1
  std::vector<std::size_t> rend_;      // row -> end of its given entries of columns 1..n
  std::vector<int> irow_;              // given entry -> row
  std::vector<double> ival_;           // given entry -> value
  std::vector<std::size_t> cstart_;    // column c: given entries cent_[cstart_[c] .. cstart_[c + 1]), rows ascending
  std::vector<std::size_t> cent_, cnext_;
  std::vector<int> frow_, fcol_;       // fill entry (handle - m_)
  std::vector<double> fval_;
  std::vector<std::size_t> fnext_row_, fnext_col_, fhead_row_, fhead_col_;
  EntryIndex findex_;                  // the fill of the active rows
  std::vector<int> pos_;               // row -> position
  std::vector<std::size_t> negz_;      // entries holding -0
  // Per step: the column entries of the active rows, the pivot row beyond
  // the pivot, the multipliers; and by column / row which of them this step
  // holds.
  std::vector<std::size_t> cand_, urow_;
  std::vector<double> mult_;
  std::vector<int> pv_step_, mult_step_;
  std::vector<double> pv_val_, mult_val_;
};

// Takes rows 1..n + 1, columns 1..n of a, which stays in place until run()
// returns; the storage of an earlier elimination is used again.
void Elimination::start(const SparseRows& a, int n) {
  a_ = &a;
  n_ = n;
  const int rows = n + 1;
  m_ = a.end_of(rows);
  rend_.resize(static_cast<std::size_t>(rows) + 1);
  irow_.resize(m_);
  ival_.assign(a.val.begin(), a.val.begin() + static_cast<std::ptrdiff_t>(m_));
  cstart_.assign(static_cast<std::size_t>(n) + 2, 0);
  negz_.clear();
  for (int r = 1; r <= rows; ++r) {
    std::size_t e = a.begin_of(r);
    const std::size_t end = a.end_of(r);
    for (; e < end && a.col[e] <= n; ++e) {
      irow_[e] = r;
      ++cstart_[static_cast<std::size_t>(a.col[e]) + 1];
      if (negative_zero(a.val[e])) negz_.push_back(e);
    }
    rend_[static_cast<std::size_t>(r)] = e;
  }
  for (std::size_t c = 1; c < cstart_.size(); ++c) cstart_[c] += cstart_[c - 1];
  cent_.resize(cstart_.back());
  cnext_.assign(cstart_.begin(), cstart_.end());
  for (int r = 1; r <= rows; ++r)
    for (std::size_t e = a.begin_of(r); e < rend_[static_cast<std::size_t>(r)]; ++e)
      cent_[cnext_[static_cast<std::size_t>(a.col[e])]++] = e;
  frow_.clear();
  fcol_.clear();
  fval_.clear();
  fnext_row_.clear();
  fnext_col_.clear();
  fhead_row_.assign(static_cast<std::size_t>(rows) + 1, kNone);
  fhead_col_.assign(static_cast<std::size_t>(n) + 1, kNone);
  findex_.reset(static_cast<std::size_t>(rows));
  pos_.resize(static_cast<std::size_t>(rows) + 1);
  for (int r = 0; r <= rows; ++r) pos_[static_cast<std::size_t>(r)] = r;
  pv_step_.assign(static_cast<std::size_t>(n) + 1, 0);
  pv_val_.assign(static_cast<std::size_t>(n) + 1, 0.0);
  mult_step_.assign(static_cast<std::size_t>(rows) + 1, 0);
  mult_val_.assign(static_cast<std::size_t>(rows) + 1, 0.0);
}

std::size_t Elimination::find(int r, int c) const {
  const std::size_t* first = cent_.data() + cstart_[static_cast<std::size_t>(c)];
  const std::size_t* last = cent_.data() + cstart_[static_cast<std::size_t>(c) + 1];
  if (last - first <= 8) {
    for (; first != last; ++first)
      if (irow_[*first] == r) return *first;
  } else {
    const std::size_t* at = std::lower_bound(first, last, r, [&](std::size_t e, int row) { return irow_[e] < row; });
    if (at != last && irow_[*at] == r) return *at;
  }
  return findex_.find(r, c);
}

void Elimination::add_fill(int r, int c, double v) {
  const std::size_t e = m_ + fval_.size();
  frow_.push_back(r);
  fcol_.push_back(c);
  fval_.push_back(v);
  fnext_row_.push_back(fhead_row_[static_cast<std::size_t>(r)]);
  fhead_row_[static_cast<std::size_t>(r)] = e;
  fnext_col_.push_back(fhead_col_[static_cast<std::size_t>(c)]);
  fhead_col_[static_cast<std::size_t>(c)] = e;
  findex_.insert(r, c, e);
}

// Exchanges the rows at positions p and q.
void Elimination::exchange(int p, int q) {
  std::vector<int>& at = F.row_at_;
  const int rp = at[static_cast<std::size_t>(p)], rq = at[static_cast<std::size_t>(q)];
  at[static_cast<std::size_t>(p)] = rq;
  at[static_cast<std::size_t>(q)] = rp;
  pos_[static_cast<std::size_t>(rq)] = p;
  pos_[static_cast<std::size_t>(rp)] = q;
}

// The pivot of step i: among the entries of column i in the rows not yet
// used as pivot rows (left in cand_), the largest magnitude, the first
// position among equal ones; the row at position i keeps its place unless
// another one is larger (rows without an entry hold 0; a NaN never wins).
// Its row goes to position i; returns its entry (kNone: it holds none).
std::size_t Elimination::pivot(int i) {
  cand_.clear();
  for (std::size_t k = cstart_[static_cast<std::size_t>(i)]; k < cstart_[static_cast<std::size_t>(i) + 1]; ++k)
    if (pos_[static_cast<std::size_t>(irow_[cent_[k]])] >= i) cand_.push_back(cent_[k]);
  for (std::size_t e = fhead_col_[static_cast<std::size_t>(i)]; e != kNone; e = fnext_col_[e - m_])
    if (pos_[static_cast<std::size_t>(frow_[e - m_])] >= i) cand_.push_back(e);
  const int first = F.row_at_[static_cast<std::size_t>(i)];
  int p = first;
  std::size_t ep = kNone;
  for (std::size_t e : cand_)
    if (row_of(e) == first) ep = e;
  double big = ep == kNone ? 0.0 : std::fabs(val(ep));
  for (std::size_t e : cand_) {
    const int q = row_of(e);
    if (q == first) continue;
    const double v = std::fabs(val(e));
    if (v > big || (v == big && pos_[static_cast<std::size_t>(q)] < pos_[static_cast<std::size_t>(p)])) {
      big = v;
      p = q;
      ep = e;
    }
  }
  if (p != first) exchange(i, pos_[static_cast<std::size_t>(p)]);
  return ep;
}

// Step i with pivot v of row p (entry ep): the pivot row beyond column i
// (urow_, ascending) goes to the factors, and every other row with an entry
// in column i (cand_) takes its multiplier (mult_) and loses the multiple
// of the pivot row, creating fill where it held nothing.
void Elimination::eliminate(int i, int p, std::size_t ep, double v) {
  // The pivot row and column i leave the active part: no later step looks
  // their fill up.
  for (std::size_t e : urow_)
    if (e >= m_) findex_.erase(p, col_of(e));
  for (std::size_t e : cand_)
    if (e >= m_) findex_.erase(row_of(e), i);
  F.pivot_[static_cast<std::size_t>(i)] = v;
  for (std::size_t e : urow_) {
    const std::size_t c = static_cast<std::size_t>(col_of(e));
    F.ucol_.push_back(col_of(e));
    F.uval_.push_back(val(e));
    pv_step_[c] = i;
    pv_val_[c] = val(e);
  }
  F.ustart_.push_back(F.ucol_.size());
  std::size_t k = 0;
  for (std::size_t e : cand_) {
    if (e == ep) continue;
    const int q = row_of(e);
    const double f = mult_[k++];
    val(e) = f;
    F.lrow_.push_back(q);
    F.lval_.push_back(f);
    mult_step_[static_cast<std::size_t>(q)] = i;
    mult_val_[static_cast<std::size_t>(q)] = f;
    for (std::size_t u : urow_) {
      const int s = col_of(u);
      const double w = val(u);
      const std::size_t t = find(q, s);
      if (t != kNone) {
        val(t) = val(t) - w * f;
      } else {
        const double fill = 0.0 - w * f;
        if (fill != 0.0) add_fill(q, s, fill);  // +0 is what an entry not held holds
      }
    }
  }
  F.lstart_.push_back(F.lrow_.size());
  follow_negative_zeros(i, v);
}

void Elimination::run(double eps) {
  std::vector<int>& at = F.row_at_;
  for (int i = 1; i <= n_ - 1; ++i) {
    const std::size_t ep = pivot(i);
    const int p = at[static_cast<std::size_t>(i)];
    const double v = ep == kNone ? 0.0 : val(ep);
    if (std::fabs(v) <= eps) {
      F.failed_step_ = i;
      keep_rows_from(i);
      return;
    }
    // A product of a zero and an infinite or NaN value is not zero: where
    // the pivot, the pivot row or a multiplier is not finite, the rest goes
    // densely.
    bool finite = std::isfinite(v);
    urow_.clear();
    for_row(p, [&](std::size_t e) {
      if (col_of(e) > i) {
        urow_.push_back(e);
        finite = finite && std::isfinite(val(e));
      }
    });
    mult_.clear();
    for (std::size_t e : cand_)
      if (e != ep) {
        mult_.push_back(val(e) / v);
        finite = finite && std::isfinite(mult_.back());
      }
    if (!finite) {
      go_dense(i, eps);
      return;
    }
    std::sort(urow_.begin(), urow_.end(), [&](std::size_t x, std::size_t y) { return col_of(x) < col_of(y); });
    eliminate(i, p, ep, v);
  }
  // Last step: the better of the two rows left takes position n.
  const int n = n_;
  double au = value(at[static_cast<std::size_t>(n)], n), aw = value(at[static_cast<std::size_t>(n) + 1], n);
  if (!(std::fabs(au) >= std::fabs(aw))) {
    exchange(n, n + 1);
    std::swap(au, aw);
    F.last_from_second_ = true;
  }
  F.last_pivot_ = au;
  F.rest_.push_back({at[static_cast<std::size_t>(n)], n, au});
  F.rest_.push_back({at[static_cast<std::size_t>(n) + 1], n, aw});
}

// A -0 held in a row that step i updates turns into +0 when the product the
// dense elimination subtracts from it is -0; where the step computed the
// update, the value is already right.
void Elimination::follow_negative_zeros(int i, double pivot) {
  std::size_t keep = 0;
  for (std::size_t e : negz_) {
    const std::size_t r = static_cast<std::size_t>(row_of(e)), c = static_cast<std::size_t>(col_of(e));
    if (pos_[r] <= i || col_of(e) <= i || !negative_zero(val(e))) continue;
    if (!(mult_step_[r] == i && pv_step_[c] == i)) {
      const double w = pv_step_[c] == i ? pv_val_[c] : 0.0;
      const double f = mult_step_[r] == i ? mult_val_[r] : 0.0 / pivot;
      val(e) = val(e) - w * f;
      if (!negative_zero(val(e))) continue;
    }
    negz_[keep++] = e;
  }
  negz_.resize(keep);
}

// After a failed step i: the entries of the rows at positions i..n + 1 from
// column i on, as they stand.
void Elimination::keep_rows_from(int i) {
  F.tail_ = i;
  for (int q = i; q <= n_ + 1; ++q) {
    const int r = F.row_at_[static_cast<std::size_t>(q)];
    for_row(r, [&](std::size_t e) {
      if (col_of(e) >= i) F.rest_.push_back({r, col_of(e), val(e)});
    });
  }
}

// Steps t..n - 1 and the last step on the rows at positions t..n + 1, held
// densely from column t on, as TVERT takes them, the rows kept in pivot
// order.
void Elimination::go_dense(int t, double eps) {
  F.tail_ = t;
  F.dense_ = true;
  const index_t m = static_cast<index_t>(n_) + 2 - t, k = m - 1;
  F.block_.assign(static_cast<std::size_t>(m * k), 0.0);
  auto W = mat(F.block_.data(), m, k);
  for (index_t q = 1; q <= m; ++q) {
    const int r = F.row_at_[static_cast<std::size_t>(t - 1 + q)];
    for_row(r, [&](std::size_t e) {
      if (col_of(e) >= t) W(q, col_of(e) - t + 1) = val(e);
    });
  }
  auto swap_rows = [&](index_t p, index_t q) {
    std::swap(F.row_at_[static_cast<std::size_t>(t - 1 + p)], F.row_at_[static_cast<std::size_t>(t - 1 + q)]);
    for (index_t s = 1; s <= k; ++s) std::swap(W(p, s), W(q, s));
  };
  for (index_t i = 1; i <= k - 1; ++i) {
    index_t p = i;
    double big = std::fabs(W(i, i));
    for (index_t q = i + 1; q <= m; ++q) {
      const double v = std::fabs(W(q, i));
      if (v > big) {
        big = v;
        p = q;
      }
    }
    if (p != i) swap_rows(i, p);
    const double v = W(i, i);
    if (std::fabs(v) <= eps) {
      F.failed_step_ = static_cast<int>(t - 1 + i);
      return;
    }
    double* f = &W(1, i);
    for (index_t q = i + 1; q <= m; ++q) f[q - 1] /= v;
    for (index_t s = i + 1; s <= k; ++s) {
      const double ps = W(i, s);
      double* c = &W(1, s);
      for (index_t q = i + 1; q <= m; ++q) c[q - 1] -= ps * f[q - 1];
    }
  }
  if (!(std::fabs(W(k, k)) >= std::fabs(W(m, k)))) {
    swap_rows(k, m);
    F.last_from_second_ = true;
  }
  F.last_pivot_ = W(k, k);
}

void TvertFactors::factor(const SparseRows& a, int n, double eps) {
  n_ = n;
  eps_ = eps;
  failed_step_ = 0;
  tail_ = n;
  dense_ = false;
  last_from_second_ = false;
  last_pivot_ = 0.0;
  row_at_.resize(static_cast<std::size_t>(n) + 2);
  for (int q = 0; q <= n + 1; ++q) row_at_[static_cast<std::size_t>(q)] = q;
  pivot_.assign(static_cast<std::size_t>(n) + 1, 0.0);
  ustart_.assign(1, 0);
  lstart_.assign(1, 0);
  ucol_.clear();
  uval_.clear();
  lrow_.clear();
  lval_.clear();
  block_.clear();
  rest_.clear();
  work_->start(a, n);
  work_->run(eps);
}

TvertFactors::TvertFactors() : work_(std::make_unique<Elimination>(*this)) {}

TvertFactors::~TvertFactors() = default;

double TvertFactors::block(int q, int s) const {
  const std::size_t m = static_cast<std::size_t>(n_) + 2 - static_cast<std::size_t>(tail_);
  return block_[static_cast<std::size_t>(s - 1) * m + static_cast<std::size_t>(q - 1)];
}

// Brings row r of the right-hand side up to step `upto`: the steps since its
// last own multiplier subtracted 0/pivot times the pivot row's value.  Such
// a product changes a finite value only from -0 to +0, and anything to NaN
// when the pivot row's value is not finite.
void TvertFactors::settle(int r, int upto) const {
  const std::size_t ri = static_cast<std::size_t>(r);
  const int from = last_[ri];
  if (upto <= from) return;
  last_[ri] = upto;
  double& d = d_[ri];
  const auto bad = std::upper_bound(badsteps_.begin(), badsteps_.end(), from);
  if (bad != badsteps_.end() && *bad <= upto)
    d -= zprod_[static_cast<std::size_t>(*bad)];
  else if (negative_zero(d) && negsum_[static_cast<std::size_t>(upto)] > negsum_[static_cast<std::size_t>(from)])
    d = 0.0;  // -0 - (-0)
}

int TvertFactors::solve(const double* b, double* x) const {
  if (failed_step_ > 0) return failed_step_;
  const int n = n_, rows = n + 1;
  d_.resize(static_cast<std::size_t>(rows) + 1);
  last_.assign(static_cast<std::size_t>(rows) + 1, 0);
  for (int r = 1; r <= rows; ++r) d_[static_cast<std::size_t>(r)] = b[r - 1];
  zprod_.resize(static_cast<std::size_t>(n) + 1);
  negsum_.assign(static_cast<std::size_t>(n) + 1, 0);
  badsteps_.clear();
  // The elimination on the right-hand side, row by row as the steps reach
  // them.
  for (int i = 1; i < tail_; ++i) {
    const std::size_t si = static_cast<std::size_t>(i);
    const int p = row_at_[si];
    settle(p, i - 1);
    const double dp = d_[static_cast<std::size_t>(p)];
    const double z = (0.0 / pivot_[si]) * dp;
    zprod_[si] = z;
    negsum_[si] = negsum_[si - 1] + (negative_zero(z) ? 1 : 0);
    if (std::isnan(z)) badsteps_.push_back(i);
    for (std::size_t k = lstart_[si - 1]; k < lstart_[si]; ++k) {
      const int q = lrow_[k];
      settle(q, i - 1);
      d_[static_cast<std::size_t>(q)] -= lval_[k] * dp;
      last_[static_cast<std::size_t>(q)] = i;
    }
  }
  for (int q = tail_; q <= rows; ++q) settle(row_at_[static_cast<std::size_t>(q)], tail_ - 1);
  const int m = n + 2 - tail_, k = m - 1;
  auto row_d = [&](int position) -> double& {
    return d_[static_cast<std::size_t>(row_at_[static_cast<std::size_t>(position)])];
  };
  if (dense_)
    for (int i = 1; i <= k - 1; ++i) {
      const double di = row_d(tail_ - 1 + i);
      for (int q = i + 1; q <= m; ++q) row_d(tail_ - 1 + q) -= block(q, i) * di;
    }
  const double pivot = last_pivot_, dn = row_d(n);
  double xn;
  if (std::fabs(pivot) > eps_) {
    xn = dn / pivot;
  } else if (std::fabs(dn) > eps_) {
    return last_from_second_ ? n + 1 : n;  // contradictory
  } else {
    xn = 1.0;  // consistent, the last unknown is free
  }
  x[n - 1] = xn;
  // Back substitution; badx_ holds the unknowns found not finite, descending.
  badx_.clear();
  if (!std::isfinite(xn)) badx_.push_back(n);
  for (int r = n - 1; r >= 1; --r) {
    double sum = 0.0, piv;
    if (dense_ && r >= tail_) {
      const int lr = r - tail_ + 1;
      for (int s = r + 1; s <= n; ++s) sum += block(lr, s - tail_ + 1) * x[s - 1];
      piv = block(lr, lr);
    } else {
      const std::size_t b0 = ustart_[static_cast<std::size_t>(r) - 1], b1 = ustart_[static_cast<std::size_t>(r)];
      sum = ordered_sum(ucol_.data() + b0, uval_.data() + b0, b1 - b0, x, badx_.rbegin(), badx_.rend());
      piv = pivot_[static_cast<std::size_t>(r)];
    }
    x[r - 1] = (row_d(r) - sum) / piv;
    if (!std::isfinite(x[r - 1])) badx_.push_back(r);
  }
  return 0;
}

void TvertFactors::store(double* a, int kl, int* ip) const {
  const int rows = n_ + 1;
  auto A = [&](int r, int c) -> double& {
    return a[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(kl) + static_cast<std::size_t>(r - 1)];
  };
  std::vector<int> stamp(static_cast<std::size_t>(rows) + 1, 0);
  for (int i = 1; i < tail_; ++i) {
    const std::size_t si = static_cast<std::size_t>(i);
    const int p = row_at_[si];
    A(p, i) = pivot_[si];
    for (std::size_t k = ustart_[si - 1]; k < ustart_[si]; ++k) A(p, ucol_[k]) = uval_[k];
    for (std::size_t k = lstart_[si - 1]; k < lstart_[si]; ++k) {
      A(lrow_[k], i) = lval_[k];
      stamp[static_cast<std::size_t>(lrow_[k])] = i;
    }
    const double zero = 0.0 / pivot_[si];
    for (int q = i + 1; q <= rows; ++q) {
      const int r = row_at_[static_cast<std::size_t>(q)];
      if (stamp[static_cast<std::size_t>(r)] != i) A(r, i) = zero;
    }
  }
  if (dense_) {
    const int m = n_ + 2 - tail_;
    for (int s = 1; s < m; ++s)
      for (int q = 1; q <= m; ++q) A(row_at_[static_cast<std::size_t>(tail_ - 1 + q)], tail_ - 1 + s) = block(q, s);
  }
  for (const Held& h : rest_) A(h.row, h.col) = h.val;
  for (int q = 1; q <= rows; ++q) ip[q - 1] = row_at_[static_cast<std::size_t>(q)];
}

double row_product(const SparseRows& a, int r, const double* x, int n, const std::vector<int>& bad) {
  const std::size_t b0 = a.begin_of(r);
  std::size_t b1 = a.end_of(r);
  while (b1 > b0 && a.col[b1 - 1] > n) --b1;
  auto end = std::upper_bound(bad.begin(), bad.end(), n);
  return ordered_sum(a.col.data() + b0, a.val.data() + b0, b1 - b0, x, bad.begin(), end);
}

void TVERT(double* a, int n, int kl, double eps, const double* b, int* ip, double* x, int& ifail) {
  if (n < 0 || kl < n + 1) {
    ifail = 1;
    return;
  }
  if (n == 0) {
    ifail = std::fabs(b[0]) > eps ? 1 : 0;
    return;
  }
  // The entries other than +0 of rows 1..n + 1, columns 1..n.
  SparseRows rows;
  auto A = cmat(a, kl, n);
  for (index_t r = 1; r <= static_cast<index_t>(n) + 1; ++r) {
    for (index_t s = 1; s <= n; ++s) {
      const double v = A(r, s);
      if (v != 0.0 || std::signbit(v)) rows.add(static_cast<int>(s), v);
    }
    rows.end_row();
  }
  TvertFactors f;
  f.factor(rows, n, eps);
  ifail = f.solve(b, x);
  f.store(a, kl, ip);
}

double QVSKPX(const double* a, const double* b, int n, int la, int lb) {
  double sum = 0.0;
  for (index_t i = 0; i < n; ++i) sum += a[i * la] * b[i * lb];
  return sum;
}

}  // namespace taviro::boxutils
