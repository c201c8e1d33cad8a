"""Derivation of the sublaminate Ritz coefficient tables with sympy.

The deflection of a buckled sublaminate is w = env(xi, eta) * f_k with the
six functions f = {1, xi, eta, xi*eta, xi**2, eta**2} and xi = x/a,
eta = y/b:

* ellipse: env = (1 - xi**2 - eta**2)**2 over the unit disc, factor 1/(2 pi);
* rectangle: env = (1 - xi**2)**2 (1 - eta**2)**2 over [-1, 1]**2, factor 1/2;
* rectangle, tangent variant: env = (1 - xi**2)(1 - eta**2) over
  [-1, 1]**2, factor 1/2.

Bending tables (weights of D11, D22, D12 + 2 D66, D16, D26):
  KK1 = int w_i,xx w_j,xx          KK2 = int w_i,yy w_j,yy
  KK3 = 2 int w_i,xy w_j,xy
  KK4 = 2 int (w_i,xx w_j,xy + w_i,xy w_j,xx)
  KK5 = 2 int (w_i,yy w_j,xy + w_i,xy w_j,yy)
Geometric tables (weights of Nx, Ny, Nxy):
  KG1 = int w_i,x w_j,x   KG2 = int w_i,y w_j,y
  KG3 = int (w_i,x w_j,y + w_i,y w_j,x)

sympy multiplies and differentiates the polynomials; the integrals are taken
monomial by monomial with closed forms (over the disc through the Beta
function) in exact fractions.
Run as a script it prints the tables.
"""
import functools
import math
from fractions import Fraction

import sympy as sp

XI, ETA = sp.symbols("xi eta")
FUNCTIONS = [sp.Integer(1), XI, ETA, XI * ETA, XI**2, ETA**2]
# (envelope, domain, factor); over the disc the factor 1/(2 pi) is applied as
# 1/2 to the integrals taken in units of pi.
ENVELOPES = {
    "ellipse": ((1 - XI**2 - ETA**2) ** 2, "disc"),
    "rectangle": ((1 - XI**2) ** 2 * (1 - ETA**2) ** 2, "square"),
    "recttang": ((1 - XI**2) * (1 - ETA**2), "square"),
}
FACTOR = Fraction(1, 2)


def _double_factorial(n):
    return 1 if n <= 0 else n * _double_factorial(n - 2)


def _monomial_integral(p, q, domain):
    """int xi^p eta^q over [-1, 1]^2, or over the unit disc in units of pi:
    2 Gamma((p+1)/2) Gamma((q+1)/2) / (Gamma((p+q)/2 + 1) (p + q + 2))
    = 2 pi (p-1)!! (q-1)!! / (2^((p+q)/2) ((p+q)/2)! (p + q + 2))."""
    if p % 2 or q % 2:
        return Fraction(0)
    if domain == "square":
        return Fraction(2, p + 1) * Fraction(2, q + 1)
    m = (p + q) // 2
    return Fraction(2 * _double_factorial(p - 1) * _double_factorial(q - 1),
                    2**m * math.factorial(m) * (p + q + 2))


def _integral(poly, domain):
    total = Fraction(0)
    for (p, q), c in poly.terms():
        c = sp.Rational(c)
        total += Fraction(int(c.p), int(c.q)) * _monomial_integral(p, q, domain)
    return total


def _table(kernel, env, domain):
    w = [sp.Poly(env * f, XI, ETA) for f in FUNCTIONS]
    out = [[None] * 6 for _ in range(6)]
    for i in range(6):
        for j in range(i, 6):
            out[i][j] = out[j][i] = FACTOR * _integral(kernel(w[i], w[j]), domain)
    return out


def _d(f, *v):
    """Derivative as sympy.diff spells it: _d(f, XI, 2), _d(f, XI, ETA)."""
    last = None
    for x in v:
        if isinstance(x, int):
            for _ in range(x - 1):
                f = f.diff(last)
        else:
            f, last = f.diff(x), x
    return f


KK_KERNELS = [
    lambda u, v: _d(u, XI, 2) * _d(v, XI, 2),
    lambda u, v: _d(u, ETA, 2) * _d(v, ETA, 2),
    lambda u, v: 2 * _d(u, XI, ETA) * _d(v, XI, ETA),
    lambda u, v: 2 * (_d(u, XI, 2) * _d(v, XI, ETA) + _d(u, XI, ETA) * _d(v, XI, 2)),
    lambda u, v: 2 * (_d(u, ETA, 2) * _d(v, XI, ETA) + _d(u, XI, ETA) * _d(v, ETA, 2)),
]
KG_KERNELS = [
    lambda u, v: _d(u, XI) * _d(v, XI),
    lambda u, v: _d(u, ETA) * _d(v, ETA),
    lambda u, v: _d(u, XI) * _d(v, ETA) + _d(u, ETA) * _d(v, XI),
]


@functools.lru_cache(maxsize=None)
def tables():
    """{(shape, 'kk' | 'kg', number): 6 x 6 nested list of exact Fractions}."""
    out = {}
    for shape, (env, domain) in ENVELOPES.items():
        for k, kern in enumerate(KK_KERNELS, 1):
            out[(shape, "kk", k)] = _table(kern, env, domain)
        for k, kern in enumerate(KG_KERNELS, 1):
            out[(shape, "kg", k)] = _table(kern, env, domain)
    return out


if __name__ == "__main__":
    for key, t in tables().items():
        print(key)
        for row in t:
            print("   ", [str(x) for x in row])
