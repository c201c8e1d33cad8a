// Surface loads and amplitudes of the impact analysis.
#include "fe/sldcollection.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/datahandling.hpp"
#include "core/errorhandling.hpp"
#include "core/labelindex.hpp"
#include "core/state.hpp"
#include "core/stringhandling.hpp"
#include "core/records.hpp"
#include "math/imageprocessing.hpp"
#include "math/polynomial.hpp"
#include "math/rotation.hpp"

namespace taviro::sldcollection {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-10;
// Reach of the patch around an element with one point, in multiples of the
// distance to the nearest point plus that to the nearest point of another
// element.
constexpr double kOnePointReach = 1.3;

// Warning with a short context text in the character context of the record.
void warn(std::string_view message, std::string_view context) {
  int ascii[8] = {};
  const int n = static_cast<int>(std::min<std::size_t>(context.size(), 8));
  stringhandling::str2ascii(ascii, context, n);
  const int intv[2] = {0, 0};
  const double realv[2] = {0.0, 0.0};
  errorhandling::xerr(-2, message, cvec(intv, 2), cvec(realv, 2), cmat(ascii, 8, 1));
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Whether the character at p is a digit of a number in a name: the digit of
// a symmetry keyword (SYM2, SYM4) is none, so that it names no sensor and
// keeps the digits on either side apart.
bool number_digit(std::string_view text, std::size_t p) {
  const char c = text[p];
  if (c < '0' || c > '9') return false;
  return !((c == '2' || c == '4') && p >= 3 && text.substr(p - 3, 3) == "SYM");
}

// True when the decimal digits of k stand in text as a whole number: not
// preceded or followed by another digit, and none of them the digit of a
// symmetry keyword.
bool contains_number(std::string_view text, int k) {
  char buf[16];
  int len = 0;
  unsigned v = static_cast<unsigned>(k < 0 ? -static_cast<long long>(k) : k);
  char rev[16];
  do {
    rev[len++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && len < 15);
  for (int i = 0; i < len; ++i) buf[i] = rev[len - 1 - i];
  const std::string_view digits(buf, static_cast<std::size_t>(len));
  for (std::size_t p = text.find(digits); p != std::string_view::npos; p = text.find(digits, p + 1)) {
    const std::size_t e = p + digits.size();
    bool whole = !(p > 0 && number_digit(text, p - 1)) && !(e < text.size() && number_digit(text, e));
    for (std::size_t i = p; whole && i < e; ++i) whole = number_digit(text, i);
    if (whole) return true;
  }
  return false;
}

void clean_direction(double* t) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(t[i]) <= kTiny) t[i] = 0.0;
}

}  // namespace

int ElementKindOfLabel(int label) {
  using elementdata::elemkind;
  using elementdata::elemlist;
  if (!elemlist.allocated() || !elemkind.allocated()) return 0;
  const index_t p = elementdata::labelindex::position(label);
  if (p < 1 || p > elemkind.extent(1)) return 0;
  return elemkind(p);
}

// ------------------------------------------------------------ distributions

double hertziansurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b) {
  const double dr = rcorr - r0, ds = scorr - s0;
  const double q = 1.0 - dr * dr / (a * a) - ds * ds / (b * b);
  if (!(q > 0.0)) return 0.0;
  return 3.0 * f / (2.0 * kPi * a * b) * std::sqrt(q);
}

double parabolicsurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b) {
  const double dr = rcorr - r0, ds = scorr - s0;
  return 3.0 * f / (8.0 * a * b) * (1.0 - dr * dr / (a * a + a * b) - ds * ds / (b * b + a * b));
}

double cosinesurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b) {
  const double dr = rcorr - r0, ds = scorr - s0;
  return f * kPi * kPi / (16.0 * a * b) * std::cos(kPi * dr / (2.0 * a)) * std::cos(kPi * ds / (2.0 * b));
}

double sinesurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b) {
  const double dr = rcorr - r0, ds = scorr - s0;
  return f / (a * b) * std::sin(kPi * dr / a) * std::sin(kPi * ds / b);
}

double pyramidalsurfaceload(double f, double rcorr, double scorr, double r0, double s0, double a, double b) {
  const double dr = rcorr - r0, ds = scorr - s0;
  return f / (a * b) * (a - std::abs(dr)) / a * (b - std::abs(ds)) / b;
}

double uniformsurfaceload(double f, double a, double b) { return f / (4.0 * a * b); }

int DominantAxis(const double* v) {
  int idx = 1;
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    const double m = std::abs(v[i]);
    if (std::isnan(m)) continue;
    if (m > best) {
      best = m;
      idx = i + 1;
    }
  }
  return idx;
}

// ------------------------------------------------------------ dsload

namespace {

// Refuses record tables too small for nimp sensors.
bool records_fit(View<const double, 2> cprops, index_t drows, index_t dcols, int nimp, const char* who) {
  if (nimp < 0 || cprops.extent(1) < records::kImpactorSlots || cprops.extent(2) < nimp ||
      drows < records::kLoadSlots || dcols < nimp) {
    report(-2, who, ": record tables smaller than the number of sensors");
    return false;
  }
  return true;
}

// Slot 12 keeps the smallest non-zero distance of a point of an element
// other than the nearest one.
void keep_other(double* L, double d) {
  using namespace records;
  if (d > 0.0 && (L[kLoadOther] == 0.0 || d < L[kLoadOther])) L[kLoadOther] = d;
}

// ------------------------------------------------------------ point counts
//
// Whether the nearest element of a load record has shown one point or
// several in the learning calls.  The record's slots are all taken and
// dsload is given no point number, so the count lives in a job table beside
// the records, keyed by what stays fixed while a record learns: the sensor's
// column and its position (slots 2 to 4); not by the array, which a Python
// call copies.  Points are told apart by their signed offsets from the
// sensor in the surface axes, beyond the rounding of the coordinates.  An
// entry counts the element it was made for: the element a learning call
// restarted the record at, or the element a record already names while
// slots 7 to 11 are all 0 (nothing but a point at the sensor learnt, as
// after a step that does not learn).  A record whose element was named
// otherwise (the damage field routine's nearest element with its lengths, a
// sensor material, a record filled by hand) has no count.  The table is
// emptied at job end; an entry goes when its record restarts.

struct CountKey {
  int column;
  std::uint64_t x, y, z;
  bool operator==(const CountKey&) const = default;
};

struct CountKeyHash {
  std::size_t operator()(const CountKey& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.column));
    for (std::uint64_t v : {c.x, c.y, c.z}) h = (h ^ v) * 0x100000001b3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

struct PointCount {
  double label = 0.0;        // the element counted
  double r = 0.0, s = 0.0;   // signed offsets of its first point seen
  bool several = false;      // a point apart from the first has been seen
  int sightings = 1;         // learning calls that showed the first point (counted up to 2)
  bool settled = false;      // shown again in the learning at rest, and no other point of it
};

struct PointCounts {
  std::mutex lock;
  std::unordered_map<CountKey, PointCount, CountKeyHash> table;
};

PointCounts& point_counts() {
  static PointCounts c;
  return c;
}

void release_point_counts() {
  PointCounts& c = point_counts();
  std::lock_guard<std::mutex> guard(c.lock);
  c.table.clear();
}

// Job end (datahandling DeallocAll) empties the table.
[[maybe_unused]] const bool g_counts_release = (datahandling::AddReleaseHook(&release_point_counts), true);

CountKey count_key(int k, const double* L) {
  using namespace records;
  // + 0.0 makes -0 and 0 one key.
  return {k, std::bit_cast<std::uint64_t>(L[kLoadX] + 0.0), std::bit_cast<std::uint64_t>(L[kLoadY] + 0.0),
          std::bit_cast<std::uint64_t>(L[kLoadZ] + 0.0)};
}

void forget_count(const CountKey& key) {
  PointCounts& c = point_counts();
  std::lock_guard<std::mutex> guard(c.lock);
  c.table.erase(key);
}

// The record restarts at element `label` with the point (r, s).
void start_count(const CountKey& key, double label, double r, double s) {
  PointCounts& c = point_counts();
  std::lock_guard<std::mutex> guard(c.lock);
  c.table[key] = PointCount{label, r, s, false};
}

// A point (r, s) of the record's nearest element `label`; `unlearnt`: slots
// 7 to 11 were all 0 before the call; `at_rest`: a call of the learning at
// rest (the initialisation step).  Once the learning at rest has come round
// to the element's one point again the element has shown all its points,
// and the verdict of one point is final: no later motion makes the point a
// second one.  Without that the loading steps tell the points apart within
// their own tolerance (same_point_tolerance).
void count_point(const CountKey& key, double label, double r, double s, double tol, bool unlearnt,
                 bool at_rest) {
  PointCounts& c = point_counts();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.table.find(key);
  if (it == c.table.end() || it->second.label != label) {
    if (unlearnt)
      c.table[key] = PointCount{label, r, s, false};
    else if (it != c.table.end())
      c.table.erase(it);
    return;
  }
  PointCount& e = it->second;
  if (e.settled) return;
  if (!(std::abs(r - e.r) <= tol && std::abs(s - e.s) <= tol)) {
    e.several = true;
  } else if (e.sightings < 2) {
    ++e.sightings;
    e.settled = at_rest && !e.several;
  }
}

// How often the learning calls have shown the one point of the record's
// nearest element (0: they have shown another point of it, or no count).
// A second sighting means the host has come round the surface again.
int one_point_sightings(const CountKey& key, double nearest) {
  PointCounts& c = point_counts();
  std::lock_guard<std::mutex> guard(c.lock);
  const auto it = c.table.find(key);
  if (it == c.table.end() || it->second.label != std::trunc(nearest) || it->second.several) return 0;
  return it->second.sightings;
}

// Rounding of offsets between the point and the sensor.
double offset_rounding(const double* coords, const double* L) {
  using namespace records;
  const double span = std::max({std::abs(coords[0]), std::abs(coords[1]), std::abs(coords[2]), std::abs(L[kLoadX]),
                                std::abs(L[kLoadY]), std::abs(L[kLoadZ])});
  return 16.0 * DBL_EPSILON * span;
}

// How far two sightings of one point may lie apart: the rounding of the
// offsets, and, in steps that load (where a host passes a point at its
// current position) once a point of another element has been seen (slot
// 12), a hundredth of that distance, so that a point moved a little is the
// same point in a job without an initialisation step (with one, the
// verdict of one point is final once that step has come round to it
// again; see count_point).  The initialisation step learns at rest: there
// only rounding joins two sightings, so that the points of an element stay
// apart however far the sensor lies from the surface.
double same_point_tolerance(const double* coords, const double* L, bool loading) {
  const double rounding = offset_rounding(coords, L);
  return loading ? std::max(rounding, 1e-2 * L[records::kLoadOther]) : rounding;
}

// A patch a sensor material set: the first pair of half-extents given, the
// second 0.  Learning never leaves a record so (the second pair holds the
// largest offsets, at least the first pair).
bool patch_set_by_material(const double* L) {
  using namespace records;
  return L[kLoadHalf3] == 0.0 && L[kLoadHalf4] == 0.0 && (L[kLoadHalf1] != 0.0 || L[kLoadHalf2] != 0.0);
}

// Reports a pressure that cannot be formed and returns 0 in its place.
double refuse_pressure(bool flat) {
  if (flat)
    report(-2, "dsload: contact patch without extent; no pressure applied");
  else
    report(-2, "dsload: pressure not a finite number; none applied");
  return 0.0;
}

}  // namespace

void dsload(double& alpha, double* t_user, int kstep, const double* coords, const double* dircos,
            View<const double, 2> cprops, View<double, 2> dprops, int nimp, int elemid) {
  using namespace records;
  const auto D = cmat(dircos, 3, 3);
  math::CoordinateReflection(&D(1, 1), &D(1, 2), &D(1, 3), t_user);
  clean_direction(t_user);
  alpha = 0.0;
  if (!records_fit(cprops, dprops.extent(1), dprops.extent(2), nimp, "dsload")) return;

  int kind = -1;
  if (jobdata::stepid.allocated()) {
    if (kstep < 1 || kstep > std::min<index_t>(jobdata::nsteps, jobdata::stepid.extent(1)))
      report(-2, "dsload: step number outside the step-kind table");
    else
      kind = jobdata::stepid(kstep);
  }
  const bool learn = kind == 0 || kind == 2 || kind == 3;
  const bool load = kind == 2 || kind == 3;
  // Element labels are positive; a point without one leaves the records as
  // they are and only takes its pressure.
  const bool labelled = elemid > 0;
  const double label = static_cast<double>(elemid);

  for (int k = 1; k <= nimp; ++k) {
    double* L = &dprops(1, k) - 1;  // 1-based slots
    const double F = cprops(kImpForce, k);
    const double a = cprops(kImpRadius, k);
    const double old5 = L[kLoadNearest], old6 = L[kLoadDistance];
    // The point's offsets from the sensor in the surface's own axes.
    double xy[2];
    imageprocessing::GetPointOnXYPlane(xy, coords, &L[kLoadX], dircos, 0.0);
    const double rc = xy[0], sc = xy[1];
    const double dist = std::sqrt(rc * rc + sc * sc);
    const CountKey key = count_key(k, L);
    if (old5 == 0.0) forget_count(key);  // a record that starts again
    if (labelled && old5 == 0.0) {
      L[kLoadNearest] = label;
      if (L[kLoadDistance] == 0.0) L[kLoadDistance] = dist;
      if (L[kLoadFarthest] == 0.0) L[kLoadFarthest] = dist;
    }
    // Where a sensor material set the patch it is the patch of the
    // increment: learning keeps the nearest element and distances but does
    // not add to the half-extents, nor count points.
    const bool fixed = patch_set_by_material(L);
    if (learn && labelled) {
      // The patch: slots 8-9 the offsets of the nearest point, 10-11 and 7
      // the largest offsets and distance over the points of its element,
      // 12 the nearest distance on any other element.  It restarts only at
      // a strictly nearer point (an equally near one with a smaller label;
      // the first learning call: no element yet, or one that a step of
      // another kind named with slots 8-11 still 0), so that after two
      // learning passes no call order changes it.  A nearest distance of 0
      // is a distance like any other.  The points of the nearest element
      // are counted beside the record (see count_point).
      const double ra = std::abs(rc), sa = std::abs(sc);
      const bool unlearnt = L[kLoadFarthest] == 0.0 && L[kLoadHalf1] == 0.0 && L[kLoadHalf2] == 0.0 &&
                            L[kLoadHalf3] == 0.0 && L[kLoadHalf4] == 0.0;
      bool restarted = false;
      const bool empty = old5 == 0.0 || (L[kLoadHalf1] == 0.0 && L[kLoadHalf2] == 0.0 && L[kLoadHalf3] == 0.0 &&
                                         L[kLoadHalf4] == 0.0 && old6 != 0.0);
      if (empty || old6 > dist || (old6 == dist && label < old5)) {
        const bool other = empty || std::trunc(old5) != label;
        if (empty)
          L[kLoadOther] = 0.0;
        else if (other)
          keep_other(L, old6);
        if (other) {
          if (!fixed) {
            L[kLoadHalf3] = ra;
            L[kLoadHalf4] = sa;
          }
          restarted = true;
        }
        L[kLoadNearest] = label;
        L[kLoadDistance] = dist;
        L[kLoadFarthest] = dist;
        if (!fixed) {
          L[kLoadHalf1] = ra;
          L[kLoadHalf2] = sa;
        }
      } else if (std::trunc(L[kLoadNearest]) != label) {
        keep_other(L, dist);
      }
      if (fixed)
        forget_count(key);
      else if (restarted)
        start_count(key, label, rc, sc);
      else if (std::trunc(L[kLoadNearest]) == label)
        count_point(key, label, rc, sc, same_point_tolerance(coords, L, load), unlearnt, kind == 0);
      if (std::trunc(L[kLoadNearest]) == label) {
        L[kLoadFarthest] = std::max(L[kLoadFarthest], dist);
        if (!fixed) {
          L[kLoadHalf3] = std::max(L[kLoadHalf3], ra);
          L[kLoadHalf4] = std::max(L[kLoadHalf4], sa);
        }
      }
    }
    // A negative force marks one the last element call did not update
    // (minus the previous increment's): a marker, not a load.
    if (F <= 0.0 || !load) continue;
    double ar = L[kLoadHalf1] + L[kLoadHalf3];
    double as = L[kLoadHalf2] + L[kLoadHalf4];
    // Where the nearest element has shown one point in the learning calls
    // its offsets alone would shrink the patch to nothing on a line through
    // the point: the patch then reaches from the sensor past the nearest
    // point of a neighbour, 1.3 (slot 6 + slot 12) in both directions.  The
    // factor keeps the border clear of the points for a sensor at a centre,
    // an edge midpoint or a node, or on a row of centres, of a regular mesh.
    // Without a neighbour (slot 12 still 0 once the host has come round to
    // the point again) such a patch has no extent: the offset of the one
    // point from the sensor is no size of the patch, so every point
    // reports a patch without extent.
    bool flat = false;
    const int sightings = fixed ? 0 : one_point_sightings(key, L[kLoadNearest]);
    if (sightings > 0 && L[kLoadOther] > 0.0) {
      ar = as = kOnePointReach * (L[kLoadDistance] + L[kLoadOther]);
    } else if (sightings > 1) {
      ar = as = 0.0;
      flat = true;
    }
    // A point within rounding of the patch border counts as inside, so that
    // a border through a row of points (a sensor on a point of a regular
    // mesh) holds them whatever the frame's rounding.
    const double slack = offset_rounding(coords, L);
    const bool inside = flat || (std::abs(rc) <= ar + slack && std::abs(sc) <= as + slack);
    bool patch = inside;  // the pressure is the patch's
    double p = 0.0;
    switch (static_cast<int>(L[kLoadLaw])) {
      case kAutomatic:
        if (a >= dist && a > std::max(ar, as)) {
          p = hertziansurfaceload(F, rc, sc, 0.0, 0.0, a, a);
          patch = false;
        } else if (inside) {
          p = parabolicsurfaceload(F, rc, sc, 0.0, 0.0, ar, as);
        }
        break;
      case kHertzian:
        if (a >= dist && a > L[kLoadDistance]) p = hertziansurfaceload(F, rc, sc, 0.0, 0.0, a, a);
        patch = false;
        break;
      case kUniform:
        if (inside) p = uniformsurfaceload(F, ar, as);
        break;
      case kPyramidal:
        if (inside) p = pyramidalsurfaceload(F, rc, sc, 0.0, 0.0, ar, as);
        break;
      case kParabolic:
        if (inside) p = parabolicsurfaceload(F, rc, sc, 0.0, 0.0, ar, as);
        break;
      case kCosine:
        if (inside) p = cosinesurfaceload(F, rc, sc, 0.0, 0.0, ar, as);
        break;
      default: patch = false; break;
    }
    if (!std::isfinite(p)) p = refuse_pressure(patch && !(ar > 0.0 && as > 0.0));
    alpha += p;
  }
  if (elemid > 0) {
    const int ek = ElementKindOfLabel(elemid);
    if (ek >= 9 && ek <= 11) alpha = -alpha;
  }
}

// ------------------------------------------------------------ deload, cload

void deload(double& alpha, double* t_user, int /*kstep*/, int /*kinc*/, const double* /*time*/, int /*noel*/,
            int /*npt*/, const double* /*coords*/, const double* dircos, int /*jltyp*/, std::string_view sname,
            View<const double, 2> cprops, View<double, 2> dprops, int nimp) {
  const auto D = cmat(dircos, 3, 3);
  for (int i = 1; i <= 3; ++i) t_user[i - 1] = -D(i, 3);
  clean_direction(t_user);
  alpha = 0.0;
  if (!records_fit(cprops, dprops.extent(1), dprops.extent(2), nimp, "deload")) return;
  const bool sym = contains(sname, "SYMX") || contains(sname, "SYMY") || contains(sname, "SYM2");
  for (int k = 1; k <= nimp; ++k) {
    if (!contains_number(sname, k)) continue;
    const double w = std::clamp(2.0 * cprops(records::kImpRadius2, k), DBL_MIN, DBL_MAX);
    const double F = cprops(records::kImpForce, k);
    alpha += (F < 0.0 ? 0.0 : F) / w;  // a negative force is the not-updated marker: no load
  }
  // One symmetry plane halves the edge's load once, whatever the number of
  // sensors on it.
  if (sym) alpha *= 0.5;
}

void cload(double& f, int& ldflag, double cforce, std::string_view sname) {
  f = 0.0;
  if (ldflag == 0) {
    static constexpr std::string_view names[] = {"POINT",     "UNIFORM", "PYRAMIDAL", "PARABOLIC", "HERTZIAN",
                                                 "AUTOMATIC", "SINE",    "COSINE",    "EDGE"};
    for (int i = 0; i < 9; ++i)
      if (contains(sname, names[i])) ldflag = i + 1;
    if (ldflag == 0) {
      warn("Warning: No valid load state detected in %S", "LDFLAG");
      return;
    }
  }
  if (ldflag == 1 || ldflag == -1) f = (ldflag == 1 && cforce < 0.0) ? 0.0 : cforce / 2.5e-7;
  if (contains(sname, "SYMX")) f *= 0.5;
  if (contains(sname, "SYMY")) f *= 0.5;
  if (contains(sname, "SYM2")) f *= 0.5;
  if (contains(sname, "SYM4")) f *= 0.25;
}

// ------------------------------------------------------------ amplitudes

namespace {

bool table_usable(View<const double, 1> xydata, int ndata, const char* context) {
  if (ndata < 0 || ndata > xydata.extent(1)) {
    report(-2, std::string("Error: Amplitude table shorter than its stated length in ") + context);
    return false;
  }
  if (ndata % 2 != 0) {
    warn("Warning: Mismatch between x- and y-values in %S", context);
    return false;
  }
  return true;
}

double pchip_at(const double* x, const double* y, int n, double xv) {
  double v = 0.0;
  const double p[1] = {xv};
  math::cubichermitianinterpolation(&v, cvec(x, n), y, cvec(p, 1));
  return v;
}

}  // namespace

void camplitude(double& amp, View<const double, 1> xydata, double xvalue, int ndata, const bool* skip) {
  amp = 0.0;
  if (skip != nullptr && *skip) return;
  if (!table_usable(xydata, ndata, "ZQV_AMPL")) return;
  const int n = ndata / 2;
  amp = pchip_at(&xydata(1), &xydata(1) + n, n, xvalue);
}

void chysteresis(double& amp, double& passed, View<const double, 1> xydata, double xvalue, int ndata,
                 const bool* skip) {
  amp = 0.0;
  if (skip != nullptr && *skip) return;
  if (!table_usable(xydata, ndata, "ZQV_HYST")) return;
  const int n = ndata / 2;
  bool reversed = true;
  if (passed != DBL_MAX) {
    if (xvalue >= passed) {
      passed = xvalue;
      reversed = false;
    } else {
      passed = DBL_MAX;
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int j = reversed ? n - 1 - i : i;
    x[static_cast<std::size_t>(i)] = xydata(1 + j);
    y[static_cast<std::size_t>(i)] = xydata(1 + n + j);
  }
  int tp = 1;
  for (int i = 1; i < n; ++i)
    if (x[static_cast<std::size_t>(i)] > x[static_cast<std::size_t>(i - 1)]) ++tp;
  tp = std::min(tp, n);
  if (n < 1) {  // no point: the interpolation refuses it
    amp = pchip_at(x.data(), y.data(), 0, xvalue);
    return;
  }
  double bmin = x[0], bmax = x[0];
  for (int i = 1; i < tp; ++i) {
    bmin = std::min(bmin, x[static_cast<std::size_t>(i)]);
    bmax = std::max(bmax, x[static_cast<std::size_t>(i)]);
  }
  amp = pchip_at(x.data(), y.data(), tp, std::clamp(xvalue, bmin, bmax));
}

}  // namespace taviro::sldcollection
