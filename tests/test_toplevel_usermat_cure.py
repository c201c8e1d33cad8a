"""The ANSYS USERMAT entries of the woven-ply and the cure-dependent
materials: the native entry and the adapter driven with the Python material
give the same stress, tangent and record."""
import numpy as np
import pytest

import _taviro
from conftest import check_routines
from shokrieh_driver import ply_props, set_steps, step_column
from test_plymaterials import umat_callee_of, usermat_args
from test_toplevel_prony import SERIES, prony_props, set_cure

tl = _taviro.toplevel
wr = _taviro.wrapper
eh = _taviro.errorhandling


@pytest.fixture(autouse=True)
def state():
    _taviro.datahandling.deallocall()
    _taviro.sectiondata.nsec = 1
    _taviro.sectiondata.nplies = 1
    old = (_taviro.shokriehdata.cycleprops, int(_taviro.jobdata.nsteps))
    set_steps(step_column(fatigue=0.0)[:, None], nsteps=1)
    yield
    _taviro.shokriehdata.cycleprops, _taviro.jobdata.nsteps = old
    _taviro.datahandling.deallocall()
    eh.rsxerr(True)


def test_signatures():
    check_routines("toplevel", ["umat_shokrieh", "usermat_shokrieh", "hetval_prony", "uexpan_prony", "umat_prony",
                                "usermat_prony"])


def record(kind):
    if kind == "shokrieh":
        p = ply_props()
        p[148] = 30.0
        return tl.usermat_shokrieh, tl.umat_shokrieh, p, np.zeros(312)
    set_cure()
    sv = np.zeros(510)
    sv[2] = 400.0
    return tl.usermat_prony, tl.umat_prony, prony_props(SERIES), sv


@pytest.mark.parametrize("kind", ["shokrieh", "prony"])
def test_native_entry_equals_the_adapter_road(kind):
    native, umat, props, sv = record(kind)
    strain = np.array([1e-3, -2e-4, 3e-4, 5e-4, 1e-4, -2e-4])
    dstrain = strain * 0.1
    out = []
    for road in ("native", "python"):
        args, st = usermat_args(np.zeros(6), strain, dstrain, 3, 3, props, ustatev=sv.copy(), ldstep=1)
        args[11] = 350.0   # temperature (kelvin for the cure material)
        args[6] = 1        # first substep: the fresh record is prepared
        if road == "native":
            keycut, dsdepl, epszz = native(*args)
        else:
            keycut, dsdepl, epszz = wr.abq_umat_to_ansys_usermat(umat_callee_of(umat), *args)
        assert keycut == 0 and int(eh.errstat) == 0, bytes(eh.errstring).decode().strip()
        out.append((st["stress"].copy(), dsdepl, st["ustatev"].copy()))
    np.testing.assert_allclose(out[0][0], out[1][0], rtol=1e-14)
    np.testing.assert_allclose(out[0][1], out[1][1], rtol=1e-14)
    np.testing.assert_array_equal(out[0][2], out[1][2])
    assert np.any(out[0][0] != 0)


def test_usermat_prony_takes_the_pending_relaxation_at_the_cure_limit():
    # umat_prony's fully relaxed increment through the USERMAT entry: after
    # a partly relaxed axial strain at 350 K, one increment at 575 K leaves
    # the relaxed stress of the strain.
    set_cure()
    props = prony_props(SERIES)
    c11, c12 = props[5], props[6]
    rel11 = c11 * (1 - sum(p for p, _ in SERIES[0]))
    rel12 = c12 * (1 - sum(p for p, _ in SERIES[1]))
    e = np.array([1e-3, 0, 0, 0, 0, 0])
    sv = np.zeros(510)
    sv[2] = 400.0
    stress = np.zeros(6)
    for temp, strain, dstrain in ((350.0, np.zeros(6), e), (575.0, e, np.zeros(6))):
        args, st = usermat_args(stress, strain, dstrain, 3, 3, props, ustatev=sv, ldstep=1)
        args[11] = temp
        keycut = tl.usermat_prony(*args)[0]
        assert keycut == 0 and int(eh.errstat) == 0
        stress, sv = st["stress"].copy(), st["ustatev"].copy()
        if temp == 350.0:
            assert stress[0] > 1.05 * rel11 * e[0]   # relaxation pending
    np.testing.assert_allclose(stress, [rel11 * e[0], rel12 * e[0], rel12 * e[0], 0, 0, 0], rtol=1e-12, atol=1e-15)


def test_usermat_prony_returns_both_triangles_of_the_tangent():
    # two different master-curve groups: D(1,2) relaxes with a2, D(2,1) with
    # a1; dsdepl carries both, in cyclic order
    from test_toplevel_prony import SPLIT_MASTER, umat
    set_cure(master=SPLIT_MASTER)
    props = prony_props(SERIES)
    sv = np.zeros(510)
    sv[2] = 360.0
    strain = np.array([1e-3, -2e-4, 3e-4, 5e-4, 1e-4, -2e-4])   # cyclic order
    cyclic = [0, 1, 2, 3, 5, 4]
    args, st = usermat_args(np.zeros(6), strain, strain * 0.1, 3, 3, props, ustatev=sv.copy(), ldstep=1)
    args[11] = 362.0
    keycut, dsdepl, epszz = tl.usermat_prony(*args)
    assert keycut == 0 and int(eh.errstat) == 0
    ddsdde = umat(np.zeros(6), sv, strain[cyclic], 0.1 * strain[cyclic], props, 362.0, dtime=0.25)[2]
    np.testing.assert_array_equal(dsdepl, ddsdde[np.ix_(cyclic, cyclic)])
    assert dsdepl[0, 1] == dsdepl[0, 2] != dsdepl[1, 0] == dsdepl[2, 0]
    # the entries in closed form: each stiffness less its terms' relaxed parts
    # p dt / (tau a + dt) over the increment, a = 10^(log a) of its group at
    # 2 K above Tg (WLF: log a1 = -3.9 2 / 12 = -0.65, log a2 = -7.2 2 / 12 = -1.2)
    a1, a2, dt = 10.0 ** -0.65, 10.0 ** -1.2, 0.25

    def relaxed(ci, series, a):
        return ci * (1 - sum(p * dt / (tau * a + dt) for p, tau in series))

    c11, c12, c22, c23, c44 = props[5:10]
    d11, d21, d12 = relaxed(c11, SERIES[0], a1), relaxed(c12, SERIES[1], a1), relaxed(c12, SERIES[1], a2)
    d22, d23, d44 = relaxed(c22, SERIES[2], a2), relaxed(c23, SERIES[3], a2), relaxed(c44, SERIES[4], a2)
    want = np.array([[d11, d12, d12, 0, 0, 0], [d21, d22, d23, 0, 0, 0], [d21, d23, d22, 0, 0, 0],
                     [0, 0, 0, d44, 0, 0], [0, 0, 0, 0, d44, 0], [0, 0, 0, 0, 0, (d22 - d23) / 2]])
    np.testing.assert_allclose(dsdepl, want[np.ix_(cyclic, cyclic)], rtol=1e-13, atol=1e-14 * c11)
