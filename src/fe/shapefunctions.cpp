// Closed-form shape functions of the line, triangle, quadrilateral and brick
// families; see shapefunctions.hpp for the numbering.
#include "fe/shapefunctions.hpp"

#include "core/array.hpp"
#include "core/errorhandling.hpp"

namespace taviro {
namespace {

// ---------------------------------------------------------------- tria6
// The unchecked closed forms; node k in 1..6, ordinals in 1..2.
inline double t6_n(double x, double y, int k) {
  // l is the third area coordinate, 1 at node 1 (0,0) and 0 on edge 2-3; at (0,0) N1 = 1·(2·1−1) =
  // 1 and every other form is 0.
  const double l = 1.0 - x - y;
  // Corner forms c(2c−1) vanish at c = 1/2 and c = 0, that is, at the mid-edge nodes and the other
  // corners. Mid-edge forms are 4 times the two coordinates of their edge, e.g. node 5 at (0.5,
  // 0.5) gives 4·0.5·0.5 = 1. Any k outside 1..5 falls to the node-6 form, so the range is checked
  // by the reporting callers.
  switch (k) {
    case 1: return l * (2.0 * l - 1.0);
    case 2: return x * (2.0 * x - 1.0);
    case 3: return y * (2.0 * y - 1.0);
    case 4: return 4.0 * x * l;
    case 5: return 4.0 * x * y;
    default: return 4.0 * y * l;
  }
}

// Ordinal 1 differentiates by xi and any other value is taken as eta; the xi forms follow from
// dl/dxi = −1, e.g. node 1: −(4l−1) = 4xi + 4eta − 3.
inline double t6_d(double x, double y, int k, int a) {
  if (a == 1) {
    switch (k) {
      case 1: return 4.0 * x + 4.0 * y - 3.0;
      case 2: return 4.0 * x - 1.0;
      case 3: return 0.0;
      case 4: return 4.0 - 8.0 * x - 4.0 * y;
      case 5: return 4.0 * y;
      default: return -4.0 * y;
    }
  }
  // Eta derivatives with dl/deta = −1: node 6 gives 4l − 4eta = 4 − 4xi − 8eta; node 1 has the
  // same form in both ordinals because l is symmetric in xi and eta.
  switch (k) {
    case 1: return 4.0 * x + 4.0 * y - 3.0;
    case 2: return 0.0;
    case 3: return 4.0 * y - 1.0;
    case 4: return -4.0 * x;
    case 5: return 4.0 * x;
    default: return 4.0 - 4.0 * x - 8.0 * y;
  }
}

// Constant second derivatives by node: (1,1), mixed, (2,2).
constexpr double kT6Second[6][3] = {{4, 4, 4}, {4, 0, 0}, {0, 0, 4}, {-8, -4, 0}, {0, 4, 0}, {0, -4, -8}};

// Maps the ordinal pair to a kT6Second column: (1,1) to 0, (2,2) to 2, and both (1,2) and (2,1) to
// the mixed column 1, so the result is symmetric. The quadratics make every entry constant, e.g.
// node 4 (4 xi l) gives −8, −4, 0.
inline double t6_dd(int k, int a, int b) {
  const int c = (a == 1 && b == 1) ? 0 : (a == 2 && b == 2) ? 2 : 1;
  return kT6Second[k - 1][c];
}

// ---------------------------------------------------------------- quad4 / quad8
constexpr double kQs[4] = {-1.0, 1.0, 1.0, -1.0};  // corner signs along xi
constexpr double kQt[4] = {-1.0, -1.0, 1.0, 1.0};  // corner signs along eta

// Node k's corner is (kQs[k−1], kQt[k−1]); each factor (1 + s x) is 2 at the node's own corner and
// 0 on the opposite edge, so N = 2·2/4 = 1 there and 1/4 for every corner at the centre.
inline double q4_n(double x, double y, int k) {
  return (1.0 + kQs[k - 1] * x) * (1.0 + kQt[k - 1] * y) / 4.0;
}

// Product rule on one linear factor: d/dxi keeps the eta factor, e.g. node 2 at (0,0) gives N,xi =
// 1·1/4 = 0.25.
inline double q4_d(double x, double y, int k, int a) {
  const double s = kQs[k - 1], t = kQt[k - 1];
  return a == 1 ? s * (1.0 + t * y) / 4.0 : t * (1.0 + s * x) / 4.0;
}

// In the corner form the extra factor (s x + t y − 1) is 1 at the node's own corner and 0 at the
// two adjacent mid-side nodes, e.g. node 1 at node 5 (0, −1): 0 + 1 − 1 = 0. Mid-side forms
// multiply 1 − x² or 1 − y² by the linear factor toward their side, giving 1·2/2 = 1 at their own
// node.
inline double q8_n(double x, double y, int k) {
  if (k <= 4) {
    const double s = kQs[k - 1], t = kQt[k - 1];
    return (1.0 + s * x) * (1.0 + t * y) * (s * x + t * y - 1.0) / 4.0;
  }
  switch (k) {
    case 5: return (1.0 - x * x) * (1.0 - y) / 2.0;
    case 6: return (1.0 + x) * (1.0 - y * y) / 2.0;
    case 7: return (1.0 - x * x) * (1.0 + y) / 2.0;
    default: return (1.0 - x) * (1.0 - y * y) / 2.0;
  }
}

// Corner derivative by the product rule: d/dx of (1+sx)(sx+ty−1) reduces to s(2sx+ty) using s² =
// 1; the eta case swaps the roles.
inline double q8_d(double x, double y, int k, int a) {
  if (k <= 4) {
    const double s = kQs[k - 1], t = kQt[k - 1];
    return a == 1 ? s * (1.0 + t * y) * (2.0 * s * x + t * y) / 4.0
                  : t * (1.0 + s * x) * (s * x + 2.0 * t * y) / 4.0;
  }
  if (a == 1) {
    switch (k) {
      case 5: return -x * (1.0 - y);
      case 6: return (1.0 - y * y) / 2.0;
      case 7: return -x * (1.0 + y);
      default: return -(1.0 - y * y) / 2.0;
    }
  }
  switch (k) {
    case 5: return -(1.0 - x * x) / 2.0;
    case 6: return -(1.0 + x) * y;
    case 7: return (1.0 - x * x) / 2.0;
    default: return -(1.0 - x) * y;
  }
}

// Corner pure second derivatives reduce to (1 + t y)/2 or (1 + s x)/2 because s² = t² = 1. Nodes 6
// and 8 are linear in xi and nodes 5 and 7 linear in eta, so those pure derivatives are 0. Any
// pair with a ≠ b counts as mixed, in either order.
inline double q8_dd(double x, double y, int k, int a, int b) {
  const bool mixed = a != b;
  if (k <= 4) {
    const double s = kQs[k - 1], t = kQt[k - 1];
    if (mixed) return s * t * (2.0 * s * x + 2.0 * t * y + 1.0) / 4.0;
    return a == 1 ? (1.0 + t * y) / 2.0 : (1.0 + s * x) / 2.0;
  }
  if (mixed) {
    switch (k) {
      case 5: return x;
      case 6: return -y;
      case 7: return -x;
      default: return y;
    }
  }
  if (a == 1) {
    switch (k) {
      case 5: return -(1.0 - y);
      case 7: return -(1.0 + y);
      default: return 0.0;
    }
  }
  switch (k) {
    case 6: return -(1.0 + x);
    case 8: return -(1.0 - x);
    default: return 0.0;
  }
}

// ---------------------------------------------------------------- hex8
constexpr double kHs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// Trilinear form: each factor is 2 at the node's own corner, so N = 8/8 = 1 there, and 1 at the
// centre, giving 1/8 for every node.
inline double h8_n(const double* p, int k) {
  const double* s = kHs[k - 1];
  return (1.0 + s[0] * p[0]) * (1.0 + s[1] * p[1]) * (1.0 + s[2] * p[2]) / 8.0;
}

// The derivative along ordinal a replaces factor a by its sign s[a−1] and keeps the other two
// factors, all over 8.
inline double h8_d(const double* p, int k, int a) {
  const double* s = kHs[k - 1];
  double v = s[a - 1] / 8.0;
  for (int c = 0; c < 3; ++c)
    if (c != a - 1) v *= 1.0 + s[c] * p[c];
  return v;
}

// Each factor is linear, so a pure second derivative is 0. A mixed pair sums to 3, 4 or 5, so 6 −
// a − b picks the remaining ordinal, e.g. (1,3) gives 2.
inline double h8_dd(const double* p, int k, int a, int b) {
  if (a == b) return 0.0;
  const double* s = kHs[k - 1];
  const int c = 6 - a - b;  // the third ordinal
  return s[a - 1] * s[b - 1] * (1.0 + s[c - 1] * p[c - 1]) / 8.0;
}

// Indexed by ordinal minus one to name the derivative in node-range messages.
constexpr const char* kOrdinalName[3] = {"Xi", "Eta", "Zeta"};

// "<head><A>." or "<head><A><B>." for a node-range message.
void report_overflow(const char* head, int a, int b = 0) {
  // One spare byte. put stops at kMessageLength, so a long head cuts the message short instead of
  // running past the buffer, and string_view takes the length n, so no terminator is needed.
  char text[errorhandling::kMessageLength + 1];
  int n = 0;
  auto put = [&](const char* s) {
    while (*s && n < errorhandling::kMessageLength) text[n++] = *s++;
  };
  put(head);
  put(kOrdinalName[a - 1]);
  // The second name is added only for b > 0, so first-derivative callers pass one ordinal; e.g. a
  // = 1, b = 2 appends "XiEta." to the head.
  if (b > 0) put(kOrdinalName[b - 1]);
  put(".");
  // Error code −2, the same code the plain-text range messages use.
  report(-2, std::string_view(text, static_cast<std::size_t>(n)));
}

}  // namespace

// ======================================================================
namespace truss3 {

// Quadratic Lagrange forms on nodes −1, 0, +1: each is 1 at its own node and 0 at the other two,
// and the three sum to 1 for any xi.
double Truss3SF(double xi, int inode) {
  switch (inode) {
    case 1: return xi * (xi - 1.0) / 2.0;
    case 2: return 1.0 - xi * xi;
    case 3: return xi * (xi + 1.0) / 2.0;
    default: report(-2, "Warning: Overflow in Truss3SF."); return 0.0;
  }
}

// Derivatives of the forms above; they sum to 0 for any xi, e.g. at xi = 0: −0.5, 0, 0.5.
double Truss3FirstDerivSF(double xi, int inode) {
  switch (inode) {
    case 1: return xi - 0.5;
    case 2: return -2.0 * xi;
    case 3: return xi + 0.5;
    default: report(-2, "Warning: Overflow in Truss3FirstDerivSF."); return 0.0;
  }
}

}  // namespace truss3

// ======================================================================
namespace tria6 {

double Tria6SF(double xi, double eta, int inode) {
  // The range check guards t6_n, which would return the node-6 form for any other k.
  if (inode < 1 || inode > 6) {
    report(-2, "Warning: Overflow in Tria6SF.");
    return 0.0;
  }
  return t6_n(xi, eta, inode);
}

double Tria6FirstDerivSF(double xi, double eta, int inode, int idvar) {
  // The ordinal is checked before the node, so a call with both wrong reports only the ordinal.
  if (idvar < 1 || idvar > 2) {
    report(-2, "Warning: Invalid ordinal in Tria6FirstDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 6) {
    // The message names the ordinal, e.g. idvar = 2 appends "Eta." to the head.
    report_overflow("Warning: Overflow in Tria6.", idvar);
    return 0.0;
  }
  return t6_d(xi, eta, inode, idvar);
}

// Position is ignored because the quadratic forms have constant second derivatives.
double Tria6SecondDerivSF(double, double, int inode, int idvar, int iidvar) {
  if (idvar < 1 || idvar > 2) {
    report(-2, "Warning: Invalid 1st ordinal in Tria6");
    return 0.0;
  }
  if (iidvar < 1 || iidvar > 2) {
    report(-2, "Warning: Invalid 2nd ordinal in Tria6.");
    return 0.0;
  }
  // The ordinal order shapes the message, (1,2) naming XiEta and (2,1) EtaXi, though both pairs
  // give the same value.
  if (inode < 1 || inode > 6) {
    // The XiXi message carries no "Warning:" prefix.
    report_overflow(idvar == 1 && iidvar == 1 ? "Overflow in Tria6." : "Warning: Overflow in Tria6.", idvar, iidvar);
    return 0.0;
  }
  return t6_dd(inode, idvar, iidvar);
}

}  // namespace tria6

// ======================================================================
namespace quad4 {

double Quad4SF(double xi, double eta, int inode) {
  // q4_n indexes the corner sign tables by k − 1, so this check keeps k within 1..4.
  if (inode < 1 || inode > 4) {
    report(-2, "Warning: Overflow in Quad4SF.");
    return 0.0;
  }
  return q4_n(xi, eta, inode);
}

double Quad4FirstDerivSF(double xi, double eta, int inode, int idvar) {
  if (idvar < 1 || idvar > 2) {
    report(-2, "Warning: Invalid 1st ordinal in Quad4FirstDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 4) {
    report_overflow("Warning: Overflow in Quad4FirstDerivSF.", idvar);
    return 0.0;
  }
  return q4_d(xi, eta, inode, idvar);
}

}  // namespace quad4

// ======================================================================
namespace quad8 {

double Quad8SF(double xi, double eta, int inode) {
  // q8_n indexes the sign tables for k ≤ 4 and treats any k above 7 as node 8, so this check keeps
  // both cases in range.
  if (inode < 1 || inode > 8) {
    report(-2, "Warning: Overflow in Quad8SF.");
    return 0.0;
  }
  return q8_n(xi, eta, inode);
}

double Quad8FirstDerivSF(double xi, double eta, int inode, int idvar) {
  if (idvar < 1 || idvar > 2) {
    report(-2, "Warning: Invalid 1st ordinal in Quad8FirstDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 8) {
    report_overflow("Warning: Overflow in Quad8FirstDerivSF.", idvar);
    return 0.0;
  }
  return q8_d(xi, eta, inode, idvar);
}

double Quad8SecondDerivSF(double xi, double eta, int inode, int idvar, int iidvar) {
  // Checks run first ordinal, second ordinal, then node; only the node message names the ordinals.
  if (idvar < 1 || idvar > 2) {
    report(-2, "Warning: Invalid 1st ordinal in Quad8SecondDerivSF");
    return 0.0;
  }
  if (iidvar < 1 || iidvar > 2) {
    report(-2, "Warning: Invalid ordinal in Quad8SecondDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 8) {
    report_overflow("Warning: Overflow in Quad8SecondDerivSF.", idvar, iidvar);
    return 0.0;
  }
  return q8_dd(xi, eta, inode, idvar, iidvar);
}

}  // namespace quad8

// ======================================================================
namespace hex8 {

double Hex8SF(double xi, double eta, double zeta, int inode) {
  // kHs is indexed by k − 1, so the check keeps k within 1..8.
  if (inode < 1 || inode > 8) {
    report(-2, "Warning: Overflow in Hex8SF.");
    return 0.0;
  }
  // The coordinates are packed into an array so the helpers can pick factors by ordinal.
  const double p[3] = {xi, eta, zeta};
  return h8_n(p, inode);
}

double Hex8FirstDerivSF(double xi, double eta, double zeta, int inode, int idvar) {
  if (idvar < 1 || idvar > 3) {
    report(-2, "Warning: Invalid 1st ordinal in Hex8FirstDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 8) {
    report_overflow("Warning: Overflow in Hex8FirstDerivSF.", idvar);
    return 0.0;
  }
  const double p[3] = {xi, eta, zeta};
  return h8_d(p, inode, idvar);
}

// Equal ordinals pass the checks and yield 0 from h8_dd.
double Hex8SecondDerivSF(double xi, double eta, double zeta, int inode, int idvar, int iidvar) {
  if (idvar < 1 || idvar > 3) {
    report(-2, "Warning: Invalid 1st ordinal in Hex8SecondDerivSF");
    return 0.0;
  }
  if (iidvar < 1 || iidvar > 3) {
    report(-2, "Warning: Invalid 2nd ordinal in Hex8SecondDerivSF.");
    return 0.0;
  }
  if (inode < 1 || inode > 8) {
    report_overflow("Warning: Overflow in Hex8SecondDerivSF.", idvar, iidvar);
    return 0.0;
  }
  const double p[3] = {xi, eta, zeta};
  return h8_dd(p, inode, idvar, iidvar);
}

}  // namespace hex8

// ======================================================================
namespace elementhandling {

void Tria6ShapeFunMatrix(double xi, double eta, double* nshape) {
  // N(k, c) addresses row k, column c of nshape through the mat view. The unchecked helpers are
  // called directly, so nothing is reported.
  auto N = mat(nshape, 6, 6);
  for (int k = 1; k <= 6; ++k) {
    N(k, 1) = t6_n(xi, eta, k);
    N(k, 2) = t6_d(xi, eta, k, 1);
    N(k, 3) = t6_d(xi, eta, k, 2);
    // The second-derivative columns do not depend on xi and eta.
    N(k, 4) = t6_dd(k, 1, 1);
    N(k, 5) = t6_dd(k, 2, 2);
    N(k, 6) = t6_dd(k, 1, 2);
  }
}

void Quad4ShapeFunMatrix(double xi, double eta, double* nshape) {
  auto N = mat(nshape, 4, 3);
  for (int k = 1; k <= 4; ++k) {
    N(k, 1) = q4_n(xi, eta, k);
    N(k, 2) = q4_d(xi, eta, k, 1);
    N(k, 3) = q4_d(xi, eta, k, 2);
  }
}

void Quad8ShapeFunMatrix(double xi, double eta, double* nshape) {
  // Same six columns in the same order as the triangle, so code reading an inodes×6 matrix can
  // take either.
  auto N = mat(nshape, 8, 6);
  for (int k = 1; k <= 8; ++k) {
    N(k, 1) = q8_n(xi, eta, k);
    N(k, 2) = q8_d(xi, eta, k, 1);
    N(k, 3) = q8_d(xi, eta, k, 2);
    N(k, 4) = q8_dd(xi, eta, k, 1, 1);
    N(k, 5) = q8_dd(xi, eta, k, 2, 2);
    N(k, 6) = q8_dd(xi, eta, k, 1, 2);
  }
}

void Hex8ShapeFunMatrix(double xi, double eta, double zeta, double* nshape) {
  // Nine columns: the pure second derivatives are identically 0 and the eta-zeta mixed derivative
  // has no column.
  auto N = mat(nshape, 8, 9);
  const double p[3] = {xi, eta, zeta};
  for (int k = 1; k <= 8; ++k) {
    N(k, 1) = h8_n(p, k);
    N(k, 2) = h8_d(p, k, 1);
    N(k, 3) = h8_d(p, k, 2);
    N(k, 4) = h8_d(p, k, 3);
    N(k, 5) = N(k, 6) = N(k, 7) = 0.0;
    N(k, 8) = h8_dd(p, k, 1, 2);
    N(k, 9) = h8_dd(p, k, 1, 3);
  }
}

}  // namespace elementhandling
}  // namespace taviro
