// Pressure-dependent plasticity and the deviatoric-volumetric resin law of
// `elasticity`.
#include <cmath>
#include <string_view>

#include "core/errorhandling.hpp"
#include "core/fortio.hpp"
#include "core/stop.hpp"
#include "math/linalg.hpp"
#include "mechanics/cancellation.hpp"
#include "mechanics/elasticity.hpp"

namespace taviro::elasticity {

namespace {

// The return mapping stops once |F| is at most this fraction of a0 (F and
// a0 are stresses squared, so the stop is the same in any units), or after
// its last pass.
constexpr double kYieldTolerance = 1e-12;
constexpr int kMaxReturnPasses = 10;

// (s11, s22, s33, s12, s13, s23) of a 3-, 4- or 6-component stress.
void six(const double* s, int n, double* o) {
  for (int k = 0; k < 6; ++k) o[k] = 0.0;
  if (n == 3) {
    o[0] = s[0], o[1] = s[1], o[3] = s[2];
  } else if (n == 4) {
    o[0] = s[0], o[1] = s[1], o[2] = s[2], o[3] = s[3];
  } else {
    for (int k = 0; k < 6; ++k) o[k] = s[k];
  }
}

void gradient(const double* s, double c, double* g) {
  g[0] = 2.0 * s[0] - s[1] - s[2] + c;
  g[1] = 2.0 * s[1] - s[0] - s[2] + c;
  g[2] = 2.0 * s[2] - s[0] - s[1] + c;
  g[3] = 6.0 * s[3];
  g[4] = 6.0 * s[4];
  g[5] = 6.0 * s[5];
}

double yield(const double* s, double a0, double a1) {
  const double q2 = s[0] * s[0] + s[1] * s[1] + s[2] * s[2] - s[0] * s[1] - s[1] * s[2] - s[0] * s[2] +
                    3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]);
  return q2 - a0 - a1 * (s[0] + s[1] + s[2]) / 3.0;
}

void matvec(const double* a, const double* x, double* y) {
  for (int i = 0; i < 6; ++i) {
    double acc = 0.0;
    for (int j = 0; j < 6; ++j) acc += a[j * 6 + i] * x[j];
    y[i] = acc;
  }
}

double dot(const double* a, const double* b) {
  double s = 0.0;
  for (int k = 0; k < 6; ++k) s += a[k] * b[k];
  return s;
}

// Frobenius norm of a symmetric tensor stored with tensor shear entries:
// each off-diagonal entry counts twice.
double tensor_norm(const double* a) {
  double s = 0.0;
  for (int k = 0; k < 6; ++k) s += (k < 3 ? 1.0 : 2.0) * a[k] * a[k];
  return std::sqrt(s);
}

// The flow direction as a tensor strain: the gradient's shear entries are
// engineering (6 s12), D acts on tensor shear.
void tensor_direction(const double* ng, double* t) {
  for (int k = 0; k < 6; ++k) t[k] = k < 3 ? ng[k] : ng[k] / 2.0;
}

// The trace of one call, laid out as list-directed records in a buffer on
// the stack and written to standard output in one piece at the end (after
// Python's own buffered output): no heap and one write per call.
class Trace {
 public:
  ~Trace() { flush(); }
  template <typename... T>
  void line(const char* label, const T&... values) {
    begin();
    text(label);
    (value(values), ...);
    end();
  }
  void values(const char* label, const double* v, int n) {
    begin();
    if (label) text(label);
    for (int k = 0; k < n; ++k) value(v[k]);
    end();
  }
  void matrix(const double* m) {
    for (int i = 0; i < 6; ++i) {
      begin();
      for (int j = 0; j < 6; ++j) value(m[j * 6 + i]);
      end();
    }
  }

 private:
  static constexpr int kLineRoom = 256;  // one record: a label and six values
  char buf_[16384];
  int n_ = 0;

  void begin() {
    if (n_ + kLineRoom > static_cast<int>(sizeof buf_)) flush();
  }
  void end() { buf_[n_++] = '\n'; }
  void text(const char* s) {
    buf_[n_++] = ' ';
    for (; *s; ++s) buf_[n_++] = *s;
  }
  void value(double v) {
    buf_[n_++] = ' ';
    n_ += fortio::list_field(v, buf_ + n_);
  }
  void value(int v) {
    buf_[n_++] = ' ';
    n_ += fortio::list_field(v, buf_ + n_);
  }
  void flush() {
    if (n_ > 0) write_stdout_line(std::string_view(buf_, static_cast<std::size_t>(n_ - 1)));
    n_ = 0;
  }
};

// Built-in calibration of the deviatoric-volumetric law: m0 / exp(beta x)
// up to the limit, A / (B x + 1) beyond it.
struct Modulus {
  double m0, beta, limit, a, b;
  double at(double x) const { return x <= limit ? m0 / std::exp(beta * x) : a / (b * x + 1.0); }
};
constexpr Modulus kGdTension = {2541.75978925, 13.8361690875, 0.0586801786795, 71171243.2236, 1074682.92535};
constexpr Modulus kGdCompression = {2844.74195527, 10.8020389124, 0.0568363759446, 94899909.3371, 1084488.43482};
constexpr Modulus kKTension = {4871.70629979, 13.732719812, 0.05912221968173981, 189806025.077, 1484162.32322};
constexpr Modulus kKCompression = {7992.37025439, 10.7642249043, 0.0570360383455, 759238107.839, 3077414.06005};
constexpr Modulus kGs = {2692.3559712, 19.3641099237, 0.04327625, 4447152.2077, 88218.6212448};

}  // namespace

void GetDerivateF(double* getderivatef, const double* stressvector, double /*a0*/, double a1, int nstress) {
  double s[6];
  six(stressvector, nstress, s);
  gradient(s, -a1 / 3.0, getderivatef);
}

void GetDerivateG(double* getderivateg, const double* stressvector, double alpha, int nstress) {
  double s[6];
  six(stressvector, nstress, s);
  gradient(s, 2.0 / 9.0 * alpha * (s[0] + s[1] + s[2]), getderivateg);
}

void GetStressFromPlastitcity(double* stress, double& neweqplasticstrain, double* ddsdde, const double* stran,
                              const double* dstran, const double* props, int ntens, int ndi, int /*nprops*/,
                              double /*temp*/) {
  if (ntens != 6 || ndi != 3) {
    report(-2, "Unsupported dimensions in GetStressFromPlastitcity");
    return;
  }
  Trace trace;
  trace.line("START PLASTICITY CALCULATION");
  const double g = props[2], a0 = props[5], a1 = props[6], alpha = props[7];
  // A trace within the rounding of its terms counts as 0 (the tension set),
  // so an isochoric strain takes one set however it was rounded.
  const double terms[6] = {stran[0], dstran[0], stran[1], dstran[1], stran[2], dstran[2]};
  const double tr = mechanics::CancelledToZero(stran[0] + dstran[0] + stran[1] + dstran[1] + stran[2] + dstran[2],
                                               mechanics::LargestMagnitude(terms, 6));
  const double e = tr >= 0.0 ? props[0] : props[1];
  const double nu = tr >= 0.0 ? props[3] : props[4];
  trace.line("E", e);
  trace.line("G", g);
  trace.line("nu", nu);
  trace.line("a0", a0);
  trace.line("a1", a1);
  trace.line("alpha", alpha);
  trace.line("S11 Yield", a1 / 6.0 + std::sqrt((a1 / 6.0) * (a1 / 6.0) + a0));
  trace.line("Elastic predictor");
  double d[36] = {}, dinv[36];
  const double f = e / ((1.0 - 2.0 * nu) * (1.0 + nu));
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) d[j * 6 + i] = i == j ? f * (1.0 - nu) : f * nu;
  for (int k = 3; k < 6; ++k) d[k * 6 + k] = 2.0 * g;
  trace.line("Stiffness Matrix");
  trace.matrix(d);
  double de[6], strial[6];
  for (int k = 0; k < 6; ++k) de[k] = k < 3 ? dstran[k] : dstran[k] / 2.0;
  matvec(d, de, strial);
  for (int k = 0; k < 6; ++k) strial[k] += stress[k];
  math::MatrixInverse(d, dinv, 6);
  trace.values("Elastic Stresses", strial, 6);
  const double ftrial = yield(strial, a0, a1);
  trace.line("Fliessen?", ftrial);
  if (ftrial <= 0.0) {
    for (int k = 0; k < 6; ++k) stress[k] = strial[k];
    for (int k = 0; k < 36; ++k) ddsdde[k] = d[k];
  } else {
    trace.line("Plastic Corrector");
    double s[6], nf[6], ng[6], ngt[6], dng[6], dlambda = 0.0;
    for (int k = 0; k < 6; ++k) s[k] = strial[k];
    int passes = 0;
    // a0 <= 0 (a surface that does not hold the unstressed state inside)
    // gives no scale: the mapping then stops only where F is exactly 0.
    const double ftol = a0 > 0.0 ? kYieldTolerance * a0 : 0.0;
    for (int pass = 1; pass <= kMaxReturnPasses; ++pass) {
      passes = pass;
      GetDerivateF(nf, s, a0, a1, 6);
      GetDerivateG(ng, s, alpha, 6);
      tensor_direction(ng, ngt);
      matvec(d, ngt, dng);
      dlambda = yield(s, a0, a1) / dot(nf, dng);
      trace.line("dlambda_np1", dlambda);
      for (int k = 0; k < 6; ++k) s[k] -= dlambda * dng[k];
      const double fs = yield(s, a0, a1);
      trace.line("flow", fs);
      if (std::isnan(fs) || std::fabs(fs) <= ftol) break;
    }
    for (int k = 0; k < 6; ++k) stress[k] = s[k];
    double ds[6], dep[6];
    for (int k = 0; k < 6; ++k) ds[k] = strial[k] - s[k];
    trace.values("Plastic Stress", ds, 6);
    trace.line("plastische Iterationen ", passes);
    matvec(dinv, ds, dep);
    GetDerivateF(nf, s, a0, a1, 6);
    GetDerivateG(ng, s, alpha, 6);
    tensor_direction(ng, ngt);
    const double p0 = neweqplasticstrain, nng = tensor_norm(ngt), ndep = tensor_norm(dep);
    const double ratio = (9.0 - 2.0 * alpha) / (2.0 * alpha + 18.0);
    trace.line("plastic strain update", p0 + dlambda * nng);
    trace.line("plastic strain update", p0 + ndep / std::sqrt(ratio * ratio + 1.0));
    neweqplasticstrain = p0 + nng * (ndep / nng);
    trace.line("plastic strain update", neweqplasticstrain);
    // ng . D ngt is the contraction ngt : C : ngt (engineering ng counts
    // each tensor shear twice).
    matvec(d, ngt, dng);
    const double r = dot(ng, dng) / dot(nf, dng);
    for (int k = 0; k < 36; ++k) ddsdde[k] = (1.0 - r) * d[k];
  }
  trace.values("Stresses", stress, 6);
  trace.line("newEqPlasticStrain", neweqplasticstrain);
  trace.line("Tangente");
  trace.matrix(ddsdde);
}

void GetStressFromDevVolDecomposition(double* stress, const double* strain, const double* props, int ntens, int ndi,
                                      int nprops, double* ddsdde) {
  if (ntens != 6 || ndi != 3 || nprops < 5) {
    if (ntens > 0 && ntens <= 6) {
      for (int k = 0; k < ntens; ++k) stress[k] = 0.0;
      for (int k = 0; k < ntens * ntens; ++k) ddsdde[k] = 0.0;
    }
    report(-2, "Unsupported dimensions or properties in GetStressFromDevVolDecomposition");
    return;
  }
  const double e11 = strain[0], e22 = strain[1], e33 = strain[2];
  const double e12 = strain[3] / 2.0, e13 = strain[4] / 2.0, e23 = strain[5] / 2.0;
  // A trace within the rounding of its terms counts as 0 (the tension set).
  const double terms[3] = {e11, e22, e33};
  const double tr = mechanics::CancelledToZero(e11 + e22 + e33, mechanics::LargestMagnitude(terms, 3));
  const double d11 = e11 - tr / 3.0, d22 = e22 - tr / 3.0, d33 = e33 - tr / 3.0;
  const double v = std::sqrt(e11 * e11 + e22 * e22 + e33 * e33);
  const double w = std::sqrt(d11 * d11 + d22 * d22 + d33 * d33);
  const double a = std::sqrt(e12 * e12 + e13 * e13 + e23 * e23);
  const bool tension = tr >= 0.0;
  const double gd = (tension ? kGdTension : kGdCompression).at(w);
  const double k = (tension ? kKTension : kKCompression).at(v);
  for (int m = 0; m < 36; ++m) ddsdde[m] = 0.0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) ddsdde[j * 6 + i] = i == j ? 2.0 / 3.0 * gd + k : k - gd / 3.0;
  for (int m = 0; m < 6; ++m) stress[m] = 0.0;
  if (props[4] != 1.0) return;
  const double gs = kGs.at(a);
  stress[0] = gd * d11 + k * tr;
  stress[1] = gd * d22 + k * tr;
  stress[2] = gd * d33 + k * tr;
  stress[3] = gs * e12;
  stress[4] = gs * e13;
  stress[5] = gs * e23;
  for (int m = 3; m < 6; ++m) ddsdde[m * 6 + m] = gs / 2.0;
}

}  // namespace taviro::elasticity
