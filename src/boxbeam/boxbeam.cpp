#include "boxbeam/boxbeam.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "boxbeam/boxmodel.hpp"
#include "boxbeam/boxreport.hpp"
#include "boxbeam/boxutils.hpp"
#include "core/array.hpp"
#include "core/errorhandling.hpp"
#include "core/stop.hpp"

namespace taviro::boxbeam {

using namespace taviro::boxmodel;

namespace {

template <typename T, int R>
void clear(Allocatable<T, R>& a) {
  const index_t n = a.size();
  T* p = a.data();
  for (index_t i = 0; i < n; ++i) p[i] = T{};
}

template <typename T, int R>
void release_if_smaller(Allocatable<T, R>& a, int dim, index_t want) {
  if (a.allocated() && a.extent(dim) < want) a.deallocate();
}

index_t capacity_of(const AllocatableBase& a) { return a.allocated() ? a.extent(1) : 0; }

}  // namespace

void Initialize(int nw, int ng, int nz) {
  if (nw < 0 || ng < 0 || nz < 0) {
    report(-2, "Box_Initialize: capacities nw, ng and nz must not be negative");
    return;
  }
  // A larger capacity than the arrays have re-allocates the arrays that
  // depend on it; the others keep their extents.
  const index_t capw = std::max<index_t>(capacity_of(wand::yk0), nw);
  const index_t capg = std::max<index_t>(capacity_of(gurt::myi), ng);
  const index_t capz = std::max<index_t>(capacity_of(zelle::iak), nz);
  for (auto* a : {&wand::ig1, &wand::ig2, &wand::it}) release_if_smaller(*a, 1, capw);
  for (auto* a : {&wand::yk0, &wand::zk0, &wand::yklk, &wand::zklk, &wand::bk, &wand::gk, &wand::rhok, &wand::e,
                  &wand::th, &kraft::nx0, &kraft::nxl2, &kraft::nxl, &kraft::tl2, &kraft::tl})
    release_if_smaller(*a, 1, capw);
  release_if_smaller(kraft::t0, 1, 2 * capw);
  release_if_smaller(epigam::epi, 1, capw);
  release_if_smaller(epigam::gam, 1, capw);
  for (auto* a : {&gurt::yi, &gurt::zi, &gurt::bi, &gurt::myi, &epigam::epigu}) release_if_smaller(*a, 1, capg);
  release_if_smaller(zelle::ia, 1, capg);
  release_if_smaller(zelle::ia, 2, capz);
  release_if_smaller(zelle::iak, 1, capz);
  try {
    int istat = 0;
    boxdatahandling::AllocAll(istat, static_cast<int>(capw), static_cast<int>(capg), static_cast<int>(capz));
  } catch (const std::bad_alloc&) {
    stop(1, " Box_Initialize: not enough memory for the box-beam model");
  }

  restr::maxgu = ng;
  restr::maxwa = nw;
  restr::maxze = nz;

  gurt::ig = 0;
  wand::kw = 0;
  zelle::az = 0;
  for (double* q : {&quer::ys, &quer::zs, &quer::yt, &quer::zt, &quer::ymst, &quer::zmst, &quer::ymstac, &quer::zmstac,
                    &quer::bx, &quer::alpha, &quer::dyyste, &quer::dzzste, &quer::dyy, &quer::dzy, &quer::dzz, &quer::dt,
                    &quer::m, &quer::iyys, &quer::izzs, &quer::izys, &quer::itt, &spanug::qqx, &spanug::qqy,
                    &spanug::qqz, &spanug::qmx, &spanug::qmy, &spanug::qmz})
    *q = 0.0;
  clear(zelle::iak);
  for (auto* a : {&wand::yk0, &wand::zk0, &wand::yklk, &wand::zklk, &wand::bk, &wand::gk, &wand::rhok, &wand::th,
                  &kraft::nx0, &kraft::nxl2, &kraft::nxl, &kraft::tl2, &kraft::tl, &kraft::t0, &gurt::yi, &gurt::zi,
                  &gurt::bi, &gurt::myi, &epigam::epigu})
    clear(*a);
  for (auto* a : {&wand::ig1, &wand::ig2, &wand::it}) clear(*a);
  clear(epigam::epi);
  clear(epigam::gam);
  clear(zelle::ia);
}

namespace {

// Records bad input with the number of the offending item.
void report_at(const char* text, int number) {
  char msg[96];
  std::snprintf(msg, sizeof msg, "%s %d", text, number);
  report(-2, msg);
}

// Principal coordinates of a point given its offsets from the stiffness centre.
struct Axes {
  double s = 0.0, c = 1.0;
  double ystar(double dy, double dz) const { return c * dy + s * dz; }
  double zstar(double dy, double dz) const { return c * dz - s * dy; }
};

// The factorisations of the shear-flow systems; they keep their storage
// from one analysis to the next.
boxutils::TvertFactors& factors(int which) {
  static boxutils::TvertFactors f[2];
  return f[which];
}

// The working state of one analysis.
class Analysis {
 public:
  bool run();
  void flush() { rep_.flush(); }

 private:
  bool check_input();
  void centres();
  void moments();
  void principal_axes();
  void axial_flows();
  bool connected();
  void wall_integrals();
  double row_scale(std::size_t begin, std::size_t end) const;
  void cap_rows();
  void cell_rows();
  void moment_row();
  bool unit_load(int pass);
  bool solve(const boxutils::TvertFactors& f, int nunknown, const std::vector<double>& rhs, double* x);
  void applied_loads_rhs();
  bool applied_loads();
  void wall_flows();
  void mass_moments();
  bool torsion();
  void input_tables();
  void list_system(int equations, int columns, const std::vector<double>& rhs);
  bool solve_reported(const boxutils::TvertFactors& f, int nunknown, const std::vector<double>& rhs, double* x,
                      int residual_rows);
  void nodal_forces();
  double cap_coordinate_stiffness(int k) const;

  int ig_ = 0, kw_ = 0, az_ = 0;
  index_t ld_ = 0;  // rows of the equation system: caps, cells, moment row
  Axes ax_;
  // Per wall.
  std::vector<double> lk_, skyk_, skzk_, sstyk_, sstzk_, deltyk_, deltzk_, dsiyk_, dsizk_, fstsym_, fstszm_, ruk_,
      truyk_, truzk_, ddqyk_, ddqzk_;
  // Walls of each cell in and against its direction (cell i: entries
  // [fbeg_[i-1], fbeg_[i]) of fwd_, likewise bwd_).
  std::vector<int> fwd_, bwd_;
  std::vector<std::size_t> fbeg_, bbeg_;
  std::vector<double> zfa_, scale_;
  // The equations, one row each: caps, cells, moment row (ld_ rows).  The
  // coefficients of the wall flows (columns 1..kw) and of the twist rate
  // (column kw + 1) are held sparsely; the negative right-hand sides of the
  // unit-load systems and of the load systems are columns of their own.
  boxutils::SparseRows sys_;
  std::vector<double> unit_rhs_, load_rhs_, rv_;
  Report rep_;
  const ReportFormats& F = report_formats();
  boxutils::TvertFactors& shear_ = factors(0);  // the system of the unit shear loads
  boxutils::TvertFactors& twist_ = factors(1);  // with the twist rate: applied loads and unit torque
  // Loads at the shear centre in principal axes.
  double qystar_ = 0.0, qzstar_ = 0.0, h11_ = 0.0, h22_ = 0.0, mxm_ = 0.0, rmx_ = 0.0;
  std::vector<double> torque_;  // unit-torque solution: wall flows and twist rate
  // Mass moments about the stiffness centre.
  double iyyd_ = 0.0, izyd_ = 0.0, izzd_ = 0.0;
  double sy_ = 0.0, sz_ = 0.0;  // first-moment sums of the stiffness
};

bool Analysis::check_input() {
  if (!wand::yk0.allocated()) {
    report(-2, "Box_GetXSection: no box-beam model; call box_initialize first");
    return false;
  }
  const index_t capw = wand::yk0.extent(1), capg = gurt::myi.extent(1), capz = zelle::iak.extent(1);
  ig_ = gurt::ig;
  kw_ = wand::kw;
  az_ = zelle::az;
  if (ig_ < 0 || ig_ > capg) {
    report(-2, "Box_GetXSection: cap count ig outside 0..cap capacity");
    return false;
  }
  if (kw_ < 0 || kw_ > capw) {
    report(-2, "Box_GetXSection: wall count kw outside 0..wall capacity");
    return false;
  }
  if (az_ < 0 || az_ > capz) {
    report(-2, "Box_GetXSection: cell count az outside 0..cell capacity");
    return false;
  }
  for (int i = 1; i <= az_; ++i) {
    const int n = zelle::iak(i);
    if (n < 0 || n > zelle::ia.extent(1)) {
      report_at("Box_GetXSection: iak outside 0..cap capacity in cell", i);
      return false;
    }
  }
  if (kw_ == 0) {
    report(-2, "Box_GetXSection: the section has no wall (kw = 0)");
    return false;
  }
  if (static_cast<long long>(kw_) != static_cast<long long>(ig_) + az_ - 1) {
    report(-2, "Box_GetXSection: kw must equal ig + az - 1 (one wall less than caps plus cells)");
    return false;
  }
  for (int k = 1; k <= kw_; ++k) {
    const int a = wand::ig1(k), b = wand::ig2(k);
    if (a < 1 || a > ig_ || b < 1 || b > ig_) {
      report_at("Box_GetXSection: cap number ig1 or ig2 outside 1..ig at wall", k);
      return false;
    }
  }
  if (!connected()) return false;
  // The axial stiffness, summed as the analysis sums it.
  double bx = 0.0;
  for (int i = 1; i <= ig_; ++i) bx += gurt::bi(i);
  for (int k = 1; k <= kw_; ++k) {
    const double lam = wand::yklk(k) - wand::yk0(k), phi = wand::zklk(k) - wand::zk0(k);
    bx += wand::bk(k) * std::sqrt(lam * lam + phi * phi);
  }
  if (bx == 0.0) {
    report(-2, "Box_GetXSection: the section has no axial stiffness (bx = 0)");
    return false;
  }
  return true;
}

// Appends numbers (ascending) as ranges: "4-6, 9".
void append_ranges(std::string& out, const std::vector<int>& v) {
  for (std::size_t j = 0; j < v.size();) {
    std::size_t k = j;
    while (k + 1 < v.size() && v[k + 1] == v[k] + 1) ++k;
    if (j > 0) out += ", ";
    out += std::to_string(v[j]);
    if (k > j) {
      out += '-';
      out += std::to_string(v[k]);
    }
    j = k + 1;
  }
}

// The caps and walls must form one piece.  With kw = ig + az - 1, a section
// in pieces holds a loop of walls that no cell lists, and no equation fixes
// the flow round it.  The largest piece (the one with the lowest cap among
// equal ones) is the section; the message names the caps and walls of the
// others.
bool Analysis::connected() {
  std::vector<int> parent(static_cast<std::size_t>(ig_) + 1);
  for (int i = 0; i <= ig_; ++i) parent[static_cast<std::size_t>(i)] = i;
  auto root = [&](int i) {
    while (parent[static_cast<std::size_t>(i)] != i)
      i = parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    return i;
  };
  for (int k = 1; k <= kw_; ++k) {
    const int a = root(wand::ig1(k)), b = root(wand::ig2(k));
    if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
  }
  std::vector<int> size(static_cast<std::size_t>(ig_) + 1, 0);
  for (int i = 1; i <= ig_; ++i) ++size[static_cast<std::size_t>(root(i))];
  for (int k = 1; k <= kw_; ++k) ++size[static_cast<std::size_t>(root(wand::ig1(k)))];
  int section = 1;
  for (int i = 1; i <= ig_; ++i)
    if (size[static_cast<std::size_t>(root(i))] > size[static_cast<std::size_t>(root(section))]) section = i;
  section = root(section);
  std::vector<int> caps, walls;
  for (int i = 1; i <= ig_; ++i)
    if (root(i) != section) caps.push_back(i);
  if (caps.empty()) return true;
  for (int k = 1; k <= kw_; ++k)
    if (root(wand::ig1(k)) != section) walls.push_back(k);
  std::string msg = "Box_GetXSection: not connected to the rest: ";
  msg += caps.size() == 1 ? "cap " : "caps ";
  append_ranges(msg, caps);
  if (!walls.empty()) {
    msg += walls.size() == 1 ? "; wall " : "; walls ";
    append_ranges(msg, walls);
  }
  if (msg.size() > errorhandling::kMessageLength) {
    msg.resize(errorhandling::kMessageLength - 3);
    msg += "...";
  }
  report(-2, msg);
  return false;
}

// Axial stiffness, mass, stiffness and mass centres.
void Analysis::centres() {
  double bx = 0.0, m = 0.0, yt = 0.0, zt = 0.0, sy = 0.0, sz = 0.0;
  for (int i = 1; i <= ig_; ++i) {
    const double bi = gurt::bi(i), yi = gurt::yi(i), zi = gurt::zi(i), myi = gurt::myi(i);
    bx += bi;
    sy += bi * zi;
    sz += bi * yi;
    m += myi;
    yt += myi * yi;
    zt += myi * zi;
  }
  for (int k = 1; k <= kw_; ++k) {
    const double y0 = wand::yk0(k), z0 = wand::zk0(k), y1 = wand::yklk(k), z1 = wand::zklk(k);
    const double lam = y1 - y0, phi = z1 - z0;
    const double lk = std::sqrt(lam * lam + phi * phi);
    lk_[k - 1] = lk;
    bx += wand::bk(k) * lk;
    m += wand::rhok(k) * lk;
    skyk_[k - 1] = lk * (z0 + z1) / 2.0;
    skzk_[k - 1] = lk * (y0 + y1) / 2.0;
    sy += wand::bk(k) * skyk_[k - 1];
    sz += wand::bk(k) * skzk_[k - 1];
    yt += wand::rhok(k) * skzk_[k - 1];
    zt += wand::rhok(k) * skyk_[k - 1];
  }
  quer::bx = bx;
  quer::m = m;
  quer::ys = sz / bx;
  quer::zs = sy / bx;
  quer::yt = yt / m;
  quer::zt = zt / m;
  sy_ = sy;
  sz_ = sz;
  rep_.extra(F.kCentres, {bx, m, quer::ys, quer::zs, quer::yt, quer::zt});
}

// Bending stiffness moments and mass moments about the stiffness centre,
// polar mass moments about the mass centre and the reference origin.
void Analysis::moments() {
  const double ys = quer::ys, zs = quer::zs, yt = quer::yt, zt = quer::zt;
  double dyy = 0.0, dzy = 0.0, dzz = 0.0, iyyd = 0.0, izyd = 0.0, izzd = 0.0, itt = 0.0;
  for (int i = 1; i <= ig_; ++i) {
    const double bi = gurt::bi(i), myi = gurt::myi(i);
    const double dy = gurt::yi(i) - ys, dz = gurt::zi(i) - zs;
    dyy += bi * dz * dz;
    dzy += bi * dz * dy;
    dzz += bi * dy * dy;
    iyyd += myi * dz * dz;
    izyd += myi * dz * dy;
    izzd += myi * dy * dy;
    const double ey = gurt::yi(i) - yt, ez = gurt::zi(i) - zt;
    itt += myi * (ey * ey + ez * ez);
  }
  for (int k = 1; k <= kw_; ++k) {
    const double y0 = wand::yk0(k), z0 = wand::zk0(k);
    const double lam = wand::yklk(k) - y0, phi = wand::zklk(k) - z0, lk = lk_[k - 1];
    // Exact integrals over the straight wall of z'^2, y'^2 and y' z'.
    double h1 = z0 - zs, h2 = y0 - ys;
    const double dyyk = (phi * phi / 3.0 + h1 * h1 + h1 * phi) * lk;
    const double dzzk = (lam * lam / 3.0 + h2 * h2 + h2 * lam) * lk;
    const double dzyk = (phi * lam / 3.0 + h1 * h2 + (h2 * phi + lam * h1) / 2.0) * lk;
    const double bk = wand::bk(k), rhok = wand::rhok(k);
    dyy += bk * dyyk;
    dzy += bk * dzyk;
    dzz += bk * dzzk;
    if (rep_.extended()) {
      rep_.dump("Wand:", k);
      rep_.dump("PHIK,ZKLK,ZK0", phi, wand::zklk(k), z0);
      rep_.dump("LAMK,YKLK,YK0", lam, wand::yklk(k), y0);
      rep_.dump("SZ", sz_);
      rep_.dump("SY", sy_);
      rep_.dump("BX", quer::bx);
      rep_.dump("H1", z0 - zs);
      rep_.dump("H2", y0 - ys);
      rep_.dump("BI", cap_coordinate_stiffness(k));
      rep_.dump("BK", bk);
      rep_.dump("DYYK", dyyk);
      rep_.dump("DZZK", dzzk);
      rep_.dump("DZYK", dzyk);
      rep_.dump("DYY", dyy);
      rep_.dump("DZY", dzy);
      rep_.dump("DZZ", dzz);
      rep_.dump_blank();
    }
    iyyd += rhok * dyyk;
    izyd += rhok * dzyk;
    izzd += rhok * dzzk;
    if (rep_.extended()) {
      rep_.dump("IYYD", iyyd);
      rep_.dump("IZYD", izyd);
      rep_.dump("IZZD", izzd);
      rep_.dump_blank();
    }
    h1 = z0 - zt;
    h2 = y0 - yt;
    const double dyyt = (phi * phi / 3.0 + h1 * h1 + h1 * phi) * lk;
    const double dzzt = (lam * lam / 3.0 + h2 * h2 + h2 * lam) * lk;
    itt += (dzzt + dyyt) * rhok;
    if (rep_.extended()) {
      rep_.dump("ITT", itt);
      rep_.dump_blank();
    }
  }
  quer::dyy = dyy;
  quer::dzy = dzy;
  quer::dzz = dzz;
  quer::itt = itt;
  iyyd_ = iyyd;
  izyd_ = izyd;
  izzd_ = izzd;
  const double bx = quer::bx;
  rep_.report(F.kMoments, {dyy, dzy, dzz});
  rep_.report(F.kMomentsRef, {dyy + zs * zs * bx, dzy + ys * zs * bx, dzz + ys * ys * bx});
  // Polar mass moments about the mass centre and, by the parallel-axis
  // rule, about the reference origin.
  rep_.report(F.kPolar, {itt});
  rep_.report(F.kPolarRef, {itt + (yt * yt + zt * zt) * quer::m});
}

// The stiffness of the cap numbered like wall k, for the dump (0 beyond the
// cap capacity).
double Analysis::cap_coordinate_stiffness(int k) const {
  return k <= gurt::bi.extent(1) ? gurt::bi(k) : 0.0;
}

// Principal bending stiffnesses and the angle that turns y, z into the
// principal axes y*, z*: dyyste is the stiffness about y*.
void Analysis::principal_axes() {
  const double dyy = quer::dyy, dzy = quer::dzy, dzz = quer::dzz;
  const double d = dzz - dyy;
  const double r = std::sqrt(4.0 * dzy * dzy + d * d);
  const bool distinct = std::fabs(d) > 1e-30 * std::fabs(dzy);
  if (distinct && d < 0.0) {
    quer::dyyste = (dyy + dzz + r) / 2.0;
    quer::dzzste = (dyy + dzz - r) / 2.0;
  } else {
    quer::dyyste = (dyy + dzz - r) / 2.0;
    quer::dzzste = (dyy + dzz + r) / 2.0;
  }
  if (distinct) {
    quer::alpha = std::atan(2.0 * dzy / d) / 2.0;
  } else {
    // Equal stiffnesses about y and z: the principal axes lie at 45 degrees,
    // turned so that y* carries the smaller stiffness; with no product
    // moment either every axis is principal and the reference axes stay.
    const double quarter = std::atan(1.0);
    quer::alpha = dzy > 0.0 ? quarter : dzy < 0.0 ? -quarter : 0.0;
  }
  ax_.s = std::sin(quer::alpha);
  ax_.c = std::cos(quer::alpha);
  if (rep_.extended()) {
    rep_.dump("H1", r);
    rep_.dump("H2", d);
    rep_.dump("DZY", dzy);
    rep_.dump("ALPHA", quer::alpha);
    rep_.dump("SINA", ax_.s);
    rep_.dump("COSA", ax_.c);
    rep_.dump_blank();
  }
  rep_.report(F.kAxes, {quer::alpha, quer::alpha * 180.0 / 3.141592654, quer::dyyste, quer::dzzste});
}

// Axial strains and flows of the axial force and bending moments.
void Analysis::axial_flows() {
  const double ys = quer::ys, zs = quer::zs;
  const double mys = spanug::qmy - spanug::qqx * zs, mzs = spanug::qmz + spanug::qqx * ys;
  const double mystar = ax_.s * mzs + ax_.c * mys, mzstar = ax_.c * mzs - ax_.s * mys;
  const double g0 = spanug::qqx / quer::bx, gz = mystar / quer::dyyste, gy = -mzstar / quer::dzzste;
  auto eps = [&](double y, double z) {
    const double dy = y - ys, dz = z - zs;
    return g0 + gz * ax_.zstar(dy, dz) + gy * ax_.ystar(dy, dz);
  };
  rep_.report(F.kCapForceHead);
  if (rep_.extended()) {
    rep_.dump("H1, MY, ZS, QX", mys, spanug::qmy, zs, spanug::qqx);
    rep_.dump("H2, MZ ,YS ,QX", mzs, spanug::qmz, ys, spanug::qqx);
    rep_.dump("H3", quer::alpha * 180.0 / 3.141592654);
    rep_.dump_blank();
  }
  for (int i = 1; i <= ig_; ++i) {
    const double bi = gurt::bi(i);
    const double n = eps(gurt::yi(i), gurt::zi(i)) * bi;
    epigam::epigu(i) = bi == 0.0 ? 0.0 : n / bi;
    rep_.report(F.kCapForce, {i, n, epigam::epigu(i)});
  }
  if (rep_.extended()) {
    rep_.dump("H1, MY, ZS, QX", g0, mystar, zs, spanug::qqx);
    rep_.dump("H2, MZ ,YS ,QX", gz, mzstar, ys, spanug::qqx);
    rep_.dump("H3", gy);
    rep_.dump_blank();
  }
  rep_.report(F.kNormalHead);
  for (int k = 1; k <= kw_; ++k) {
    const double y0 = wand::yk0(k), z0 = wand::zk0(k), y1 = wand::yklk(k), z1 = wand::zklk(k), bk = wand::bk(k);
    const double n0 = eps(y0, z0) * bk, n2 = eps((y0 + y1) / 2.0, (z0 + z1) / 2.0) * bk, n1 = eps(y1, z1) * bk;
    kraft::nx0(k) = n0;
    kraft::nxl2(k) = n2;
    kraft::nxl(k) = n1;
    // A wall without axial stiffness carries no strain, as a cap without
    // one (any other stiffness, however small in the units of the model,
    // carries the section's strain).
    const bool carries = bk != 0.0;
    epigam::epi(k, 1) = carries ? n0 / bk : 0.0;
    epigam::epi(k, 2) = carries ? n2 / bk : 0.0;
    epigam::epi(k, 3) = carries ? n1 / bk : 0.0;
    rep_.report(F.kWallFlows, {k, n0, n2, n1, epigam::epi(k, 1), epigam::epi(k, 2), epigam::epi(k, 3)});
  }
}

// Integrals along each wall in principal axes.
void Analysis::wall_integrals() {
  const double ys = quer::ys, zs = quer::zs, s = ax_.s, c = ax_.c;
  rep_.extra(F.kIntegralHead);
  for (int k = 1; k <= kw_; ++k) {
    const std::size_t w = static_cast<std::size_t>(k - 1);
    const double y0 = wand::yk0(k), z0 = wand::zk0(k), y1 = wand::yklk(k), z1 = wand::zklk(k);
    const double lk = lk_[w], bk = wand::bk(k), gk = wand::gk(k);
    const double fz = skyk_[w] - zs * lk, fy = skzk_[w] - ys * lk;
    sstyk_[w] = c * fz - s * fy;
    sstzk_[w] = s * fz + c * fy;
    deltyk_[w] = -sstyk_[w] * bk / quer::dyyste;
    deltzk_[w] = -sstzk_[w] * bk / quer::dzzste;
    const double uz = (z1 + 2.0 * z0) / 3.0 - zs, uy = (y1 + 2.0 * y0) / 3.0 - ys;
    dsiyk_[w] = (lk * lk / 2.0) * (c * uz - s * uy);
    dsizk_[w] = (lk * lk / 2.0) * (s * uz + c * uy);
    const double vz = z1 + 3.0 * z0 - 4.0 * zs, vy = y1 + 3.0 * y0 - 4.0 * ys;
    fstsym_[w] = (c * vz - s * vy) * lk / 8.0;
    fstszm_[w] = (c * vy + s * vz) * lk / 8.0;
    ruk_[w] = (z1 - z0) * (y0 - ys) - (y1 - y0) * (z0 - zs);
    truyk_[w] = dsiyk_[w] * ruk_[w] / lk;
    truzk_[w] = dsizk_[w] * ruk_[w] / lk;
    ddqyk_[w] = dsiyk_[w] * (bk / gk) / quer::dyyste;
    ddqzk_[w] = dsizk_[w] * (bk / gk) / quer::dzzste;
    if (rep_.extended()) {
      rep_.dump("Wand:", k);
      rep_.dump("SSTYK", sstyk_[w]);
      rep_.dump("SSTZK", sstzk_[w]);
      rep_.dump("DYYSTE", quer::dyyste);
      rep_.dump("DZZSTE", quer::dzzste);
      rep_.dump("DELTYK", deltyk_[w]);
      rep_.dump("DELTZK", deltzk_[w]);
      rep_.dump_blank();
      rep_.extra(F.kIntegral, {k, sstyk_[w], sstzk_[w], dsiyk_[w], dsizk_[w]});
    }
  }
}

// The factor that scales coefficients 1..kw of a row, held in entries
// [begin, end) of the system: the inverse of their largest magnitude (1 when
// that is 0); the coefficients not held are 0.
double Analysis::row_scale(std::size_t begin, std::size_t end) const {
  double big = -1.0;
  for (std::size_t e = begin; e < end; ++e) {
    const double v = std::fabs(sys_.val[e]);
    if (v > big) big = v;
  }
  if (end - begin < static_cast<std::size_t>(kw_) && 0.0 > big) big = 0.0;
  return big == 0.0 ? 1.0 : 1.0 / big;
}

// Axial equilibrium of every cap: -1 for a wall that starts at the cap, +1
// for one that ends there (a wall from a cap to itself starts there only).
// The walls of a cap come in wall order.
void Analysis::cap_rows() {
  std::vector<std::size_t>& start = sys_.start;
  start.assign(static_cast<std::size_t>(ig_) + 1, 0);
  for (int k = 1; k <= kw_; ++k) {
    const int a = wand::ig1(k), b = wand::ig2(k);
    ++start[static_cast<std::size_t>(a)];
    if (b != a) ++start[static_cast<std::size_t>(b)];
  }
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  sys_.col.resize(start.back());
  sys_.val.resize(start.back());
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (int k = 1; k <= kw_; ++k) {
    const int a = wand::ig1(k), b = wand::ig2(k);
    std::size_t& e = next[static_cast<std::size_t>(a - 1)];
    sys_.col[e] = k;
    sys_.val[e++] = -1.0;
    if (b != a) {
      std::size_t& f = next[static_cast<std::size_t>(b - 1)];
      sys_.col[f] = k;
      sys_.val[f++] = 1.0;
    }
  }
}

// Compatibility of every cell: the walls between consecutive caps, each the
// first wall that joins them in either direction (a wall met again takes
// the later sign), scaled; then the twist-rate coefficient.
void Analysis::cell_rows() {
  zfa_.assign(static_cast<std::size_t>(az_), 0.0);
  fbeg_.assign(1, 0);
  bbeg_.assign(1, 0);
  std::vector<std::size_t> held(static_cast<std::size_t>(kw_) + 1, 0);  // entry + 1 of a wall in this row
  for (int i = 1; i <= az_; ++i) {
    const std::size_t ci = static_cast<std::size_t>(i - 1), begin = sys_.col.size();
    const int n = zelle::iak(i);
    double zf = 0.0;
    for (int j = 1; j <= n; ++j) {
      const int from = zelle::ia(j, i), to = zelle::ia(j == n ? 1 : j + 1, i);
      int wall = 0;
      bool forward = false;
      // Every wall that joins the two caps is one of cap `from`.
      if (from >= 1 && from <= ig_)
        for (std::size_t e = sys_.begin_of(from); e < sys_.end_of(from) && wall == 0; ++e) {
          const int k = sys_.col[e];
          if (wand::ig1(k) == from && wand::ig2(k) == to) {
            wall = k;
            forward = true;
          } else if (wand::ig1(k) == to && wand::ig2(k) == from) {
            wall = k;
          }
        }
      if (wall == 0) {
        // The cell is not closed: nothing sensible can follow.
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Box_GetXSection: cell %d is not closed: no wall joins its consecutive caps %d and %d", i, from,
                      to);
        write_stderr_line(msg);
        rep_.report(F.kUnclosed, {i, from, to});
        rep_.flush();
        stop(1);
      }
      const std::size_t w = static_cast<std::size_t>(wall - 1);
      const double v = forward ? lk_[w] / wand::gk(wall) : -lk_[w] / wand::gk(wall);
      std::size_t& slot = held[static_cast<std::size_t>(wall)];
      if (slot == 0) {
        sys_.add(wall, v);
        slot = sys_.col.size();
      } else {
        sys_.val[slot - 1] = v;
      }
      if (forward) {
        fwd_.push_back(wall);
        zf += ruk_[w];
      } else {
        bwd_.push_back(wall);
        zf -= ruk_[w];
      }
    }
    const std::size_t end = sys_.col.size();
    scale_[ci] = row_scale(begin, end);
    std::vector<std::pair<int, double>> row;
    row.reserve(end - begin);
    for (std::size_t e = begin; e < end; ++e) {
      row.emplace_back(sys_.col[e], sys_.val[e] * scale_[ci]);
      held[static_cast<std::size_t>(sys_.col[e])] = 0;
    }
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t e = begin; e < end; ++e) {
      sys_.col[e] = row[e - begin].first;
      sys_.val[e] = row[e - begin].second;
    }
    zfa_[ci] = zf;
    sys_.add(kw_ + 1, -scale_[ci] * zf);
    sys_.end_row();
    fbeg_.push_back(fwd_.size());
    bbeg_.push_back(bwd_.size());
  }
}

// Moment equilibrium about the stiffness centre: the moment arms of the
// walls, scaled.
void Analysis::moment_row() {
  const std::size_t begin = sys_.col.size();
  for (int k = 1; k <= kw_; ++k) sys_.add(k, ruk_[static_cast<std::size_t>(k - 1)]);
  const std::size_t end = sys_.col.size();
  double& factor = scale_[static_cast<std::size_t>(az_)];
  factor = row_scale(begin, end);
  for (std::size_t e = begin; e < end; ++e) sys_.val[e] *= factor;
  sys_.end_row();
}

// Solves the system factored in f for the negative right-hand side `rhs`
// into x; the coefficients stay as they are for the next right-hand side.
bool Analysis::solve(const boxutils::TvertFactors& f, int nunknown, const std::vector<double>& rhs, double* x) {
  const std::size_t rows = static_cast<std::size_t>(nunknown) + 1;
  for (std::size_t r = 0; r < rows; ++r) rv_[r] = -rhs[r];
  const int ifail = f.solve(rv_.data(), x);
  if (ifail > 0) {
    rep_.report(F.kAbbruch, {ifail});
    char msg[96];
    std::snprintf(msg, sizeof msg, "ABBRUCH DER REDUKTION IN SCHRITT%3d. PIVOTELEMENT IST ZU KLEIN", ifail);
    report(-2, msg);
    return false;
  }
  return true;
}

// The listing of a system before its solve (extended report): every row
// with its coefficients in columns 1..columns and its negative right-hand
// side.
void Analysis::list_system(int equations, int columns, const std::vector<double>& rhs) {
  if (!rep_.extended()) return;
  rep_.extra(F.kSysHead, {equations, columns});
  std::vector<double> dense;
  std::vector<fortio::FmtItem> row;
  for (int i = 1; i <= equations; ++i) {
    dense.assign(static_cast<std::size_t>(columns), 0.0);
    for (std::size_t e = sys_.begin_of(i); e < sys_.end_of(i) && sys_.col[e] <= columns; ++e)
      dense[static_cast<std::size_t>(sys_.col[e] - 1)] = sys_.val[e];
    row.assign(dense.begin(), dense.end());
    row.emplace_back(rhs[static_cast<std::size_t>(i - 1)]);
    rep_.extra(F.kRows, row);
  }
}

// A solve followed, on success, by the solution and the residual of every
// row that took part (extended report).
bool Analysis::solve_reported(const boxutils::TvertFactors& f, int nunknown, const std::vector<double>& rhs,
                              double* x, int residual_rows) {
  if (!solve(f, nunknown, rhs, x)) return false;
  if (rep_.extended()) {
    rep_.extra(F.kSolHead);
    std::vector<fortio::FmtItem> v;
    std::vector<int> bad;  // unknowns that are not finite
    for (int k = 0; k < nunknown; ++k) {
      v.emplace_back(x[k]);
      if (!std::isfinite(x[k])) bad.push_back(k + 1);
    }
    rep_.extra(F.kRows, v);
    v.clear();
    for (int i = 1; i <= residual_rows; ++i)
      v.emplace_back(std::fabs(rhs[static_cast<std::size_t>(i - 1)] + boxutils::row_product(sys_, i, x, nunknown, bad)));
    rep_.extra(F.kResid, v);
  }
  return true;
}

// The flows of a unit shear force in z* (pass 1) or y* (pass 2), and the
// shear-centre coordinate that follows from them.
bool Analysis::unit_load(int pass) {
  const std::vector<double>& delt = pass == 1 ? deltyk_ : deltzk_;
  const std::vector<double>& ddq = pass == 1 ? ddqyk_ : ddqzk_;
  const double dste = pass == 1 ? quer::dyyste : quer::dzzste;
  std::vector<double>& rhs = unit_rhs_;
  for (int i = 1; i <= ig_; ++i) rhs[static_cast<std::size_t>(i - 1)] = 0.0;
  for (int k = 1; k <= kw_; ++k)
    if (wand::ig2(k) != wand::ig1(k)) rhs[static_cast<std::size_t>(wand::ig2(k) - 1)] += delt[static_cast<std::size_t>(k - 1)];
  for (int i = 1; i <= ig_; ++i) {
    const double dy = gurt::yi(i) - quer::ys, dz = gurt::zi(i) - quer::zs;
    const double coord = pass == 1 ? ax_.zstar(dy, dz) : ax_.ystar(dy, dz);
    rhs[static_cast<std::size_t>(i - 1)] -= gurt::bi(i) * coord / dste;
  }
  for (int i = 1; i <= az_; ++i) {
    const std::size_t ci = static_cast<std::size_t>(i - 1);
    double sb = 0.0, sf = 0.0;
    for (std::size_t q = bbeg_[ci]; q < bbeg_[ci + 1]; ++q) sb += ddq[static_cast<std::size_t>(bwd_[q] - 1)];
    for (std::size_t q = fbeg_[ci]; q < fbeg_[ci + 1]; ++q) sf += ddq[static_cast<std::size_t>(fwd_[q] - 1)];
    rhs[static_cast<std::size_t>(ig_ + i - 1)] = scale_[ci] * (sb - sf);
  }
  list_system(ig_ + az_, kw_, rhs);
  // Both passes share their coefficients: eliminate once.
  if (pass == 1) shear_.factor(sys_, kw_, 1e-30);
  if (!solve_reported(shear_, kw_, rhs, kraft::t0.data(), ig_ + az_)) return false;
  const double* t0 = kraft::t0.data();
  double sum = 0.0;
  for (int k = 1; k <= kw_; ++k) {
    const std::size_t w = static_cast<std::size_t>(k - 1);
    if (pass == 1)
      sum += t0[w] * ruk_[w] - truyk_[w] * wand::bk(k) / quer::dyyste;
    else
      sum += truzk_[w] * wand::bk(k) / quer::dzzste - t0[w] * ruk_[w];
  }
  (pass == 1 ? quer::ymst : quer::zmst) = sum;
  return true;
}

// Right-hand side of the applied loads (the twist-rate coefficients are
// those of the cell rows).
void Analysis::applied_loads_rhs() {
  const double qy = spanug::qqy, qz = spanug::qqz;
  mxm_ = spanug::qmx + quer::zmstac * qy - quer::ymstac * qz;
  qystar_ = ax_.c * qy + ax_.s * qz;
  qzstar_ = ax_.c * qz - ax_.s * qy;
  h11_ = qzstar_ / quer::dyyste;
  h22_ = qystar_ / quer::dzzste;
  double rmx = 0.0;
  for (int k = 1; k <= kw_; ++k) {
    const std::size_t w = static_cast<std::size_t>(k - 1);
    rmx += wand::bk(k) * (truyk_[w] * h11_ + truzk_[w] * h22_);
  }
  rmx_ = rmx;
  std::vector<double>& rhs = load_rhs_;
  std::vector<double> sz(static_cast<std::size_t>(ig_), 0.0), sy(static_cast<std::size_t>(ig_), 0.0);
  for (int k = 1; k <= kw_; ++k) {
    if (wand::ig2(k) == wand::ig1(k)) continue;
    const std::size_t i = static_cast<std::size_t>(wand::ig2(k) - 1), w = static_cast<std::size_t>(k - 1);
    sz[i] += deltzk_[w];
    sy[i] += deltyk_[w];
  }
  for (int i = 1; i <= ig_; ++i) {
    const double dy = gurt::yi(i) - quer::ys, dz = gurt::zi(i) - quer::zs, bi = gurt::bi(i);
    const std::size_t ci = static_cast<std::size_t>(i - 1);
    rhs[ci] = qystar_ * sz[ci] + qzstar_ * sy[ci] - bi * h11_ * ax_.zstar(dy, dz) - bi * h22_ * ax_.ystar(dy, dz);
  }
  for (int i = 1; i <= az_; ++i) {
    const std::size_t ci = static_cast<std::size_t>(i - 1);
    double by = 0.0, fy = 0.0, bz = 0.0, fz = 0.0;
    for (std::size_t q = bbeg_[ci]; q < bbeg_[ci + 1]; ++q) {
      by += ddqyk_[static_cast<std::size_t>(bwd_[q] - 1)];
      bz += ddqzk_[static_cast<std::size_t>(bwd_[q] - 1)];
    }
    for (std::size_t q = fbeg_[ci]; q < fbeg_[ci + 1]; ++q) {
      fy += ddqyk_[static_cast<std::size_t>(fwd_[q] - 1)];
      fz += ddqzk_[static_cast<std::size_t>(fwd_[q] - 1)];
    }
    rhs[static_cast<std::size_t>(ig_) + ci] = scale_[ci] * ((by - fy) * qzstar_ + (bz - fz) * qystar_);
  }
  const std::size_t ms = static_cast<std::size_t>(az_);
  rhs[static_cast<std::size_t>(ld_ - 1)] = scale_[ms] * (quer::zmst * qystar_ - mxm_ - rmx_ - quer::ymst * qzstar_);
}

// The flows of the applied loads at the wall starts, and for a closed
// section the twist rate, into t0.
bool Analysis::applied_loads() {
  applied_loads_rhs();
  list_system(ig_ + az_ + 1, kw_ + 1, load_rhs_);
  if (az_ == 0) {
    // Open: the cap rows alone, the coefficients of the unit-load systems.
    rep_.report(F.kNoTwist);
    return solve_reported(shear_, kw_, load_rhs_, kraft::t0.data(), ig_ + az_);
  }
  twist_.factor(sys_, kw_ + 1, 1e-30);
  return solve_reported(twist_, kw_ + 1, load_rhs_, kraft::t0.data(), ig_ + az_ + 1);
}

// Flows at mid-length and end, shear strains.
void Analysis::wall_flows() {
  rep_.report(F.kShearHead);
  for (int k = 1; k <= kw_; ++k) {
    const std::size_t w = static_cast<std::size_t>(k - 1);
    const double t0 = kraft::t0(k), bk = wand::bk(k), gk = wand::gk(k);
    const double tl2 = t0 - (fstszm_[w] * h22_ + fstsym_[w] * h11_) * bk;
    const double tl = t0 - (sstzk_[w] * h22_ + sstyk_[w] * h11_) * bk;
    kraft::tl2(k) = tl2;
    kraft::tl(k) = tl;
    const bool shears = gk != 0.0;
    epigam::gam(k, 1) = shears ? t0 / gk : 0.0;
    epigam::gam(k, 2) = shears ? tl2 / gk : 0.0;
    epigam::gam(k, 3) = shears ? tl / gk : 0.0;
    rep_.report(F.kWallFlows, {k, t0, tl2, tl, epigam::gam(k, 1), epigam::gam(k, 2), epigam::gam(k, 3)});
    if (rep_.extended()) {
      rep_.dump("Wand:", k);
      rep_.dump("T0", t0);
      rep_.dump("TL2", tl2);
      rep_.dump("TL", tl);
      rep_.dump("GK", gk);
      rep_.dump("ZWA", epigam::gam(k, 1));
      rep_.dump("ZWB", epigam::gam(k, 2));
      rep_.dump("ZWC", epigam::gam(k, 3));
      rep_.dump_blank();
    }
  }
  if (az_ > 0) rep_.report(F.kTheta, {kraft::t0(kw_ + 1)});
}

// Mass moments about axes through the shear centre parallel to the
// principal axes.
void Analysis::mass_moments() {
  const double s = ax_.s, c = ax_.c, s2 = std::sin(2.0 * quer::alpha), c2 = std::cos(2.0 * quer::alpha);
  const double ey = quer::ys - quer::yt, ez = quer::zs - quer::zt, m = quer::m;
  const double ym = quer::ymst, zm = quer::zmst;
  quer::iyys = iyyd_ * c * c + izzd_ * s * s - izyd_ * s2 + m * zm * (zm + 2.0 * (c * ez - s * ey));
  quer::izys = (iyyd_ - izzd_) * s2 / 2.0 + izyd_ * c2 + m * (c * (ez * ym + zm * ey) + zm * ym - s * (ey * ym - ez * zm));
  quer::izzs = izzd_ * c * c + iyyd_ * s * s + izyd_ * s2 + m * ym * (ym + 2.0 * (c * ey + s * ez));
  rep_.report(F.kMassMoments, {quer::iyys, quer::izys, quer::izzs});
  rep_.report(F.kPolarMass, {quer::itt});
}

// Torsional stiffness from a unit torque (closed sections only).
bool Analysis::torsion() {
  quer::dt = 0.0;
  if (az_ == 0) {
    rep_.report(F.kTorsion, {quer::dt});
    return true;
  }
  std::vector<double>& rhs = load_rhs_;
  std::fill(rhs.begin(), rhs.end(), 0.0);
  rhs[static_cast<std::size_t>(ld_ - 1)] = -scale_[static_cast<std::size_t>(az_)];
  // Columns 1..kw + 1 are those of the applied-load system.
  list_system(ig_ + az_ + 1, kw_ + 1, rhs);
  torque_.assign(static_cast<std::size_t>(kw_) + 1, 0.0);
  if (!solve_reported(twist_, kw_ + 1, rhs, torque_.data(), ig_ + az_ + 1)) {
    rep_.close_report();
    return false;
  }
  quer::dt = 1.0 / torque_[static_cast<std::size_t>(kw_)];
  rep_.report(F.kTorsion, {quer::dt});
  return true;
}

// The input tables and the loads.
void Analysis::input_tables() {
  if (!rep_.on()) return;
  rep_.report(F.kCapHead);
  for (int i = 1; i <= ig_; ++i) rep_.report(F.kCapRow, {i, gurt::yi(i), gurt::zi(i), gurt::bi(i), gurt::myi(i)});
  rep_.report(F.kWallHead);
  for (int k = 1; k <= kw_; ++k)
    rep_.report(F.kWallRow, {k, wand::ig1(k), wand::ig2(k), wand::it(k), k, wand::yk0(k), wand::zk0(k), wand::yklk(k),
                             wand::zklk(k), wand::bk(k), wand::gk(k), wand::rhok(k)});
  rep_.report(F.kCellHead);
  const index_t capg = zelle::ia.extent(1);
  for (int i = 1; i <= az_; ++i) {
    int first[4];
    for (int j = 1; j <= 4; ++j) first[j - 1] = j <= capg ? zelle::ia(j, i) : 0;
    rep_.report(F.kCellRow, {i, first[0], first[1], first[2], first[3]});
  }
  rep_.report(F.kLoads, {spanug::qqx, spanug::qqy, spanug::qqz, spanug::qmx, spanug::qmy, spanug::qmz});
  rep_.report(F.kTitle);
}

bool Analysis::run() {
  if (!check_input()) return false;
  // A report that cannot be written is recorded; the analysis goes on.
  rep_.open();
  input_tables();
  const std::size_t nw = static_cast<std::size_t>(kw_);
  for (auto* v : {&lk_, &skyk_, &skzk_, &sstyk_, &sstzk_, &deltyk_, &deltzk_, &dsiyk_, &dsizk_, &fstsym_, &fstszm_,
                  &ruk_, &truyk_, &truzk_, &ddqyk_, &ddqzk_})
    v->assign(nw, 0.0);
  ld_ = static_cast<index_t>(ig_) + az_ + 1;
  for (auto* v : {&unit_rhs_, &load_rhs_, &rv_}) v->assign(static_cast<std::size_t>(ld_), 0.0);
  scale_.assign(static_cast<std::size_t>(az_) + 1, 1.0);

  centres();
  moments();
  principal_axes();
  axial_flows();
  wall_integrals();
  cap_rows();
  cell_rows();
  moment_row();
  if (!unit_load(1) || !unit_load(2)) return false;
  quer::ymstac = quer::ys + ax_.c * quer::ymst - ax_.s * quer::zmst;
  quer::zmstac = quer::zs + ax_.s * quer::ymst + ax_.c * quer::zmst;
  rep_.report(F.kCentreHead);
  rep_.report(F.kShearCentre, {quer::ymst, quer::ymstac, quer::zmst, quer::zmstac});
  if (!applied_loads()) return false;
  wall_flows();
  mass_moments();
  if (!torsion()) return false;
  nodal_forces();
  rep_.close_report();
  return true;
}

// Consistent loads of the quadratic flows of every wall on three nodes
// (start, middle, end); report only.
void Analysis::nodal_forces() {
  if (!rep_.on()) return;
  std::vector<double> p(static_cast<std::size_t>(kw_) * 9);
  auto P = [&](int k, int node, int dir) -> double& {
    return p[static_cast<std::size_t>((k - 1) * 9 + (node - 1) * 3 + (dir - 1))];
  };
  double spx = 0.0, spy = 0.0, spz = 0.0;
  for (int k = 1; k <= kw_; ++k) {
    const double dy = (wand::yklk(k) - wand::yk0(k)) / 30.0, dz = (wand::zklk(k) - wand::zk0(k)) / 30.0;
    const double a = std::sqrt(dy * dy + dz * dz);
    const double n0 = kraft::nx0(k), n2 = kraft::nxl2(k), n1 = kraft::nxl(k);
    const double t0 = kraft::t0(k), t2 = kraft::tl2(k), t1 = kraft::tl(k);
    const double hx[3] = {a * (4.0 * n0 + 2.0 * n2 - n1), a * (2.0 * n0 + 16.0 * n2 + 2.0 * n1),
                          a * (-n0 + 2.0 * n2 + 4.0 * n1)};
    const double hi[3] = {4.0 * t0 + 2.0 * t2 - t1, 2.0 * t0 + 16.0 * t2 + 2.0 * t1, -t0 + 2.0 * t2 + 4.0 * t1};
    for (int node = 1; node <= 3; ++node) {
      P(k, node, 1) = hx[node - 1];
      P(k, node, 2) = hi[node - 1] * dy;
      P(k, node, 3) = hi[node - 1] * dz;
      spx += P(k, node, 1);
      spy += P(k, node, 2);
      spz += P(k, node, 3);
    }
  }
  rep_.extra(F.kSums, {spx, spy, spz});
  const fortio::Format* heads[3] = {&F.kNodalX, &F.kNodalY, &F.kNodalZ};
  for (int dir = 1; dir <= 3; ++dir) {
    rep_.report(F.kGap);
    rep_.report(*heads[dir - 1]);
    for (int k = 1; k <= kw_; ++k)
      rep_.report(F.kNodal, {k, wand::ig1(k), P(k, 1, dir), P(k, 2, dir), P(k, 3, dir), wand::ig2(k)});
  }
}

}  // namespace

void GetEquivalentXSection() {
  Analysis a;
  try {
    a.run();
  } catch (const std::bad_alloc&) {
    report(-2, "Box_GetXSection: not enough memory for the equation systems");
  }
  a.flush();
}

}  // namespace taviro::boxbeam
