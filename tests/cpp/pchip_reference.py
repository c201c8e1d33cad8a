#!/usr/bin/env python3
"""Reference tables for the cubic Hermite tests (test_pchip_reference.cpp).

Run once with numpy and scipy installed; the printed C++ arrays are pasted
into the test program, which then needs neither.  The oracles are
scipy.interpolate.PchipInterpolator (monotone derivatives, integrals with the
end cubics continued), CubicSpline with not-a-knot ends, BSpline built from the
knots and coefficients of the B-spline form, and numpy polynomial fits for the
three- and four-point end formulas.

    python3 tests/cpp/pchip_reference.py > /tmp/pchip_reference.inc
"""
import numpy as np
from scipy.interpolate import BSpline, CubicSpline, PchipInterpolator


def arr(name, values, ctype="double"):
    body = ",\n    ".join(
        ", ".join(repr(float(v)) for v in values[i:i + 4]) for i in range(0, len(values), 4)
    )
    return f"constexpr {ctype} {name}[{len(values)}] = {{\n    {body}}};"


def iarr(name, values):
    return f"constexpr int {name}[{len(values)}] = {{{', '.join(str(int(v)) for v in values)}}};"


rng = np.random.default_rng(20240531)
out = []

# Data sets: strictly increasing data, data with extrema and flat runs.
n1 = 12
x1 = np.cumsum(rng.uniform(0.2, 1.5, n1)) - 1.0
y1 = np.cumsum(rng.uniform(0.0, 2.0, n1))
n2 = 15
x2 = np.sort(rng.uniform(-3.0, 4.0, n2))
y2 = rng.normal(0.0, 1.0, n2)
y2[5] = y2[6] = y2[7]  # a flat run
y2[11] = y2[10]
sets = {"mono": (x1, y1), "wavy": (x2, y2)}

for tag, (x, y) in sets.items():
    p = PchipInterpolator(x, y)
    cs = CubicSpline(x, y, bc_type="not-a-knot")
    out.append(arr(f"k_{tag}_x", x))
    out.append(arr(f"k_{tag}_y", y))
    out.append(arr(f"k_{tag}_pchip_d", p.derivative()(x)))
    out.append(arr(f"k_{tag}_spline_d", cs.derivative()(x)))
    # Integrals over random intervals, inside and beyond the data range.
    lo, hi = x[0], x[-1]
    span = hi - lo
    a = rng.uniform(lo - 0.3 * span, hi + 0.3 * span, 24)
    b = rng.uniform(lo - 0.3 * span, hi + 0.3 * span, 24)
    a[:4] = [x[2], x[0], lo - 0.1 * span, hi]  # exact breakpoints, an outer point
    b[:4] = [x[7], x[-1], lo - 0.05 * span, hi + 0.2 * span]
    out.append(arr(f"k_{tag}_a", a))
    out.append(arr(f"k_{tag}_b", b))
    out.append(arr(f"k_{tag}_integral", [p.integrate(ai, bi, extrapolate=True) for ai, bi in zip(a, b)]))
    # Values between and beyond the breakpoints.
    xe = np.concatenate([rng.uniform(lo - 0.2 * span, hi + 0.2 * span, 20), x[[0, 3, -1]]])
    out.append(arr(f"k_{tag}_xe", xe))
    out.append(arr(f"k_{tag}_fe", p(xe)))
    out.append(arr(f"k_{tag}_de", p.derivative()(xe)))

# Splines with given end slopes and given end second derivatives.
x, y = sets["wavy"]
out.append(arr("k_wavy_clamped_d", CubicSpline(x, y, bc_type=((1, 0.5), (1, -1.2))).derivative()(x)))
out.append(arr("k_wavy_second_d", CubicSpline(x, y, bc_type=((2, 0.3), (2, -0.7))).derivative()(x)))
out.append(arr("k_wavy_mixed_d", CubicSpline(x, y, bc_type=((1, 2.0), "not-a-knot")).derivative()(x)))

# Small cases of the not-a-knot spline: three and four points.
for m in (3, 4, 5):
    x = np.sort(rng.uniform(0.0, 3.0, m))
    y = rng.normal(0.0, 1.0, m)
    out.append(arr(f"k_nak{m}_x", x))
    out.append(arr(f"k_nak{m}_y", y))
    out.append(arr(f"k_nak{m}_d", CubicSpline(x, y, bc_type="not-a-knot").derivative()(x)))

# B-spline form of the monotone interpolant of the first set, per knot type.
x, y = sets["mono"]
d = PchipInterpolator(x, y).derivative()(x)
n = len(x)
xe = np.sort(rng.uniform(x[0], x[-1], 16))
xe = np.concatenate([xe, x[[0, 5, -1]]])
out.append(arr("k_bs_xe", xe))
for knotyp in (0, 1, 2):
    t = np.repeat(x, 2)
    if knotyp == 0:
        t0, t1 = x[0], x[-1]
    elif knotyp == 1:
        t0, t1 = x[0] - (x[1] - x[0]), x[-1] + (x[-1] - x[-2])
    else:
        t0, t1 = x[0] - (x[-1] - x[-2]), x[-1] + (x[1] - x[0])
    t = np.concatenate([[t0, t0], t, [t1, t1]])
    c = np.empty(2 * n)
    for k in range(n):
        c[2 * k] = y[k] - (t[2 * k + 2] - t[2 * k]) * d[k] / 3
        c[2 * k + 1] = y[k] + (t[2 * k + 4] - t[2 * k + 2]) * d[k] / 3
    spl = BSpline(t, c, 3, extrapolate=False)
    # The B-spline form is the Hermite function itself.
    assert np.allclose(spl(xe[:-1]), PchipInterpolator(x, y)(xe[:-1]), rtol=1e-12, atol=1e-12)
    out.append(arr(f"k_bs{knotyp}_t", t))
    out.append(arr(f"k_bs{knotyp}_c", c))
    # At the last knot BSpline takes the limit from the left, like dbvalu.
    out.append(arr(f"k_bs{knotyp}_f", spl(xe)))
    out.append(arr(f"k_bs{knotyp}_d", spl.derivative(1)(xe)))
    out.append(arr(f"k_bs{knotyp}_d2", spl.derivative(2)(xe)))

# End derivatives of the polynomials through the first and last 3 and 4
# points of the second set.
x, y = sets["wavy"]
ends = []
for k in (3, 4):
    pb = np.polyfit(x[:k], y[:k], k - 1)
    pe = np.polyfit(x[-k:], y[-k:], k - 1)
    ends += [np.polyval(np.polyder(pb), x[0]), np.polyval(np.polyder(pe), x[-1])]
out.append(arr("k_wavy_poly_end_d", ends))

print("\n".join(out))
