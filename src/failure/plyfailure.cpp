#include "failure/plyfailure.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/errorhandling.hpp"
#include "failure/delcollection.hpp"
#include "failure/fbcollection.hpp"
#include "failure/gpcollection.hpp"
#include "failure/mccollection.hpp"
#include "failure/nonfinite.hpp"
#include "mechanics/lamina.hpp"
#include "mechanics/laminate_plyangle.hpp"

namespace taviro::damage {

namespace {

// ---------------------------------------------------------------------------
// The flag tables.  A row names the criterion, the stresses it takes (slots
// of the Nye stress vector), the strengths (rows of the ply strength
// vector), the elastic constants (rows of the ply elastic vector) and the
// options passed; the arguments reach the criterion in that order.

enum S : std::uint8_t { S11, S22, S33, S12, S13, S23 };
enum X : std::uint8_t { XT11 = 1, XT22, XT33, XC11, XC22, XC33, X12, X13, X23, ILSS };
enum E : std::uint8_t { E1 = 1, E2 = 2, NU12 = 4, G12 = 7 };

enum class Crit : std::uint8_t {
  None,
  GPMaxNominal, GPQuadNominal, GPLinInteraction, GPQuadInteraction, GPNorris, GPYamadaSun, GPPolyCamanho,
  GPPolynomial,
  FBHashin, FBChangChang, FBChristensen, FBLaRC04, FBLaRC05,
  MCHashinPS, MCHashin3D, MCHashinComplete, MCHashin1989, MCChai, MCChangChang, MCCuntze2004, MCCuntze2012,
  MCPuck, MCWiegand, MCCamanho, MCSPC3D, MCVDI2014, MCLaRC04, MCLaRC05,
};

// Matrix-cracking options a row passes (the others are left to the
// criterion's own defaults).
enum Opt : std::uint8_t {
  OUTTHETA = 1, A0 = 2, SAINC = 4, GSFLAG = 8, GP = 16, XCS = 32, WP = 64,
};

struct Row {
  Crit crit;
  std::uint8_t ns, stress[6];
  std::uint8_t nx, strength[9];
  std::uint8_t ne, elastic[4];
  std::uint8_t opts;
};

constexpr Row kNone{Crit::None, 0, {}, 0, {}, 0, {}, 0};

constexpr Row kGeneral[] = {
    kNone,
    {Crit::GPMaxNominal, 1, {S11}, 2, {XT11, XC11}, 0, {}, 0},
    {Crit::GPQuadNominal, 3, {S11, S12, S13}, 3, {XT11, X12, X13}, 0, {}, 0},
    {Crit::GPLinInteraction, 3, {S11, S22, S12}, 5, {XT11, XC11, XT22, XC22, X12}, 0, {}, 0},
    {Crit::GPQuadInteraction, 3, {S11, S22, S12}, 5, {XT11, XC11, XT22, XC22, X12}, 0, {}, 0},
    {Crit::GPNorris, 3, {S11, S22, S12}, 5, {XT11, XC11, XT22, XC22, X12}, 0, {}, 0},
    {Crit::GPYamadaSun, 3, {S11, S12, S13}, 4, {XT11, XC11, X12, X13}, 0, {}, 0},
    {Crit::GPPolyCamanho, 6, {S11, S22, S33, S12, S13, S23}, 7, {XT11, XC11, XT22, XC22, X12, X13, X23}, 0, {}, 0},
    {Crit::GPPolynomial, 6, {S11, S22, S33, S12, S13, S23}, 9, {XT11, XC11, XT22, XC22, XT33, XC33, X12, X13, X23},
     0, {}, 0},
};

constexpr Row kFibre[] = {
    kNone,
    kGeneral[1],
    kGeneral[2],
    {Crit::FBHashin, 3, {S11, S12, S13}, 4, {XT11, XC11, X12, X13}, 0, {}, 0},
    {Crit::FBChangChang, 2, {S11, S12}, 3, {XT11, XC11, X12}, 0, {}, 0},
    {Crit::FBChristensen, 3, {S11, S22, S33}, 2, {XT11, XC11}, 0, {}, 0},
    kGeneral[7],
    kGeneral[8],
    kGeneral[3],
    kGeneral[4],
    kGeneral[5],
    kGeneral[6],
    {Crit::FBLaRC04, 6, {S11, S22, S33, S12, S13, S23}, 5, {XT11, XC11, XT22, XC22, X12}, 4, {E1, E2, G12, NU12}, 0},
    {Crit::FBLaRC05, 6, {S11, S22, S33, S12, S13, S23}, 5, {XT11, XC11, XT22, XC22, X12}, 1, {G12}, 0},
};

constexpr std::uint8_t kSearch = OUTTHETA | SAINC | GSFLAG;

constexpr Row kMatrix[] = {
    kNone,
    {Crit::MCHashinPS, 2, {S22, S12}, 4, {XT22, XC22, X12, X23}, 0, {}, 0},
    {Crit::MCHashin3D, 4, {S22, S12, S13, S23}, 4, {XT22, XC22, X12, X23}, 0, {}, 0},
    {Crit::MCHashinComplete, 5, {S22, S33, S12, S13, S23}, 4, {XT22, XC22, X12, X23}, 0, {}, 0},
    {Crit::MCHashin1989, 5, {S22, S33, S12, S13, S23}, 7, {XT22, XC22, XT33, XC33, X12, X13, X23}, 0, {}, 0},
    {Crit::MCChai, 3, {S22, S12, S23}, 4, {XT22, XC22, X12, X23}, 0, {}, 0},
    {Crit::MCChangChang, 2, {S22, S12}, 3, {XT22, XC22, X12}, 0, {}, 0},
    {Crit::MCCuntze2004, 5, {S22, S33, S12, S13, S23}, 4, {XT22, XC22, X12, X13}, 0, {}, 0},
    {Crit::MCCuntze2012, 5, {S22, S33, S12, S13, S23}, 3, {XT22, XC22, X12}, 0, {}, 0},
    {Crit::MCPuck, 5, {S22, S33, S12, S13, S23}, 3, {XT22, XC22, X12}, 0, {}, kSearch | GP},
    {Crit::MCWiegand, 5, {S22, S33, S12, S13, S23}, 3, {XT22, XC22, X12}, 0, {}, kSearch | A0},
    {Crit::MCCamanho, 5, {S22, S33, S12, S13, S23}, 4, {XT22, XC22, X12, X23}, 0, {}, kSearch | A0},
    {Crit::MCSPC3D, 5, {S22, S33, S12, S13, S23}, 9, {XT11, XC11, XT22, XC22, XT33, XC33, X12, X13, X23}, 0, {},
     kSearch | GP | XCS},
    {Crit::MCVDI2014, 6, {S11, S22, S33, S12, S13, S23}, 5, {XT11, XC11, XT22, XC22, X12}, 0, {}, kSearch | GP | WP},
    {Crit::MCLaRC04, 6, {S11, S22, S33, S12, S13, S23}, 5, {XT11, XC11, XT22, XC22, X12}, 4, {E1, E2, G12, NU12},
     SAINC | GSFLAG},
    {Crit::MCLaRC05, 5, {S22, S33, S12, S13, S23}, 3, {XT22, XC22, X12}, 0, {}, kSearch},
};

// Delamination flags 3 to 7 evaluate both plies of the interface; the upper
// one only when the strengths its criterion uses are all non-zero.
struct UpperTest {
  std::uint8_t n, rows[9];
};
constexpr UpperTest kUpperTest[] = {
    {3, {XT22, XC22, ILSS}},                                      // 3 Puck
    {9, {XT11, XT22, XT33, XC11, XC22, XC33, X12, X13, X23}},     // 4 SPC3D
    {3, {XT22, XC22, ILSS}},                                      // 5 Hashin
    {3, {XT33, XC33, ILSS}},                                      // 6 Ochoa-Engblom
    {3, {XT33, XC33, ILSS}},                                      // 7 Lee
};

// The stress slots each delamination flag reads of the lower and the upper
// ply (flags 1 and 2: s22 and s13 of the lower ply, s23 of the upper one;
// flags 3 to 7 the same slots of each ply they evaluate) and whether it
// reads the interface normal stress s33i.
struct DelamReads {
  std::uint8_t nl, lower[5], nu, upper[5];
  bool s33i;
};
constexpr DelamReads kDelamReads[] = {
    {0, {}, 0, {}, false},
    {2, {S22, S13}, 1, {S23}, false},                                            // 1 Chai
    {2, {S22, S13}, 1, {S23}, false},                                            // 2 Choi-Chang
    {2, {S13, S23}, 2, {S13, S23}, true},                                        // 3 Puck
    {5, {S22, S33, S12, S13, S23}, 5, {S22, S33, S12, S13, S23}, false},         // 4 SPC3D
    {2, {S13, S23}, 2, {S13, S23}, true},                                        // 5 Hashin
    {2, {S13, S23}, 2, {S13, S23}, true},                                        // 6 Ochoa-Engblom
    {2, {S12, S13}, 2, {S12, S13}, true},                                        // 7 Lee
};

template <std::size_t N>
constexpr unsigned count(const Row (&)[N]) {
  return static_cast<unsigned>(N);
}

// Matrix-cracking parameters: the defaults, then what the ply's list sets.
struct Params {
  double theta = -1.0;  // the fracture-angle variable
  double a0 = 53.0;
  double sainc = 5.0;
  int gsflag = 1;
  double puck_gp[4] = {0.3, 0.2, 0.15, 0.15};
  double xcs[3] = {0.0, 0.0, 0.0};  // the ply's X12, X13, X23
  double spc_gp[2] = {0.3, -0.3};
  double vdi_gp[4] = {0.3, 0.3, 0.25, 0.25};
  double wp[2] = {0.5, 0.5};
};

// ---------------------------------------------------------------------------

// Offset (in elements) of column (layer, isec) of a (rows, nlayer, nsec)
// table, in 64-bit arithmetic.
std::int64_t column(int rows, int layer, int isec, int nlayer) {
  return (static_cast<std::int64_t>(layer - 1) + static_cast<std::int64_t>(isec - 1) * nlayer) * rows;
}

bool indices_ok(int layer, int isec, int nlayer, int nsec, int last_layer_offset, const char* routine) {
  if (layer < 1 || static_cast<std::int64_t>(layer) + last_layer_offset > nlayer) {
    report(-2, "Ply index out of range in", routine);
    return false;
  }
  if (isec < 1 || isec > nsec) {
    report(-2, "Section index out of range in", routine);
    return false;
  }
  return true;
}

// The criterion of a row on the stress s, strengths x(10), elastic
// constants e(9) (may be null where no row reads them) and options p.
double evaluate(const Row& row, const double* s, const double* x, const double* e, Params* p) {
  double a[19];
  int n = 0;
  for (int k = 0; k < row.ns; ++k) a[n++] = s[row.stress[k]];
  for (int k = 0; k < row.nx; ++k) a[n++] = x[row.strength[k] - 1];
  for (int k = 0; k < row.ne; ++k) a[n++] = e[row.elastic[k] - 1];
  const std::uint8_t o = row.opts;
  double* theta = (p && (o & OUTTHETA)) ? &p->theta : nullptr;
  const double* a0 = (p && (o & A0)) ? &p->a0 : nullptr;
  const double* sainc = (p && (o & SAINC)) ? &p->sainc : nullptr;
  const int* gsflag = (p && (o & GSFLAG)) ? &p->gsflag : nullptr;
  using namespace gpcollection;
  using namespace fbcollection;
  using namespace mccollection;
  switch (row.crit) {
    case Crit::None: return 0.0;
    case Crit::GPMaxNominal: return GPMaxNominal(a[0], a[1], a[2]);
    case Crit::GPQuadNominal: return GPQuadNominal(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Crit::GPLinInteraction: return GPLinInteraction(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Crit::GPQuadInteraction: return GPQuadInteraction(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Crit::GPNorris: return GPNorrisInteraction(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Crit::GPYamadaSun: return GPYamadaSunInteraction(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case Crit::GPPolyCamanho:
      return GPPolyCamanho(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
    case Crit::GPPolynomial:
      return GPPolynomial(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                          a[14]);
    case Crit::FBHashin: return FBHashin(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case Crit::FBChangChang: return FBChangChang(a[0], a[1], a[2], a[3], a[4]);
    case Crit::FBChristensen: return FBChristensen(a[0], a[1], a[2], a[3], a[4]);
    case Crit::FBLaRC04:
      return FBLaRC04(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14]);
    case Crit::FBLaRC05:
      return FBLaRC05(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    case Crit::MCHashinPS: return MCrckHashinPS(a[0], a[1], a[2], a[3], a[4], a[5]);
    case Crit::MCHashin3D: return MCrckHashin3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Crit::MCHashinComplete: return MCrckHashinComplete(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case Crit::MCHashin1989:
      return MCrckHashin1989(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    case Crit::MCChai: return MCrckChai(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    case Crit::MCChangChang: return MCrckChangChang(a[0], a[1], a[2], a[3], a[4]);
    case Crit::MCCuntze2004: return MCrckCuntze2004(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    case Crit::MCCuntze2012: return MCrckCuntze2012(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    case Crit::MCPuck:
      return MCrckPuck(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], theta, (o & GP) ? p->puck_gp : nullptr,
                       sainc, gsflag);
    case Crit::MCWiegand: return MCrckWiegand(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], theta, a0, sainc, gsflag);
    case Crit::MCCamanho:
      return MCrckCamanho(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], theta, a0, sainc, gsflag);
    case Crit::MCSPC3D:
      return MCrckSPC3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                        (o & XCS) ? p->xcs : nullptr, theta, (o & GP) ? p->spc_gp : nullptr, sainc, nullptr, gsflag);
    case Crit::MCVDI2014:
      return MCrckVDI2014(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], theta,
                          (o & GP) ? p->vdi_gp : nullptr, (o & WP) ? p->wp : nullptr, sainc, gsflag);
    case Crit::MCLaRC04:
      return MCrckLaRC04(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                         a[14], nullptr, nullptr, nullptr, sainc, nullptr, gsflag);
    case Crit::MCLaRC05: return MCrckLaRC05(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], nullptr, theta, sainc, gsflag);
  }
  return 0.0;
}

// A real from the parameter list as an integer, truncated toward zero; a
// value outside the 32-bit range or not a number gives 0.
int truncated(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

// The parameter list of one ply: entries before the first equal to defreal.
void parse_parameters(Params& p, const double* list, int nprops, double defreal, unsigned flag) {
  int n = 0;
  while (n < nprops && list[n] != defreal) ++n;
  // An empty list reads as the single value -1: every default.
  if (n == 0) return;
  for (int k = 0; k < n; ++k)
    if (list[k] == -1.0) return;
  auto v = [&](int k) { return list[k - 1]; };
  auto search = [&]() {
    p.sainc = v(n - 1);
    p.gsflag = truncated(v(n));
  };
  switch (flag) {
    case 9:
      if (n == 4) {
        for (int k = 0; k < 4; ++k) p.puck_gp[k] = v(k + 1);
      } else if (n == 2 || n == 6) {
        search();
      }
      break;
    case 10:
    case 11:
      if (n == 1) {
        p.a0 = v(1);
      } else if (n == 2 || n == 3) {
        search();
      }
      break;
    case 12:
      if (n == 5) {
        for (int k = 0; k < 3; ++k) p.xcs[k] = v(k + 1);
        p.spc_gp[0] = v(4);
        p.spc_gp[1] = v(5);
      } else if (n == 2 || n == 7) {
        search();
      }
      break;
    case 13:
      if (n == 6) {
        for (int k = 0; k < 4; ++k) p.vdi_gp[k] = v(k + 1);
        p.wp[0] = v(5);
        p.wp[1] = v(6);
      } else if (n == 2 || n == 8) {
        search();
      }
      break;
    default:
      p.a0 = v(1);
      p.theta = v(1) * 0.017453292519943295;
      break;
  }
}

void set_flag(double effort, double& flag) { flag = effort >= 1.0 ? 1.0 : 0.0; }

// True when the n stress slots of s are all finite.
bool finite_slots(const double* s, const std::uint8_t* slots, int n) {
  for (int k = 0; k < n; ++k)
    if (!std::isfinite(s[slots[k]])) return false;
  return true;
}

// A stress the criterion reads is not finite: recorded (code -2) with the
// ply and section; the evaluator keeps the criterion's effort and raises no
// flag from it.
void report_nonfinite(const char* routine, int ply, int isec) {
  char msg[errorhandling::kMessageLength + 1];
  std::snprintf(msg, sizeof msg, "Non-finite stress in %s: ply %d of section %d", routine, ply, isec);
  report(-2, msg);
}

// The effort of a row and its flag: the flag only from a finite stress.
void evaluate_flagged(const Row& row, const double* s, const double* x, const double* e, Params* p, double& flag,
                      double& effort, const char* routine, int layer, int isec) {
  effort = evaluate(row, s, x, e, p);
  if (finite_slots(s, row.stress, row.ns)) {
    set_flag(effort, flag);
  } else {
    report_nonfinite(routine, layer, isec);
  }
}

}  // namespace

void GeneralFailure(double& fgp, double& rgp, const double* plystress, const double* psprops,
                    const double* /*plyorientation*/, int layer, int isec, int gpflag, int nlayer, int nsec) {
  fgp = rgp = 0.0;
  if (!indices_ok(layer, isec, nlayer, nsec, 0, " GeneralFailure")) return;
  const unsigned flag = static_cast<unsigned>(gpflag);
  if (flag >= count(kGeneral)) {
    report(-2, "Warning: Default case in GeneralFailure subroutine.Please check your input parameters");
    return;
  }
  const double* x = psprops + column(10, layer, isec, nlayer);
  evaluate_flagged(kGeneral[flag], plystress, x, nullptr, nullptr, fgp, rgp, "GeneralFailure", layer, isec);
}

void FiberBreakage(double& ffb, double& rfb, const double* plystress, const double* peprops, const double* psprops,
                   const double* /*plyorientation*/, int layer, int isec, int fbflag, int nlayer, int nsec) {
  ffb = rfb = 0.0;
  if (!indices_ok(layer, isec, nlayer, nsec, 0, " FiberBreakage")) return;
  const unsigned flag = static_cast<unsigned>(fbflag);
  if (flag >= count(kFibre)) {
    report(-2, "Warning: Default case in FiberBreakage subroutine.Please check your input parameters");
    return;
  }
  const double* x = psprops + column(10, layer, isec, nlayer);
  const double* e = peprops + column(9, layer, isec, nlayer);
  evaluate_flagged(kFibre[flag], plystress, x, e, nullptr, ffb, rfb, "FiberBreakage", layer, isec);
}

void MatrixCracking(double& fmc, double& rmc, const double* plystress, const double* peprops, const double* psprops,
                    const double* pdprops, const double* /*plyorientation*/, int layer, int isec, int mcflag,
                    int nlayer, int nsec, int nprops, double* outtheta, const double* defreal) {
  fmc = rmc = 0.0;
  if (!indices_ok(layer, isec, nlayer, nsec, 0, " MatrixCracking")) return;
  const unsigned flag = static_cast<unsigned>(mcflag);
  const double* x = psprops + column(10, layer, isec, nlayer);
  Params p;
  p.xcs[0] = x[X12 - 1], p.xcs[1] = x[X13 - 1], p.xcs[2] = x[X23 - 1];
  const int np = nprops > 0 ? nprops : 0;
  parse_parameters(p, pdprops + column(np, layer, isec, nlayer), np,
                   defreal ? *defreal : 1.7976931348623157e308, flag);
  if (flag >= count(kMatrix)) {
    report(-2, "Warning: Default case in MatrixCracking subroutine. Please check your input parameters");
    return;
  }
  const double* e = peprops + column(9, layer, isec, nlayer);
  evaluate_flagged(kMatrix[flag], plystress, x, e, &p, fmc, rmc, "MatrixCracking", layer, isec);
  if (fmc == 1.0 && outtheta && *outtheta < 0.0) *outtheta = p.theta;
}

void Delamination(double& fdel, double& rdel, double s33i, const double* lplystress, const double* uplystress,
                  const double* peprops, const double* psprops, const double* plyorientation,
                  const double* plythickness, int layer, int isec, int delflag, int nlayer, int nsec) {
  fdel = rdel = 0.0;
  if (!indices_ok(layer, isec, nlayer, nsec, 1, " Delamination")) return;
  const unsigned flag = static_cast<unsigned>(delflag);
  if (flag > 7) {
    report(-2, "Warning: Default case in Delamination subroutine. Please check your input parameters");
    return;
  }
  const double* xl = psprops + column(10, layer, isec, nlayer);
  const double* xu = psprops + column(10, layer + 1, isec, nlayer);
  const double* sl = lplystress;
  const double* su = uplystress;
  auto X = [](const double* x, int row) { return x[row - 1]; };
  using namespace delcollection;
  // The ply whose stress read is not finite (0: none); the upper ply counts
  // where it is evaluated.
  const DelamReads& reads = kDelamReads[flag];
  int nonfinite_ply = 0;
  if ((reads.s33i && !std::isfinite(s33i)) || !finite_slots(sl, reads.lower, reads.nl)) {
    nonfinite_ply = layer;
  } else if (!finite_slots(su, reads.upper, reads.nu)) {
    nonfinite_ply = layer + 1;
  }
  double effort = 0.0;
  switch (flag) {
    case 0:
      break;
    case 1: {
      const double* el = peprops + column(9, layer, isec, nlayer);
      const double* eu = peprops + column(9, layer + 1, isec, nlayer);
      double ql[9], qu[9], df[3];
      lamina::GetNyeStiffnessMatrix(el, ql, 3);
      lamina::GetNyeStiffnessMatrix(eu, qu, 3);
      const std::int64_t sec = column(1, 1, isec, nlayer);
      const double dangle = laminate::GetdAngle(plyorientation + sec, 1, layer, nlayer);
      laminate::GetChaiDelamFactors(ql, qu, dangle, plythickness[sec + layer - 1], plythickness[sec + layer], el[8],
                                    eu[8], el[7], eu[7], df);
      effort = DelChai(sl[S22], sl[S13], su[S23], X(xl, XT22), X(xl, XC22), X(xu, X23), X(xl, ILSS), df[0], df[1],
                       df[2]);
      break;
    }
    case 2: {
      const double ilssu = X(xu, ILSS) != 0.0 ? X(xu, ILSS) : X(xl, ILSS);
      const double da = 1.8;
      effort = DelChoiChang(sl[S22], sl[S13], su[S23], X(xl, XT22), X(xl, XC22), X(xl, ILSS), ilssu, &da);
      break;
    }
    default: {
      // Per ply: the lower ply, and the upper one when the strengths it
      // would use are all non-zero.
      auto per_ply = [&](const double* s, const double* x) {
        switch (flag) {
          case 3: return DelPuck(s33i, s[S13], s[S23], X(x, XT22), X(x, XC22), X(x, ILSS));
          case 4: {
            const double sainc = 1.0, salims[2] = {178.0, 182.0};
            const int gsflag = 0;
            return mccollection::MCrckSPC3D(s[S22], s[S33], s[S12], s[S13], s[S23], X(x, XT11), X(x, XC11),
                                            X(x, XT22), X(x, XC22), X(x, XT33), X(x, XC33), X(x, X12), X(x, X13),
                                            X(x, X23), nullptr, nullptr, nullptr, &sainc, salims, &gsflag);
          }
          case 5: return DelHashin(s33i, s[S13], s[S23], X(x, XT22), X(x, XC22), X(x, ILSS));
          case 6: return DelOchoaEngblom(s33i, s[S13], s[S23], X(x, XT33), X(x, XC33), X(x, ILSS));
          default: return DelLee(s33i, s[S12], s[S13], X(x, XT33), X(x, XC33), X(x, ILSS));
        }
      };
      // The upper ply counts only when these strengths of it are non-zero.
      const UpperTest& test = kUpperTest[flag - 3];
      bool upper = true;
      for (int k = 0; k < test.n; ++k)
        if (X(xu, test.rows[k]) == 0.0) upper = false;
      const double lower = per_ply(sl, xl);
      if (upper) {
        const double up = per_ply(su, xu);
        effort = up > lower ? up : lower;
        // From a stress that is not finite, no effort where a ply has none.
        if (nonfinite_ply != 0 && (std::isnan(up) || std::isnan(lower))) effort = failure::kNaN;
      } else {
        effort = lower > 0.0 ? lower : 0.0;
        if (nonfinite_ply == layer && std::isnan(lower)) effort = failure::kNaN;
        // The upper ply is not evaluated: its stress is not read.
        if (nonfinite_ply == layer + 1) nonfinite_ply = 0;
      }
      break;
    }
  }
  rdel = effort;
  if (nonfinite_ply == 0) {
    set_flag(rdel, fdel);
  } else {
    report_nonfinite("Delamination", nonfinite_ply, isec);
  }
}

void CoreCrushing(double& fcc, double& rcc, const double* /*plystress*/, const double* /*psprops*/,
                  const double* /*plyorientation*/, int layer, int isec, int ccflag, int nlayer, int nsec) {
  fcc = rcc = 0.0;
  if (!indices_ok(layer, isec, nlayer, nsec, 0, " CoreCrushing")) return;
  const unsigned flag = static_cast<unsigned>(ccflag);
  if (flag > 2) {
    report(-2, "Warning: Default case in CoreCrushing subroutine. Please check your input parameters");
    return;
  }
  // Flags 0 to 2 evaluate nothing: the ply stress is not read (a stress
  // that is not finite records nothing).
}

}  // namespace taviro::damage
