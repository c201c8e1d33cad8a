"""Transverse normal stress of flat shells from equilibrium
(`laminate.getnormalstressfrombottom`, `getnormalstressfromtop`) on stacks
whose ply bottom and middle can lie symmetric about the mid-plane.

A ply whose bottom is minus its middle (a [t/2t] stack: thickness below the
ply equal to the thickness above it plus half the ply) makes the parabola
through the ply's three table values meet x1 = -x2.  Oracles: equilibrium
(the jump through the thickness is -(dQxz/dx + dQyz/dy), both directions of
integration agree) and numpy.polyfit parabolas of the same table values,
integrated with numpy.polyint.
"""
import numpy as np
import pytest

_taviro = pytest.importorskip("_taviro")
lt = _taviro.laminate
eh = _taviro.errorhandling

PLY = np.array([181000.0, 10300.0, 10300.0, 0.28, 0.28, 0.40, 7170.0, 7170.0, 3700.0])  # T300/5208, MPa
RNG = np.random.default_rng(8201)


def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def f_table(angles, thick):
    """The library's ply z table and f table of one section."""
    n = len(angles)
    sl = F(np.ones((n, 1)), np.int32)
    t = F(np.reshape(thick, (n, 1)))
    z = lt.getsectionzcoord(sl, t)
    tab = lt.getsectionfmatrix(sl, F(np.reshape(angles, (n, 1))), t, z, F(np.tile(PLY[:, None, None], (1, n, 1))))
    return z[:, 0], tab[:, :, 0]


def polyfit_reference(rdx, rdy, z, tab):
    """sigma33 from 0 at the bottom: per ply the numpy parabola through the
    load -(f11 rdy1 + f21 rdy2 + f12 rdx1 + f22 rdx2) at its three heights,
    integrated exactly."""
    load = -(tab[:, 0] * rdy[0] + tab[:, 1] * rdy[1] + tab[:, 2] * rdx[0] + tab[:, 3] * rdx[1])
    out = [0.0]
    for i in range(len(z) // 2):
        zz = z[2 * i:2 * i + 3]
        prim = np.polyint(np.polyfit(zz, load[2 * i:2 * i + 3], 2))
        out += [out[2 * i] + np.polyval(prim, zz[k]) - np.polyval(prim, zz[0]) for k in (1, 2)]
    return np.array(out)


def random_stacks():
    stacks = [([0.0, 90.0], [0.2, 0.4]), ([0.0, 90.0], [0.125, 0.25]), ([45.0, -45.0], [1.0, 2.0]),
              ([0.0, 0.0, 90.0], [0.25, 0.25, 0.125])]
    for _ in range(12):                                   # [t/2t] with random t and angles
        t = RNG.uniform(0.05, 2.0)
        stacks.append((list(RNG.uniform(-90, 90, 2)), [t, 2 * t]))
    for _ in range(12):                                   # random stacks, thickness 1 mm
        n = int(RNG.integers(1, 7))
        th = RNG.uniform(0.1, 1.0, n)
        stacks.append((list(RNG.uniform(-90, 90, n)), list(th / th.sum())))
    return stacks


@pytest.fixture(autouse=True)
def nothing_reported():
    eh.rsxerr(True)
    yield
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("angles,thick", random_stacks())
def test_normal_stress_from_bottom_and_top_agree_with_equilibrium(angles, thick):
    z, tab = f_table(angles, thick)
    for _ in range(3):
        rdx, rdy = RNG.normal(size=2), RNG.normal(size=2)
        jump = -(rdx[1] + rdy[0])                        # -(dQxz/dx + dQyz/dy)
        scale = np.abs(rdx).sum() + np.abs(rdy).sum()
        up = lt.getnormalstressfrombottom(F(rdx), F(rdy), F(z), F(tab))
        down = lt.getnormalstressfromtop(F(rdx), F(rdy), jump, F(z), F(tab))
        assert np.all(np.isfinite(up)) and np.all(np.isfinite(down))
        np.testing.assert_allclose(up[-1], jump, rtol=0, atol=1e-12 * scale)
        np.testing.assert_allclose(down[0], 0.0, rtol=0, atol=1e-12 * scale)
        np.testing.assert_allclose(up, down, rtol=0, atol=1e-12 * scale)
        np.testing.assert_allclose(up, polyfit_reference(rdx, rdy, z, tab), rtol=0, atol=1e-11 * scale)


def test_zero_ninety_with_the_second_ply_twice_as_thick():
    # [0/90] T300, 0.2/0.4 mm, dQxz/dx = -2 N/mm^2: the second ply's bottom
    # (-0.1) is minus its middle (0.1).  Equilibrium puts 2 at the top face.
    z, tab = f_table([0.0, 90.0], [0.2, 0.4])
    assert abs(z[2] + z[3]) < 1e-16
    rdx, rdy = np.array([0.0, -2.0]), np.zeros(2)
    up = lt.getnormalstressfrombottom(F(rdx), F(rdy), F(z), F(tab))
    down = lt.getnormalstressfromtop(F(rdx), F(rdy), 2.0, F(z), F(tab))
    np.testing.assert_allclose(up, polyfit_reference(rdx, rdy, z, tab), atol=1e-13)
    np.testing.assert_allclose(up[-1], 2.0, atol=1e-13)
    np.testing.assert_allclose(down, up, atol=1e-13)
