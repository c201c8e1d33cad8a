"""Generates src/delamination/dg8_energy.hpp: the strain energy U of the
eight-parameter postbuckled ellipse model, its gradient f and its second
derivatives df, as exact closed forms.

Model (x, y from the centre of the ellipse, xi = x/a, eta = y/b,
S = 1 - xi^2 - eta^2):
  u = S (p1 xi + p2 eta),  v = S (q1 xi + q2 eta),
  w = S^2 (r1 + r2 xi^2 + r3 eta^2 + r4 xi eta);
  ex = ex0 + u,x + w,x^2 / 2,  ey = ey0 + v,y + w,y^2 / 2,
  gxy = gxy0 + u,y + v,x + w,x w,y;  kx = -w,xx, ky = -w,yy, kxy = -2 w,xy;
  U = 1/2 int_E (e^T A e + 2 e^T B k + k^T D k) dx dy
with A, B, D symmetric, read through their upper triangles.

The integrand is expanded as a polynomial in xi, eta, the parameters, the
applied strains, the 18 stiffness entries and 1/a, 1/b; every monomial
xi^(2m) eta^(2n) is integrated over the unit disc exactly,
Gamma(m + 1/2) Gamma(n + 1/2) / Gamma(m + n + 2)
  = pi (2m - 1)!! (2n - 1)!! / (2^(m + n) (m + n + 1)!),
and dx dy = a b dxi deta.  f and df are the exact derivatives of the
result.  The emitted code sums, per output, the terms of each stiffness
entry and power of a and b.

Run from the repository root:  python3 tools/dg8_energy.py
(`generate()` returns the text; the tests compare it with the file).
"""
import math
import pathlib
from fractions import Fraction

from sympy.polys.domains import QQ
from sympy.polys.rings import ring

PAR = ["p1", "p2", "q1", "q2", "r1", "r2", "r3", "r4"]
EPS = ["ex0", "ey0", "gxy0"]
STF = ["A11", "A12", "A16", "A22", "A26", "A66", "B11", "B12", "B16", "B22", "B26", "B66",
       "D11", "D12", "D16", "D22", "D26", "D66"]
VARS = PAR + EPS
TARGET = pathlib.Path(__file__).resolve().parent.parent / "src" / "delamination" / "dg8_energy.hpp"


def _double_factorial(n):
    return 1 if n <= 0 else n * _double_factorial(n - 2)


def _moment(m2, n2):
    """int over the unit disc of xi^m2 eta^n2, in units of pi."""
    if m2 % 2 or n2 % 2:
        return Fraction(0)
    m, n = m2 // 2, n2 // 2
    return Fraction(_double_factorial(2 * m - 1) * _double_factorial(2 * n - 1),
                    2 ** (m + n) * math.factorial(m + n + 1))


def energy():
    """U / pi as {(exponents of VARS, stiffness index, power of a, power of b): Fraction}."""
    names = ["xi", "eta"] + VARS + STF + ["ia", "ib"]
    _, *gens = ring(",".join(names), QQ)
    g = dict(zip(names, gens))
    xi, eta, ia, ib = g["xi"], g["eta"], g["ia"], g["ib"]
    S = 1 - xi**2 - eta**2
    u = S * (g["p1"] * xi + g["p2"] * eta)
    v = S * (g["q1"] * xi + g["q2"] * eta)
    w = S**2 * (g["r1"] + g["r2"] * xi**2 + g["r3"] * eta**2 + g["r4"] * xi * eta)

    def dx(f):
        return f.diff(xi) * ia

    def dy(f):
        return f.diff(eta) * ib

    wx, wy = dx(w), dy(w)
    e = [g["ex0"] + dx(u) + wx**2 / 2, g["ey0"] + dy(v) + wy**2 / 2, g["gxy0"] + dy(u) + dx(v) + wx * wy]
    k = [-dx(wx), -dy(wy), -2 * dy(wx)]

    def sym(m):
        return [[g[m + "11"], g[m + "12"], g[m + "16"]], [g[m + "12"], g[m + "22"], g[m + "26"]],
                [g[m + "16"], g[m + "26"], g[m + "66"]]]

    A, B, D = sym("A"), sym("B"), sym("D")
    integrand = 0
    for i in range(3):
        for j in range(3):
            integrand += e[i] * A[i][j] * e[j] + 2 * e[i] * B[i][j] * k[j] + k[i] * D[i][j] * k[j]
    nv, ns = len(VARS), len(STF)
    out = {}
    for mon, c in (integrand / 2).items():
        mo = _moment(mon[0], mon[1])
        if mo == 0:
            continue
        vexp = tuple(mon[2:2 + nv])
        sexp = mon[2 + nv:2 + nv + ns]
        s = sexp.index(1)  # linear in exactly one stiffness entry
        key = (vexp, s, 1 - mon[-2], 1 - mon[-1])
        out[key] = out.get(key, 0) + Fraction(c.numerator, c.denominator) * mo
    return {k: v for k, v in out.items() if v != 0}


def derivative(poly, var):
    i = VARS.index(var)
    out = {}
    for (vexp, s, na, nb), c in poly.items():
        if vexp[i] == 0:
            continue
        e = list(vexp)
        e[i] -= 1
        key = (tuple(e), s, na, nb)
        out[key] = out.get(key, 0) + c * vexp[i]
    return {k: v for k, v in out.items() if v != 0}


def _monomial(vexp):
    f = []
    for name, p in zip(VARS, vexp):
        f += [name] * p
    return "*".join(f) if f else "1.0"


def _literal(c):
    if c.denominator == 1:
        return f"{c.numerator}.0"
    return f"({c.numerator}.0 / {c.denominator}.0)"


def _sum(poly, target, lines, indent="  "):
    groups = {}
    for (vexp, s, na, nb), c in sorted(poly.items()):
        groups.setdefault((s, na, nb), []).append((vexp, c))
    for (s, na, nb), terms in sorted(groups.items()):
        body = " + ".join(f"{_literal(c)} * {_monomial(v)}" for v, c in terms)
        lines.append(f"{indent}{target} += k.{STF[s]} * ab({na}, {nb}) * ({body});")


def generate():
    U = energy()
    f = {v: derivative(U, v) for v in PAR}
    powers = {(na, nb) for (_, _, na, nb) in U}
    amin, amax = min(p[0] for p in powers), max(p[0] for p in powers)
    bmin, bmax = min(p[1] for p in powers), max(p[1] for p in powers)
    L = []
    L += ["// Generated by tools/dg8_energy.py: do not edit.  Strain energy U of the",
          "// eight-parameter postbuckled ellipse model, its gradient f and its second",
          "// derivatives df, exact closed forms (integrals over the ellipse taken",
          "// monomial by monomial).  Included by dg8.cpp only.",
          "#pragma once", "", "namespace taviro::dg8::generated {", "",
          "// The 18 stiffness entries the model reads.",
          "struct Stiffness {", "  double " + ", ".join(STF) + ";", "};", "",
          f"// pi a^i b^j for i in {amin}..{amax}, j in {bmin}..{bmax}.",
          "class Scale {", " public:",
          "  Scale(double a, double b) {",
          f"    double pa = 1.0, pb = 1.0;",
          f"    for (int i = 0; i <= {max(amax, -amin)}; ++i) {{",
          f"      if (i <= {amax}) ap_[i - ({amin})] = pa;",
          f"      if (-i >= {amin}) ap_[-i - ({amin})] = 1.0 / pa;",
          f"      if (i <= {bmax}) bp_[i - ({bmin})] = pb;",
          f"      if (-i >= {bmin}) bp_[-i - ({bmin})] = 1.0 / pb;",
          "      pa *= a;", "      pb *= b;", "    }", "  }",
          f"  double operator()(int i, int j) const {{ return 3.141592653589793 * ap_[i - ({amin})] * bp_[j - ({bmin})]; }}",
          "", " private:",
          f"  double ap_[{amax - amin + 1}];", f"  double bp_[{bmax - bmin + 1}];", "};", ""]
    unpack = ["  const double p1 = v[0], p2 = v[1], q1 = v[2], q2 = v[3];",
              "  const double r1 = v[4], r2 = v[5], r3 = v[6], r4 = v[7];",
              "  const double ex0 = e[0], ey0 = e[1], gxy0 = e[2];",
              "  (void)p1, (void)p2, (void)q1, (void)q2, (void)r1, (void)r2, (void)r3, (void)r4;",
              "  (void)ex0, (void)ey0, (void)gxy0;"]
    L += ["// U(v; e).", "inline double Energy(const double* v, const double* e, const Stiffness& k, const Scale& ab) {"]
    L += unpack + ["  double u = 0.0;"]
    _sum(U, "u", L)
    L += ["  return u;", "}", ""]
    L += ["// f(8) = dU/dv.", "inline void Gradient(const double* v, const double* e, const Stiffness& k, const Scale& ab,",
          "                     double* f) {"]
    L += unpack
    for i, p in enumerate(PAR):
        L.append(f"  f[{i}] = 0.0;")
        _sum(f[p], f"f[{i}]", L)
    L += ["}", ""]
    L += ["// df(8,8) = d2U/dv dv, column-major, symmetric.",
          "inline void Hessian(const double* v, const double* e, const Stiffness& k, const Scale& ab, double* df) {"]
    L += unpack
    for j, pj in enumerate(PAR):
        for i, pi in enumerate(PAR):
            if i > j:
                continue
            L.append(f"  {{\n    double t = 0.0;")
            _sum(derivative(f[pj], pi), "t", L, indent="    ")
            L.append(f"    df[{i + 8 * j}] = t;")
            if i != j:
                L.append(f"    df[{j + 8 * i}] = t;")
            L.append("  }")
    L += ["}", "", "}  // namespace taviro::dg8::generated", ""]
    return "\n".join(L)


if __name__ == "__main__":
    TARGET.write_text(generate())
    print(f"wrote {TARGET}")
