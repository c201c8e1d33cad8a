#include "drivers/pronymaterials.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errorhandling.hpp"
#include "drivers/wrapper.hpp"
#include "core/state.hpp"
#include "io/iohandling.hpp"
#include "mechanics/prony.hpp"

namespace taviro::toplevel {

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

// The cure data of the point named cmname: row r (1..8) value k is
// base[(r - 1) * nv + k - 1].  Refuses (-2) a layer beyond the plies or a
// missing table.
struct CureColumn {
  const double* base = nullptr;
  int nv = 0;
  int nrate = 0;  // set values of the rate row, whole blocks of eight
  // Unset entries (the card's prefill, the largest double) read as 0.
  double at(int row, int k) const {
    if (k > nv) return 0.0;
    const double v = base[static_cast<std::int64_t>(row - 1) * nv + k - 1];
    return v == kHuge ? 0.0 : v;
  }
  int count(int r) const {
    const double* p = row(r);
    int n = 0;
    while (n < nv && p[n] != kHuge) ++n;
    return n;
  }
  const double* row(int r) const { return base + static_cast<std::int64_t>(r - 1) * nv; }
};

bool cure_column(std::string_view cmname, CureColumn& col) {
  namespace md = materialdata;
  namespace sd = sectiondata;
  const auto& cu = md::cuprops;
  if (!cu.allocated() || cu.extent(1) < 1 || cu.extent(2) < 8) {
    report(-2, "Cure material: the cure tables of the material card are missing.");
    return false;
  }
  const int nl = static_cast<int>(cmname.size());
  const int lkey = iohandling::getxidfromstring(cmname, nl, "l");
  const int skey = iohandling::getxidfromstring(cmname, nl, "s");
  const int layid = std::max(1, lkey);
  const int secid = std::max(1, skey);
  if (layid > sd::nplies || layid > cu.extent(3)) {
    report(-2, "Cure material: the layer key lies beyond the plies of the material card.");
    return false;
  }
  int isec = 1;
  if (sd::secidlist.allocated()) {
    const int n = static_cast<int>(std::min<std::int64_t>(sd::nsec, sd::secidlist.extent(1)));
    for (int i = 1; i <= n; ++i)
      if (sd::secidlist.data()[i - 1] == secid) {
        isec = i;
        break;
      }
  }
  if (isec > cu.extent(4)) isec = 1;
  if (cu.extent(4) < 1) {
    report(-2, "Cure material: the cure tables of the material card are missing.");
    return false;
  }
  col.nv = static_cast<int>(cu.extent(1));
  const std::int64_t off = static_cast<std::int64_t>(col.nv) * 8 * ((layid - 1) + cu.extent(3) * (isec - 1));
  col.base = cu.data() + off;
  // The degree limit, the transition and at least one rate block must be set.
  col.nrate = col.count(7) / 8 * 8;
  if (col.count(5) < 2 || col.count(6) < 3 || col.nrate < 8) {
    report(-2, "Cure material: the cure tables of the material card are missing.");
    return false;
  }
  return true;
}

// Advances the cure record svar(1..4) to temperature t; returns the rate.
double cure_update(const CureColumn& col, double* sv, double t, double dtime) {
  const double b1 = col.at(5, 1), b2 = col.at(5, 2);
  double degmax = 1.0 / (1.0 + std::exp(b2 - (t - kAbsKelvin) * b1));
  degmax = std::max(degmax, sv[4]);
  sv[4] = degmax;
  double r = 0.0;
  if (sv[1] < degmax) {
    sv[1] = prony::FuncDegree(col.row(7), t, sv[1], dtime, degmax, col.nrate);
    r = prony::CureRate(col.row(7), t, sv[1], degmax, col.nrate);
  }
  const double tg0 = col.at(6, 1), tginf = col.at(6, 2), lam = col.at(6, 3);
  const double a = sv[1];
  sv[2] = r;
  sv[3] = (tginf - tg0) * lam * a / (1.0 - (1.0 - lam) * a) + tg0 + kAbsKelvin;
  return r;
}

// The cure advances once per increment and point, whichever of the heat and
// the expansion routine the host calls first: slot 5 holds the end of the
// increment of the last advance (time(2) + dtime), slot 6 is 1 once the point
// has advanced.  Both routines receive the same time and increment, so the
// end is compared to the bit; the flag keeps a fresh record (slot 5 = 0) from
// matching an increment that ends at total time 0.
constexpr int kStampEnd = 5;
constexpr int kStampSet = 6;

bool advanced_over(const double* sv, double end) { return sv[kStampSet] == 1.0 && sv[kStampEnd] == end; }

void stamp(double* sv, double end) {
  sv[kStampEnd] = end;
  sv[kStampSet] = 1.0;
}

}  // namespace

void hetval_prony(std::string_view cmname, const double* temp, const double* time, double dtime, View<double, 1> svar,
                  double* flux, V1 /*predef*/, V1 /*dpred*/) {
  if (svar.size() < 4) {
    report(-2, "hetval_prony: the cure record needs at least four state variables.");
    return;
  }
  CureColumn col;
  if (!cure_column(cmname, col)) return;
  double* sv = svar.data() - 1;
  // A record without the stamp slots advances at every call.
  const bool stamped = svar.size() >= kStampSet;
  const double end = time[1] + dtime;
  double r;
  if (stamped && advanced_over(sv, end)) {
    r = sv[2];  // the expansion routine advanced this increment
  } else {
    r = cure_update(col, sv, temp[0], dtime);
    if (stamped) stamp(sv, end);
  }
  flux[0] = col.at(2, 1) * r;
}

void uexpan_prony(double* expan, double* dexpandt, const double* temp, const double* time, double dtime,
                  V1 /*predef*/, V1 /*dpred*/, double* svar, std::string_view cmname,
                  int nstatv, int /*noel*/) {
  if (nstatv < kPronyRecord) {
    report(-2, "uexpan_prony: the cure record needs at least 510 state variables.");
    return;
  }
  CureColumn col;
  if (!cure_column(cmname, col)) return;
  double* sv = svar - 1;
  const double end = time[1] + dtime;
  double r;
  if (advanced_over(sv, end)) {
    r = sv[2];  // the heat routine advanced this increment
  } else {
    // The job's first advance starts the record from no cure.
    if (time[1] == 0.0) sv[1] = sv[2] = sv[3] = 0.0;
    r = cure_update(col, sv, temp[0] + temp[1], dtime);
    stamp(sv, end);
  }
  const double gel = col.at(1, 1);
  double cte[3], beta[3];
  for (int i = 0; i < 3; ++i) {
    cte[i] = col.at(3, i + 1);
    beta[i] = col.at(4, i + 1);
  }
  if (temp[0] >= sv[3]) {
    if (sv[1] < gel) {
      for (int i = 0; i < 3; ++i) cte[i] = beta[i] = 0.0;
    } else if (sv[1] > gel) {
      for (int i = 0; i < 3; ++i) {
        cte[i] = col.at(3, i + 4);
        beta[i] = col.at(4, i + 4);
      }
    }
  }
  for (int i = 0; i < 6; ++i) expan[i] = dexpandt[i] = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double eth = cte[i] * temp[1];
    const double ech = beta[i] * r * dtime;
    expan[i] = eth + ech;
    sv[503 + i] += eth;
    sv[506 + i] += ech;
    if (i < 2) sv[7 + i] = ech;
  }
}

namespace {

// One Prony series: weights p and times tau at props[first], n terms.
struct Series {
  const double* pt = nullptr;
  int n = 0;
  double p(int j) const { return pt[2 * j]; }
  double tau(int j) const { return pt[2 * j + 1]; }
  double sump() const {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += p(j);
    return s;
  }
};

}  // namespace

void umat_prony(double* stress, double* svar, double* ddsdde, double& /*sse*/, double& /*spd*/, double& /*scd*/,
                double /*rpl*/, V1 /*ddsddt*/, V1 /*drplde*/, double /*drpldt*/,
                const double* stran, const double* dstran, const double* /*time*/, double dtime, double temp,
                double /*dtemp*/, V1 /*predef*/, V1 /*dpred*/, std::string_view cmname,
                int /*ndi*/, int /*nshr*/, int ntens, int nstatv, const double* props, int nprops,
                V1 /*coords*/, V2 /*drot*/, double& /*pnewdt*/, double /*celent*/,
                V2 /*dfgrd0*/, V2 /*dfgrd1*/, int /*noel*/, int /*npt*/, int /*kslay*/,
                int /*kspt*/, const int* /*jstep*/, int /*kinc*/) {
  if (ntens != 6) {
    report(-2, "umat_prony: the material needs six stress components.");
    return;
  }
  if (nstatv < kPronyRecord) {
    report(-2, "umat_prony: the record needs at least 510 state variables.");
    return;
  }
  if (nprops < 10) {
    report(-2, "umat_prony: the property list needs 10 + 2 x the number of Prony terms.");
    return;
  }
  int np[5];
  std::int64_t total = 0;
  for (int i = 0; i < 5; ++i) {
    const double v = props[i];
    if (!(v >= 0.0 && v <= 1e6)) {
      report(-2, "umat_prony: the property list needs 10 + 2 x the number of Prony terms.");
      return;
    }
    np[i] = static_cast<int>(v);
    total += np[i];
  }
  if (10 + 2 * total != nprops) {
    report(-2, "umat_prony: the property list needs 10 + 2 x the number of Prony terms.");
    return;
  }
  // Branch variables: 13 sets from svar(9); they must end before slot 501.
  const int setn[13] = {np[0], np[1], np[1], np[1], np[2], np[3], np[1], np[3], np[2], np[4], np[4], np[2], np[3]};
  std::int64_t nbranch = 0;
  for (int s : setn) nbranch += s;
  if (8 + nbranch > 500) {
    report(-2, "umat_prony: the Prony branches do not fit in the record (slots 9 to 500).");
    return;
  }
  CureColumn col;
  if (!cure_column(cmname, col)) return;
  // Shift-factor groups of row 8, up to the first unset marker.
  const double* r8 = col.row(8);
  const int nm = col.count(8);
  if (nm < 4) {
    report(-2, "umat_prony: the master curve needs a shift-factor group of four values.");
    return;
  }
  const double* g1 = r8;
  const double* g2 = nm >= 8 ? r8 + 4 : r8;

  const double c11 = props[5], c12 = props[6], c22 = props[7], c23 = props[8], c44 = props[9];
  Series s11{props + 10, np[0]};
  Series s12{s11.pt + 2 * np[0], np[1]};
  Series s22{s12.pt + 2 * np[1], np[2]};
  Series s23{s22.pt + 2 * np[2], np[3]};
  Series s44{s23.pt + 2 * np[3], np[4]};

  double* sv = svar - 1;
  double e[6], de[6];
  for (int i = 0; i < 6; ++i) {
    de[i] = dstran[i];
    e[i] = stran[i] + dstran[i];
  }
  // Sets: series, stiffness factor of the driving term, strain, shift group, stress row.
  struct SetDef {
    const Series* s;
    double c;
    int k;
    int group;
    int row;
  };
  const SetDef sets[13] = {
      {&s11, c11, 0, 1, 0},        {&s12, c12, 1, 2, 0},        {&s12, c12, 2, 2, 0},
      {&s12, c12, 0, 1, 1},        {&s22, c22, 1, 2, 1},        {&s23, c23, 2, 2, 1},
      {&s12, c12, 0, 1, 2},        {&s23, c23, 1, 2, 2},        {&s22, c22, 2, 2, 2},
      {&s44, c44, 3, 2, 3},        {&s44, c44, 4, 2, 4},        {&s22, 0.5 * c22, 5, 2, 5},
      {&s23, -0.5 * c23, 5, 2, 5}};

  // d21 stands for D(2,1) = D(3,1) (the sets driven by e1), d12 for
  // D(1,2) = D(1,3) (stress 1 from e2 and e3): both over the c12 terms.
  double d11 = c11, d12 = c12, d21 = c12, d22 = c22, d23 = c23, d44 = c44;
  double drop[6] = {};  // sum of branch changes per stress row
  const double t = temp;
  if (t < kAbsKelvin) {
    // Frozen: unrelaxed stiffness, branch variables keep their values.
  } else if (t >= kCureRelaxed + kAbsKelvin) {
    // Fully relaxed: every branch at its equilibrium; the stress loses the
    // branch changes as below, so relaxation still pending is taken too.
    int slot = 9;
    for (const auto& st : sets)
      for (int j = 0; j < st.s->n; ++j, ++slot) {
        const double qn = st.s->p(j) * st.c * e[st.k];
        drop[st.row] += qn - sv[slot];
        sv[slot] = qn;
      }
    d11 = c11 * (1.0 - s11.sump());
    d12 = d21 = c12 * (1.0 - s12.sump());
    d22 = c22 * (1.0 - s22.sump());
    d23 = c23 * (1.0 - s23.sump());
    d44 = c44 * (1.0 - s44.sump());
  } else {
    const double tg = sv[3];
    double loga[2];
    const double* g[2] = {g1, g2};
    for (int k = 0; k < 2; ++k) {
      const double c1 = g[k][0], c2 = g[k][1], aa = g[k][2], dt = g[k][3];
      const double ttr = tg + dt;
      if (t > ttr)
        loga[k] = -c1 * (t - tg) / (t - tg + c2);
      else
        loga[k] = aa * (1.0 / t - 1.0 / ttr) - c1 * (ttr - tg) / (ttr - tg + c2);
    }
    sv[509] = loga[0];
    sv[510] = loga[1];
    const double a1 = std::pow(10.0, loga[0]), a2 = std::pow(10.0, loga[1]);
    int slot = 9;
    for (const auto& st : sets) {
      const double a = st.group == 1 ? a1 : a2;
      for (int j = 0; j < st.s->n; ++j, ++slot) {
        const double ta = st.s->tau(j) * a;
        const double qn = (sv[slot] * ta + st.c * dtime * st.s->p(j) * e[st.k]) / (ta + dtime);
        drop[st.row] += qn - sv[slot];
        sv[slot] = qn;
      }
    }
    auto relax = [dtime](const Series& s, double c, double a) {
      double sum = 0.0;
      for (int j = 0; j < s.n; ++j) sum += s.p(j) * dtime / (s.tau(j) * a + dtime);
      return c * (1.0 - sum);
    };
    // Each entry relaxes with the shift factor of the sets it is the
    // derivative of (a1 for the sets driven by e1, a2 for all others), so
    // that the tangent is the derivative of the update above.  With two
    // different groups the c12 entries differ: d(stress 2)/d(e1) =
    // d(stress 3)/d(e1) relax with a1, d(stress 1)/d(e2) = d(stress 1)/d(e3)
    // with a2, and the tangent is not symmetric.
    d11 = relax(s11, c11, a1);
    d21 = relax(s12, c12, a1);
    d12 = relax(s12, c12, a2);
    d22 = relax(s22, c22, a2);
    d23 = relax(s23, c23, a2);
    d44 = relax(s44, c44, a2);
  }
  const double d66 = 0.5 * (d22 - d23);
  for (int i = 0; i < 36; ++i) ddsdde[i] = 0.0;
  auto D = [ddsdde](int i, int j) -> double& { return ddsdde[(j - 1) * 6 + (i - 1)]; };
  D(1, 1) = d11;
  D(1, 2) = D(1, 3) = d12;
  D(2, 1) = D(3, 1) = d21;
  D(2, 2) = D(3, 3) = d22;
  D(2, 3) = D(3, 2) = d23;
  D(4, 4) = D(5, 5) = d44;
  D(6, 6) = d66;
  // Unrelaxed increment minus the branch changes from 273.15 K on (relaxed
  // and viscoelastic); the frozen range takes the tangent times the increment.
  if (t >= kAbsKelvin) {
    stress[0] += c11 * de[0] + c12 * de[1] + c12 * de[2] - drop[0];
    stress[1] += c12 * de[0] + c22 * de[1] + c23 * de[2] - drop[1];
    stress[2] += c12 * de[0] + c23 * de[1] + c22 * de[2] - drop[2];
    stress[3] += c44 * de[3] - drop[3];
    stress[4] += c44 * de[4] - drop[4];
    stress[5] += 0.5 * (c22 - c23) * de[5] - drop[5];
  } else {
    for (int i = 0; i < 6; ++i) {
      double s = 0.0;
      for (int j = 0; j < 6; ++j) s += ddsdde[j * 6 + i] * de[j];
      stress[i] += s;
    }
  }
  sv[501] = d11;
  sv[502] = d22;
}

}  // namespace taviro::toplevel
