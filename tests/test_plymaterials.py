"""Elastic ply materials of the host-solver conventions and the adapters
between the conventions."""
import subprocess
import sys

import numpy as np
import pytest

import _taviro
from conftest import assert_reported, check_routines

tl = _taviro.toplevel
wr = _taviro.wrapper
eh = _taviro.errorhandling
md = _taviro.materialdata

# E1, E2, E3, nu12, nu13, nu23, G12, G13, G23 (all distinct, so that any
# exchanged component shows).
PLY = np.array([140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3])
# Transversely isotropic: E2 = E3, nu12 = nu13, G12 = G13.
TI = np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 3.5e3])

NYE = ["11", "22", "33", "12", "13", "23"]
CYCLIC = ["11", "22", "33", "12", "23", "13"]


def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def compliance(p):
    e1, e2, e3, n12, n13, n23, g12, g13, g23 = p
    s = np.zeros((6, 6))
    s[:3, :3] = [[1 / e1, -n12 / e1, -n13 / e1], [-n12 / e1, 1 / e2, -n23 / e2], [-n13 / e1, -n23 / e2, 1 / e3]]
    s[3, 3], s[4, 4], s[5, 5] = 1 / g12, 1 / g13, 1 / g23
    return s  # Nye order


def stiffness(p, ntens):
    s = compliance(p)
    if ntens == 3:  # plane stress: 11, 22, 12
        return np.linalg.inv(s[np.ix_([0, 1, 3], [0, 1, 3])])
    return np.linalg.inv(s)[:ntens, :ntens]


def perm(src, dst):
    """P with P @ v_src = v_dst."""
    p = np.zeros((6, 6))
    for i, name in enumerate(dst):
        p[i, src.index(name)] = 1
    return p


def umat_args(stress, statev, stran, dstran, ndi, nshr, props, materl="PLY", kinc=1, temp=0.0, dtemp=0.0,
              jstep=(1, 1, 1, 0)):
    n = len(stress)
    return [F(stress), F(statev), 0.0, 0.0, 0.0, 0.0, F(np.zeros(n)), F(np.zeros(n)), 0.0, F(stran), F(dstran),
            F([0.5, 1.5]), 0.25, temp, dtemp, F([0.0]), F([0.0]), materl, ndi, nshr, F(props), F([1.0, 2.0, 3.0]),
            F(np.eye(3)), 1.0, 1.0, F(np.eye(3)), F(np.eye(3)), 7, 3, 2, 1, F(jstep, np.int32), kinc]


def usermat_args(stress, strain, dstrain, ndirect, nshear, prop, ustatev=None, ldstep=4):
    n = len(stress)
    st = {"stress": F(stress), "ustatev": F(np.zeros(3) if ustatev is None else ustatev),
          "sedel": np.array(0.0), "sedpl": np.array(0.0), "epseq": np.array(0.0), "tsstif": F([0.0, 0.0])}
    args = [1, 11, 2, 3, 4, ldstep, 5, ndirect, nshear, 0.75, 0.25, 20.0, 1.0, st["stress"], st["ustatev"],
            st["sedel"], st["sedpl"], st["epseq"], F(strain), F(dstrain), F(np.zeros(n)), F(prop), F([1.0, 2.0, 3.0]),
            0.0, F(np.eye(3)), F(np.eye(3)), st["tsstif"]] + [0.0] * 8
    return args, st


def umat_callee_of(routine):
    """A Python material of the implicit convention that runs `routine`."""
    def callee(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime, temp,
               dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, coords, drot, pnewdt, celent,
               dfgrd0, dfgrd1, noel, npt, layer, kspt, jstep, kinc):
        s, sv, dd, sse, spd, scd, pnewdt = routine(
            stress, statev, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime, temp, dtemp,
            predef, dpred, cmname, ndi, nshr, props, coords, drot, pnewdt, celent, dfgrd0, dfgrd1, noel, npt, layer,
            kspt, jstep, kinc)
        stress[:] = s
        statev[:] = sv
        ddsdde[:] = dd
        return sse, spd, scd, rpl, drpldt, pnewdt
    return callee


def test_signatures_and_order():
    check_routines("wrapper", ["muesli_to_abq_umat", "ansys_usermat_to_abq_umat", "abq_umat_to_ansys_usermat",
                               "abq_umat_to_peridigm_upermat"])
    check_routines("toplevel", ["umat_lamina", "vumat_lamina", "usermat_lamina", "upermat_lamina", "hypela_lamina"])
    check_routines("toplevel", ["usermat_fiber", "umat_fiber"])


# ---------------------------------------------------------------------------
# umat_lamina

@pytest.mark.parametrize("props", [PLY, PLY[[0, 3]], None], ids=["orthotropic", "isotropic", "transverse"])
def test_umat_lamina_secant_stiffness(props):
    if props is None:  # E1, E2, nu12, nu23, G12
        props = np.array([140e3, 10e3, 0.3, 0.45, 5e3])
        ply = np.array([140e3, 10e3, 10e3, 0.3, 0.3, 0.45, 5e3, 5e3, 10e3 / 2.9])
    elif len(props) == 2:
        e, nu = props
        ply = np.array([e, e, e, nu, nu, nu] + [e / (2 * (1 + nu))] * 3)
    else:
        ply = props
    c = np.linalg.inv(compliance(ply))
    rng = np.random.default_rng(1)
    stran, dstran = rng.normal(size=6) * 1e-3, rng.normal(size=6) * 1e-3
    old = rng.normal(size=6)
    s, sv, dd, sse, spd, scd, pnewdt = tl.umat_lamina(*umat_args(old, np.full(8, 9.0), stran, dstran, 3, 3, props))
    np.testing.assert_allclose(dd, c, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(s, c @ (stran + dstran), rtol=1e-12)
    np.testing.assert_allclose(sv[:6], s, rtol=0)
    assert sv[6] == sv[7] == 9.0
    assert sse == pytest.approx(0.5 * s @ (stran + dstran), rel=1e-12)
    assert (spd, scd, pnewdt) == (0.0, 0.0, 1.0) and eh.errstat == 0


@pytest.mark.parametrize("ndi,nshr,nstatv,written", [(2, 1, 40, [0, 1, 3]), (3, 1, 40, [0, 1, 2, 3]),
                                                      (3, 3, 5, [])])
def test_umat_lamina_state_variables(ndi, nshr, nstatv, written):
    n = ndi + nshr
    c = stiffness(PLY, n) if n == 3 else np.linalg.inv(compliance(PLY))[:n, :n]
    dstran = np.linspace(1, 2, n) * 1e-3
    s, sv, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(n), np.full(nstatv, -7.0), np.zeros(n), dstran, ndi, nshr,
                                              PLY))
    np.testing.assert_allclose(dd, c, rtol=1e-12, atol=1e-9)
    expect = np.full(nstatv, -7.0)
    expect[written] = s[:len(written)]
    np.testing.assert_array_equal(sv, expect)


def test_umat_lamina_ply_from_material_tables():
    other = PLY * 1.5
    md.peprops = F(np.stack([np.tile(PLY[:, None], (1, 2)), np.tile(other[:, None], (1, 2))], axis=2))
    try:
        sv = np.zeros(40)
        sv[20], sv[21] = 2.0, 2.9  # layer 2, section 2 (integer parts)
        _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.zeros(6), 3, 3, [1.0]))
        np.testing.assert_allclose(dd, np.linalg.inv(compliance(other)), rtol=1e-12, atol=1e-9)
        assert eh.errstat == 0
        for bad in [(3.0, 1.0), (1.0, 0.0), (0.0, 1.0), (1.0, 1e12), (np.nan, 1.0)]:
            eh.rsxerr(True)
            sv[20], sv[21] = bad
            s, _, dd, *_ = tl.umat_lamina(*umat_args(np.ones(6), sv, np.zeros(6), np.ones(6), 3, 3, [1.0]))
            assert eh.errstat == -2 and np.all(dd == 0) and np.all(s == 1), bad
        # too few state variables to hold the ids
        eh.rsxerr(True)
        tl.umat_lamina(*umat_args(np.ones(6), np.ones(21), np.zeros(6), np.ones(6), 3, 3, [1.0]))
        assert eh.errstat == -2
    finally:
        _taviro.datahandling.deallocall()
    eh.rsxerr(True)
    sv = np.zeros(40)
    sv[20] = sv[21] = 1.0
    tl.umat_lamina(*umat_args(np.ones(6), sv, np.zeros(6), np.ones(6), 3, 3, [1.0]))
    assert eh.errstat == -2  # no tables at all


# Image-correlation softening of a tape ply: the factors each damage flag
# sets, in the order they are applied (later rules overwrite earlier ones).
TINY = 1e-20
FACTORS = ["e11", "e12", "e22", "g12", "g13", "g23", "e13", "e23", "e33"]
SOFTENING = [("fibre", {"e11": 0.5, "e12": 0.5, "g12": TINY, "g13": TINY, "e13": 0.5}),
             ("matrix", {k: TINY for k in ["e12", "e22", "g12", "g23", "e23"]}),
             ("delamination", {"g13": TINY, "g23": TINY}),
             ("core", {k: TINY for k in FACTORS})]
SLOT = {"fibre": 7, "matrix": 8, "delamination": 9, "core": 10, "buckled": 11}  # 0-based state variables


def softened_stiffness(flags, knockdown, ntens):
    f = dict.fromkeys(FACTORS, 1.0)
    for name, sets in SOFTENING:
        if name in flags:
            f.update(sets)
    if "buckled" in flags and knockdown < 1.0:  # knock-down below TINY: floor first, then scale
        f = {k: (TINY if knockdown < TINY else v) * knockdown for k, v in f.items()}
    d = np.ones((6, 6))
    d[0, 0], d[1, 1], d[2, 2] = f["e11"], f["e22"], f["e33"]
    d[0, 1] = d[1, 0] = f["e12"]
    d[0, 2] = d[2, 0] = f["e13"]
    d[1, 2] = d[2, 1] = f["e23"]
    d[3, 3], d[4, 4], d[5, 5] = f["g12"], f["g13"], f["g23"]
    if ntens == 3:
        return d[np.ix_([0, 1, 3], [0, 1, 3])] * stiffness(PLY, 3)
    return d[:ntens, :ntens] * np.linalg.inv(compliance(PLY))[:ntens, :ntens]


@pytest.fixture
def image_correlation_steps():
    _taviro.jobdata.stepid = F([0, 5, 2], np.int32)  # step 2 is an image-correlation step
    yield
    _taviro.datahandling.deallocall()


@pytest.mark.parametrize("flags,knockdown", [
    ((), 1.0), (("fibre",), 1.0), (("matrix",), 1.0), (("delamination",), 1.0), (("core",), 1.0),
    (("fibre", "matrix"), 1.0), (("fibre", "delamination"), 1.0), (("matrix", "delamination", "core"), 1.0),
    (("buckled",), 0.4), (("fibre", "buckled"), 0.25), (("matrix", "delamination", "buckled"), 0.7),
    (("buckled",), 0.0), (("buckled",), 1.0)])
@pytest.mark.parametrize("ndi,nshr", [(3, 3), (3, 1), (2, 1)])
def test_umat_lamina_image_correlation_softening(image_correlation_steps, flags, knockdown, ndi, nshr):
    n = ndi + nshr
    sv = np.zeros(40)
    for name in flags:
        sv[SLOT[name]] = 1.0
    sv[17] = knockdown
    sv[20] = 99.0  # ids are not read with nine properties
    total = np.linspace(1, 2, n) * 1e-3
    s, out, dd, sse, *_ = tl.umat_lamina(*umat_args(np.zeros(n), sv, total / 2, total / 2, ndi, nshr, PLY,
                                                    jstep=(2, 1, 1, 0)))
    t = softened_stiffness(flags, knockdown, n)
    np.testing.assert_allclose(dd, t, rtol=1e-12, atol=1e-30)
    np.testing.assert_allclose(s, t @ total, rtol=1e-12, atol=1e-30)
    assert sse == pytest.approx(0.5 * s @ total, rel=1e-12)
    np.testing.assert_array_equal(np.delete(out, [0, 1, 2, 3, 4, 5]), np.delete(sv, [0, 1, 2, 3, 4, 5]))
    assert eh.errstat == 0


@pytest.mark.parametrize("jstep,table", [((1, 1, 1, 0), True), ((3, 1, 1, 0), True), ((4, 1, 1, 0), True),
                                         ((0, 1, 1, 0), True), ((2, 1, 1, 0), False)],
                         ids=["other-kind", "relaxation", "past-table", "step-zero", "no-table"])
def test_umat_lamina_softens_only_in_image_correlation_steps(jstep, table):
    if table:
        _taviro.jobdata.stepid = F([0, 5, 2], np.int32)
    try:
        sv = np.zeros(40)
        sv[[7, 8, 9, 10, 11]] = 1.0
        sv[17] = 0.5
        _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.ones(6), 3, 3, PLY, jstep=jstep))
        np.testing.assert_allclose(dd, np.linalg.inv(compliance(PLY)), rtol=1e-12, atol=1e-9)
    finally:
        _taviro.datahandling.deallocall()


def test_umat_lamina_softening_reads_only_exact_flags_and_existing_variables(image_correlation_steps):
    # A flag counts only when it is exactly 1; a point with fewer than 18 state
    # variables has no knock-down (1) and with fewer than 8 no flags.
    sv = np.zeros(40)
    sv[[7, 8, 9, 10, 11]] = [0.999, 2.0, -1.0, 0.5, 1.0 + 1e-12]
    sv[17] = 0.3
    _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.ones(6), 3, 3, PLY, jstep=(2, 1, 1, 0)))
    np.testing.assert_allclose(dd, softened_stiffness((), 1.0, 6), rtol=1e-12)
    sv = np.ones(12)
    sv[10] = 0.0  # fibre, matrix, delamination and buckling; knock-down absent
    _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.ones(6), 3, 3, PLY, jstep=(2, 1, 1, 0)))
    np.testing.assert_allclose(dd, softened_stiffness(("fibre", "matrix", "delamination", "buckled"), 1.0, 6),
                               rtol=1e-12, atol=1e-30)
    _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), np.ones(6), np.zeros(6), np.ones(6), 3, 3, PLY,
                                             jstep=(2, 1, 1, 0)))
    np.testing.assert_allclose(dd, np.linalg.inv(compliance(PLY)), rtol=1e-12, atol=1e-9)


@pytest.mark.parametrize("nstatv,applied", [(40, True), (50, False)])
def test_umat_lamina_reads_the_damage_flags_at_absolute_positions(image_correlation_steps, nstatv, applied):
    """The damage field routine keeps its record in the last 40 state
    variables; umat_lamina reads flags 8-12 and the knock-down 18 at those
    absolute positions, so it shares the record only with 40 variables."""
    sv = np.zeros(nstatv)
    record = sv[nstatv - 40:]                 # a view: the field routine's record
    record[SLOT["matrix"]] = 1.0              # record slot 9
    record[17] = 1.0                          # knock-down (record slot 18)
    _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.ones(6), 3, 3, PLY,
                                             jstep=(2, 1, 1, 0)))
    intact = np.linalg.inv(compliance(PLY))
    want = softened_stiffness(("matrix",), 1.0, 6) if applied else intact
    np.testing.assert_allclose(dd, want, rtol=1e-12, atol=1e-30)
    assert (dd[1, 1] < 1e-10) == applied
    # the ply ids of the record (slots 21, 22: layer 2, section 1) with one property
    md.peprops = F(np.stack([PLY[:, None], (PLY * 1.5)[:, None]], axis=1))    # (9, layer, section)
    record[SLOT["matrix"]] = 0.0
    record[20], record[21] = 2.0, 1.0
    _, _, dd, *_ = tl.umat_lamina(*umat_args(np.zeros(6), sv, np.zeros(6), np.zeros(6), 3, 3, [1.0],
                                             jstep=(1, 1, 1, 0)))
    if applied:
        np.testing.assert_allclose(dd, np.linalg.inv(compliance(PLY * 1.5)), rtol=1e-12)
    else:                                     # state variables 21 and 22 are 0 there: no ply
        assert eh.errstat == -2 and np.all(dd == 0.0)


@pytest.mark.parametrize("ndi,nshr,nprops", [(3, 2, 9), (2, 3, 9), (3, 3, 7), (3, 3, 0), (4, 2, 9)])
def test_umat_lamina_refuses_bad_sizes(ndi, nshr, nprops):
    n = ndi + nshr
    props = np.resize(PLY, max(nprops, 1))[:nprops] if nprops else np.zeros(0)
    tl.umat_lamina(*umat_args(np.zeros(n), np.zeros(6), np.zeros(n), np.ones(n), ndi, nshr, props))
    assert eh.errstat == -2


# ---------------------------------------------------------------------------
# vumat_lamina

def old_state(nb, nstatev=3):
    """A state a field routine may have left in the array: distinct values."""
    return np.arange(1.0, nb * nstatev + 1.0).reshape(nstatev, nb).T


def vumat_call(straininc, stressold, ndir, props=PLY, nstatev=3, density=None):
    nb = straininc.shape[0]
    density = np.full(nb, 2.0) if density is None else density
    z1, z2 = F(np.zeros(nb)), F(np.zeros((nb, 1)))
    return tl.vumat_lamina(ndir, 0, 0.1, 0.2, 0.01, "PLY", F(np.zeros((nb, 3))), z1, F(props), F(density), straininc,
                           z2, z1, z2, z2, z2, F(stressold), F(old_state(nb, nstatev)), F(np.full(nb, 3.0)), z1,
                           z1, z2, z2, z2)


def test_vumat_lamina_solid_cyclic_order_and_tensor_shear():
    rng = np.random.default_rng(2)
    de = F(rng.normal(size=(4, 6)) * 1e-3)
    s0 = rng.normal(size=(4, 6))
    de_in = de.copy()
    sn, stn, eint, einel = vumat_call(de, s0, 3)
    p = perm(NYE, CYCLIC)
    c_cyc = p @ np.linalg.inv(compliance(PLY)) @ p.T
    eng = de_in * [1, 1, 1, 2, 2, 2]
    np.testing.assert_allclose(sn, s0 + eng @ c_cyc.T, rtol=1e-12)
    np.testing.assert_array_equal(de, de_in)  # no shell: strain untouched
    np.testing.assert_array_equal(stn, old_state(4))     # no state of its own: the old state kept
    assert np.all(einel == 0)
    sse = 0.5 * np.sum((sn + s0) * eng, axis=1)
    np.testing.assert_allclose(eint, 3.0 + sse / 2.0, rtol=1e-12)


def test_vumat_lamina_shell_thickness_strain():
    rng = np.random.default_rng(3)
    de = F(rng.normal(size=(3, 4)) * 1e-3)
    s0 = rng.normal(size=(3, 4))
    de0 = de.copy()
    sn, stn, eint, _ = vumat_call(de, s0, 3)
    e1, e2, e3, n12, n13, n23 = PLY[:6]
    ds = sn - s0
    for k in range(3):
        ezz = _taviro.elementhandling.getplanestressepszz(e3, e3 / e1 * n13, e3 / e2 * n23, ds[k, 0], ds[k, 1])
        assert de[k, 2] == pytest.approx(ezz, rel=1e-14, abs=1e-300)
    np.testing.assert_array_equal(de[:, [0, 1, 3]], de0[:, [0, 1, 3]])
    np.testing.assert_array_equal(stn, old_state(3))


def test_vumat_lamina_refuses_foreign_layouts():
    de = np.zeros((2, 6))  # C order
    with pytest.raises(Exception):
        vumat_call(de, np.zeros((2, 6)), 3)
    ro = F(np.zeros((2, 6)))
    ro.flags.writeable = False
    with pytest.raises(Exception):
        vumat_call(ro, np.zeros((2, 6)), 3)
    sn, stn, *_ = vumat_call(F(np.zeros((2, 5))), np.ones((2, 5)), 3)
    assert eh.errstat == -2 and np.all(sn == 0)
    np.testing.assert_array_equal(stn, old_state(2))


def test_hypela_lamina_returns_zeros():
    e = F(np.ones(4))
    m = F(np.ones((3, 3)))
    v3 = F(np.ones(3))
    i2 = F([1, 1], np.int32)
    d, g, s, code = tl.hypela_lamina(e, e, e, e, i2, 1, i2, i2, 3, 1, v3, v3, v3, m, m, v3, m, m, m, v3, m, 3, 3, 7, 1,
                                     0, 0, 0, F([0], np.int32), F([0.0]), "x", 1)
    assert d.shape == (4, 4) and g.shape == s.shape == (4,) and code == 0
    assert not d.any() and not g.any() and not s.any()


# ---------------------------------------------------------------------------
# usermat_fiber and the adapter road with umat_lamina

CASES = [(6, 3, 3, PLY), (3, 2, 1, PLY), (4, 3, 1, TI)]


@pytest.mark.parametrize("ncomp,ndirect,nshear,props", CASES, ids=["solid", "plane-stress", "axisymmetric"])
def test_two_roads_agree(ncomp, ndirect, nshear, props):
    rng = np.random.default_rng(ncomp)
    strain, dstrain = rng.normal(size=ncomp) * 1e-3, rng.normal(size=ncomp) * 1e-3
    if ncomp == 6:
        c = perm(NYE, CYCLIC) @ np.linalg.inv(compliance(props)) @ perm(NYE, CYCLIC).T
    else:
        c = stiffness(props, ncomp)
    stress = c @ strain
    results = []
    for road in ("fiber", "lamina", "python"):
        args, st = usermat_args(stress, strain, dstrain, ndirect, nshear, props)
        if road == "fiber":
            keycut, dsdepl, epszz = tl.usermat_fiber(*args)
        elif road == "lamina":
            keycut, dsdepl, epszz = tl.usermat_lamina(*args)
        else:
            keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(umat_callee_of(tl.umat_lamina), *args)
        assert keycut == 0 and eh.errstat == 0
        results.append((st["stress"].copy(), dsdepl, st["tsstif"].copy(), epszz))
    ref = results[0]
    np.testing.assert_allclose(ref[1], c, rtol=1e-12, atol=1e-9)
    np.testing.assert_allclose(ref[0], c @ (strain + dstrain), rtol=1e-12)
    for other in results[1:]:
        np.testing.assert_allclose(other[0], ref[0], rtol=1e-10)
        np.testing.assert_allclose(other[1], ref[1], rtol=1e-10, atol=1e-6)
        np.testing.assert_allclose(other[2], ref[2], rtol=1e-10)
        if ncomp != 4:
            assert other[3] == pytest.approx(ref[3], rel=1e-10, abs=1e-18)
    e1, e2, e3, n12, n13, n23, g12, g13, g23 = props
    if ncomp == 6:
        assert list(ref[2]) == [g13, 0.0] and ref[3] == 0.0
    elif ncomp == 4:
        assert list(ref[2]) == [g13, g23] and ref[3] == 0.0
    else:
        s = ref[0]
        assert ref[3] == pytest.approx(-(n13 * e3 / e1 * s[0] + n23 * e3 / e2 * s[1]) / e3, rel=1e-12)
        assert list(ref[2]) == [g13, g23]


def test_usermat_fiber_sedel_incremental():
    args, st = usermat_args(np.ones(6), np.zeros(6), np.full(6, 1e-3), 3, 3, PLY)
    tl.usermat_fiber(*args)
    assert float(st["sedel"]) == pytest.approx(0.5 * (st["stress"] + 1) @ np.full(6, 1e-3), rel=1e-12)


def fiber_usermat_callee(matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, keycut, ndirect, nshear, ncomp,
                         nstatev, nprop, time, dtime, temp, dtemp, stress, ustatev, dsdepl, sedel, sedpl, epseq,
                         strain, dstrain, epspl, prop, coords, var0, defgrad_t, defgrad, tsstif, epszz, *var):
    """`usermat_fiber` as the callee of the reverse adapter."""
    s, ts = F(stress), F(tsstif)
    se, sp, eq = np.array(sedel), np.array(sedpl), np.array(epseq)
    kc, dd, ez = tl.usermat_fiber(matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, ndirect, nshear, time,
                                  dtime, temp, dtemp, s, F(ustatev), se, sp, eq, F(strain), F(dstrain), F(epspl),
                                  F(prop), F(coords), var0, F(defgrad_t), F(defgrad), ts, *[0.0] * 8)
    stress[:], dsdepl[:], tsstif[:] = s, dd, ts
    return kc, float(se), float(sp), float(eq), ez


# load, unload into compression, reload: multiples of a random strain direction
ENERGY_PATH = [1.0, 2.0, 3.0, 1.5, 0.0, -1.0, -0.25, 2.5, 4.0]


@pytest.mark.parametrize("ncomp,ndirect,nshear", [(6, 3, 3), (3, 2, 1), (4, 3, 1)],
                         ids=["solid", "plane-stress", "axisymmetric"])
@pytest.mark.parametrize("seed", range(3))
def test_usermat_fiber_elastic_energy_is_the_total_energy_of_umat_fiber(ncomp, ndirect, nshear, seed):
    """A load-unload-reload history from rest, increment by increment: the
    elastic energy `sedel` passed in and out of `usermat_fiber` (its
    incoming value plus the increment's work) is 1/2 sigma . epsilon of the
    strain reached, as `umat_fiber` returns it in `sse`, and as an implicit
    host receives it through the reverse adapter; within 1e-12 of the
    largest energy reached, never below 0."""
    rng = np.random.default_rng(seed)
    direction = rng.normal(size=ncomp) * 1e-3
    c = stiffness(PLY, ncomp)               # in Nye order: 11, 22, (33,) 12 ...
    to_cyclic = perm(NYE, CYCLIC)[:ncomp, :ncomp] if ncomp == 6 else np.eye(ncomp)
    ndi, nshr = (2, 1) if ncomp == 3 else (3, ncomp - 3)
    sedel, sse_umat, sse_host = np.array(0.0), 0.0, np.array(0.0)
    stress_u, stress_fib, stress_host = np.zeros(ncomp), np.zeros(ncomp), np.zeros(ncomp)
    prev = np.zeros(ncomp)
    largest = host_largest = 0.0
    for k, f in enumerate(ENERGY_PATH):
        e = f * direction
        want = 0.5 * e @ c @ e               # 1/2 sigma . epsilon of the strain reached
        largest = max(largest, want)
        # usermat_fiber, components in the ANSYS order
        args, st = usermat_args(to_cyclic @ stress_u, to_cyclic @ prev, to_cyclic @ (e - prev), ndirect, nshear, PLY)
        args[15] = st["sedel"] = sedel
        tl.usermat_fiber(*args)
        stress_u = to_cyclic.T @ st["stress"]
        # umat_fiber and the reverse adapter, Nye order
        out = tl.umat_fiber(*umat_args(stress_fib, np.zeros(12), prev, e - prev, ndi, nshr, PLY, kinc=k + 2))
        stress_fib, sse_umat = out[0], float(out[3])
        hargs = umat_args(stress_host, np.zeros(12), prev, e - prev, ndi, nshr, PLY, kinc=k + 2)
        hargs[2] = sse_host
        wr.ansys_usermat_to_abq_umat(fiber_usermat_callee, *hargs)
        stress_host = hargs[0]
        assert int(eh.errstat) == 0
        for got in (float(sedel), sse_umat):
            assert abs(got - want) <= 1e-12 * largest, (k, got, want)
        # the adapter reads 4 components as the ply's 1-3 plane: its own stress
        host_want = 0.5 * stress_host @ e
        host_largest = max(host_largest, host_want)
        assert abs(float(sse_host) - host_want) <= 1e-12 * host_largest, (k, float(sse_host), host_want)
        if ncomp != 4:
            assert abs(float(sse_host) - want) <= 1e-12 * largest
        prev = e
    assert largest > 0.0 and float(sedel) >= 0.0 and float(sse_host) >= 0.0


# ---------------------------------------------------------------------------
# Adapters with recording callees

def test_abq_to_ansys_passes_umat_arguments_in_nye_order():
    seen = {}

    def callee(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime, temp,
               dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, coords, drot, pnewdt, celent,
               dfgrd0, dfgrd1, noel, npt, layer, kspt, jstep, kinc):
        seen.update(stress=stress.copy(), stran=stran.copy(), dstran=dstran.copy(), time=time.copy(), dtime=dtime,
                    cmname=cmname, sizes=(ndi, nshr, ntens, nstatv, nprops), drot=drot.copy(), jstep=jstep.copy(),
                    ids=(noel, npt, layer, kspt, kinc), scalars=(sse, spd, scd, rpl, drpldt, pnewdt, celent))
        statev[:] = [7.0, 8.0, 9.0]
        ddsdde[:] = np.diag(np.arange(1.0, 7.0))
        stress[:] = np.arange(11.0, 17.0)
        return 2.5, 0.0, 0.0, 0.0, 0.0, 1.0

    cyc = np.arange(1.0, 7.0)
    args, st = usermat_args(cyc, cyc * 10, cyc * 100, 3, 3, PLY, ustatev=np.zeros(3), ldstep=4)
    keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(callee, *args)
    p = perm(CYCLIC, NYE)
    np.testing.assert_array_equal(seen["stress"], p @ cyc)
    np.testing.assert_array_equal(seen["stran"], p @ cyc * 10)
    np.testing.assert_array_equal(seen["dstran"], p @ cyc * 100)
    assert seen["time"][0] == 0.75 and seen["time"][1] == np.finfo(float).max and seen["dtime"] == 0.25
    assert seen["cmname"] == "ABQ_WRAPPER".ljust(80)
    assert seen["sizes"] == (3, 3, 6, 3, 9)
    np.testing.assert_array_equal(seen["drot"], np.eye(3))
    assert list(seen["jstep"]) == [4, 2147483647, 1, 0]
    assert seen["ids"] == (11, 2, 3, 4, 5)
    assert seen["scalars"] == (0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0)
    # results back in cyclic order; state and energy taken back
    np.testing.assert_array_equal(st["stress"], perm(NYE, CYCLIC) @ np.arange(11.0, 17.0))
    np.testing.assert_array_equal(dsdepl, np.diag(perm(NYE, CYCLIC) @ np.arange(1.0, 7.0)))
    np.testing.assert_array_equal(st["ustatev"], [7.0, 8.0, 9.0])
    assert float(st["sedel"]) == 2.5 and keycut == 0


def test_abq_to_ansys_plane_and_axisymmetric_leave_order():
    seen = {}

    def callee(stress, statev, ddsdde, *rest):
        seen["stress"] = stress.copy()
        ddsdde[:] = np.linalg.inv(compliance(PLY))
        return None

    args, st = usermat_args([1.0, 2.0, 3.0, 4.0], np.zeros(4), np.zeros(4), 3, 1, PLY)
    keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(callee, *args)
    # the axisymmetric mapping of the element kit, no reordering
    s3, _, _ = _taviro.elementhandling.get3dinputfromelem(F([1.0, 2.0, 3.0, 4.0]), F(np.zeros(4)), F(np.zeros(4)),
                                                          4, isaxial=True)
    np.testing.assert_array_equal(seen["stress"], s3)
    assert list(st["tsstif"]) == pytest.approx([PLY[7], PLY[8]], rel=1e-12)
    assert epszz == 0.0  # left unset: the frame's zero


def test_ansys_to_abq_passes_usermat_arguments_and_material_id():
    seen = []

    def callee(matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, keycut, ndirect, nshear, ncomp, nstatev,
               nprop, time, dtime, temp, dtemp, stress, ustatev, dsdepl, sedel, sedpl, epseq, strain, dstrain, epspl,
               prop, coords, var0, defgrad_t, defgrad, tsstif, epszz, *var):
        seen.append(dict(matid=matid, ids=(elemid, kdomintpt, klayer, ksectpt, ldstep, isubst),
                         sizes=(ndirect, nshear, ncomp, nstatev, nprop), time=(time, dtime, temp, dtemp),
                         stress=stress.copy(), strain=strain.copy(), dstrain=dstrain.copy(), sedel=sedel,
                         zeros=(keycut, sedpl, epseq, var0, *var, *tsstif, *epspl)))
        dsdepl[:] = np.diag(np.arange(1.0, 7.0))
        stress[:] = np.arange(11.0, 17.0)
        ustatev[0] = 42.0
        return keycut, 3.5, sedpl, epseq, epszz

    nye = np.arange(1.0, 7.0)
    for materl, matid in [("PLY_m@3@", 3), ("PLY", 1), ("PLY_m@0@", 1), ("PLY_M@12@", 12)]:
        args = umat_args(nye, [0.0, 0.0], nye * 10, nye * 100, 3, 3, PLY, materl=materl, jstep=(6, 1, 1, 0))
        st, sv = args[0], args[1]
        for k in (2, 3, 4):
            args[k] = np.array(9.0)
        args[23] = np.array(0.5)  # pnewdt
        ddsdde = wr.ansys_usermat_to_abq_umat(callee, *args)
        rec = seen[-1]
        assert rec["matid"] == matid, materl
        assert rec["ids"] == (7, 3, 2, 1, 6, 1) and rec["sizes"] == (3, 3, 6, 2, 9)
        assert rec["time"] == (0.5, 0.25, 0.0, 0.0) and rec["sedel"] == 9.0
        assert not any(rec["zeros"])
        p = perm(NYE, CYCLIC)
        np.testing.assert_array_equal(rec["stress"], p @ nye)
        np.testing.assert_array_equal(rec["strain"], p @ nye * 10)
        np.testing.assert_array_equal(st, perm(CYCLIC, NYE) @ np.arange(11.0, 17.0))
        np.testing.assert_array_equal(ddsdde, np.diag(perm(CYCLIC, NYE) @ np.arange(1.0, 7.0)))
        assert sv[0] == 42.0 and float(args[2]) == 3.5
        assert float(args[3]) == float(args[4]) == 0.0 and float(args[23]) == 1.0


def test_muesli_passes_material_id_and_three_dimensional_sizes():
    seen = {}

    def callee(matid, stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime,
               temp, dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, *rest):
        seen.update(matid=matid, sizes=(ndi, nshr, ntens, nstatv, nprops), cmname=cmname.rstrip(),
                    stress=stress.copy())
        ddsdde[:] = np.linalg.inv(compliance(PLY))
        stress[:] = ddsdde @ (stran + dstran)
        statev[:] = 5.0
        return 1.25, 0.5, 0.25, 0.0, 0.0, 0.75

    stran = np.array([1e-3, 2e-3, 3e-4, 4e-4, 5e-4, 6e-4])
    out = wr.muesli_to_abq_umat(callee, *umat_args(np.arange(6.0), [0.0], np.zeros(6), stran, 3, 3, PLY), 17)
    s, sv, dd, sse, spd, scd, pnewdt = out
    assert seen["matid"] == 17 and seen["sizes"] == (3, 3, 6, 1, 9) and seen["cmname"] == "PLY"
    np.testing.assert_array_equal(seen["stress"], np.arange(6.0))  # no reordering
    np.testing.assert_allclose(s, np.linalg.inv(compliance(PLY)) @ stran, rtol=1e-12)
    assert (sse, spd, scd, pnewdt) == (1.25, 0.5, 0.25, 0.75) and list(sv) == [5.0]


def test_peridigm_block_adds_the_increment():
    rng = np.random.default_rng(5)
    de = F(rng.normal(size=(3, 6)) * 1e-3)
    s0 = F(rng.normal(size=(3, 6)))
    st0 = F(np.zeros((3, 8)))
    c = np.linalg.inv(compliance(PLY))
    for road in ("native", "python"):
        if road == "native":
            sn, stn = tl.upermat_lamina(s0, st0, de, F(PLY), 0.1, 0.2, 0.01, 1, 3, 3)
        else:
            sn, stn = wr.abq_umat_to_peridigm_upermat(umat_callee_of(tl.umat_lamina), s0, st0, de, F(PLY), 0.1, 0.2,
                                                      0.01, 1, 3, 3)
        np.testing.assert_allclose(sn, s0 + de @ c.T, rtol=1e-12, atol=1e-12)
        np.testing.assert_allclose(stn[:, :6], de @ c.T, rtol=1e-12)  # the callee's state: the increment's stress
        assert np.all(stn[:, 6:] == 0)


def test_peridigm_passes_fixed_arguments():
    seen = []

    def callee(stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime, temp,
               dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, coords, drot, pnewdt, celent,
               dfgrd0, dfgrd1, noel, npt, layer, kspt, jstep, kinc):
        seen.append((stress.copy(), stran.copy(), dstran.copy(), tuple(time), dtime, tuple(coords), pnewdt, celent,
                     (noel, npt, layer, kspt, kinc), tuple(jstep), (ndi, nshr, ntens, nstatv), statev.copy()))
        statev[0] += 1

    s0 = F([[1.0, 2.0, 3.0, 4.0], [5.0, 6.0, 7.0, 8.0]])
    de = F([[0.1, 0.2, 0.3, 0.4], [0.5, 0.6, 0.7, 0.8]])
    sn, stn = wr.abq_umat_to_peridigm_upermat(callee, s0, F([[1.0, 2.0], [3.0, 4.0]]), de, F(PLY), 0.1, 0.2, 0.01,
                                              9, 3, 1)
    assert len(seen) == 2
    for j, rec in enumerate(seen):
        s3, _, de3 = _taviro.elementhandling.get3dinputfromelem(F(s0[j]), F(np.zeros(4)), F(de[j]),
                                                                isaxial=True)
        np.testing.assert_array_equal(rec[0], s3)
        assert not rec[1].any()
        np.testing.assert_array_equal(rec[2], de3)
        assert rec[3:10] == ((0.1, 0.2), 0.01, (1.0, 1.0, 1.0), 1.0, 1.0, (1, 1, 1, 1, 1), (1, 2147483647, 1, 0))
        assert rec[10] == (3, 3, 6, 2)
    np.testing.assert_array_equal(stn, [[2.0, 2.0], [4.0, 4.0]])
    # stress_3d starts at the old stress and is added: a callee that leaves it returns it twice
    np.testing.assert_array_equal(sn, 2 * s0)


def test_raising_callee_abandons_the_call_and_the_next_works():
    def bad(*a):
        raise KeyError("boom")

    args, st = usermat_args(np.ones(6), np.zeros(6), np.zeros(6), 3, 3, PLY)
    with pytest.raises(KeyError):
        wr.abq_umat_to_ansys_usermat(bad, *args)
    args, st = usermat_args(np.zeros(6), np.zeros(6), np.full(6, 1e-3), 3, 3, PLY)
    keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(umat_callee_of(tl.umat_lamina), *args)
    assert keycut == 0 and np.any(st["stress"] != 0)


def test_frame_refuses_read_only_in_place_arrays():
    args, st = usermat_args(np.ones(6), np.zeros(6), np.zeros(6), 3, 3, PLY)
    args[13].flags.writeable = False
    with pytest.raises(Exception):
        wr.abq_umat_to_ansys_usermat(lambda *a: None, *args)
    args, _ = usermat_args(np.ones(6), np.zeros(6), np.zeros(6), 3, 3, PLY)
    args[26] = np.zeros(4)[::2]  # tsstif: a strided view, not one block of memory
    with pytest.raises(Exception):
        tl.usermat_lamina(*args)


def test_ending_the_job_inside_a_material_call_is_refused():
    caught = []

    def callee(*a):
        try:
            _taviro.datahandling.deallocall()
        except _taviro.__taviro_error as e:
            caught.append(str(e))
        return None

    md.peprops = F(np.ones((9, 1, 1)))
    args, _ = usermat_args(np.ones(6), np.zeros(6), np.zeros(6), 3, 3, PLY)
    wr.abq_umat_to_ansys_usermat(callee, *args)
    assert caught and "material call" in caught[0]
    assert md.peprops is not None and md.peprops.shape == (9, 1, 1)
    _taviro.datahandling.deallocall()  # outside a material call it works
    assert md.peprops is None


@pytest.mark.parametrize("ncomp", [2, 5, 7])
def test_adapters_refuse_component_counts(ncomp):
    called = []
    args, _ = usermat_args(np.ones(ncomp), np.zeros(ncomp), np.zeros(ncomp), 3, 3, PLY)
    wr.abq_umat_to_ansys_usermat(lambda *a: called.append(1), *args)
    assert eh.errstat == -2 and not called
    eh.rsxerr(True)
    tl.usermat_fiber(*args)
    assert eh.errstat == -2


# ---------------------------------------------------------------------------
# umat_fiber

FIB = np.concatenate([PLY, [1500.0, 1000.0]])  # Xt, Xc


def fiber(props, stran, statev=None, temp=0.0, kinc=3, ntens=6):
    sv = np.zeros(12) if statev is None else statev
    return tl.umat_fiber(*umat_args(np.zeros(ntens), sv, np.zeros(ntens), stran, 3, ntens - 3, props, kinc=kinc,
                                    temp=temp))


@pytest.mark.parametrize("props,factor", [(FIB, 1.0), (np.append(FIB, 0.1), 0.1),
                                          (np.concatenate([FIB, [0.1, 7.0]]), 1.0),
                                          (np.concatenate([FIB, [0.0], FIB * 2, [100.0], [0.2]]), 0.2),
                                          (np.concatenate([FIB, [0.0], FIB * 2, [100.0]]), 1.0)],
                         ids=["11", "12", "13", "25", "24"])
def test_umat_fiber_failure_index_and_residual_factor(props, factor):
    c = np.linalg.inv(compliance(PLY))
    stran = np.array([2e-2, 0, 0, 0, 0, 0])
    s, sv, dd, *_ = fiber(props, stran)
    assert sv[2] == 1.0 and sv[11] == np.finfo(float).max
    np.testing.assert_allclose(dd, c, rtol=1e-12)  # failed only at the end of this call
    s, sv, dd, *_ = fiber(props, stran, statev=sv)
    # all nine constants scaled, the Poisson ratios included
    cf = np.linalg.inv(compliance(PLY * factor))
    np.testing.assert_allclose(dd, cf, rtol=1e-12)
    np.testing.assert_allclose(s, cf @ stran, rtol=1e-12)
    assert sv[2] == 1.0


def test_umat_fiber_residual_factor_is_not_a_stiffness_factor_and_zero_gives_nan():
    """The factor scales the nine constants, the Poisson ratios included:
    with 0.1 the failed C11 and C22 are 0.098 and 0.081 of the intact ones,
    the couplings C12 and C23 0.006 and 0.008. A factor 0 zeroes every
    constant: NaN direct stresses and direct tangent block (the shear
    entries 0) with nothing recorded."""
    c = np.linalg.inv(compliance(PLY))
    stran = np.array([2e-2, 1e-3, 0, 0, 1e-3, 0])
    props = np.append(FIB, 0.1)
    _, _, dd, *_ = fiber(props, stran, statev=fiber(props, stran)[1])
    ratio = [dd[i, j] / c[i, j] for i, j in ((0, 0), (1, 1), (0, 1), (1, 2), (3, 3))]
    np.testing.assert_allclose(ratio, [0.098, 0.0807, 0.006, 0.0079, 0.1], atol=5e-4)
    assert ratio[4] == pytest.approx(0.1, rel=1e-12)
    props = np.append(FIB, 0.0)
    s, sv, dd, *_ = fiber(props, stran, statev=fiber(props, stran)[1])
    assert sv[2] == 1.0 and np.all(np.isnan(s[:3])) and np.all(np.isnan(dd[:3, :3]))
    np.testing.assert_array_equal(s[3:], 0.0)
    np.testing.assert_array_equal(np.delete(dd.ravel(), [0, 1, 2, 6, 7, 8, 12, 13, 14]), 0.0)
    assert eh.errstat == 0


@pytest.mark.parametrize("sign,strength", [(1, 1500.0), (-1, 1000.0)])
def test_umat_fiber_tension_and_compression_strengths(sign, strength):
    stran = np.array([sign * 1e-3, 0, 0, 0, 0, 0])
    s, sv, *_ = fiber(FIB, stran)
    assert sv[2] == pytest.approx(abs(s[0]) / strength, rel=1e-14)
    s2, sv2, *_ = fiber(FIB, stran * 0.5, statev=sv.copy())
    assert sv2[2] == sv[2]  # the largest value reached stays


@pytest.mark.parametrize("temp,weight", [(-50.0, 0.0), (20.0, 0.0), (60.0, 0.5), (100.0, 1.0), (300.0, 1.0)])
def test_umat_fiber_temperature_sets(temp, weight):
    cold, hot = FIB, FIB * np.r_[[2.0] * 3, [1.0] * 3, [2.0] * 3, [2.0, 2.0]]
    for props in (np.concatenate([cold, [20.0], hot, [100.0]]), np.concatenate([hot, [100.0], cold, [20.0]])):
        _, _, dd, *_ = fiber(props, np.zeros(6), temp=temp)
        expect = cold[:9] + weight * (hot[:9] - cold[:9])
        np.testing.assert_allclose(dd, np.linalg.inv(compliance(expect)), rtol=1e-12)


def test_umat_fiber_elastic_only_and_fresh_marker():
    sv = np.zeros(12)
    sv[11] = 1e35
    s, sv1, dd, sse, *_ = fiber(PLY, np.full(6, 1e-3), statev=sv.copy(), kinc=1)
    assert sv1[2] == 0.0 and sv1[11] == np.finfo(float).max
    assert sse == pytest.approx(0.5 * s @ np.full(6, 1e-3), rel=1e-12)


def test_umat_fiber_short_state_warns_and_writes_only_what_exists():
    code = (
        "import numpy as np, _taviro\n"
        "F=lambda a,d=float: np.asfortranarray(np.array(a,dtype=d))\n"
        "sv=F([0.0,0.0])\n"
        "props=F([140e3,10e3,9e3,0.3,0.28,0.45,5e3,4.5e3,3.5e3,1500.,1000.])\n"
        "out=_taviro.toplevel.umat_fiber(F(np.zeros(6)),sv,0.,0.,0.,0.,F(np.zeros(6)),F(np.zeros(6)),0.,"
        "F(np.zeros(6)),F([1e-2,0,0,0,0,0]),F([0.,0.]),1.,0.,0.,F([0.]),F([0.]),'FIBRE',3,3,props,F(np.zeros(3)),"
        "F(np.eye(3)),1.,1.,F(np.eye(3)),F(np.eye(3)),1,1,1,1,F([1,1,1,0],np.int32),1)\n"
        "print('STATE', [float(x) for x in out[1]])\n")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    lines = r.stdout.splitlines()
    assert lines[0] == " ****WARNING: To less nstatev allocated for material FIBRE" + " " * 75
    assert lines[1] == "STATE [0.0, 0.0]"


@pytest.mark.parametrize("nprops", [0, 1, 3, 26])
def test_umat_fiber_refuses_property_counts(nprops):
    fiber(np.ones(nprops), np.zeros(6))
    assert eh.errstat == -2


# ---------------------------------------------------------------------------
# umat_hyper

def hyper(props, stran, dstran, statev, ndi=3, nshr=3, old=None):
    n = ndi + nshr
    return tl.umat_hyper(*umat_args(np.zeros(n) if old is None else old, statev, stran, dstran, ndi, nshr, props))


def test_umat_hyper_signature_order():
    check_routines("toplevel", ["usermat_fiber", "umat_fiber", "umat_hyper"])


@pytest.mark.parametrize("source", ["constants", "packed", "tables"])
def test_umat_hyper_secant_stress_and_tangent(source):
    rng = np.random.default_rng(7)
    a = rng.normal(size=(6, 6))
    full = a @ a.T + 6 * np.eye(6)  # any symmetric positive definite stiffness
    sv = np.full(40, -3.0)
    if source == "constants":
        props, c = PLY, np.linalg.inv(compliance(PLY))
    elif source == "packed":
        c = full
        props = np.concatenate([full[:j + 1, j] for j in range(6)])  # upper triangle, column by column
    else:
        md.peprops = F(np.tile(PLY[:, None, None], (1, 3, 2)))
        sv[20], sv[21] = 3.0, 2.0
        props, c = [1.0], np.linalg.inv(compliance(PLY))
    try:
        stran, dstran = rng.normal(size=6) * 1e-3, rng.normal(size=6) * 1e-3
        s, sv1, dd, sse, spd, scd, pnewdt = hyper(props, stran, dstran, sv.copy(), old=rng.normal(size=6))
        assert eh.errstat == 0
        np.testing.assert_allclose(dd, c, rtol=4 * np.finfo(float).eps, atol=0)
        np.testing.assert_allclose(s, c @ (stran + dstran), rtol=1e-13)
        assert sse == pytest.approx(0.5 * s @ (stran + dstran), rel=1e-13)
        np.testing.assert_array_equal(sv1[:6], s)
        assert np.all(sv1[6:] == sv[6:])
    finally:
        _taviro.datahandling.deallocall()


def test_umat_hyper_plane_case_keeps_state_three():
    s, sv, dd, *_ = hyper(PLY, np.zeros(3), np.full(3, 1e-3), np.full(8, 5.0), ndi=2, nshr=1)
    np.testing.assert_allclose(dd, stiffness(PLY, 3), rtol=1e-12)
    assert list(sv[[0, 1, 3]]) == list(s) and sv[2] == 5.0


@pytest.mark.parametrize("props,statev", [([1.0], np.zeros(40)), (np.ones(7), np.zeros(8)), (np.ones(20), np.zeros(8)),
                                          ([1.0], np.zeros(10))])
def test_umat_hyper_refuses_missing_stiffness(props, statev):
    s, sv, dd, *_ = hyper(props, np.zeros(6), np.ones(6), statev, old=np.ones(6))
    assert eh.errstat == -2 and not dd.any() and np.all(s == 1)


@pytest.mark.parametrize("nprops", [1, 4, 10])
def test_vumat_lamina_refuses_property_counts(nprops):
    sn, stn, eint, _ = vumat_call(F(np.ones((2, 6))), np.ones((2, 6)), 3, props=np.ones(nprops))
    assert eh.errstat == -2 and not sn.any()
    np.testing.assert_array_equal(stn, old_state(2))          # refused: the old state kept all the same


# ---------------------------------------------------------------------------
# Plane stress through the adapters: a path-dependent material is brought to
# s33 = 0 by iterating its thickness strain, each trial from the increment's
# start.

EPP_E, EPP_NU, EPP_Y = 3000.0, 0.35, 60.0
EPP_G = EPP_E / (2 * (1 + EPP_NU))
EPP_C = EPP_E * EPP_NU / ((1 + EPP_NU) * (1 - 2 * EPP_NU)) * np.outer([1, 1, 1, 0, 0, 0], [1, 1, 1, 0, 0, 0]) \
    + EPP_G * np.diag([2.0, 2, 2, 1, 1, 1])


def perfectly_plastic(e):
    """Stress (Nye order) of an elastic-perfectly-plastic point strained from
    rest to e (radial return, exact for this path)."""
    s = EPP_C @ e
    dev = s - np.r_[np.full(3, s[:3].mean()), np.zeros(3)]
    mises = np.sqrt(1.5 * (dev[:3] @ dev[:3] + 2 * dev[3:] @ dev[3:]))
    return s - max(0.0, 1 - EPP_Y / mises) * dev


def plane_stress_reference(strain):
    from scipy.optimize import brentq
    e33 = brentq(lambda z: perfectly_plastic(np.r_[strain[:2], z, strain[2], 0, 0])[2], -0.5, 0.5, xtol=1e-16)
    return perfectly_plastic(np.r_[strain[:2], e33, strain[2], 0, 0])[[0, 1, 3]]


class Epp:
    """The material in each convention; it counts its calls and leaves marks
    (state +1, energy +1) that a trial from the increment's start undoes."""

    def __init__(self):
        self.calls = 0

    def point(self, stress, statev, ddsdde, stran, dstran):
        self.calls += 1
        stress[:] = perfectly_plastic(stran + dstran)
        ddsdde[:] = EPP_C
        statev[0] += 1.0

    def umat(self, stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time, dtime,
             temp, dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, coords, drot, pnewdt,
             celent, dfgrd0, dfgrd1, noel, npt, layer, kspt, jstep, kinc):
        self.point(stress, statev, ddsdde, stran, dstran)
        return sse + 1.0, spd + 1.0, scd + 1.0, rpl, drpldt, 0.5 * pnewdt

    def muesli(self, matid, stress, statev, ddsdde, sse, spd, scd, rpl, ddsddt, drplde, drpldt, stran, dstran, time,
               dtime, temp, dtemp, predef, dpred, cmname, ndi, nshr, ntens, nstatv, props, nprops, coords, drot,
               pnewdt, celent, dfgrd0, dfgrd1, noel, npt, layer, kspt, jstep, kinc):
        self.point(stress, statev, ddsdde, stran, dstran)
        return sse + 1.0, spd + 1.0, scd + 1.0, rpl, drpldt, 0.5 * pnewdt

    def usermat(self, matid, elemid, kdomintpt, klayer, ksectpt, ldstep, isubst, keycut, ndirect, nshear, ncomp,
                nstatev, nprop, time, dtime, temp, dtemp, stress, ustatev, dsdepl, sedel, sedpl, epseq, strain,
                dstrain, epspl, prop, coords, var0, defgrad_t, defgrad, tsstif, epszz, var1, var2, var3, var4,
                var5, var6, var7, var8):
        p = perm(CYCLIC, NYE)
        s, c = np.zeros(6), np.zeros((6, 6))
        self.point(s, ustatev, c, p @ strain, p @ dstrain)
        stress[:] = p.T @ s
        dsdepl[:] = p.T @ c @ p
        return keycut + 1, sedel + 1.0, sedpl + 1.0, epseq + 1.0, 0.0


def run_adapter(adapter, mat, strain):
    """(stress, statev, sse) of a 3-component element from rest to `strain`."""
    z3 = np.zeros(3)
    if adapter == "peridigm":
        sn, stn = wr.abq_umat_to_peridigm_upermat(mat.umat, F(np.zeros((1, 3))), F(np.zeros((1, 2))),
                                                  F([strain]), F(PLY), 0.0, 0.0, 1.0, 1, 2, 1)
        return sn[0], stn[0], 2.0  # no energy on this road
    if adapter == "ansys":
        args, st = usermat_args(z3, z3, strain, 2, 1, PLY, ustatev=np.zeros(2))
        st["sedel"][()] = 5.0
        keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(mat.umat, *args)
        return st["stress"], st["ustatev"], float(st["sedel"]) - 4.0
    args = umat_args(z3, np.zeros(2), z3, strain, 2, 1, PLY)
    sse, spd, scd, pnewdt = (np.array(v) for v in (5.0, 1.0, 2.0, 1.0))
    args[2:5] = sse, spd, scd
    args[23] = pnewdt
    if adapter == "muesli":
        s, sv, dd, sse_, spd_, scd_, pnewdt_ = wr.muesli_to_abq_umat(mat.muesli, *args, 3)
        assert (spd_, scd_, pnewdt_) == (2.0, 3.0, 0.5)  # the last trial's, from the start values
        return s, sv, sse_ - 4.0
    wr.ansys_usermat_to_abq_umat(mat.usermat, *args)
    return args[0], args[1], float(sse) - 4.0


ADAPTERS = ["muesli", "usermat", "ansys", "peridigm"]


@pytest.mark.parametrize("adapter", ADAPTERS)
@pytest.mark.parametrize("strain", [[0.05, -0.025, 0.0], [0.02, 0.01, 0.03], [0.005, -0.0025, 0.0]],
                         ids=["yielding", "yielding-shear", "elastic"])
def test_adapters_bring_a_yielding_material_to_plane_stress(adapter, strain):
    mat = Epp()
    s, sv, sse = run_adapter(adapter, mat, np.array(strain))
    assert int(eh.errstat) == 0
    ref = plane_stress_reference(np.array(strain))
    np.testing.assert_allclose(s, ref, rtol=1e-8, atol=1e-8 * EPP_Y)
    # every trial started from the increment's start: one mark in the state
    # and the energy, however many trials ran
    assert sv[0] == 1.0 and sse == pytest.approx(2.0)
    assert 1 < mat.calls <= 25


@pytest.mark.parametrize("adapter", ADAPTERS)
def test_adapters_linear_material_agrees_with_the_condensed_law(adapter):
    """A linear material: the plane-stress stiffness of the ply, to rounding."""
    strain = np.array([1e-3, -4e-4, 6e-4])

    class Linear(Epp):
        def point(self, stress, statev, ddsdde, stran, dstran):
            ddsdde[:] = np.linalg.inv(compliance(PLY))
            stress[:] = ddsdde @ (stran + dstran)
            statev[0] += 1.0

    s, *_ = run_adapter(adapter, Linear(), strain)
    np.testing.assert_allclose(s, stiffness(PLY, 3) @ strain, rtol=1e-12)
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("adapter", ["muesli", "ansys"])
@pytest.mark.parametrize("case", ["zero C33", "limit"])
def test_adapters_plane_stress_without_convergence_records_minus_one(adapter, case):
    class Bad(Epp):
        def point(self, stress, statev, ddsdde, stran, dstran):
            super().point(stress, statev, ddsdde, stran, dstran)
            if case == "zero C33":
                ddsdde[2, 2] = 0.0
            else:
                ddsdde[:] *= 50.0  # Newton steps 50 times too short

    mat = Bad()
    s, sv, _ = run_adapter(adapter, mat, np.array([0.05, -0.025, 0.0]))
    name = {"muesli": "muesli_to_abq_umat", "ansys": "abq_umat_to_ansys_usermat"}[adapter]
    assert int(eh.errstat) == -1
    assert bytes(eh.errstring).decode().startswith(f"{name}: plane stress not reached")
    assert mat.calls == (1 if case == "zero C33" else 25) and sv[0] == 1.0
    eh.rsxerr(True)


# ---------------------------------------------------------------------------
# Component layouts of the ply materials

# Counts that add up to 3, 4 or 6 but are none of the Nye layouts (2, 1),
# (3, 1), (3, 3): a host's beam (11, 12, 13), a plane vector without its
# shear, a shell with two shear components, a beam with three.
FOREIGN_LAYOUTS = [(1, 2), (3, 0), (2, 2), (1, 3)]
UMAT_PLIES = [(tl.umat_lamina, PLY, "umat_lamina"), (tl.umat_hyper, PLY, "umat_hyper"),
              (tl.umat_fiber, np.r_[PLY, 1500.0, 1200.0], "umat_fiber")]


@pytest.mark.parametrize("routine,props,name", UMAT_PLIES, ids=[u[2] for u in UMAT_PLIES])
@pytest.mark.parametrize("ndi,nshr", FOREIGN_LAYOUTS)
def test_ply_materials_refuse_layouts_other_than_nye(routine, props, name, ndi, nshr):
    n = ndi + nshr
    stress, statev = F(np.arange(1.0, n + 1.0)), F(np.arange(12.0))
    _, _, dd, sse, spd, scd, _ = routine(*umat_args(stress, statev, np.zeros(n), np.full(n, 1e-3), ndi, nshr, props),
                                         overwrite_stress=1, overwrite_statev=1)
    assert_reported(eh, f"Unsupported number of stress components in {name}")
    np.testing.assert_array_equal(stress, np.arange(1.0, n + 1.0))
    np.testing.assert_array_equal(statev, np.arange(12.0))
    assert np.all(dd == 0.0)


@pytest.mark.parametrize("ndir,nshr", FOREIGN_LAYOUTS)
def test_vumat_lamina_refuses_layouts_other_than_nye(ndir, nshr):
    n = ndir + nshr
    de = F(np.full((2, n), 1e-3))
    sn, stn, eint, einel = vumat_call(de, np.ones((2, n)), ndir)
    assert_reported(eh, "Unsupported number of stress components in vumat_lamina")
    assert np.all(sn == 0) and np.all(eint == 0) and np.all(einel == 0)
    np.testing.assert_array_equal(stn, old_state(2))
    np.testing.assert_array_equal(de, np.full((2, n), 1e-3))


USERMAT_PLIES = [(tl.usermat_fiber, "usermat_fiber"), (tl.usermat_lamina, "abq_umat_to_ansys_usermat"),
                 (lambda *a: wr.abq_umat_to_ansys_usermat(umat_callee_of(tl.umat_lamina), *a),
                  "abq_umat_to_ansys_usermat")]


@pytest.mark.parametrize("routine,name", USERMAT_PLIES, ids=["usermat_fiber", "usermat_lamina", "adapter"])
@pytest.mark.parametrize("ndirect,nshear", FOREIGN_LAYOUTS)
def test_ansys_ply_entries_refuse_layouts_other_than_nye(routine, name, ndirect, nshear):
    """The ANSYS entries name their layout by (ndirect, nshear) too: a
    beam's (1, 2) of three components is not plane stress."""
    n = ndirect + nshear
    args, st = usermat_args(np.arange(1.0, n + 1.0), np.zeros(n), np.full(n, 1e-3), ndirect, nshear, PLY)
    routine(*args)
    assert_reported(eh, f"Unsupported number of stress components in {name}")
    np.testing.assert_array_equal(st["stress"], np.arange(1.0, n + 1.0))


class LinearPly(Epp):
    """The transversely isotropic ply as a linear material of every
    convention, counting its calls."""

    def point(self, stress, statev, ddsdde, stran, dstran):
        self.calls += 1
        ddsdde[:] = np.linalg.inv(compliance(TI))
        stress[:] = ddsdde @ (stran + dstran)


def host_adapter_runs(ndi, nshr, dstran):
    """(stress, errstat, message) of the three host-side ply roads of the
    layout (ndi, nshr) from rest by `dstran`: the Peridigm-style entry (native
    and through the adapter) and the ANSYS-style and MUESLI-style
    adapters."""
    n = ndi + nshr
    out = {}
    de, s0, st0 = F([dstran]), F(np.zeros((1, n))), F(np.zeros((1, 8)))
    runs = {
        "upermat_lamina": lambda: tl.upermat_lamina(s0, st0, de, F(TI), 0.1, 0.2, 0.01, 1, ndi, nshr)[0][0],
        "abq_umat_to_peridigm_upermat": lambda: wr.abq_umat_to_peridigm_upermat(
            umat_callee_of(tl.umat_lamina), s0, st0, de, F(TI), 0.1, 0.2, 0.01, 1, ndi, nshr)[0][0],
    }

    def ansys():
        args = umat_args(np.zeros(n), np.zeros(8), np.zeros(n), dstran, ndi, nshr, TI)
        wr.ansys_usermat_to_abq_umat(fiber_usermat_callee, *args)
        return args[0]

    mat = LinearPly()

    def muesli():
        return wr.muesli_to_abq_umat(mat.muesli, *umat_args(np.zeros(n), np.zeros(8), np.zeros(n), dstran, ndi, nshr,
                                                             TI), 3)[0]

    runs.update(ansys_usermat_to_abq_umat=ansys, muesli_to_abq_umat=muesli)
    for name, run in runs.items():
        stress = np.array(run(), dtype=float)
        out[name] = (stress, int(eh.errstat), bytes(eh.errstring).decode().rstrip())
        eh.rsxerr(True)
    return out, mat.calls


@pytest.mark.parametrize("ndi,nshr", FOREIGN_LAYOUTS)
@pytest.mark.parametrize("dstran", [[1e-3, 0, 0, 0, 0, 0], [0, 1e-3, 0, 0, 0, 0]], ids=["axial", "shear"])
def test_host_adapters_refuse_layouts_other_than_nye(ndi, nshr, dstran):
    """The Peridigm-style entry and the ANSYS-style and MUESLI-style adapters
    name the layout by (ndi, nshr) too: a beam's (1, 2) strain is not a
    plane-stress strain (read as one it would give sigma_11 = 140.906 for
    an axial strain instead of E1 eps_11 = 140), so every road refuses
    it as the ply entries do, the material is not called and the stress
    is not touched."""
    n = ndi + nshr
    out, calls = host_adapter_runs(ndi, nshr, np.array(dstran[:n]))
    for name, (stress, stat, msg) in out.items():
        reporter = "abq_umat_to_peridigm_upermat" if name == "upermat_lamina" else name
        assert (stat, msg) == (-2, f"Unsupported number of stress components in {reporter}"), name
        np.testing.assert_array_equal(stress, np.zeros(n))
    assert calls == 0


@pytest.mark.parametrize("ndi,nshr,ref", [(2, 1, "plane stress"), (3, 1, "plane strain")])
def test_host_adapters_take_the_nye_layouts(ndi, nshr, ref):
    """The listed layouts go through: the plane-stress Q or the 4-component
    block of the 3D stiffness of the ply times the strain increment."""
    n = ndi + nshr
    dstran = np.array([1e-3, -4e-4, 6e-4, 2e-4][:n])
    want = stiffness(TI, n) @ dstran
    out, calls = host_adapter_runs(ndi, nshr, dstran)
    for name, (stress, stat, msg) in out.items():
        assert stat == 0, (name, msg)
        np.testing.assert_allclose(stress, want, rtol=1e-12, atol=1e-12 * np.abs(want).max(), err_msg=name)
    assert calls >= 1


def test_a_beam_strain_is_not_read_as_a_plane_stress_strain():
    """The beam layout (11, 12, 13) with a transversely isotropic ply: an
    axial strain would give sigma_11 = E1 eps_11 and no shear, a shear strain
    tau_12 = G12 gamma_12; the plane-stress Q of (11, 22, 12) read on it gives
    neither, so the layout is refused; the plane-stress layout with the same
    shear strain gives G12 gamma_12."""
    for dstran in ([1e-3, 0, 0], [0, 1e-3, 0]):
        s, *_ = tl.umat_lamina(*umat_args(np.zeros(3), np.zeros(6), np.zeros(3), np.array(dstran), 1, 2, TI))
        assert int(eh.errstat) == -2 and np.all(s == 0.0)
        eh.rsxerr(True)
    s, *_ = tl.umat_lamina(*umat_args(np.zeros(3), np.zeros(6), np.zeros(3), np.array([0, 0, 1e-3]), 2, 1, TI))
    assert s[2] == pytest.approx(TI[6] * 1e-3, rel=1e-14) and s[0] == s[1] == 0.0
