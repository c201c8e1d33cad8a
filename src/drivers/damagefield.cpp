// The damage field routine and the state initialisation.
#include "drivers/damagefield.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/errorhandling.hpp"
#include "core/filled.hpp"
#include "core/labelindex.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "drivers/jobcontrol.hpp"
#include "failure/damage.hpp"
#include "failure/degradation.hpp"
#include "failure/interaction.hpp"
#include "failure/plyfailure.hpp"
#include "fe/elementframes.hpp"
#include "fe/elementkinds.hpp"
#include "fe/nodemotion.hpp"
#include "fe/shellrecovery.hpp"
#include "math/polynomial.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/lamina_stress.hpp"

namespace taviro::toplevel {

namespace {

using namespace pointrecord;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEps = 2.220446049250313e-16;
constexpr int kNoKind = INT_MAX;  // element kind of an element the kind table does not cover

// Step kinds.
enum Kind : int { kInitialisation = 0, kFatigue = 1, kResponse = 2, kImpact = 3, kRelaxation = 4, kImage = 5 };

// Element i (0-based) of a row of a column-major block array.
struct Strided {
  double* p;
  index_t stride;
  double& operator[](index_t i) const { return p[i * stride]; }
};

// The kind of step k without a report: -1 when there is no such step.
int kind_of_step(int k) {
  const auto& t = jobdata::stepid;
  if (!t.allocated() || k < 1 || k > std::min<index_t>(jobdata::nsteps, t.extent(1))) return -1;
  return t(k);
}

// A record value as an index in lo..hi (truncated toward zero).
bool as_index(double v, index_t lo, index_t hi, index_t& out) {
  if (!(v >= static_cast<double>(lo) && v < static_cast<double>(hi) + 1.0)) return false;
  out = static_cast<index_t>(v);
  return true;
}

// Voigt (11, 22, 33, 23, 13, 12) and Nye (11, 22, 33, 12, 13, 23) differ by
// the exchange of 4 and 6 both ways.
void flip(const double* in, double* out) { lamina::FlipVoigtNyeNotation(in, out, 1); }

// ---------------------------------------------------------------------------
// Reading the shared tables with every index checked.

template <typename T>
bool has_column(const Allocatable<T, 3>& a, index_t lay, index_t sec) {
  return a.allocated() && a.extent(1) >= 1 && lay >= 1 && lay <= a.extent(2) && sec >= 1 && sec <= a.extent(3);
}

// The first n values of column (lay, sec); rows the table lacks read 0.
void ply_vector(double* out, int n, const Allocatable<double, 3>& a, index_t lay, index_t sec) {
  std::fill_n(out, n, 0.0);
  if (!has_column(a, lay, sec)) return;
  const index_t m = std::min<index_t>(n, a.extent(1));
  for (index_t i = 1; i <= m; ++i) out[i - 1] = a(i, lay, sec);
}

// The angle (degrees) of ply lay of section sec; 0 where the table lacks it.
double ply_angle(index_t lay, index_t sec) {
  const auto& po = sectiondata::plyorientation;
  if (!po.allocated() || lay < 1 || lay > po.extent(1) || sec < 1 || sec > po.extent(2)) return 0.0;
  return po(lay, sec);
}

// A stress (Nye order 11, 22, 33, 12, 13, 23) in the section's axes (the
// point's material directions) turned into the axes of a ply at `deg`
// degrees about the section's normal, the axes the failure families read:
// s' = R^T S R with R the turn about the normal.  A ply at 0 keeps it.
void into_ply_axes(double* s, double deg) {
  static constexpr double kNormal[3] = {0.0, 0.0, 1.0};
  if (deg == 0.0) return;
  lamina::GetRotatedStresses(deg * math::kDegToRad, kNormal, s[0], s[1], s[2], s[3], s[4], s[5], s);
}

// A strain (Nye order, engineering shears) turned alike.
void strain_into_ply_axes(double* e, double deg) {
  if (deg == 0.0) return;
  for (int i = 3; i < 6; ++i) e[i] *= 0.5;
  into_ply_axes(e, deg);
  for (int i = 3; i < 6; ++i) e[i] *= 2.0;
}

int ply_flag(const Allocatable<int, 3>& a, int row, index_t lay, index_t sec) {
  if (!has_column(a, lay, sec) || row > a.extent(1)) return 0;
  return a(row, lay, sec);
}

// The twelve damage limits of the ply, the defaults when any is -1.
void ply_limits(double* lim, index_t lay, index_t sec) {
  const auto& a = materialdata::pelimits;
  bool defaults = !has_column(a, lay, sec) || a.extent(1) < 12;
  for (int i = 0; i < 12 && !defaults; ++i) {
    lim[i] = a(i + 1, lay, sec);
    if (lim[i] == -1.0) defaults = true;
  }
  if (defaults) std::copy_n(kDefaultLimits, 12, lim);
}

int section_flag(int row, index_t sec) {
  const auto& a = sectiondata::seflags;
  if (!a.allocated() || a.extent(1) < row || sec > a.extent(2)) return 0;
  return a(row, sec);
}

// Position of element label noel in elemlist (its first among the first
// nelem entries), -1 when it is not listed.
index_t element_position(int noel) { return elementdata::labelindex::position(noel); }

// The element position held by slot 23 (> 0): false when the element list
// does not have it.
bool stored_position(double v, index_t& pos) {
  const auto& l = elementdata::elemlist;
  return l.allocated() && as_index(v, 1, std::min<index_t>(std::max(elementdata::nelem, 0), l.extent(1)), pos);
}

int element_kind(index_t pos) {
  const auto& k = elementdata::elemkind;
  if (!k.allocated() || pos < 1 || pos > k.extent(1)) return kNoKind;
  return k(pos);
}

// Where a section point lies in the element's stacked section-point list.
struct Stack {
  index_t p = 0;         // the point
  index_t pl = 0, pu = 0;  // middle points of the plies below and above the interface
  index_t z = 0;         // index in the section's z table
  bool interface = false;
};

// False when the element has no section-point count (not recorded).
bool stack_of(index_t pos, int layer, int s, index_t lay, Stack& st) {
  const auto& nsp = sectiondata::nsectionpoints;
  if (!nsp.allocated() || pos < 1 || pos > nsp.extent(1)) return false;
  const index_t n = nsp(pos);
  if (n < 1) return false;
  const bool top = s == n;
  const bool bottom = !top && s == 1;
  st.z = top ? 2 * lay + 1 : bottom ? 2 * lay - 1 : 2 * lay;
  st.interface = top && lay < sectiondata::nplies;
  st.p = (static_cast<index_t>(std::max(layer, 1)) - 1) * n + s;
  st.pl = lay * n - n / 2;
  st.pu = (lay + 1) * n - n / 2;
  return true;
}

bool in_stress_table(const Allocatable<double, 4>& a, index_t p, int npt, index_t pos) {
  return a.allocated() && a.extent(1) >= 6 && p >= 1 && p <= a.extent(2) && npt >= 1 && npt <= a.extent(3) &&
         pos >= 1 && pos <= a.extent(4);
}

// ---------------------------------------------------------------------------
// Transverse stress recovery of the element, with the tables as they stand.

template <typename T, int R>
bool shaped(const Allocatable<T, R>& a, std::initializer_list<index_t> ext, bool last_at_least = false) {
  if (!a.allocated()) return false;
  int k = 1;
  for (index_t e : ext) {
    const bool last = k == R;
    if (last && last_at_least ? a.extent(k) < e : a.extent(k) != e) return false;
    ++k;
  }
  return true;
}

// The element frame's 1-axis c1 and normal e3 (rows 1 and 3 of
// tcurvmatrices); false without frames (tcurvmatrices all zero: the
// element's tables are global and nothing is turned).
bool element_axes(index_t pos, double* c1, double* e3) {
  using nodaldata::tcurvmatrices;
  if (!tcurvmatrices.allocated() || tcurvmatrices.extent(1) != 3 || tcurvmatrices.extent(2) != 3 ||
      pos > tcurvmatrices.extent(3))
    return false;
  for (int i = 1; i <= 3; ++i) c1[i - 1] = tcurvmatrices(1, i, pos), e3[i - 1] = tcurvmatrices(3, i, pos);
  return c1[0] != 0.0 || c1[1] != 0.0 || c1[2] != 0.0;
}

// Whether the section's normal at a point (the third column of its
// material directions `tdirect`) is e3 (+1) or -e3 (-1).
int facing_of(const double* tdirect, const double* e3) {
  const double* n = tdirect + 6;
  return n[0] * e3[0] + n[1] * e3[1] + n[2] * e3[2] < 0.0 ? -1 : 1;
}

// The point's reference direction (the first column of `tdirect`) carried
// into the element's plane by the smallest turn that takes the point's
// normal (e3 side) onto e3: a turn, unlike a projection, keeps the angles
// between in-plane directions, so the sections whose reference directions
// differ by an angle at the point differ by that angle in the element's
// plane too.
void carried_direction(const double* tdirect, const double* e3, double* t1) {
  const double* n = tdirect + 6;
  const int facing = facing_of(tdirect, e3);
  std::copy_n(tdirect, 3, t1);
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0.0)) return;
  const double m[3] = {facing * n[0] / len, facing * n[1] / len, facing * n[2] / len};
  const double w[3] = {m[1] * e3[2] - m[2] * e3[1], m[2] * e3[0] - m[0] * e3[2], m[0] * e3[1] - m[1] * e3[0]};
  if (w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) return;
  const double c = m[0] * e3[0] + m[1] * e3[1] + m[2] * e3[2];
  const double* v = tdirect;
  const double wv = (w[0] * v[0] + w[1] * v[1] + w[2] * v[2]) / (1.0 + c);
  const double wxv[3] = {w[1] * v[2] - w[2] * v[1], w[2] * v[0] - w[0] * v[2], w[0] * v[1] - w[1] * v[0]};
  for (int i = 0; i < 3; ++i) t1[i] = c * v[i] + wxv[i] + wv * w[i];
}

// The angle about e3 from the in-plane direction a to b.
double angle_about(const double* a, const double* b, const double* e3) {
  const double cv[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return std::atan2(cv[0] * e3[0] + cv[1] * e3[1] + cv[2] * e3[2], a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// A frame built along the reference direction meets it to the rounding of
// the frames' rows: an angle within 1e-12 rad of 0 counts as 0, so that its
// results stay as they were.
constexpr double kAlignedAngle = 1e-12;  // radians

double aligned(double angle) { return std::abs(angle) <= kAlignedAngle ? 0.0 : angle; }

// The turn from the element frame (tcurvmatrices, which the element's
// nodal coordinates and motions are given in) to the section's axes at a
// point, its material directions `tdirect` (columns: the section's
// reference direction, its second in-plane axis, its normal): the angle
// about the element's e3 from its 1-axis to the reference direction carried
// into the element's plane, and whether the section's normal is e3 (+1) or
// -e3 (-1).  Without frames nothing is turned.
void section_turn(index_t pos, const double* tdirect, double& angle, int& facing) {
  angle = 0.0;
  facing = 1;
  double c1[3], e3[3], t1[3];
  if (!element_axes(pos, c1, e3)) return;
  facing = facing_of(tdirect, e3);
  carried_direction(tdirect, e3, t1);
  angle = aligned(angle_about(c1, t1, e3));
}

// The sampling points of the element's recovery, by its kind.
int sampling_points(int kind) { return kind == 8 ? 3 : 4; }

// How much a point's reference direction counts towards the element's
// axes, by its cosine c to their axis: fully (+1, or -1 for a direction
// pointing the other way) within 60 degrees of it, fading linearly to 0 at
// 90 degrees, so that the weights are continuous in the directions.
double axis_weight(double c) { return std::clamp(2.0 * c, -1.0, 1.0); }

// The axes the element's normal stress is formed in, which neither the
// order of the calls nor the numbering changes: the mean of the reference
// directions of all its sampling points, each carried into the element's
// plane, as `sedirect` holds them from their last calls (a point without
// an entry yet takes the element frame's 1-axis); the angle from the
// 1-axis to it, and the turn of each point's own axes from it (`turns`).
// A reference direction and its reverse describe the same plies and
// stresses, so the mean is one of axes, not of arrows: the principal axis
// of the points' directions (from their doubled angles) sets each
// direction's weight (axis_weight, its sign the direction's sense along
// the axis, the axis taken in the sense of point 1's direction), and the
// weighted directions are summed.  Points that share their direction give
// its sum, whatever the weights' axis.  The facing is the calling point's.
// False without the direction table: the calling point's axes then.
bool element_turn(index_t pos, int kind, const double* tdirect, double& angle, int& facing, double* turns) {
  const auto& dir = sectiondata::sedirect;
  if (!dir.allocated() || dir.extent(1) != 9 || dir.extent(2) != 4 || pos > dir.extent(3)) return false;
  angle = 0.0;
  facing = 1;
  std::fill_n(turns, 4, 0.0);
  double c1[3], e3[3];
  if (!element_axes(pos, c1, e3)) return true;
  facing = facing_of(tdirect, e3);
  const double c2[3] = {e3[1] * c1[2] - e3[2] * c1[1], e3[2] * c1[0] - e3[0] * c1[2], e3[0] * c1[1] - e3[1] * c1[0]};
  const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const int n = sampling_points(kind);
  double t[4][3], x[4], y[4], cos2 = 0.0, sin2 = 0.0;
  for (int p = 0; p < n; ++p) {
    const double* d = &dir(1, p + 1, pos);
    if (std::all_of(d, d + 9, [](double v) { return v == 0.0; }))
      std::copy_n(c1, 3, t[p]);
    else
      carried_direction(d, e3, t[p]);
    x[p] = dot(t[p], c1);
    y[p] = dot(t[p], c2);
    const double len = std::hypot(x[p], y[p]);
    if (len > 0.0) x[p] /= len, y[p] /= len;
    cos2 += x[p] * x[p] - y[p] * y[p];
    sin2 += 2.0 * x[p] * y[p];
  }
  const double psi = 0.5 * std::atan2(sin2, cos2);
  const double sense = std::cos(psi) * x[0] + std::sin(psi) * y[0] < 0.0 ? -1.0 : 1.0;
  const double ax = sense * std::cos(psi), ay = sense * std::sin(psi);
  double mean[3] = {0.0, 0.0, 0.0};
  for (int p = 0; p < n; ++p) {
    const double w = axis_weight(ax * x[p] + ay * y[p]);
    for (int i = 0; i < 3; ++i) mean[i] += w * t[p][i];
  }
  for (double& v : mean) v /= n;
  angle = aligned(angle_about(c1, mean, e3));
  for (int p = 0; p < n; ++p) turns[p] = angle_about(mean, t[p], e3);
  return true;
}

void recover_transverse_stresses(index_t pos, int npt, index_t sec, int itns, int itshr, const double* tdirect) {
  using namespace sectiondata;
  using elementdata::elemcurvatures;
  using elementdata::elemkind;
  using materialdata::matidlist;
  using materialdata::peprops;
  using nodaldata::nodalcoords;
  using nodaldata::nodesmotion;
  if (!tnormalstress.allocated() || !tshearstress.allocated() || !nodalcoords.allocated() ||
      !nodesmotion.allocated() || !plyorientation.allocated() || !peprops.allocated() || !sestress.allocated())
    return;
  const index_t np = plyorientation.extent(1), ns = plyorientation.extent(2);
  const index_t nz = tnormalstress.extent(1), ne = tnormalstress.extent(2);
  const index_t nip = tshearstress.extent(1), ndof = nodesmotion.extent(1), nn = nodalcoords.extent(2);
  const index_t ldp = sestress.extent(3), lde = peprops.extent(1);
  // The tables must have the layout the recovery reads.
  if (!shaped(tshearstress, {nip, 2, 4, ne}) || !shaped(nodalcoords, {3, nn, ne}) ||
      !shaped(nodesmotion, {ndof, nn, ne}) || !shaped(sestress, {6, nip, ldp, ne}) || ldp < 4 ||
      !shaped(sehmatrix, {2, 2, ns}) || !shaped(sefmatrix, {nz, 4, ns}) || !shaped(plythickness, {np, ns}) ||
      !shaped(plyzcoord, {nz, ns}) || !shaped(nsectionpoints, {ne}, true) || !shaped(elemcurvatures, {2, ne}, true) ||
      !shaped(elemkind, {ne}, true) || !shaped(matidlist, {np, ns}) || !shaped(peprops, {lde, np, ns}) || lde < 9)
    return;
  auto i32 = [](index_t v) { return static_cast<int>(std::min<index_t>(v, INT_MAX)); };
  auto recover = [&](int normal, int shear, double angle, int facing, const double* turns) {
    elementhandling::GetShellTransverseStressesStrided(
        tnormalstress.data(), tshearstress.data(), nodalcoords.data(), nodesmotion.data(), sestress.data(),
        sehmatrix.data(), sefmatrix.data(), plyorientation.data(), plythickness.data(), plyzcoord.data(),
        peprops.data(), nsectionpoints.data(), elemcurvatures.data(), elemkind.data(), matidlist.data(), i32(pos),
        npt, i32(sec), normal, shear, i32(np), i32(ns), i32(nz), i32(nip), i32(ndof), i32(nn), i32(ne), i32(lde),
        i32(ldp), angle, facing, turns);
  };
  // The shear stresses of the point in its own axes; the element's normal
  // stress in axes of the element's, which no order of the calls changes.
  double angle = 0.0, eangle = 0.0, turns[4];
  int facing = 1, efacing = 1;
  section_turn(pos, tdirect, angle, facing);
  if (itns != 0 && element_turn(pos, elemkind(pos), tdirect, eangle, efacing, turns)) {
    recover(itns, 0, eangle, efacing, turns);
    recover(0, itshr, angle, facing, nullptr);
  } else {
    recover(itns, itshr, angle, facing, nullptr);
  }
  // Job control clears the slices of this element at the increment end.
  filled::tnormalstress().mark(pos);
  filled::tshearstress().mark(pos);
}

// ---------------------------------------------------------------------------
// One point.

struct Point {
  double r[kSlots + 1];  // the record, 1-based
  const double* tdirect;
  const double* t;
  double celent;
  std::string_view cmname;
  int nfield, noel, npt, layer, s, kstep, kinc;
  const double* coord;
  const double* table;  // null when absent
  Strided field;
};

// The integer of the material-name key "_<letter>@<n>@" (the last one, letters
// in any case) in the 80 characters of the name, or -1: the reading of
// iohandling getxidfromstring on a copy of the name on the stack.
int name_key(std::string_view name, char letter) {
  constexpr std::size_t kLength = 80;
  char low[kLength];
  const std::size_t n = std::min(name.size(), kLength);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = name[i];
    low[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view t(low, n);
  const char prefix[3] = {'_', letter, '@'};
  const std::size_t at = t.rfind(std::string_view(prefix, 3));
  if (at == std::string_view::npos) return -1;
  const std::size_t b = at + 3;
  const std::size_t e = t.find('@', b);
  if (e == std::string_view::npos) return -1;
  std::string_view v = t.substr(b, e - b);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  int value = 0, istat = 0;
  stringhandling::str2int(v, value, istat);
  return istat == 0 ? value : -1;
}

void assign_ids(Point& pt) {
  const int nplies = sectiondata::nplies;
  double lay = static_cast<double>(std::max(1, std::min(pt.layer, nplies)));
  const int lkey = name_key(pt.cmname, 'l');
  if (lkey > 0) lay = std::max(lay, static_cast<double>(lkey));
  pt.r[kLayerId] = lay;
  double sec = 1.0;
  const int skey = name_key(pt.cmname, 's');
  if (skey > 0) {
    sec = -1.0;
    const auto& ids = sectiondata::secidlist;
    if (ids.allocated()) {
      const index_t n = std::min<index_t>(sectiondata::nsec, ids.extent(1));
      for (index_t i = 1; i <= n; ++i)
        if (ids(i) == skey) {
          sec = static_cast<double>(i);
          break;
        }
    }
  }
  pt.r[kSectionIndex] = sec;
}

void start_values(Point& pt) {
  double* r = pt.r;
  if (r[kFractureAngle] == 0.0 && r[kFractureAngleXZ] == 0.0) r[kFractureAngle] = r[kFractureAngleXZ] = -1.0;
  if (r[kCharLength] == 0.0) r[kCharLength] = pt.celent;
  if (r[kKnockDown] == 0.0 && r[kFibreFactor] == 0.0 && r[kMatrixFactor] == 0.0)
    r[kKnockDown] = r[kFibreFactor] = r[kMatrixFactor] = 1.0;
  if (pt.nfield > 6) {
    bool any = false;
    for (int k = 0; k < kCrackBandValues; ++k) any = any || r[kCrackBand + k] == 0.0;
    if (any)
      for (int k = 0; k < kCrackBandValues; ++k) r[kCrackBand + k] = -1.0;
  }
}

// Section data of a fatigue or impact point.
struct SectionData {
  bool found = false;   // the element is listed and has section points
  index_t pos = -1;
  int kind = kNoKind;
  Stack st;
  double ply[6] = {0, 0, 0, 0, 0, 0}, lower[6] = {0, 0, 0, 0, 0, 0}, upper[6] = {0, 0, 0, 0, 0, 0};
};

// Step 9.1: the element, its section point and the section stresses.
// Returns false when an index lies beyond the tables.
bool section_stresses(Point& pt, index_t lay, index_t sec, SectionData& sd) {
  using namespace sectiondata;
  double& slot = pt.r[kElementPosition];
  if (slot <= 0.0) slot = static_cast<double>(element_position(pt.noel));
  if (slot < 0.0) return true;  // not listed: no section data
  index_t pos = 0;
  if (!stored_position(slot, pos)) return false;
  sd.pos = pos;
  sd.kind = element_kind(pos);
  if (sd.kind == kNoKind) return false;
  const int k = sd.kind;
  if (elementhandling::is_recovered_shell(k) && tnormalstress.allocated())
    recover_transverse_stresses(pos, pt.npt, sec, section_flag(1, sec), section_flag(2, sec), pt.tdirect);
  if (!stack_of(pos, pt.layer, pt.s, lay, sd.st)) return true;  // no section points recorded
  const Stack& st = sd.st;
  double ply[6] = {0, 0, 0, 0, 0, 0}, lower[6] = {0, 0, 0, 0, 0, 0}, upper[6] = {0, 0, 0, 0, 0, 0};
  const int npt = pt.npt;
  if (sestress.allocated()) {
    if (!in_stress_table(sestress, st.p, npt, pos) ||
        (st.interface && (!in_stress_table(sestress, st.pl, npt, pos) || !in_stress_table(sestress, st.pu, npt, pos))))
      return false;
    for (int i = 1; i <= 6; ++i) ply[i - 1] = sestress(i, st.p, npt, pos);
    into_ply_axes(ply, ply_angle(lay, sec));
    if (st.interface) {
      for (int i = 1; i <= 6; ++i) {
        lower[i - 1] = sestress(i, st.pl, npt, pos);
        upper[i - 1] = sestress(i, st.pu, npt, pos);
      }
      into_ply_axes(lower, ply_angle(lay, sec));
      into_ply_axes(upper, ply_angle(lay + 1, sec));
    }
  }
  if (tnormalstress.allocated() && k <= 8) {
    const auto& tn = tnormalstress;
    if (pos > tn.extent(2) || st.z > tn.extent(1) || (st.interface && 2 * lay + 2 > tn.extent(1))) return false;
    bool any = false;
    for (index_t i = 1; i <= tn.extent(1) && !any; ++i) any = tn(i, pos) != 0.0;
    if (any) {
      ply[2] = tn(st.z, pos);
      if (st.interface) {
        lower[2] = tn(2 * lay, pos);
        upper[2] = tn(2 * lay + 2, pos);
      }
    }
  }
  if (tshearstress.allocated() && k <= 8) {
    const auto& ts = tshearstress;
    auto in = [&](index_t q) { return q >= 1 && q <= ts.extent(1); };
    if (ts.extent(2) < 2 || npt < 1 || npt > ts.extent(3) || pos > ts.extent(4) || !in(st.p) ||
        (st.interface && (!in(st.pl) || !in(st.pu))))
      return false;
    // Column 2 holds the 13 component, column 1 the 23 component.
    for (int c = 2; c >= 1; --c) {
      bool any = false;
      for (index_t i = 1; i <= ts.extent(1) && !any; ++i) any = ts(i, c, npt, pos) != 0.0;
      if (!any) continue;
      const int slot6 = c == 2 ? 4 : 5;
      ply[slot6] = ts(st.p, c, npt, pos);
      if (st.interface) {
        lower[slot6] = ts(st.pl, c, npt, pos);
        upper[slot6] = ts(st.pu, c, npt, pos);
      }
    }
  }
  sd.found = true;
  std::copy_n(ply, 6, sd.ply);
  std::copy_n(lower, 6, sd.lower);
  std::copy_n(upper, 6, sd.upper);
  bool any = false;
  for (double v : ply) any = any || v != 0.0;
  if (any) std::copy_n(ply, 6, pt.r + kStress);
  return true;
}

// The lengths of brick q along the axes of a ply at `deg` degrees (the
// point's tdirect, the section's axes, turned about its third column), the
// axes the crack band reads them in; elemlength holds them along the
// section's axes, which are the ply's at 0 degrees.  False (nothing to
// turn, or no nodes to measure) leaves elemlength as it stands.
bool ply_lengths(const Point& pt, index_t q, double deg, double* out) {
  const auto& nc = nodaldata::nodalcoords;
  if (deg == 0.0 || !pt.tdirect) return false;
  const int kind = element_kind(q);
  if ((kind != 10 && kind != 11) || !nc.allocated() || nc.extent(1) != 3 || nc.extent(2) < 8 || q > nc.extent(3))
    return false;
  const double a = deg * math::kDegToRad, c = std::cos(a), sn = std::sin(a);
  const double* t = pt.tdirect;
  double axes[9];
  for (int i = 0; i < 3; ++i) {
    axes[i] = c * t[i] + sn * t[3 + i];
    axes[3 + i] = c * t[3 + i] - sn * t[i];
    axes[6 + i] = t[6 + i];
  }
  elementhandling::GetHex8ElemLength(out, axes, &nc(1, 1, q));
  return true;
}

// Step 9: failure evaluation in fatigue and impact steps.  Returns false
// when an index lay beyond the section tables.
bool evaluate_failure(Point& pt, index_t lay, index_t sec, const double* lim) {
  using namespace materialdata;
  double* r = pt.r;
  bool ok = true;
  SectionData sd;
  if (sectiondata::nsectionpoints.allocated()) {
    ok = section_stresses(pt, lay, sec, sd);
    if (!ok) sd = SectionData{};
  }
  const bool interface = sd.found && sd.st.interface;

  // The ply vectors, copied so that every family reads one column of its own.
  double pe[18], ps[20], ori[2] = {0, 0}, thk[2] = {0, 0};
  ply_vector(pe, 9, peprops, lay, sec);
  ply_vector(ps, 10, psprops, lay, sec);
  const double big = 1.7976931348623157e308;
  const double* pd = &big;
  int npd = 1;
  if (has_column(pdprops, lay, sec) && pdprops.extent(1) <= INT_MAX) {
    pd = &pdprops(1, lay, sec);
    npd = static_cast<int>(pdprops.extent(1));
  }
  const double* stress = r + kStress;
  double f[5] = {0, 0, 0, 0, 0}, e[5] = {0, 0, 0, 0, 0};
  double angle = -1.0;
  damage::GeneralFailure(f[0], e[0], stress, ps, ori, 1, 1, ply_flag(pfflags, 1, lay, sec), 1, 1);
  damage::FiberBreakage(f[1], e[1], stress, pe, ps, ori, 1, 1, ply_flag(pfflags, 2, lay, sec), 1, 1);
  damage::MatrixCracking(f[2], e[2], stress, pe, ps, pd, ori, 1, 1, ply_flag(pfflags, 3, lay, sec), 1, 1, npd,
                         &angle);
  damage::CoreCrushing(f[4], e[4], stress, ps, ori, 1, 1, ply_flag(pfflags, 5, lay, sec), 1, 1);
  if (interface) {
    // The plies below and above the interface as a two-ply table.
    ply_vector(pe + 9, 9, peprops, lay + 1, sec);
    ply_vector(ps + 10, 10, psprops, lay + 1, sec);
    const auto& po = sectiondata::plyorientation;
    const auto& pt2 = sectiondata::plythickness;
    for (int k = 0; k < 2; ++k) {
      const index_t l = lay + k;
      if (po.allocated() && l <= po.extent(1) && sec <= po.extent(2)) ori[k] = po(l, sec);
      if (pt2.allocated() && l <= pt2.extent(1) && sec <= pt2.extent(2)) thk[k] = pt2(l, sec);
    }
    damage::Delamination(f[3], e[3], r[3], sd.lower, sd.upper, pe, ps, ori, thk, 1, 1,
                         ply_flag(pfflags, 4, lay, sec), 2, 1);
  }

  // Record update.
  for (int k = 0; k < 5; ++k) {
    r[kFlagGeneral + k] = std::max(r[kFlagGeneral + k], f[k]);
    r[kEffortGeneral + k] = e[k];
  }
  r[kFlagBuckling] = std::max(r[kFlagBuckling], 0.0);
  if (r[kFractureAngle] == -1.0 && r[kFractureAngleXZ] == -1.0 && r[kFlagMatrix] == 1.0 && angle != -1.0) {
    r[kFractureAngle] = angle;
    r[kFractureAngleXZ] = lamina::GetPhiMeasuredFromXZPlane(angle, true);
  }
  r[kStateCode] = 400.0 * r[kFlagFibre] + 40.0 * r[kFlagMatrix] + 4.0 * r[kFlagDelamination];
  if (pt.table) r[kCharLength] = pt.table[13];

  // Element lengths of bricks.
  index_t pos = 0;
  const double slot = r[kElementPosition];
  if (slot > 0.0 && stored_position(slot, pos)) {
    const int kind = element_kind(pos);
    auto& len = elementdata::elemlength;
    const auto& nc = nodaldata::nodalcoords;
    if ((kind == 10 || kind == 11) && len.allocated() && len.extent(1) >= 3 && pos <= len.extent(2) &&
        nc.allocated() && nc.extent(1) == 3 && nc.extent(2) >= 8 && pos <= nc.extent(3)) {
      const bool unset = len(1, pos) == -1.0 && len(2, pos) == -1.0 && len(3, pos) == -1.0;
      if (unset || r[kCharLength] != pt.celent) elementhandling::GetHex8ElemLength(&len(1, pos), pt.tdirect, &nc(1, 1, pos));
    }
  } else if (slot > 0.0) {
    ok = false;
  }

  // Crack-band degradation of the matrix.
  const bool fields = pt.nfield > 4;
  const bool crackband = fields && pt.nfield > 6 && ply_flag(peflags, 3, lay, sec) == 2 && pfprops.allocated() &&
                         r[kFractureAngleXZ] != -1.0;
  double d = 0.0;
  if (crackband) {
    double props[5] = {r[kFractureAngleXZ], 0, 0, 0, 0};
    if (has_column(pfprops, lay, sec))
      for (index_t i = 2; i <= std::min<index_t>(5, pfprops.extent(1)); ++i) props[i - 1] = pfprops(i, lay, sec);
    const auto& ss = sectiondata::sestress;
    const auto& se = sectiondata::sestrain;
    const auto& len = elementdata::elemlength;
    // The stress and strain in Nye order, in the section's axes, and the
    // brick's lengths: from the section tables, or else from the explicit
    // table (Voigt order, its lengths along the ply's own axes).
    double sn[6], en[6], own[3];
    const double* lengths = nullptr;
    const double deg = ply_angle(lay, sec);
    if (se.allocated() && len.allocated() && ss.allocated() && sd.found) {
      const index_t p = sd.st.p, q = sd.pos;
      if (in_stress_table(ss, p, pt.npt, q) && in_stress_table(se, p, pt.npt, q) && len.extent(1) >= 3 &&
          q <= len.extent(2)) {
        for (int i = 1; i <= 6; ++i) {
          sn[i - 1] = ss(i, p, pt.npt, q);
          en[i - 1] = se(i, p, pt.npt, q);
        }
        lengths = ply_lengths(pt, q, deg, own) ? own : &len(1, q);
      } else {
        ok = false;
      }
    } else if (pt.table) {
      flip(pt.table + 1, sn);
      flip(pt.table + 7, en);
      lengths = pt.table + 13;
    }
    if (lengths) {
      double sv[6], ev[6];
      into_ply_axes(sn, deg);
      strain_into_ply_axes(en, deg);
      flip(sn, sv);
      flip(en, ev);
      d = degradation::BogenfeldDegradation(r + kCrackBand, sv, ev, lengths, props, 3, 4, 5);
    }
  }
  const double dlim = std::max(0.0, std::min(d, lim[2]));

  // Field variables.
  if (fields) {
    const index_t nf = std::min(pt.nfield, 5);
    for (index_t k = 0; k < nf; ++k)
      pt.field[k] = ply_flag(peflags, static_cast<int>(k) + 1, lay, sec) == 0 ? 0.0 : r[kFlagGeneral + k];
    if (crackband) {
      pt.field[5] = r[kFractureAngleXZ] / kPi;
      pt.field[6] = dlim;
    }
  }

  // Residual factors.
  r[kKnockDown] = std::min(r[kKnockDown], 1.0);
  r[kFibreFactor] = std::min(r[kFibreFactor], 1.0 - std::min(lim[1], 0.0));
  r[kMatrixFactor] = std::min(r[kMatrixFactor], 1.0 - dlim);
  return ok;
}

// Step 12: the explicit stress into the section stress table.
bool store_section_stress(const Point& pt) {
  const auto& ss = sectiondata::sestress;
  const double slot = pt.r[kElementPosition];
  if (!ss.allocated() || !(slot > 0.0)) return true;
  index_t pos = 0;
  if (!stored_position(slot, pos)) return false;
  index_t p = 1;
  if (sectiondata::nsectionpoints.allocated()) {
    Stack st;
    index_t lay = 0;
    as_index(pt.r[kLayerId], 1, INT_MAX, lay);
    if (!stack_of(pos, pt.layer, pt.s, lay, st)) return true;  // no section points recorded
    p = st.p;
  }
  if (!in_stress_table(ss, p, pt.npt, pos)) return false;
  double nye[6];
  flip(pt.table + 1, nye);
  for (int i = 1; i <= 6; ++i) ss(i, p, pt.npt, pos) = nye[i - 1];
  return true;
}

// The point's directions into `sedirect`, after its recovery: the element's
// normal stress of a later increment is formed from them.
void store_directions(const Point& pt) {
  auto& dir = sectiondata::sedirect;
  if (!dir.allocated() || !pt.tdirect || pt.npt < 1 || pt.npt > 4 || dir.extent(1) != 9 || dir.extent(2) != 4)
    return;
  index_t pos = 0;
  const double slot = pt.r[kElementPosition];
  if (!(slot > 0.0 && stored_position(slot, pos))) pos = element_position(pt.noel);
  if (pos < 1 || pos > dir.extent(3)) return;
  const int kind = element_kind(pos);
  if (!elementhandling::is_recovered_shell(kind)) return;
  std::copy_n(pt.tdirect, 9, &dir(1, pt.npt, pos));
}

void damage_point(Strided field, int nfield, Strided statev, int nstatv, const double* tdirect, const double* t,
                  double celent, std::string_view cmname, int noel, int npt, int layer, int kspt, int kstep, int kinc,
                  const double* coord, const double* table) {
  if (nstatv < kSlots) return;
  Point pt;
  pt.tdirect = tdirect;
  pt.t = t;
  pt.celent = celent;
  pt.cmname = cmname;
  pt.nfield = nfield;
  pt.noel = noel;
  pt.npt = npt;
  pt.layer = layer;
  pt.s = std::max(kspt, 1);
  pt.kstep = kstep;
  pt.kinc = kinc;
  pt.coord = coord;
  pt.table = table;
  pt.field = field;
  double* r = pt.r;
  const index_t first = static_cast<index_t>(nstatv) - kSlots;
  for (int k = 1; k <= kSlots; ++k) r[k] = statev[first + k - 1];
  if (table) flip(table + 1, r + kStress);

  if (r[kLayerId] == 0.0 || r[kSectionIndex] == 0.0) assign_ids(pt);
  if (nfield > 4)
    for (index_t i = 0; i < nfield; ++i) field[i] = 0.0;
  start_values(pt);

  index_t lay = 0, sec = 0;
  const bool ids = as_index(r[kLayerId], 1, sectiondata::nplies, lay) &&
                   as_index(r[kSectionIndex], 1, sectiondata::nsec, sec);
  // The table's stress is in the point's material directions, the
  // section's axes; the record holds it in the ply's own axes.
  if (ids && table) into_ply_axes(r + kStress, ply_angle(lay, sec));
  bool ok = true;
  if (!ids) {
    report(-2, "Layer id or section index of the point outside the section tables in gen_damage");
  } else {
    double lim[12];
    ply_limits(lim, lay, sec);
    const int kind = StepKind(kstep);

    // First increment of the first step: sensors and element frames.
    if (kstep == 1 && kinc == 1) {
      const auto& dp = loaddata::dprops;
      if (lay == 1 && dp.allocated() && dp.extent(1) == 12) {
        const int nimp = static_cast<int>(std::min<index_t>(std::max(loaddata::nimp, 0), dp.extent(2)));
        interaction::ContactArea(dp.data(), coord, noel, nimp, table ? table + 13 : nullptr);
      }
      const auto& po = sectiondata::plyorientation;
      if (npt == 1 && (elementdata::nelem == 0 || kind_of_step(1) == kInitialisation) && po.allocated() &&
          po.extent(1) <= INT_MAX && po.extent(2) <= INT_MAX) {
        const int nextid = jobdata::nsteps >= 2 ? kind_of_step(2) : -1;
        int istatus = 0;
        elementhandling::GetElementRefOrientation(istatus, 1, t, tdirect, po.data(), noel, pt.s,
                                                  static_cast<int>(lay), static_cast<int>(sec),
                                                  static_cast<int>(po.extent(1)), static_cast<int>(po.extent(2)),
                                                  nextid);
      }
    }

    // Structural response: the element's section-point count.
    if (kind == kResponse && kinc == 1 && npt == 1 && elementdata::nelem > 0) {
      const index_t pos = element_position(noel);
      auto& nsp = sectiondata::nsectionpoints;
      if (pos > 0 && nsp.allocated() && pos <= nsp.extent(1)) nsp(pos) = std::max(nsp(pos), pt.s);
    }

    if (kind == kInitialisation || kind == kImage) damage::GetDamageFromDDS(r + kFlagGeneral, coord, tdirect,
                                                                            static_cast<int>(lay),
                                                                            static_cast<int>(sec));

    if ((kind == kFatigue || kind == kImpact) && kstep > 1) ok = evaluate_failure(pt, lay, sec, lim);

    if (kind == kRelaxation && kstep > 1) {
      bool failed = false;
      for (int k = kFlagGeneral; k <= kFlagCore; ++k) failed = failed || r[k] >= 1.0;
      if (failed) {
        static constexpr double origin[3] = {0.0, 0.0, 0.0};
        damage::UpdateDDS(r + kFlagGeneral, coord, origin, tdirect, static_cast<int>(lay), static_cast<int>(sec), 1);
      }
    }
  }

  for (int k = 1; k <= kSlots; ++k) statev[first + k - 1] = r[k];

  if (ids && table) ok = store_section_stress(pt) && ok;
  store_directions(pt);
  if (!ok) report(-2, "Point or element beyond the section stress tables in gen_damage");
}

// A table whose sixteen values are all -1 counts as absent.
const double* given_table(const double* table) {
  if (table == nullptr) return nullptr;
  for (int i = 0; i < 16; ++i)
    if (table[i] != -1.0) return table;
  return nullptr;
}

}  // namespace

void gen_damage(double* field, double* statev, const double* tdirect, const double* t, double celent,
                const double* /*time*/, double /*dtime*/, std::string_view cmname, int nfield, int nstatv, int noel,
                int npt, int layer, int kspt, int kstep, int kinc, const double* coord, const double* table) {
  damage_point(Strided{field, 1}, nfield, Strided{statev, 1}, nstatv, tdirect, t, celent, cmname, noel, npt, layer,
               kspt, kstep, kinc, coord, given_table(table));
}

void usdfld_dmg(double* field, double* statev, double& /*pnewdt*/, const double* tdirect, const double* t,
                double celent, const double* time, double dtime, std::string_view cmname, std::string_view /*orname*/,
                int nfield, int nstatv, int noel, int npt, int layer, int kspt, int kstep, int kinc, int /*ndi*/,
                int /*nshr*/, const double* coord, const int* /*jmac*/, const int* /*jmatyp*/, int /*matlayo*/,
                int /*laccfla*/, int /*threadid*/) {
  gen_damage(field, statev, tdirect, t, celent, time, dtime, cmname, nfield, nstatv, noel, npt, layer, kspt, kstep,
             kinc, coord, nullptr);
}

void vusdfld_dmg(int nblock, int nstatev, int nfieldv, int /*nprops*/, int ndir, int nshr, const int* jelem,
                 int kintpt, int klayer, int ksecpt, int kstep, const double* temp, double steptime, double /*totaltime*/,
                 double dt, std::string_view cmname, const double* coordmp, const double* tdirect, const double* t,
                 const double* charlength, const double* /*props*/, const double* stateold, const double* stressold,
                 const double* strainold, double* statenew, double* field, int /*threadid*/) {
  if (nblock <= 0 || nstatev <= 0) return;
  const index_t nb = nblock;
  std::copy_n(stateold, nb * nstatev, statenew);
  // The increment number: the smallest integer not below steptime / dt - eps.
  const double q = std::ceil(steptime / dt - kEps);
  const int kinc = std::isnan(q) ? 0 : q >= 2147483647.0 ? INT_MAX : q <= -2147483648.0 ? INT_MIN : static_cast<int>(q);
  const int nd = std::clamp(ndir, 0, 3), ns = std::clamp(nshr, 0, 3);
  const index_t ncomp = static_cast<index_t>(ndir) + nshr;
  for (index_t k = 0; k < nb; ++k) {
    // Explicit table: the solver's rows in its order 11, 22, 33, 12, 23, 13,
    // missing components 0, turned into Voigt order.
    double tab[16] = {};
    tab[0] = temp[k];
    double cs[6] = {}, ce[6] = {};
    for (int i = 0; i < nd && i < ncomp; ++i) {
      cs[i] = stressold[k + nb * i];
      ce[i] = strainold[k + nb * i];
    }
    for (int i = 0; i < ns; ++i) {
      const index_t at = static_cast<index_t>(ndir) + i;
      if (at < 0 || at >= ncomp) continue;
      cs[3 + i] = stressold[k + nb * at];
      ce[3 + i] = strainold[k + nb * at];
    }
    lamina::FlipVoigtCyclicNotation(cs, tab + 1, 1, 1);
    lamina::FlipVoigtCyclicNotation(ce, tab + 7, 1, 1);
    // The explicit solver's strains carry tensor shears; the table, like the
    // implicit strains, engineering ones (the crack band's energy depends on
    // it).
    for (int i = 10; i < 13; ++i) tab[i] *= 2.0;
    double dir[9], tt[9], xyz[3];
    for (int i = 0; i < 3; ++i) {
      tab[13 + i] = charlength[k + nb * i];
      xyz[i] = coordmp[k + nb * i];
    }
    for (int j = 0; j < 9; ++j) {
      dir[j] = tdirect[k + nb * j];
      tt[j] = t[k + nb * j];
    }
    damage_point(Strided{field + k, nb}, nfieldv, Strided{statenew + k, nb}, nstatev, dir, tt, tab[13], cmname,
                 jelem[k], kintpt, klayer, ksecpt, kstep, kinc, xyz, given_table(tab));
  }
}

void gen_sdvini(double* statev, const double* /*coords*/, int nstatv, int /*ncrds*/, int /*noel*/, int /*npt*/,
                int /*layer*/, int /*kspt*/) {
  if (nstatv < 1) {
    report(-2, "No state variables to initialise in gen_sdvini");
    return;
  }
  for (index_t i = 0; i < nstatv; ++i)
    if (statev[i] != 0.0) return;  // also a value that is not a number
  std::fill_n(statev, nstatv, 0.0);
  statev[nstatv - 1] = kFreshState;
}

}  // namespace taviro::toplevel
