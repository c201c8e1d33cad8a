"""Adapters of `_taviro.elementhandling` between element stress layouts and
full 3-D vectors and tangents.

Oracles: numpy (tensor permutation of axes 2 and 3 of a stress and of a
fourth-order stiffness, the Schur complement that condenses the 33
direction, linear solves), and the closed-form plane-stress stiffness of an
isotropic material, E/(1 - nu^2) [[1, nu, 0], [nu, 1, 0], [0, 0, (1 - nu)/2]].
"""
import itertools

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _taviro
from conftest import check_routines, fortran

eh = _taviro.errorhandling
el = _taviro.elementhandling
FAST = settings(max_examples=40, deadline=None)

ROUTINES = ["get3dinputfromelem", "get3dstressfromplanestress", "get3dstressfromplanestrain", "get3dstressfromhex",
            "getelemoutputfrom3d", "getplanestressoutputfrom3d", "getplanestrainoutputfrom3d",
            "gethexoutputfrom3d", "getplanestressepszz"]

NYE = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
SWAP23 = np.array([[1.0, 0, 0], [0, 0, 1], [0, 1, 0]])


def tensor(v):
    t = np.zeros((3, 3))
    for c, (i, j) in zip(v, NYE):
        t[i, j] = t[j, i] = c
    return t


def nye(t):
    return np.array([t[i, j] for i, j in NYE])


def stiffness_tensor(c6):
    """C_ijkl of a Nye stiffness (stress = C6 engineering strain)."""
    c = np.zeros((3, 3, 3, 3))
    for (a, (i, j)), (b, (k, l)) in itertools.product(enumerate(NYE), repeat=2):
        for p, q in {(i, j), (j, i)}:
            for r, s in {(k, l), (l, k)}:
                c[p, q, r, s] = c6[a, b]
    return c


def nye_stiffness(c):
    return np.array([[c[i, j, k, l] for k, l in NYE] for i, j in NYE])


def orthotropic(rng, angle=0.0):
    """A random orthotropic Nye stiffness, turned by angle about axis 3."""
    e1, e2, e3 = rng.uniform(5, 150, 3)
    nu12, nu13, nu23 = rng.uniform(0.05, 0.35, 3)
    g12, g13, g23 = rng.uniform(2, 8, 3)
    s = np.zeros((6, 6))
    s[:3, :3] = [[1 / e1, -nu12 / e1, -nu13 / e1], [-nu12 / e1, 1 / e2, -nu23 / e2], [-nu13 / e1, -nu23 / e2, 1 / e3]]
    s[3, 3], s[4, 4], s[5, 5] = 1 / g12, 1 / g13, 1 / g23
    c = stiffness_tensor(np.linalg.inv(s))
    r = np.array([[np.cos(angle), -np.sin(angle), 0], [np.sin(angle), np.cos(angle), 0], [0, 0, 1]])
    return nye_stiffness(np.einsum("ia,jb,kc,ld,abcd->ijkl", r, r, r, r, c))


def isotropic(e, nu):
    lam, mu = e * nu / ((1 + nu) * (1 - 2 * nu)), e / (2 * (1 + nu))
    c = np.zeros((6, 6))
    c[:3, :3] = lam
    c[np.arange(3), np.arange(3)] += 2 * mu
    c[3, 3] = c[4, 4] = c[5, 5] = mu
    return c


vectors = st.lists(st.floats(-1e3, 1e3, allow_nan=False), min_size=6, max_size=6).map(np.array)


def test_signatures_and_order():
    check_routines("elementhandling", ROUTINES)


# --------------------------------------------------------------- expansion
@pytest.mark.parametrize("tns,shr", [(0, 0), (1, 0), (0, 1), (1, 1)])
def test_plane_stress_expansion_takes_transverse_values_only_by_flag(tns, shr):
    s, e, de = [1.0, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.0]
    tr = [11.0, 12.0, 13.0, 14.0, 15.0, 16.0]        # g13, g23, e33, s13, s23, s33
    s3, e3, de3 = el.get3dstressfromplanestress(s, e, de, tr, tns, shr)
    np.testing.assert_array_equal(s3, [1, 2, 16 if tns else 0, 3, 14 if shr else 0, 15 if shr else 0])
    np.testing.assert_array_equal(e3, [4, 5, 13 if tns else 0, 6, 11 if shr else 0, 12 if shr else 0])
    np.testing.assert_array_equal(de3, [7, 8, 0, 9, 0, 0])
    # The dispatcher gives the same.
    got = el.get3dinputfromelem(s, e, de, transverse=tr, itnsflag=tns, itshrflag=shr)
    for a, b in zip(got, (s3, e3, de3)):
        np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize("isaxial", [False, True])
def test_plane_strain_expansion(isaxial):
    x = np.array([1.0, 2.0, 3.0, 4.0])
    want = [1, 3, 2, 0, 4, 0] if isaxial else [1, 2, 3, 4, 0, 0]
    for out in el.get3dstressfromplanestrain(x, 2 * x, -x, isaxial):
        assert out.shape == (6,)
    s3, e3, de3 = el.get3dstressfromplanestrain(x, 2 * x, -x, isaxial)
    np.testing.assert_array_equal(s3, want)
    np.testing.assert_array_equal(e3, 2 * np.array(want))
    np.testing.assert_array_equal(de3, -np.array(want))
    for a, b in zip(el.get3dinputfromelem(x, 2 * x, -x, isaxial=isaxial), (s3, e3, de3)):
        np.testing.assert_array_equal(a, b)


@FAST
@given(v=vectors)
def test_axisymmetric_expansion_is_the_tensor_turned_by_the_exchange_of_axes_2_3(v):
    x = v[:4]
    t = tensor([x[0], x[1], x[2], x[3], 0, 0])
    want = nye(SWAP23 @ t @ SWAP23.T)
    np.testing.assert_array_equal(el.get3dstressfromplanestrain(x, x, x, True)[0], want)


def test_solid_copies():
    x = np.arange(1.0, 7.0)
    for out, ref in zip(el.get3dstressfromhex(x, 2 * x, 3 * x), (x, 2 * x, 3 * x)):
        np.testing.assert_array_equal(out, ref)
    for out, ref in zip(el.get3dinputfromelem(x, 2 * x, 3 * x), (x, 2 * x, 3 * x)):
        np.testing.assert_array_equal(out, ref)


def test_unsupported_component_counts_leave_outputs_unchanged():
    x = np.arange(1.0, 7.0)
    for out in el.get3dinputfromelem(x[:5], x[:5], x[:5]):
        np.testing.assert_array_equal(out, 0.0)
    s, t = el.getelemoutputfrom3d(x, np.eye(6), 5)
    assert s.shape == (5,) and t.shape == (5, 5) and not s.any() and not t.any()
    assert eh.errstat == 0


def test_arrays_shorter_than_their_extents_are_refused():
    with pytest.raises(Exception):
        el.get3dstressfromplanestrain([1.0, 2.0, 3.0], [1.0] * 4, [1.0] * 4, False)
    with pytest.raises(Exception):
        el.get3dinputfromelem([1.0] * 4, [1.0] * 3, [1.0] * 4)
    with pytest.raises(Exception):
        el.getplanestressoutputfrom3d(np.ones(6), np.ones((5, 6)))


# --------------------------------------------------------------- reduction
@pytest.mark.parametrize("isaxial", [False, True])
@FAST
@given(v=vectors)
def test_plane_strain_round_trip(isaxial, v):
    x = v[:4]
    s3, _, _ = el.get3dinputfromelem(x, x, x, isaxial=isaxial)
    c = orthotropic(np.random.default_rng(int(abs(v[0]))), 0.3)
    s, t = el.getelemoutputfrom3d(s3, fortran(c), 4, isaxial)
    np.testing.assert_array_equal(s, x)
    s2, t2 = el.getplanestrainoutputfrom3d(s3, fortran(c), isaxial)
    np.testing.assert_array_equal(s2, x)
    np.testing.assert_array_equal(t2, t)


@FAST
@given(v=vectors)
def test_solid_round_trip(v):
    s3, _, _ = el.get3dinputfromelem(v, v, v)
    c = fortran(np.arange(36.0).reshape(6, 6))
    s, t = el.getelemoutputfrom3d(s3, c, 6)
    np.testing.assert_array_equal(s, v)
    np.testing.assert_array_equal(t, c)
    s2, t2 = el.gethexoutputfrom3d(s3, c)
    np.testing.assert_array_equal(s2, v)
    np.testing.assert_array_equal(t2, c)


@pytest.mark.parametrize("seed", range(5))
def test_axisymmetric_tangent_is_the_stiffness_in_the_exchanged_axes(seed):
    rng = np.random.default_rng(seed)
    c = orthotropic(rng, rng.uniform(-1.5, 1.5))
    s3 = rng.normal(size=6)
    want_c = nye_stiffness(np.einsum("ia,jb,kc,ld,abcd->ijkl", SWAP23, SWAP23, SWAP23, SWAP23,
                                     stiffness_tensor(c)))
    want_s = nye(SWAP23 @ tensor(s3) @ SWAP23.T)
    s, t = el.getplanestrainoutputfrom3d(s3, fortran(c), True)
    np.testing.assert_allclose(t, want_c[:4, :4], rtol=1e-14)
    np.testing.assert_allclose(s, want_s[:4], rtol=1e-14)
    # (s11, s33, s22, s13) of the input.
    np.testing.assert_array_equal(s, s3[[0, 2, 1, 4]])


@pytest.mark.parametrize("seed", range(6))
def test_plane_stress_reduction_is_the_schur_complement_and_has_zero_s33(seed):
    rng = np.random.default_rng(100 + seed)
    c = orthotropic(rng, rng.uniform(-1.5, 1.5))
    s3 = rng.normal(size=6) * 100
    sps, tps = el.getplanestressoutputfrom3d(s3, fortran(c))
    keep = [0, 1, 3]
    schur = c[np.ix_(keep, keep)] - np.outer(c[keep, 2], c[2, keep]) / c[2, 2]
    np.testing.assert_allclose(tps, schur, rtol=1e-12, atol=1e-12 * abs(c).max())
    # The stress is that of the in-plane strains with e33 free so that s33 = 0.
    e = np.linalg.solve(c, s3)
    e[2] = -(c[2, [0, 1, 3, 4, 5]] @ e[[0, 1, 3, 4, 5]]) / c[2, 2]
    full = c @ e
    assert abs(full[2]) < 1e-10 * abs(s3).max()
    np.testing.assert_allclose(sps, full[keep], rtol=1e-10, atol=1e-10 * abs(s3).max())
    s, t = el.getelemoutputfrom3d(s3, fortran(c), 3)
    np.testing.assert_array_equal(s, sps)
    np.testing.assert_array_equal(t, tps)
    assert eh.errstat == 0


def test_plane_stress_reduction_of_an_isotropic_tangent():
    e, nu = 70e3, 0.3
    c = isotropic(e, nu)
    strain = np.array([1e-3, -4e-4, 0.0, 2e-3, 0.0, 0.0])
    strain[2] = -nu / (1 - nu) * (strain[0] + strain[1])     # plane stress
    s3 = c @ strain
    sps, tps = el.getplanestressoutputfrom3d(s3, fortran(c))
    q = e / (1 - nu**2) * np.array([[1, nu, 0], [nu, 1, 0], [0, 0, (1 - nu) / 2]])
    np.testing.assert_allclose(tps, q, rtol=1e-13)
    np.testing.assert_allclose(sps, q @ strain[[0, 1, 3]], rtol=1e-12)
    np.testing.assert_allclose(sps, s3[[0, 1, 3]], rtol=1e-12)


def test_plane_stress_reduction_with_zero_33_entry_is_a_selection():
    c = np.arange(1.0, 37.0).reshape(6, 6)
    c[2, 2] = 0.0
    s3 = np.arange(10.0, 16.0)
    sps, tps = el.getplanestressoutputfrom3d(s3, fortran(c))
    np.testing.assert_array_equal(sps, s3[[0, 1, 3]])
    np.testing.assert_array_equal(tps, c[np.ix_([0, 1, 3], [0, 1, 3])])
    assert eh.errstat == 0


def test_plane_stress_reduction_of_a_singular_tangent_reports():
    c = np.ones((6, 6))                       # 33 entry non-zero, rank 1
    el.getplanestressoutputfrom3d(np.ones(6), fortran(c))
    assert int(eh.errstat) == -2


# --------------------------------------------------------------- eps_zz
@pytest.mark.parametrize("e33,nu31,nu32,s11,s22", [
    (10.0, 0.0, 0.0, 123.0, -45.0), (10.0, 0.3, 0.0, 100.0, 7.0), (8.0, 0.25, 0.4, -20.0, 60.0)])
def test_plane_stress_out_of_plane_strain(e33, nu31, nu32, s11, s22):
    assert el.getplanestressepszz(e33, nu31, nu32, s11, s22) == pytest.approx(-(nu31 * s11 + nu32 * s22) / e33)
