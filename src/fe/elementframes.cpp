// Element and nodal reference frames, reference recordings, nodal
// coordinates and the patch routines.
#include "fe/elementframes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/array.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "fe/elementkinds.hpp"
#include "fe/nodeindex.hpp"
#include "fe/shapefunctions.hpp"
#include "fe/shellkinematics.hpp"
#include "math/arith.hpp"
#include "math/rotation.hpp"

namespace taviro::elementhandling {

namespace {

constexpr double kEmpty = -1.7976931348623157e308;
constexpr double kRtoD = 57.29577951308232;
constexpr double kPi = 3.141592653589793;

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
void scale3(const double* a, double s, double* b) {
  for (int i = 0; i < 3; ++i) b[i] = a[i] * s;
}

// ---------------------------------------------------------------------------
// Reference recordings.

struct Recording {
  std::vector<int> labels;
  std::unordered_set<int> label_set;
  std::vector<double> values;  // seven per label
  std::vector<std::pair<int, int>> pairs;
  std::unordered_set<std::uint64_t> pair_set;
};

std::map<int, Recording>& recordings() {
  static std::map<int, Recording> r;
  return r;
}

std::uint64_t pair_key(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// ---------------------------------------------------------------------------
// Point sets with a uniform grid of cell size h: "is a stored point closer
// than h to p" in the time of the points of 27 cells.  Points whose cell
// cannot be represented are kept aside and compared one by one; points with
// a non-finite coordinate are never close to anything and are not kept.

struct CellKey {
  std::int64_t i, j, k;
  bool operator==(const CellKey& o) const { return i == o.i && j == o.j && k == o.k; }
};
struct CellHash {
  std::size_t operator()(const CellKey& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.i) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(c.j) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(c.k) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

class PointGrid {
 public:
  // Points have `dim` coordinates; the first min(dim, 3) select the cell.
  PointGrid(double h, int dim) : h_(h), dim_(dim), usable_(h > 0.0 && std::isfinite(h)) {}

  void clear() {
    cells_.clear();
    aside_.clear();
    pts_.clear();
  }
  // Adds point p with payload `id`.
  void add(const double* p, std::int64_t id) {
    for (int d = 0; d < dim_; ++d)
      if (!std::isfinite(p[d])) return;
    const std::size_t at = pts_.size() / static_cast<std::size_t>(dim_ + 0);
    pts_.insert(pts_.end(), p, p + dim_);
    ids_.push_back(id);
    CellKey key;
    if (usable_ && key_of(p, key))
      cells_[key].push_back(at);
    else
      aside_.push_back(at);
  }
  // Calls f(id) for every stored point closer than h to p.
  template <typename F>
  void near(const double* p, F&& f) const {
    if (!usable_) return;
    for (int d = 0; d < dim_; ++d)
      if (!std::isfinite(p[d])) return;
    auto test = [&](std::size_t at) {
      if (distance(p, &pts_[at * static_cast<std::size_t>(dim_)]) < h_) f(ids_[at]);
    };
    for (std::size_t at : aside_) test(at);
    CellKey c;
    if (!key_of(p, c)) {
      for (const auto& kv : cells_)
        for (std::size_t at : kv.second) test(at);
      return;
    }
    const int span = std::min(dim_, 3);
    for (int a = -1; a <= 1; ++a)
      for (int b = (span >= 2 ? -1 : 0); b <= (span >= 2 ? 1 : 0); ++b)
        for (int g = (span >= 3 ? -1 : 0); g <= (span >= 3 ? 1 : 0); ++g) {
          auto it = cells_.find(CellKey{c.i + a, c.j + b, c.k + g});
          if (it == cells_.end()) continue;
          for (std::size_t at : it->second) test(at);
        }
  }
  bool any_near(const double* p) const {
    bool hit = false;
    near(p, [&](std::int64_t) { hit = true; });
    return hit;
  }

 private:
  double distance(const double* a, const double* b) const {
    double s = 0.0;
    for (int d = 0; d < dim_; ++d) s += (a[d] - b[d]) * (a[d] - b[d]);
    return std::sqrt(s);
  }
  bool key_of(const double* p, CellKey& key) const {
    std::int64_t c[3] = {0, 0, 0};
    for (int d = 0; d < std::min(dim_, 3); ++d) {
      const double q = std::floor(p[d] / h_);
      if (!(std::abs(q) < 4.0e18)) return false;
      c[d] = static_cast<std::int64_t>(q);
    }
    key = CellKey{c[0], c[1], c[2]};
    return true;
  }

  double h_;
  int dim_;
  bool usable_;
  std::unordered_map<CellKey, std::vector<std::size_t>, CellHash> cells_;
  std::vector<std::size_t> aside_;
  std::vector<double> pts_;
  std::vector<std::int64_t> ids_;
};

// ---------------------------------------------------------------------------
// Coordinates by node label.

void store_coordinates(const double* coordnp, const int* nodeid, int ncoord, int nblock, bool report_unknown) {
  using nodaldata::nodalcoords;
  if (ncoord > 3) {
    report(-2, "Unsupported number of coordinates in GetNodalCoordinates");
    return;
  }
  if (nblock < 1 || !elementdata::elemnodes.allocated() || !nodalcoords.allocated()) return;
  const nodeindex::Index* idx = nodeindex::shared();
  if (!idx) return;
  const index_t rows = nodalcoords.extent(1), slots = nodalcoords.extent(2), cols = nodalcoords.extent(3);
  const int nc = std::max(ncoord, 0);
  auto C = cmat(coordnp, nc, nblock);
  const int stored = static_cast<int>(std::min<index_t>(nc, rows));  // a table assigned with fewer rows
  bool unknown = false;
  for (int j = 1; j <= nblock; ++j) {
    // Every local node holding the label (a collapsed element holds a node
    // in several).
    const bool used = idx->for_each_slot(nodeid[j - 1], [&](int e, int l) {
      if (!idx->selected(e) || l > slots || e > cols) return;
      for (int i = 1; i <= stored; ++i) nodalcoords(i, l, e) = C(i, j);
    });
    if (!used) unknown = true;
  }
  if (unknown && report_unknown) report(-2, "Node label not used by any element in GetNodalCoordinates");
}

// The natural coordinates of the nodes.
constexpr double kQuad8Nat[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr double kTria6Nat[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};

// Tangents g1 = sum N,xi P, g2 = sum N,eta P from nshape(inodes, >= 3) and
// on(8, 3), and the unit vectors e1, e2, e3.
void tangents(const double* nshape, const double* on, int inodes, double* e1, double* e2, double* e3) {
  auto N = cmat(nshape, inodes, 6);
  auto O = cmat(on, 8, 3);
  double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0}, g3[3];
  for (int k = 1; k <= inodes; ++k)
    for (int i = 1; i <= 3; ++i) {
      g1[i - 1] += N(k, 2) * O(k, i);
      g2[i - 1] += N(k, 3) * O(k, i);
    }
  cross3(g1, g2, g3);
  scale3(g1, 1.0 / norm3(g1), e1);
  scale3(g2, 1.0 / norm3(g2), e2);
  scale3(g3, 1.0 / norm3(g3), e3);
}

bool all_finite(const double* a, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(a[i])) return false;
  return true;
}

// The nodal frame from the tangents of nshape: rows r1, u, e3 (row-wise in
// f(9)), the in-plane axes symmetric about the bisector of the tangents.
void nodal_frame(const double* nshape, const double* on, int inodes, double* f) {
  double e1[3], e2[3], e3[3], s[3], c[3], u[3], r1[3];
  tangents(nshape, on, inodes, e1, e2, e3);
  for (int i = 0; i < 3; ++i) s[i] = e1[i] + e2[i];
  cross3(e3, s, c);
  const double ns = norm3(s), nc = norm3(c);
  for (int i = 0; i < 3; ++i) u[i] = (s[i] / ns + c[i] / nc) * 0.7071067811865475;
  cross3(u, e3, r1);
  std::copy(r1, r1 + 3, f);
  std::copy(u, u + 3, f + 3);
  std::copy(e3, e3 + 3, f + 6);
}

// ---------------------------------------------------------------------------
// Patch.

bool is_empty_column(const double* c) { return c[0] == kEmpty; }

// Marks repeats among columns 1..npt empty (a point equal to, or closer
// than `tol` to, a point kept before it) and moves the points to the front
// (order kept); returns the number of points.
int drop_repeats(double* np, int npt, double tol) {
  struct Hash {
    std::size_t operator()(const std::array<std::uint64_t, 3>& a) const {
      return static_cast<std::size_t>(a[0] * 0x9E3779B97F4A7C15ull ^ (a[1] + 0x632BE59BD9B4E019ull) * 31 ^ a[2]);
    }
  };
  std::unordered_set<std::array<std::uint64_t, 3>, Hash> seen;
  PointGrid kept(tol, 3);
  int k = 0;
  for (int j = 0; j < npt; ++j) {
    double* c = np + 3 * j;
    if (is_empty_column(c)) continue;
    bool keep = true;
    if (std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2])) {
      std::array<std::uint64_t, 3> bits;
      for (int i = 0; i < 3; ++i) {
        const double v = c[i] == 0.0 ? 0.0 : c[i];  // -0 and +0 are the same point
        std::memcpy(&bits[i], &v, 8);
      }
      keep = !kept.any_near(c) && seen.insert(bits).second;
    }
    if (keep) {
      if (k != j) std::memcpy(np + 3 * k, c, 3 * sizeof(double));
      kept.add(np + 3 * k, k);
      ++k;
    }
  }
  for (int j = k; j < npt; ++j) np[3 * j] = np[3 * j + 1] = np[3 * j + 2] = kEmpty;
  return k;
}

struct PatchModel {
  const double* coords;  // (3, nn, ne)
  const int* en;         // (nn, ne)
  int nn, ne;
  const nodeindex::Index* idx;
};

// One patch into np(3, npt); false when it did not fit.
bool build_patch(const PatchModel& m, double* np, int npt, int elemid, double tol, int exflag, int ntree,
                 int recursion) {
  if (recursion >= 0)
    for (std::int64_t j = 0; j < 3 * static_cast<std::int64_t>(npt); ++j) np[j] = kEmpty;
  int k = 0;
  while (k < npt && !is_empty_column(np + 3 * k)) ++k;

  // Neighbours in ascending order.
  std::vector<int> nb;
  const int* own = m.en + static_cast<std::int64_t>(elemid - 1) * m.nn;
  for (int l = 0; l < m.nn; ++l) {
    if (own[l] <= 0) continue;  // empty slots are not node labels
    std::int64_t n = 0;
    const nodeindex::Use* u = m.idx->find(own[l], n);
    for (std::int64_t q = 0; q < n; ++q) nb.push_back(u[q].elem);
  }
  std::sort(nb.begin(), nb.end());
  nb.erase(std::unique(nb.begin(), nb.end()), nb.end());

  PointGrid grid(tol, 3);
  for (int j = 0; j < k; ++j) grid.add(np + 3 * j, j);
  for (int i : nb) {
    if (i == elemid && exflag != 1) continue;
    for (int l = 1; l <= m.nn; ++l) {
      const double* p = m.coords + 3 * ((static_cast<std::int64_t>(i) - 1) * m.nn + (l - 1));
      if (grid.any_near(p)) continue;
      if (k >= npt) {
        report(-2, "Patch needs more columns than nodalpatch has in GetNodalPatch");
        return false;
      }
      std::memcpy(np + 3 * k, p, 3 * sizeof(double));
      grid.add(p, k);
      ++k;
    }
    // Every neighbour's own patch, wherever it is stored, merged with the
    // same tolerance: the patch is the same set of points for any element
    // order.
    if (ntree > 1) {
      const bool ok = build_patch(m, np + 3 * static_cast<std::int64_t>(k), npt - k, i, tol, 0, ntree - 1, -1);
      k = drop_repeats(np, npt, tol);
      if (!ok) return false;
      grid.clear();
      for (int j = 0; j < k; ++j) grid.add(np + 3 * j, j);
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// cos 0.1 degrees: global x within 0.1 degrees of the normal line.
constexpr double kNearNormal = 0.9999984769132877;

// The unit normal n = column 1 x column 2 of tdirect and the in-plane
// reference direction p the angles are measured from: the projection of
// global x onto the plane of the two columns, or of global z where global x
// lies within 0.1 degrees of the normal line (its projection then says
// nothing). Returns true in that case.
bool reference_direction(const double* tdirect, double* n, double* p) {
  static const double ex[3] = {1, 0, 0}, ez[3] = {0, 0, 1};
  cross3(tdirect, tdirect + 3, n);
  const double nn = norm3(n);
  if (nn > 0.0) scale3(n, 1.0 / nn, n);
  const bool along_x = std::abs(n[0]) >= kNearNormal;
  math::CoordinateProjection(tdirect, tdirect + 3, along_x ? ez : ex, p);
  return along_x;
}

}  // namespace

double GetABQElementOrientation(const double* rm, const double* tdirect) {
  static const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0};
  double n[3], pr[3], a[3];
  const bool along_x = reference_direction(tdirect, n, pr);
  if (!along_x && n[2] > 0.0) {
    // Normal with a positive z-component: the side of the projected y-axis
    // is the positive side about n.
    double px[3], py[3], b[3];
    math::CoordinateProjection(tdirect, tdirect + 3, ex, px);
    math::CoordinateProjection(tdirect, tdirect + 3, ey, py);
    const double mag = math::EuclideanAngle(px, rm, 3);
    cross3(px, rm, a);
    cross3(px, py, b);
    return (dot3(a, b) < 0.0 ? -mag : mag) * kRtoD;
  }
  const double mag = math::EuclideanAngle(pr, rm, 3);
  cross3(pr, rm, a);
  return (dot3(a, n) < 0.0 ? -mag : mag) * kRtoD;
}

void GetElementRefOrientation(int& istatus, int ind, const double* /*t*/, const double* tdirect,
                              const double* plyorientation, int noel, int kspt, int layid, int secid, int nplies,
                              int nsec, int nextid) {
  istatus = 0;
  try {
    // A recording comes into being with its first list operation.
    auto& all = recordings();
    auto found = all.find(ind);
    const bool label_known = found != all.end() && found->second.label_set.count(noel);
    if (layid == 1 && !label_known) {
      if (secid < 1 || secid > nsec || nplies < 1) {
        report(-2, "Section index outside the section table in GetElementRefOrientation");
      } else {
        static const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
        const double theta = plyorientation[static_cast<std::int64_t>(secid - 1) * nplies];
        double rz[9], v[3], eul[3], tmp[3];
        math::GetRotationMatrix(rz, ez, theta * math::dtor);
        v[0] = rz[0], v[1] = rz[1], v[2] = rz[2];
        math::GetEulerRotation(eul, tdirect);
        math::CoordinateRotation(ex, v, tmp, eul[0]);
        math::CoordinateRotation(ey, tmp, v, eul[1]);
        math::CoordinateRotation(ez, v, tmp, eul[2]);
        // The reference direction p (unit) and w = n x p turned about n by
        // the angle a: the first ply's 1- and 2-directions in the plane.
        double n[3], p[3], w[3];
        reference_direction(tdirect, n, p);
        const double np = norm3(p);
        if (np > 0.0) scale3(p, 1.0 / np, p);
        cross3(n, p, w);
        const double a = GetABQElementOrientation(tmp, tdirect);
        double vals[7];
        vals[0] = a;
        math::CoordinateRotation(n, p, vals + 1, a);
        math::CoordinateRotation(n, w, vals + 4, a);
        Recording& rec = all[ind];
        rec.labels.push_back(noel);
        rec.label_set.insert(noel);
        rec.values.insert(rec.values.end(), vals, vals + 7);
        istatus = 1;
      }
    }
    if (nextid != -1 && nextid != 2) {
      istatus = 0;
      Recording& rec = all[ind];
      if (rec.pair_set.insert(pair_key(noel, kspt)).second) {
        rec.pairs.emplace_back(noel, kspt);
        istatus = 1;
      }
    }
  } catch (const std::bad_alloc&) {
    istatus = -5020;
  }
}

void ReleaseElementRecordings() { recordings().clear(); }

namespace {
// The end-of-job release (datahandling DeallocAll) deletes the recordings.
[[maybe_unused]] const bool g_release_hook = (datahandling::AddReleaseHook(&ReleaseElementRecordings), true);
}  // namespace

void GetElementReferenceData(int& nshell, int& ierror, int ind) {
  using namespace elementdata;
  nshell = 0;
  ierror = 0;
  auto& nsp = sectiondata::nsectionpoints;
  if (nsp.allocated()) std::fill_n(nsp.data(), nsp.size(), -1);
  if (elemreforientation.allocated()) std::fill_n(elemreforientation.data(), elemreforientation.size(), -1.0);

  if (!elemindices.allocated() && elemkind.allocated()) {
    const int n = std::max(nelem, 0);
    state::allocate(elemindices, n);
    std::fill_n(elemindices.data(), n, -1);
    const index_t m = std::min<index_t>(n, elemkind.extent(1));
    int k = 0;
    for (index_t e = 1; e <= m; ++e)
      if (!is_ext2d_kind(elemkind(e))) elemindices(++k) = static_cast<int>(e);
    nshell = k;
    if (k == n) elemindices.deallocate();
    nodeindex::connectivity_changed();
  }

  auto it = recordings().find(ind);
  if (it == recordings().end()) {
    ierror = -1;
    return;
  }
  const Recording& rec = it->second;

  std::unordered_map<int, index_t> position;
  if (elemlist.allocated()) {
    position.reserve(static_cast<std::size_t>(elemlist.extent(1)));
    for (index_t e = elemlist.extent(1); e >= 1; --e) position[elemlist(e)] = e;  // the first position wins
  }
  auto find = [&](int label) -> index_t {
    auto p = position.find(label);
    return p == position.end() ? 0 : p->second;
  };
  bool found = false;
  for (std::size_t c = 0; c < rec.labels.size(); ++c) {
    const index_t e = find(rec.labels[c]);
    if (e == 0) continue;
    found = true;
    if (elemreforientation.allocated() && elemreforientation.extent(1) >= 7 && e <= elemreforientation.extent(2))
      for (int i = 1; i <= 7; ++i) elemreforientation(i, e) = rec.values[7 * c + static_cast<std::size_t>(i - 1)];
  }
  if (found && nsp.allocated()) {
    std::fill_n(nsp.data(), nsp.size(), 1);
    for (const auto& [label, point] : rec.pairs) {
      const index_t e = find(label);
      if (e >= 1 && e <= nsp.extent(1) && point > nsp(e)) nsp(e) = point;
    }
  }
  recordings().erase(it);
}

void GetNodalCoordinates(const double* coordnp, const int* nodeid, int ncoord, int nblock) {
  store_coordinates(coordnp, nodeid, ncoord, nblock, true);
}

void StoreNodalCoordinates(const double* coordnp, const int* nodeid, int ncoord, int nblock) {
  store_coordinates(coordnp, nodeid, ncoord, nblock, false);
}

void GetNodalShape(double* nshape, int locnode, int inodes) {
  if (inodes != 6 && inodes != 8) {
    report(-3, "Unknown or invalid number of nodes");
    return;
  }
  if (locnode < 1 || locnode > inodes) {
    report(-2, "Local node outside the element in GetNodalShape");
    return;
  }
  if (inodes == 6)
    Tria6ShapeFunMatrix(kTria6Nat[locnode - 1][0], kTria6Nat[locnode - 1][1], nshape);
  else
    Quad8ShapeFunMatrix(kQuad8Nat[locnode - 1][0], kQuad8Nat[locnode - 1][1], nshape);
}

void GetNodalTransformation(double* ti, const double* on, int inodes) {
  std::fill_n(ti, 72, 0.0);
  if (inodes != 6 && inodes != 8) {
    double dummy[48];
    GetNodalShape(dummy, 1, inodes);  // records the unsupported node count
    return;
  }
  auto T = arr3(ti, 3, 3, 8);
  double nshape[48];
  double centre[9];
  bool have_centre = false;
  for (int l = 1; l <= inodes; ++l) {
    GetNodalShape(nshape, l, inodes);
    double f[9];
    nodal_frame(nshape, on, inodes, f);
    if (!all_finite(f, 9)) {
      // A tangent vanishes at the node (the collapsed edge of a degenerate
      // element): the node takes the frame at the element's centre.
      if (!have_centre) {
        if (inodes == 6)
          Tria6ShapeFunMatrix(1.0 / 3.0, 1.0 / 3.0, nshape);
        else
          Quad8ShapeFunMatrix(0.0, 0.0, nshape);
        nodal_frame(nshape, on, inodes, centre);
        have_centre = true;
      }
      std::copy(centre, centre + 9, f);
    }
    for (int j = 1; j <= 3; ++j)
      for (int r = 1; r <= 3; ++r) T(r, j, l) = f[3 * (r - 1) + (j - 1)];
  }
}

void GetSectionRefOrientation(double& theta, const double* so, const double* nvector, const double* r12) {
  double w[3];
  cross3(r12, so, w);
  const double d = dot3(so, r12);
  if (norm3(w) > 1e-8) {
    const double c = std::clamp(d / (norm3(so) * norm3(r12)), -1.0, 1.0);
    theta = std::acos(c);
    if (!(dot3(w, nvector) > 0.0)) theta = -theta;
  } else {
    theta = d > 0.0 ? 0.0 : kPi;
  }
}

void GetElementTransformation(double* tcurv, double* origin, double* kappa, const double* on, const double* refdir,
                              int inodes) {
  std::fill_n(tcurv, 9, 0.0);
  std::fill_n(origin, 3, 0.0);
  kappa[0] = kappa[1] = 0.0;
  if (inodes != 6 && inodes != 8) {
    report(-3, "Unknown or unsupported element type.");
    return;
  }
  auto O = cmat(on, 8, 3);
  auto P = [&](int l, double* x) {
    for (int i = 1; i <= 3; ++i) x[i - 1] = O(l, i);
  };
  double nshape[48] = {};
  double e1[3], e2[3], e3[3];
  if (inodes == 6) {
    double p1[3], p2[3], p3[3], d[3];
    P(1, p1), P(2, p2), P(3, p3);
    auto dist = [&](const double* a, const double* b) {
      for (int i = 0; i < 3; ++i) d[i] = a[i] - b[i];
      return norm3(d);
    };
    const double l23 = dist(p2, p3), l13 = dist(p1, p3), l12 = dist(p1, p2);
    const double* o = p1;
    if (l13 > l23 && l13 >= l12)
      o = p2;
    else if (l12 > l23 && l12 > l13)
      o = p3;
    std::copy(o, o + 3, origin);
    // The frame and the curvatures at the centroid, which no turn of the
    // corner numbering moves (each corner of a curved surface has a
    // tangent plane of its own).
    Tria6ShapeFunMatrix(1.0 / 3.0, 1.0 / 3.0, nshape);
    tangents(nshape, on, 6, e1, e2, e3);
    // The local x, y the curvatures are taken in are perpendicular whatever
    // the angles of the corners: e2 = e3 x e1, not the eta tangent.
    cross3(e3, e1, e2);
  } else {
    for (int l = 1; l <= 4; ++l)
      for (int i = 1; i <= 3; ++i) origin[i - 1] += O(l, i) / 4.0;
    Quad8ShapeFunMatrix(0.0, 0.0, nshape);
    tangents(nshape, on, 8, e1, e2, e3);
    const double gamma = std::acos(std::clamp(dot3(e1, e2), -1.0, 1.0));
    double t[3];
    math::CoordinateRotation(e3, e1, t, -kRtoD * (0.7853981633974483 - gamma / 2.0));
    std::copy(t, t + 3, e1);
    cross3(e3, e1, e2);
  }
  double T[9];
  math::GetTransformationMatrix(T, e1, e2, e3);

  // Section reference angle: the recorded first reference direction (the
  // first ply's 1-direction), projected onto the element plane, measured
  // from e1 about e3.
  double so[3], theta = 0.0;
  const double* ref = refdir + 1;
  const double along = dot3(ref, e3);
  for (int i = 0; i < 3; ++i) so[i] = ref[i] - along * e3[i];
  if (norm3(so) > 0.0) GetSectionRefOrientation(theta, so, e3, e1);

  // Curvatures of the surface through the nodes in the element's plane.
  double local[24];
  auto L = mat(local, inodes, 3);
  auto Tm = cmat(T, 3, 3);
  for (int l = 1; l <= inodes; ++l) {
    double x[3];
    P(l, x);
    for (int i = 0; i < 3; ++i) x[i] -= origin[i];
    for (int i = 1; i <= 3; ++i) L(l, i) = Tm(i, 1) * x[0] + Tm(i, 2) * x[1] + Tm(i, 3) * x[2];
  }
  double delta = 0.0;
  GetCurvatures(nshape, local, delta, kappa, inodes);

  const double beta = delta != 0.0 ? delta * kRtoD : theta != 0.0 ? theta * kRtoD : 0.0;
  double a1[3], a2[3];
  math::CoordinateRotation(e3, e1, a1, beta);
  cross3(e3, a1, a2);
  math::GetTransformationMatrix(tcurv, a1, a2, e3);
}

void GetNodeReferenceData(int& lop, const int* tflag) {
  using elementdata::elemcurvatures;
  using elementdata::elemkind;
  using elementdata::elemreforientation;
  using nodaldata::nodalcoords;
  using nodaldata::tcurvmatrices;
  using nodaldata::tnodalmatrices;
  lop = 1;
  if (!elemkind.allocated() || !nodalcoords.allocated() || !tcurvmatrices.allocated() ||
      !tnodalmatrices.allocated() || !elemcurvatures.allocated() || !elemreforientation.allocated()) {
    lop = 0;
    return;
  }
  const bool keep_global = tflag && *tflag == 1;
  const index_t ne = std::max<index_t>(
      0, std::min<index_t>({elementdata::nelem, elemkind.extent(1), nodalcoords.extent(3), tcurvmatrices.extent(3),
                            tnodalmatrices.extent(4), elemcurvatures.extent(2), elemreforientation.extent(2)}));
  const index_t slots = nodalcoords.extent(2);
  const bool frames_fit = tcurvmatrices.extent(1) == 3 && tcurvmatrices.extent(2) == 3 &&
                          tnodalmatrices.extent(1) == 3 && tnodalmatrices.extent(2) == 3 &&
                          tnodalmatrices.extent(3) == 8 && elemcurvatures.extent(1) >= 2 &&
                          elemreforientation.extent(1) >= 7;
  for (index_t j = 1; j <= ne; ++j) {
    const int kind = elemkind(j);
    if (kind < 0 || kind > 11) {
      report(-3, "Unknown element type detected");
      lop = -3;
      return;
    }
    int inodes = 0;
    if (kind == 4 || kind == 5) {
      inodes = 8;
    } else if (kind == 8) {
      // A 3-node triangle (slots 4 to 6 carry no mid-side points) is skipped.
      if (slots >= 6) {
        bool distinct = false;
        for (int l = 5; l <= 6 && !distinct; ++l)
          for (int i = 1; i <= 3; ++i) distinct |= nodalcoords(i, l, j) != nodalcoords(i, 4, j);
        if (distinct) inodes = 6;
      }
    } else if (kind >= 1 && kind <= 3 && slots >= 8) {
      bool distinct = false;
      for (int l = 6; l <= 8 && !distinct; ++l)
        for (int i = 1; i <= 3; ++i) distinct |= nodalcoords(i, l, j) != nodalcoords(i, 5, j);
      if (distinct) inodes = 8;
    }
    if (inodes == 0 || inodes > slots || !frames_fit) continue;
    double on[24] = {};
    auto O = mat(on, 8, 3);
    for (int l = 1; l <= inodes; ++l)
      for (int i = 1; i <= 3; ++i) O(l, i) = nodalcoords(i, l, j);
    GetNodalTransformation(&tnodalmatrices(1, 1, 1, j), on, inodes);
    double origin[3];
    GetElementTransformation(&tcurvmatrices(1, 1, j), origin, &elemcurvatures(1, j), on, &elemreforientation(1, j),
                             inodes);
    if (keep_global) continue;
    for (int l = 1; l <= inodes; ++l) {
      double x[3];
      for (int i = 0; i < 3; ++i) x[i] = O(l, i + 1) - origin[i];
      for (int i = 1; i <= 3; ++i)
        nodalcoords(i, l, j) = tcurvmatrices(i, 1, j) * x[0] + tcurvmatrices(i, 2, j) * x[1] + tcurvmatrices(i, 3, j) * x[2];
    }
  }
  lop = 0;
}

void GetNodalPatch(double* nodalpatch, const double* nodalcoords, const int* elemnodes, int elemid, int npt,
                   int nnodes, int nelem, const double* tolerance, const int* exflag, const int* ntree,
                   const int* recursion) {
  const double tol = tolerance ? *tolerance : 1e-10;
  const int ex = exflag ? *exflag : 0;
  const int nt = std::max(ntree ? *ntree : 1, 1);
  const int rec = recursion ? *recursion : 0;
  if (elemid < 1 || elemid > nelem || nnodes < 0 || npt < 0) {
    report(-2, "Element outside the element table in GetNodalPatch");
    return;
  }
  PatchModel m{nodalcoords, elemnodes, nnodes, nelem, &nodeindex::for_array(elemnodes, nnodes, nelem)};
  build_patch(m, nodalpatch, npt, elemid, tol, ex, nt, rec);
}

void GetDataFromPatch(double* patchdata, const double* refdata, const double* patchcoords, const double* refcoords,
                      int ndata, int npt, int ndim, int nnodes, int nelem, const double* tolerance) {
  const double tol = tolerance ? *tolerance : 1e-10;
  if (ndata < 1 || npt < 1) return;
  std::fill_n(patchdata, static_cast<std::int64_t>(ndata) * npt, 0.0);
  if (ndim < 1 || nnodes < 1 || nelem < 1) return;
  const std::int64_t nref = static_cast<std::int64_t>(nnodes) * nelem;
  PointGrid grid(tol, ndim);
  for (std::int64_t q = 0; q < nref; ++q) grid.add(refcoords + q * ndim, q);
  for (int j = 0; j < npt; ++j) {
    std::int64_t last = -1;
    grid.near(patchcoords + static_cast<std::int64_t>(j) * ndim, [&](std::int64_t q) { last = std::max(last, q); });
    if (last >= 0)
      std::copy(refdata + last * ndata, refdata + (last + 1) * ndata, patchdata + static_cast<std::int64_t>(j) * ndata);
  }
}

}  // namespace taviro::elementhandling
