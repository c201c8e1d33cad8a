#include "failure/planesearch.hpp"

namespace taviro::failure {

namespace {

// The most abscissae a table holds (the SPC3D grid from 2 to 178 degrees in
// steps of 2 has 89).
constexpr int kGridMax = 96;

struct GridTable {
  double xlow = 0.0, dx = 0.0;
  int n = 0;
  double x[kGridMax] = {}, c[kGridMax] = {}, s[kGridMax] = {};
};

// The abscissae xlow, xlow + dx, ... not above xup, summed as the scan sums
// them, with their cosine and sine.
GridTable make_table(double xlow, double dx, double xup) {
  GridTable t;
  t.xlow = xlow;
  t.dx = dx;
  double x = xlow;
  while (t.n < kGridMax && x <= xup) {
    t.x[t.n] = x;
    t.c[t.n] = std::cos(x);
    t.s[t.n] = std::sin(x);
    ++t.n;
    x = x + dx;
  }
  return t;
}

}  // namespace

GridTrig grid_trig(double xlow, double dx) {
  // The steps and limits as the criteria form them from their defaults in
  // degrees (5 degrees over [0, pi] and [-pi, pi]; SPC3D from 2 to 178
  // degrees by 2 and by 5; the delamination evaluator's SPC3D from 178 to
  // 182 degrees by 1).
  static const GridTable kTables[] = {
      make_table(0.0, 5.0 * kDegToRad, kPi),
      make_table(-kPi, 5.0 * kDegToRad, kPi),
      make_table(2.0 * kDegToRad, 2.0 * kDegToRad, 178.0 * kDegToRad),
      make_table(2.0 * kDegToRad, 5.0 * kDegToRad, 178.0 * kDegToRad),
      make_table(178.0 * kDegToRad, 1.0 * kDegToRad, 182.0 * kDegToRad),
  };
  for (const GridTable& t : kTables)
    if (t.xlow == xlow && t.dx == dx) return {t.n, t.x, t.c, t.s};
  return {0, nullptr, nullptr, nullptr};
}

namespace {

GoldenStartTrig make_start(double xlow, double xup) {
  // The start points as the search itself sets them.
  double x[4], y[4], xmove[4], lplimits[2];
  int increment = 0, proc = 0;
  bool golden = false, finish = false;
  math::IniGoldenSearch(x, y, xmove, lplimits, increment, proc, golden, finish, xlow, xup, 1.0, 1, 4);
  GoldenStartTrig t{4, {}, {}, {}};
  for (int k = 0; k < 4; ++k) {
    t.x[k] = x[k];
    t.c[k] = std::cos(x[k]);
    t.s[k] = std::sin(x[k]);
  }
  return t;
}

}  // namespace

const GoldenStartTrig& golden_start_trig(double xlow, double xup) {
  static const GoldenStartTrig kTables[] = {
      make_start(0.0, kPi),
      make_start(-kPi, kPi),
      make_start(2.0 * kDegToRad, 178.0 * kDegToRad),
  };
  static const GoldenStartTrig kNone{0, {}, {}, {}};
  for (const GoldenStartTrig& t : kTables)
    if (t.x[0] == xlow && t.x[1] == xup) return t;
  return kNone;
}

}  // namespace taviro::failure
