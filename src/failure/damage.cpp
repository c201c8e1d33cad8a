#include "failure/damage.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "core/array.hpp"
#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/state.hpp"
#include "math/arith.hpp"
#include "math/imageprocessing.hpp"
#include "math/rotation.hpp"
#include "mechanics/sublaminate.hpp"

namespace taviro::damage {

namespace {

constexpr double kEnd = std::numeric_limits<double>::max();  // end of an outline; -kEnd ends a dmgplane column

// A shared table that covers index (i, j, k) in each of its dimensions.
template <typename T, int R, typename... I>
bool covers(const Allocatable<T, R>& a, I... idx) {
  if (!a.allocated()) return false;
  const index_t want[] = {static_cast<index_t>(idx)...};
  for (int d = 0; d < R; ++d)
    if (want[d] < 0 || a.extent(d + 1) < want[d]) return false;
  return true;
}

// The orientation of ply `ilay` in section `isec` when the indices lie in the
// analysis tables.
bool ply_angle(int ilay, int isec, double& angle) {
  using namespace sectiondata;
  if (ilay < 1 || isec < 1 || !covers(plyorientation, ilay, isec)) return false;
  angle = plyorientation(ilay, isec);
  return true;
}

bool inside_counts(int ilay, int isec) {
  return ilay >= 1 && ilay <= sectiondata::nplies && isec >= 1 && isec <= sectiondata::nsec;
}

// Ply frame: the first two reference axes turned about the third by `angle`
// degrees; the third column is their cross product (`cross`) or the
// reference normal.
void ply_frame(const double* refcos, double angle, bool cross, double* frame) {
  const double* n = refcos + 6;
  math::CoordinateRotation(n, refcos, frame, angle);
  math::CoordinateRotation(n, refcos + 3, frame + 3, angle);
  if (cross)
    math::CrossProduct(frame, frame + 3, frame + 6);
  else
    for (int i = 0; i < 3; ++i) frame[6 + i] = n[i];
}

// The crossing test of imageprocessing::Polygon over the vertices of an
// outline list, x = list(3k - 1), y = list(3k), without copying them.
double polygon_strided(double px, double py, const double* list, int n) {
  if (n < 1) return -1.0;
  auto X = [&](int i) { return list[3 * i + 1]; };
  auto Y = [&](int i) { return list[3 * i + 2]; };
  double r = -1.0;
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const double xi = X(i) - px, yi = Y(i) - py;
    const double xj = X(j) - px, yj = Y(j) - py;
    const bool yi_up = yi >= 0.0, yj_up = yj >= 0.0;
    const bool xi_right = xi >= 0.0, xj_right = xj >= 0.0;
    if (!(yi_up || yj_up) || xi_right == xj_right) continue;
    if (yi_up && yj_up) {
      r = -r;
      continue;
    }
    const double c = (yi * xj - xi * yj) / (xj - xi);
    if (c > 0.0)
      r = -r;
    else if (c == 0.0)
      return 0.0;
  }
  return r > 0.0 ? 0.0 : -1.0;
}

// Origin and angle of event e from dmgplane: the angle is the last entry
// before the first -largest double of the column, or its last row.  False
// when the column does not hold a complete origin.
bool event_plane(int e, const double*& origin, double& angle) {
  using damagedata::dmgplane;
  if (!dmgplane.allocated() || e < 1 || dmgplane.extent(2) < e) return false;
  const index_t rows = dmgplane.extent(1);
  const double* col = &dmgplane(1, e);
  index_t last = rows;
  for (index_t r = 1; r <= rows; ++r)
    if (col[r - 1] == -kEnd) {
      last = r - 1;
      break;
    }
  if (last < 3) return false;
  origin = col;
  angle = col[last - 1];
  return true;
}

// Plane coordinates of one point for one event plane at a few angles: the
// lookup tests every mode's set of an event at the same angles, so each map
// is computed once.
class PlaneCoords {
 public:
  PlaneCoords(const double* point, const double* origin, const double* frame)
      : point_(point), origin_(origin), frame_(frame) {}
  const double* at(double angle) {
    for (int k = 0; k < n_; ++k)
      if (angle_[k] == angle) return xy_[k];
    const int k = n_ < kSlots ? n_++ : (next_++ % kSlots);
    angle_[k] = angle;
    imageprocessing::GetPointOnXYPlane(xy_[k], point_, origin_, frame_, angle);
    return xy_[k];
  }

 private:
  static constexpr int kSlots = 4;
  const double *point_, *origin_, *frame_;
  double angle_[kSlots] = {};
  double xy_[kSlots][2] = {};
  int n_ = 0, next_ = 0;
};

// The point test of PointInDamage on coordinates computed through `c`.
bool in_damage(PlaneCoords& c, double dmgangle, double plyangle, double a, double b, int modeid, int dmgid,
               int layid) {
  using damagedata::dmgpoints;
  if (modeid >= 1 && layid >= 1 && dmgid >= 1 && covers(dmgpoints, 1, layid, modeid, dmgid)) {
    const index_t len = dmgpoints.extent(1);
    const double* list = &dmgpoints(1, layid, modeid, dmgid);
    index_t count = 0;
    while (count < len && list[count] != kEnd) ++count;
    if (count >= 6) {
      const index_t n = count / 3;
      const double* xy = c.at(dmgangle);
      return polygon_strided(xy[0], xy[1], list, static_cast<int>(std::min<index_t>(n, 0x7fffffff))) >= 0.0;
    }
  }
  if (a == 0.0 || b == 0.0) return false;
  // The ellipse of ProjectedPointInShape (shape 1), boundary included.
  const double* xy = c.at(dmgangle + plyangle);
  const double value = imageprocessing::Ellipse(xy[0], xy[1], a, b);
  return value >= 0.0 && value <= 1.0;
}

// ---------------------------------------------------- first-use buckling run

std::mutex g_buk_mutex;
std::weak_ptr<unsigned char[]> g_buk_done;  // record table block the analysis ran for

bool same_block(const std::weak_ptr<unsigned char[]>& w, const std::shared_ptr<unsigned char[]>& s) {
  return !w.expired() && !w.owner_before(s) && !s.owner_before(w);
}

// Fills the buckling records of every section and event, once per
// allocation of the record tables, while they are all zero.
void ensure_buckling_records() {
  using namespace damagedata;
  using bukdata::bukintdatalist;
  using bukdata::bukrealdatalist;
  const int np = sectiondata::nplies, ns = sectiondata::nsec, nd = ndmg;
  const int ni = np > 1 ? np - 1 : 0;
  if (np < 1 || ns < 1 || nd < 1) return;

  std::lock_guard<std::mutex> lock(g_buk_mutex);
  if (!bukrealdatalist.allocated()) return;
  const std::shared_ptr<unsigned char[]> block = bukrealdatalist.block();
  if (same_block(g_buk_done, block)) return;

  if (!covers(delamdds, 3, ni, nd) || !covers(bukrealdatalist, 12, ni, nd, ns) ||
      !covers(bukintdatalist, 4, ni, nd, ns) || !covers(sectiondata::xcstrength, ns) ||
      !covers(materialdata::peprops, 9, np, ns) || !covers(sectiondata::plyorientation, np, ns) ||
      !covers(sectiondata::plythickness, np, ns) || !covers(materialdata::matidlist, np, ns))
    return;
  const double* r = bukrealdatalist.data();
  for (index_t m = 0, n = bukrealdatalist.size(); m < n; ++m)
    if (r[m] != 0.0) return;

  // Interface orientations from the plies of section 1; every delamination
  // taken as an ellipse.
  for (int e = 1; e <= nd; ++e)
    for (int m = 1; m <= ni; ++m) delamdds(3, m, e) = sectiondata::plyorientation(m, 1);
  static const int kEllipse = 1;
  sublaminate::detail::BukDataFromDDS(bukrealdatalist.view(), bukintdatalist.view(), delamdds.view(),
                                      sublaminate::detail::ShapeCodes{&kEllipse, 0, 0},
                                      sectiondata::xcstrength.view(), materialdata::peprops.view(),
                                      sectiondata::plyorientation.view(), sectiondata::plythickness.view(),
                                      materialdata::matidlist.view(), nd, np, ns, 2147483647);
  g_buk_done = block;
}

}  // namespace

bool PointInDamage(const double* point, const double* dmgcos, const double* dmgorigin, double dmgangle,
                   double plyangle, double a, double b, int modeid, int dmgid, int layid, bool skip) {
  if (skip) return false;
  PlaneCoords c(point, dmgorigin, dmgcos);
  return in_damage(c, dmgangle, plyangle, a, b, modeid, dmgid, layid);
}

void getextentofprojecteddamage(double* halfaxis, const double* gpcoords, const double* refcoords,
                                const double* refcos, double theta, double mdmg) {
  if (!(mdmg >= 1.0)) return;
  double xy[2];
  imageprocessing::GetPointOnXYPlane(xy, gpcoords, refcoords, refcos, theta);
  halfaxis[0] = std::max(halfaxis[0], std::fabs(xy[0]));
  halfaxis[1] = std::max(halfaxis[1], std::fabs(xy[1]));
}

namespace {

// Half-axes (a, b) grown so that the ellipse holds the plane point (x, y),
// by a rule that does not depend on the order in which the points come:
// the point's own targets are sqrt(2) (1 + 1e-12) times its coordinate on
// each axis (each term of the ellipse is then at most 1/2, and the margin
// keeps rounding from dropping the point; a target that is not a number
// counts as 0), each raised to at least half the other, so that the
// outline of a point on or near an axis is an ellipse of aspect 2 rather
// than a needle, and varies continuously with the point.  Each half-axis
// then takes the larger of its value and its target: the outline is the
// largest target of the points seen on each axis, so it never shrinks,
// holds every point and is the same in any call order.  A single point
// grown from (0, 0) gets its own targets.
void grow_to_hold(double& a, double& b, double x, double y) {
  constexpr double kReach = 1.4142135623730951 * (1.0 + 1e-12);
  constexpr double kAspect = 0.5;
  double tx = kReach * std::fabs(x);
  double ty = kReach * std::fabs(y);
  if (std::isnan(tx)) tx = 0.0;
  if (std::isnan(ty)) ty = 0.0;
  a = std::max({a, tx, kAspect * ty});
  b = std::max({b, ty, kAspect * tx});
}

}  // namespace

int UpdateDDS(const double* sdv, const double* gpcoords, const double* refcoords, const double* refcos, int ilay,
              int isec, int idmg) {
  using namespace damagedata;
  double angle = 0.0;
  // The allocator gives at least one event; an event beyond the count is
  // refused before anything is created.
  const int events = damagedds.allocated() ? ndmg : std::max(ndmg, 1);
  if (!inside_counts(ilay, isec) || !ply_angle(ilay, isec, angle) || idmg < 1 || idmg > events) {
    report(-2, "UpdateDDS: ply, section or damage event out of range.");
    return -2;
  }
  int ierror = 0;
  if (!damagedds.allocated()) datahandling::AllocateDamageData(ierror, sectiondata::nplies, sectiondata::nsec, ndmg);
  // The plane coordinates of the point as the lookup takes them for the
  // ply's own sets: from the event's origin in the ply frame (reference
  // normal), turned back by the event angle, so the ellipse lies at the
  // event angle from the ply's fibre direction.  An event without a plane
  // (which the lookup skips) measures from refcoords in the ply frame with
  // the normal of the turned axes, not turned any further.
  const double* origin = nullptr;
  double event_angle = 0.0;
  const bool planar = event_plane(idmg, origin, event_angle);
  double frame[9];
  ply_frame(refcos, angle, !planar, frame);
  double xy[2];
  imageprocessing::GetPointOnXYPlane(xy, gpcoords, planar ? origin : refcoords, frame, planar ? event_angle : 0.0);

  Allocatable<double, 3>* sets[5] = {&generaldds, &fiberdds, &matrixdds, &delamdds, &coredds};
  for (int k = 0; k < 5; ++k) {
    if (!(sdv[k] >= 1.0)) continue;
    Allocatable<double, 3>& set = *sets[k];
    // The delamination set holds the interface above the ply.
    if (k == 3 && ilay >= sectiondata::nplies) continue;
    if (!covers(set, 2, ilay, idmg)) continue;
    grow_to_hold(set(1, ilay, idmg), set(2, ilay, idmg), xy[0], xy[1]);
  }
  return ierror;
}

void GetDamageFromDDS(double* sdv, const double* gpcoords, const double* refcos, int ilay, int isec) {
  using namespace damagedata;
  using bukdata::bukintdatalist;
  using bukdata::bukrealdatalist;
  double plyangle = 0.0;
  if (!inside_counts(ilay, isec) || !ply_angle(ilay, isec, plyangle)) {
    report(-2, "GetDamageFromDDS: ply or section out of range.");
    return;
  }
  double frame[9];
  ply_frame(refcos, plyangle, false, frame);
  if (ndmg < 1) return;

  double flag[6];
  for (int i = 0; i < 6; ++i) flag[i] = sdv[i];
  double knock = sdv[11];
  const int np = sectiondata::nplies;

  const bool delam = delamdds.allocated();
  if (delam) ensure_buckling_records();

  // Record rows and events that the buckling tables hold for this section.
  index_t rec_rows = 0, rec_events = 0;
  if (delam && covers(bukintdatalist, 3, 1, 1, isec) && covers(bukrealdatalist, 2, 1, 1, isec)) {
    rec_rows = std::min(bukintdatalist.extent(2), bukrealdatalist.extent(2));
    rec_events = std::min(bukintdatalist.extent(3), bukrealdatalist.extent(3));
  }
  const index_t delam_rows = delam && delamdds.extent(1) >= 2 ? delamdds.extent(2) : 0;
  const index_t delam_events = delam ? delamdds.extent(3) : 0;

  const Allocatable<double, 3>* plies[3] = {&generaldds, &fiberdds, &matrixdds};
  // Events beyond the plane table have no plane: the loop ends with it.
  const index_t events = dmgplane.allocated() ? std::min<index_t>(ndmg, dmgplane.extent(2)) : 0;
  for (int e = 1; e <= events; ++e) {
    const double* origin = nullptr;
    double angle = 0.0;
    if (!event_plane(e, origin, angle)) continue;
    PlaneCoords c(gpcoords, origin, frame);
    // F is turned by ply ilay's orientation already: a set grown by another
    // ply lies at that ply's orientation minus this one's.
    auto in_set = [&](const Allocatable<double, 3>& set, int mode, int layer, double ply) {
      return in_damage(c, angle, ply, set(1, layer, e), set(2, layer, e), mode, e, ilay);
    };
    for (int k = 0; k < 3; ++k)
      if (covers(*plies[k], 2, ilay, e) && in_set(*plies[k], k + 1, ilay, 0.0)) flag[k] = 1.0;

    if (delam) {
      sdv[11] = 1.0;
      const bool event_in_delam = e <= delam_events;
      const bool event_in_records = e <= rec_events;
      // Interfaces beyond both tables find nothing: the loop ends with them.
      const index_t last = std::min(static_cast<index_t>(np) - 1, std::max(delam_rows, rec_rows));
      for (int m = 1; m <= last; ++m) {
        if (m == ilay && event_in_delam && m <= delam_rows && in_set(delamdds, 4, m, 0.0)) flag[3] = 1.0;
        if (!event_in_records || m > rec_rows) continue;
        if (!(bukintdatalist(2, m, e, isec) <= ilay && ilay <= bukintdatalist(3, m, e, isec))) continue;
        const int t = bukintdatalist(1, m, e, isec);
        double tangle = 0.0;
        if (t < 1 || t > delam_rows || !event_in_delam || !ply_angle(t, isec, tangle)) continue;
        if (in_set(delamdds, 4, t, tangle - plyangle)) {
          flag[5] = 1.0;
          knock = bukrealdatalist(2, m, e, isec);
        }
      }
    }
    if (covers(coredds, 2, ilay, e) && in_set(coredds, 5, ilay, 0.0)) flag[4] = 1.0;
  }
  for (int i = 0; i < 6; ++i) sdv[i] = std::max(sdv[i], flag[i]);
  sdv[11] = std::min(sdv[11], knock);
}

}  // namespace taviro::damage
