"""Sensor materials: an inert isotropic law (E 1e-20, nu 0.49) that mirrors
the impactor record in its state variables and sets the contact patch of the
load record with two properties."""
import numpy as np
import pytest

import _taviro
from conftest import check_routines, fortran

tl = _taviro.toplevel
eh = _taviro.errorhandling
E, NU = 1e-20, 0.49
CPROPS = fortran(np.arange(1.0, 21.0) * 1.5)  # slot k holds 1.5 k


def stiffness(ndi, nshr):
    lam = E * NU / ((1 + NU) * (1 - 2 * NU))
    mu = E / (2 * (1 + NU))
    n = ndi + nshr
    c = np.zeros((n, n))
    c[:ndi, :ndi] = lam
    c[range(ndi), range(ndi)] = lam + 2 * mu
    c[range(ndi, n), range(ndi, n)] = mu
    return c


def expected_state(kind, n):
    want = np.zeros(n)
    want[:min(n, 3)] = CPROPS[3:3 + min(n, 3)]
    if kind == 3 and n > 5:
        want[3:6] = CPROPS[0:3]
    return want


def umat(ndi=3, nshr=3, nstatv=8, props=(), stepid=3, dprops=None, stress=None, dstran=None, sse=0.0):
    n = ndi + nshr
    stress = np.zeros(n) if stress is None else stress
    dstran = np.zeros(n) if dstran is None else dstran
    dprops = np.zeros(12) if dprops is None else dprops
    z = np.zeros(n)
    return tl.umat_sensor(fortran(stress), fortran(np.full(nstatv, 7.0)), sse, 1.0, 2.0, 0.0, z, z, 0.0, z,
                          fortran(dstran), fortran([0.0, 0.0]), 0.1, 20.0, 0.0, fortran([0.0]), fortran([0.0]),
                          "SENSOR", ndi, nshr, fortran(np.asarray(props, float)), fortran(np.zeros(3)),
                          fortran(np.eye(3)), 1.0, 1.0, fortran(np.eye(3)), fortran(np.eye(3)), 1, 1, 1, 1, 1,
                          stepid, CPROPS, fortran(dprops))


def test_signatures():
    check_routines("toplevel", ["umat_sensor", "vumat_sensor"])


@pytest.mark.parametrize("ndi,nshr", [(3, 3), (3, 1), (2, 1), (1, 0)])
def test_umat_is_an_inert_isotropic_increment(ndi, nshr):
    rng = np.random.default_rng(ndi * 10 + nshr)
    n = ndi + nshr
    s0, de = rng.normal(size=n) * 1e-20, rng.normal(size=n)
    stress, statev, ddsdde, sse, spd, scd, pnewdt, dprops = umat(ndi, nshr, stress=s0, dstran=de, sse=0.25)
    c = stiffness(ndi, nshr)
    np.testing.assert_allclose(ddsdde, c, rtol=1e-14, atol=0)
    np.testing.assert_allclose(stress, s0 + c @ de, rtol=1e-12, atol=1e-40)
    # of order 1e-20 x strain (the near incompressibility adds a factor of about 50)
    assert np.max(np.abs(stress - s0)) <= 1e-18 * np.max(np.abs(de))
    assert sse == pytest.approx(0.25 + 0.5 * (stress + s0) @ de, rel=1e-14)
    assert spd == 0.0 and scd == 0.0 and pnewdt == 1.0
    if ndi == 3:
        assert ddsdde[0, 0] == pytest.approx(1.7114e-19, rel=1e-4)
        assert ddsdde[0, 1] == pytest.approx(1.6443e-19, rel=1e-4)
    if nshr:
        assert ddsdde[-1, -1] == pytest.approx(3.3557e-21, rel=1e-4)


@pytest.mark.parametrize("kind", [0, 1, 2, 3])
@pytest.mark.parametrize("nstatv", [1, 2, 3, 5, 6, 9])
def test_umat_state_mirrors_the_record(kind, nstatv):
    statev = umat(nstatv=nstatv, stepid=kind)[1]
    np.testing.assert_array_equal(statev, expected_state(kind, nstatv))
    assert eh.errstat == (-2 if nstatv < 3 else 0)


@pytest.mark.parametrize("props", [(), (0.3,), (0.3, 0.4), (0.3, 0.4, 0.5)])
@pytest.mark.parametrize("law", [1.0, -1.0, 0.0, 2.0, 5.0])
def test_patch_rule(props, law):
    rec = np.arange(1.0, 13.0)
    rec[0] = law
    want = rec.copy()
    if len(props) == 2:
        want[0] = -1.0 if law == 1.0 else law
        want[7:11] = [0.3, 0.4, 0.0, 0.0]
    np.testing.assert_array_equal(umat(props=props, dprops=rec)[7], want)
    vargs = vumat_args(2, 3, 1, 4, props=props)
    vargs[-1] = fortran(rec)
    np.testing.assert_array_equal(tl.vumat_sensor(*vargs)[5], want)


def vumat_args(nblock, ndir, nshr, nstatev, props=(), stepid=3, seed=0):
    rng = np.random.default_rng(seed)
    n = ndir + nshr
    blk = lambda m: fortran(np.zeros((nblock, m)))
    return [ndir, 0, 0.1, 0.2, 1e-6, "SENSOR", blk(3), fortran(np.ones(nblock)),
            fortran(np.asarray(props, float)), fortran(rng.uniform(1, 2, nblock)),
            fortran(rng.normal(size=(nblock, n))), blk(nshr), fortran(np.zeros(nblock)), blk(n), blk(9),
            blk(1), fortran(rng.normal(size=(nblock, n)) * 1e-20), fortran(np.full((nblock, nstatev), 3.0)),
            fortran(rng.uniform(size=nblock)), fortran(np.zeros(nblock)), fortran(np.zeros(nblock)), blk(n),
            blk(9), blk(1), stepid, CPROPS, fortran(np.zeros(12))]


@pytest.mark.parametrize("ndir,nshr", [(3, 1), (3, 3), (2, 1)])
@pytest.mark.parametrize("kind", [2, 3])
def test_vumat_block(ndir, nshr, kind):
    nblock, nstatev = 4, 7
    args = vumat_args(nblock, ndir, nshr, nstatev, stepid=kind, seed=ndir + nshr)
    de, density, sold, eold = args[10].copy(), args[9], args[16], args[18]
    straininc, snew, statenew, enew, inel, dprops = tl.vumat_sensor(*args)
    c = stiffness(ndir, nshr)
    dsig = de @ c.T
    np.testing.assert_allclose(snew, sold + dsig, rtol=1e-12, atol=1e-40)
    np.testing.assert_allclose(enew, eold + 0.5 * np.sum((snew + sold) * de, axis=1) / density, rtol=1e-12)
    np.testing.assert_array_equal(inel, 0.0)
    for j in range(nblock):
        np.testing.assert_array_equal(statenew[j], expected_state(kind, nstatev))
    want = de.copy()
    if (ndir, nshr) == (3, 1):
        # plane stress: the returned thickness strain makes sigma33 of the
        # in-plane increments vanish, whatever de33 was passed
        want[:, 2] = -(NU / (1 - NU)) * (de[:, 0] + de[:, 1])
        plane = straininc.copy()
        plane[:, 3] = 0.0
        assert np.all(np.abs(plane @ c[2]) <= 1e-15 * np.abs(de[:, :2] @ c[2, :2]))
    np.testing.assert_allclose(straininc, want, rtol=1e-14)


@pytest.mark.parametrize("de,de33", [((1e-3, 0.0, 0.0, 0.0), -0.000961), ((0.05, 0.05, 0.0, 0.0), -0.0961),
                                     ((0.05, 0.05, 0.7, 0.2), -0.0961), ((1e-3, -1e-3, 0.0, 0.0), 0.0)])
def test_vumat_plane_stress_thickness_strain(de, de33):
    args = vumat_args(1, 3, 1, 6)
    args[10] = fortran(np.array([de]))
    straininc = tl.vumat_sensor(*args)[0]
    assert straininc[0, 2] == pytest.approx(de33, rel=3e-4, abs=1e-300)
    np.testing.assert_array_equal(straininc[0, [0, 1, 3]], np.asarray(de)[[0, 1, 3]])


@pytest.mark.parametrize("nstatev", [0, 1, 2])
def test_vumat_few_state_variables(nstatev):
    out = tl.vumat_sensor(*vumat_args(3, 3, 3, nstatev))
    assert out[2].shape == (3, nstatev)
    np.testing.assert_array_equal(out[2], np.tile(CPROPS[3:3 + nstatev], (3, 1)))
    assert eh.errstat == -2


def test_vumat_empty_block():
    out = tl.vumat_sensor(*vumat_args(0, 3, 1, 6))
    assert out[1].shape == (0, 4) and eh.errstat == 0


# ------------------------------------------------------------ the material's patch under the load routine

@pytest.mark.parametrize("law", [2, 3, 4, 8])
@pytest.mark.parametrize("kinds", [(3, 3), (0, 3), (2, 3)])
def test_material_patch_is_the_patch_of_every_point(law, kinds):
    """A host that calls the sensor material (two properties: the patch
    half-extents 1e-3) and the load routine at 8 x 8 points over +-2e-3
    (elements of 2 x 2 points) in steps that learn: the load routine does
    not learn into the material's patch, so every point takes the patch
    (1e-3, 1e-3) and the total, the law's over that patch (numpy), is the
    same in any visiting order.  Before, points visited after the nearest
    element took the patch plus their offsets (93.88 against 127.32 for
    the two orders, UNIFORM)."""
    from test_sldcollection import law_total, point_mesh, records
    sl, jd = _taviro.sldcollection, _taviro.jobdata
    eye = fortran(np.eye(3))
    pts, labels, w = point_mesh(4, 2, h=(1e-3, 1e-3))
    pts = pts - 2e-3
    sensor = (1.3e-4, -2.1e-4)
    want = law_total(law, sensor, pts, w, 1e-3, 1e-3)
    rng = np.random.default_rng(law)
    jd.stepid, jd.nsteps = np.array([0, 1, 2, 3], np.int32), 4
    try:
        for order in (np.arange(len(pts)), np.arange(len(pts))[::-1], rng.permutation(len(pts))):
            cp, dp = records(1, law=law, force=100.0, pos=(*sensor, 0.0))
            for kind in kinds:
                totals = []
                for _ in range(2):  # two iterations of an increment
                    dp[:, 0] = umat(props=(1e-3, 1e-3), stepid=kind, dprops=dp[:, 0].copy())[7]
                    total = 0.0
                    for k in order:
                        total += w[k] * sl.dsload(np.zeros(3), kind + 1, fortran([*pts[k], 0.0]), eye, cp, dp,
                                                  elemid=int(labels[k]), overwrite_dprops=1)[0]
                    totals.append(total)
            np.testing.assert_array_equal(dp[7:11, 0], [1e-3, 1e-3, 0.0, 0.0])
            assert totals == [pytest.approx(want, rel=1e-12)] * 2
            assert eh.errstat == 0
    finally:
        _taviro.datahandling.deallocall()
        jd.stepid, jd.nsteps = None, 0
