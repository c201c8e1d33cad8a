"""The implicit impactor's Hertz contact (contact law 1) against a root
solved in mpmath.

With the compliance c of the structure and the time integration, the
contact force F and the overlap D of the impactor's free flight satisfy
F = k (D - c F)^(3/2): the element solves it as a cubic in z = sqrt(D - c F)
and takes F = k z^3.  The reference solves F = k (D - c F)^(3/2) itself at
60 digits, with k = 4/3 E* sqrt(R) written out from the properties.
"""
import math

import mpmath
import numpy as np
import pytest

import _taviro
from conftest import fortran
from test_impactor_implicit import DT, MASS, PARAMS, clean  # noqa: F401  (clean: the element's module state)

tl = _taviro.toplevel
eh = _taviro.errorhandling


def contact_force(e1, nu1, e2, nu2, r1, cs, D):
    """The force the element stores for an overlap D with the structural
    compliance cs in state slot 14."""
    #        E1  nu1  E2  nu2 energy mass  R1  R2   curv curv2 start  k    p
    props = [e1, nu1, e2, nu2, 5.0, MASS, r1, 0.0, 0.0, 0.0, 0.0, 5e4, 1.2]
    coords = np.zeros((3, 2), order="F")
    coords[2, 1] = 1.0
    u = np.zeros(6)
    du = np.zeros((6, 1), order="F")
    du[5, 0] = 1e-3
    z = np.zeros(6)
    sv = np.zeros(20)
    sv[13] = cs
    rec = np.zeros(20)
    rec[3] = D  # impactor displacement at rest: the free-flight position is D
    rec[6] = MASS
    out = tl.uel_impact(fortran(sv), np.zeros(8), 1, fortran(props), coords, u, du, z, z, 0, fortran([1.0, 1.0]),
                        DT, 3, 1, 1, fortran(PARAMS), 0, np.zeros(1, np.int32), np.zeros(1),
                        np.zeros((2, 1, 2), order="F"), fortran((11, 1, 1, 0, 0), np.int32), np.zeros(1), 1.0,
                        fortran((1, 0), np.int32), 0.0, fortran(rec))
    assert eh.errstat == 0
    return out[-1][0]


def reference_force(e1, nu1, e2, nu2, r1, cs, D):
    with mpmath.workdps(60):
        estar = 1 / ((1 - mpmath.mpf(nu1) ** 2) / e1 + (1 - mpmath.mpf(nu2) ** 2) / e2)
        k = mpmath.mpf(4) / 3 * estar * mpmath.sqrt(r1)
        c = mpmath.mpf(cs) + mpmath.mpf(PARAMS[1]) * mpmath.mpf(DT) ** 2 / MASS
        D = mpmath.mpf(D)
        # g falls from k D^(3/2) at F = 0 to -D/c at F = D/c: bisection.
        lo, hi = mpmath.mpf(0), D / c
        for _ in range(260):
            mid = (lo + hi) / 2
            if k * (D - c * mid) ** mpmath.mpf(1.5) - mid > 0:
                lo = mid
            else:
                hi = mid
        return float((lo + hi) / 2)


def extreme(k, c):
    """E1 = E2 (Poisson 0) and the structural compliance that give the
    stiffness k with R = 8 and the total compliance c."""
    e = 2.0 * k * 3.0 / 4.0 / math.sqrt(8.0)
    return (e, 0.0, e, 0.0, 8.0, c - PARAMS[1] * DT ** 2 / MASS)


CASES = {
    # N, mm: steel on a composite plate, a stiff and a soft structure
    "N-mm": [((210e3, 0.3, 9e3, 0.32, 8.0, cs), D) for cs in (1e-6, 1e-4, 1e-2) for D in (1e-4, 1e-3, 1e-2, 0.05)],
    # N, m: the same in SI
    "SI": [((210e9, 0.3, 9e9, 0.32, 8e-3, cs), D) for cs in (1e-9, 1e-7, 1e-5) for D in (1e-7, 1e-6, 1e-5, 5e-5)],
    # before: 0.04 %, 0.8 % and 6 % off at these overlaps
    "extreme": [(extreme(133.0, 1.5e-8), D) for D in (1e-2, 1e-3, 1e-4)],
}


@pytest.mark.parametrize("units", sorted(CASES))
def test_hertz_contact_force_is_the_root_solved_in_mpmath(units):
    for props, D in CASES[units]:
        F = contact_force(*props, D)
        want = reference_force(*props, D)
        assert F == pytest.approx(want, rel=1e-12), (props, D)
