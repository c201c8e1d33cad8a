// Node motions, element lengths, truss geometry and polygon mid-points.
#include "fe/nodemotion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/filled.hpp"
#include "core/state.hpp"
#include "fe/nodeindex.hpp"
#include "math/rotation.hpp"

namespace taviro::elementhandling {

namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

bool all_zero(const double* a, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i)
    if (a[i] != 0.0) return false;
  return true;
}

// y = A x for a column-major 3 x 3 matrix.
void mul3(const double* a, const double* x, double* y) {
  for (int i = 0; i < 3; ++i) y[i] = a[i] * x[0] + a[i + 3] * x[1] + a[i + 6] * x[2];
}

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void ShellTractionTransformation(double* ntrac, double* nrot, const double* ti, const double* tcurv, int ndim) {
  if (ndim > 3) {
    report(-2, "Unsupported number of rotations in ShellTractionTransformation");
    return;
  }
  double t[3];
  mul3(tcurv, ntrac, t);
  std::copy(t, t + 3, ntrac);
  const int nr = std::max(ndim, 0);
  double r[3] = {0, 0, 0}, a[3], b[3];
  std::copy(nrot, nrot + nr, r);
  // b = ti^T (ti r), then tcurv b.
  mul3(ti, r, a);
  for (int i = 0; i < 3; ++i) b[i] = ti[3 * i] * a[0] + ti[3 * i + 1] * a[1] + ti[3 * i + 2] * a[2];
  mul3(tcurv, b, r);
  std::copy(r, r + nr, nrot);
}

void GetNodesMotion(const double* ntraction, const double* nrotation, const int* nodeid, int ndim, int nblock,
                    const double* defreal) {
  using nodaldata::nodesmotion;
  using nodaldata::tcurvmatrices;
  using nodaldata::tnodalmatrices;
  if (ndim > 3) {
    report(-2, "Unsupported number of rotations in GetNodesMotion");
    return;
  }
  if (!elementdata::elemnodes.allocated() || !nodesmotion.allocated() || !tcurvmatrices.allocated() ||
      !tnodalmatrices.allocated() || nblock < 1)
    return;
  const nodeindex::Index* idx = nodeindex::shared();
  if (!idx) return;
  const double unset = defreal ? *defreal : 1.7976931348623157e308;
  const int nr = std::max(ndim, 0);
  const int rows = static_cast<int>(std::min<index_t>(nodesmotion.extent(1), 6));
  const int mr = std::min({nodaldata::ndof, 6, rows});
  const index_t slots = nodesmotion.extent(2), cols = nodesmotion.extent(3);
  const bool curv_fit = tcurvmatrices.extent(1) == 3 && tcurvmatrices.extent(2) == 3;
  const bool nodal_fit = tnodalmatrices.extent(1) == 3 && tnodalmatrices.extent(2) == 3 && tnodalmatrices.extent(3) == 8;
  auto T = cmat(ntraction, 3, nblock);
  auto R = cmat(nrotation, nr, nblock);
  filled::ElementMarks& marks = filled::nodesmotion();
  bool unknown = false;
  for (int j = 1; j <= nblock; ++j) {
    bool tgiven = false, rgiven = false;
    for (int i = 1; i <= 3; ++i) tgiven |= T(i, j) != unset;
    for (int i = 1; i <= nr; ++i) rgiven |= R(i, j) != unset;
    if (!tgiven && !rgiven) continue;
    // Every local node holding the label (a collapsed element holds a node
    // in several).
    const bool used = idx->for_each_slot(nodeid[j - 1], [&](int e, int l) {
      if (!idx->selected(e) || l > slots || e > cols) return;
      // The element's frames; none at all means global components.
      const double* tc = curv_fit && e <= tcurvmatrices.extent(3) ? &tcurvmatrices(1, 1, e) : nullptr;
      const double* tn = nodal_fit && e <= tnodalmatrices.extent(4) ? &tnodalmatrices(1, 1, 1, e) : nullptr;
      const bool none = (!tc || all_zero(tc, 9)) && (!tn || all_zero(tn, 72));
      const double* tcurv = none ? kIdentity : tc;
      // Local nodes beyond the eight frame slots have orthonormal frames by
      // assumption (ti^T ti = I).
      const double* ti = none || l > 8 || !tn ? kIdentity : tn + 9 * (l - 1);
      if (!tcurv) tcurv = kIdentity;
      double t[3], r[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i) t[i] = T(i + 1, j);
      for (int i = 0; i < nr; ++i) r[i] = R(i + 1, j);
      ShellTractionTransformation(t, r, ti, tcurv, 3);
      if (tgiven)
        for (int i = 1; i <= std::min(3, rows); ++i) nodesmotion(i, l, e) = t[i - 1];
      if (rgiven && nodaldata::ndof > 3)
        for (int i = 4; i <= mr; ++i) nodesmotion(i, l, e) = r[i - 4];
      marks.mark(e);  // job control clears the motions of this element at the increment end
    });
    if (!used) unknown = true;
  }
  if (unknown) report(-2, "Node label not used by any element in GetNodesMotion");
}

void GetHex8ElemLength(double* elemlength, const double* matcos, const double* nodalcoord) {
  auto P = cmat(nodalcoord, 3, 8);
  auto M = cmat(matcos, 3, 3);
  static constexpr int kDiag[4][2] = {{7, 1}, {8, 2}, {5, 3}, {6, 4}};
  // Each diagonal counts with the length of its projection on the
  // direction, |m_j . d|, so that the lengths do not depend on how the
  // element and its directions lie in the global frame.  (Summing
  // |m_ij d_i| term by term agrees only for axis-aligned directions.)
  for (int j = 1; j <= 3; ++j) {
    double s = 0.0;
    for (const auto& d : kDiag) {
      double p = 0.0;
      for (int i = 1; i <= 3; ++i) p += M(i, j) * (P(i, d[0]) - P(i, d[1]));
      s += std::abs(p);
    }
    elemlength[j - 1] = 0.25 * s;
  }
}

void GetQuad4ElemLength(double* elemlength, const double* tdirect, const double* nodalcoord) {
  auto P = cmat(nodalcoord, 3, 4);
  double q[3][3];
  for (int k = 2; k <= 4; ++k) {
    double edge[3], proj[3];
    for (int i = 1; i <= 3; ++i) edge[i - 1] = P(i, k) - P(i, 1);
    math::CoordinateProjection(tdirect, tdirect + 3, edge, proj);
    mul3(tdirect, proj, q[k - 2]);
  }
  elemlength[0] = norm3(q[0]);
  elemlength[1] = norm3(q[2]);
  elemlength[2] = norm3(q[1]);
}

void GetTruss3ElemLength(double& elemlength, const double* nodalcoord) {
  const double d[3] = {nodalcoord[3] - nodalcoord[0], nodalcoord[4] - nodalcoord[1], nodalcoord[5] - nodalcoord[2]};
  elemlength = norm3(d);
}

void GetTruss3TransformationMatrix(double* te, const double* nodalcoord) {
  std::fill_n(te, 12, 0.0);
  double len = 0.0;
  GetTruss3ElemLength(len, nodalcoord);
  if (!(len > 0.0)) return;  // coincident nodes have no direction
  auto TE = mat(te, 2, 6);
  for (int i = 1; i <= 3; ++i) {
    const double c = (nodalcoord[2 + i] - nodalcoord[i - 1]) / len;
    TE(1, i) = c;
    TE(2, 3 + i) = c;
  }
}

void GetCenterNodes(double* center, const double* vertices, int ndim, int npt) {
  if (ndim < 1 || npt < 1) return;
  auto C = mat(center, ndim, npt);
  auto V = cmat(vertices, ndim, npt);
  for (int i = 1; i <= npt; ++i) {
    const int nx = i == npt ? 1 : i + 1;
    for (int d = 1; d <= ndim; ++d) C(d, i) = (V(d, i) + V(d, nx)) / 2.0;
  }
}

}  // namespace taviro::elementhandling
