"""The woven-ply fatigue user material `toplevel.umat_shokrieh`: its record
layout, the one- and two-state paths checked against the ply point
`fatigue.getshokrieh` turned with numpy, and its refusals."""
import numpy as np
import pytest

import _taviro
from conftest import assert_reported, check_routines
from shokrieh_driver import CUTBACK, HUGE, UNIFORM, plateau, ply_props, set_steps, step_column

top = _taviro.toplevel
fat = _taviro.fatigue
eh = _taviro.errorhandling
sd = _taviro.shokriehdata
I32 = np.int32


@pytest.fixture(autouse=True)
def shared_state():
    old = (sd.cycleprops, sd.cycles, float(sd.dnfshok), int(_taviro.jobdata.nsteps), int(_taviro.debugdata.edebug))
    _taviro.debugdata.edebug = 0
    sd.dnfshok = 0.0
    set_steps(step_column(fatigue=0.0)[:, None], nsteps=1)
    yield
    sd.cycleprops, sd.cycles = old[0], old[1]
    sd.dnfshok = old[2]
    _taviro.jobdata.nsteps = old[3]
    _taviro.debugdata.edebug = old[4]


def test_signature():
    check_routines("toplevel", ["umat_shokrieh"])


def props_at(angle):
    p = ply_props()
    p[148] = angle
    return p


# (ndi, nshr) of the Nye vectors of 3 (shells), 4 and 6 components.
LAYOUT = {3: (2, 1), 4: (3, 1), 6: (3, 3)}


def umat(stress, statev, stran, dstran, props, kinc=1, jstep2=1, tstep=0.0, dtime=0.1, temp=293.0, sse=0.0,
         noel=7, layout=None):
    n = len(stress)
    ndi, nshr = LAYOUT.get(n, (3, n - 3)) if layout is None else layout
    return top.umat_shokrieh(np.array(stress, float), np.array(statev, float), sse, 0.0, 0.0, 0.0, np.zeros(n),
                             np.zeros(n), 0.0, np.array(stran, float), np.array(dstran, float),
                             np.array([tstep, tstep]), dtime, temp, 0.0, np.zeros(1), np.zeros(1), "PLY", ndi, nshr,
                             props, np.zeros(3), np.eye(3), 1.0, 1.0, np.eye(3), np.eye(3), noel, 1, 1, 1,
                             np.array([1, jstep2, 0, 0], dtype=I32), kinc)


@pytest.mark.parametrize("jstep2, start", [(1, 1.0), (6, 0.0), (7, 0.0)])
def test_fresh_record_is_initialised(jstep2, start):
    sv = umat(np.zeros(6), np.zeros(312), np.zeros(6), np.zeros(6), props_at(0.0), jstep2=jstep2)[1]
    # State 2 is only written by the initialisation (angle 0) and its slot 77.
    assert sv[78] == start and sv[121] == start
    np.testing.assert_array_equal(sv[136:151], 1.0)
    assert sv[154] == HUGE and sv[155] == 0.0
    # Backup of state 2 is the initialised state 2 (slot 77 still 0 there).
    np.testing.assert_array_equal(sv[234:310], sv[78:154])
    assert sv[310] == 0.0
    assert sv[0] == 0.0
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("kinc, reinit", [(1, True), (2, False)])
def test_fresh_marker_reinitialises_only_at_the_first_increment(kinc, reinit):
    sv = np.full(312, 0.5)
    sv[311] = 1e35
    out = umat(np.zeros(6), sv, np.zeros(6), np.zeros(6), props_at(0.0), kinc=kinc)[1]
    assert (out[136] == 1.0) == reinit        # slot 59 of state 2
    assert (out[311] == out[155]) == reinit   # backup copy clears the marker


def rotate(deg):
    return top_t(np.radians(deg))


def top_t(rad):
    return _taviro.lamina.getnyetransformationmatrix(rad, 6, 0, 1)


class Reference:
    """The two-state woven ply assembled in numpy from `getshokrieh`."""

    def __init__(self, props):
        self.props = props
        self.states = []

    def init_from(self, sv):
        self.states = [[sv[1:78].copy(), sv[157:234].copy()], [sv[78:155].copy(), sv[234:311].copy()]]

    def step(self, strain, dstrain, angle_deg, kinc, tstep, dtime=0.1):
        a = np.radians(angle_deg)
        mean_s = np.zeros(6)
        mean_c = np.zeros((6, 6))
        for k, sgn in enumerate((1.0, -1.0)):
            t = top_t(sgn * a)
            st, bk = self.states[k]
            s, c, st, bk = fat.getshokrieh(st[52:58].copy(), st, t @ strain, t @ dstrain, self.props,
                                           np.array([tstep, tstep]), dtime, 293.0, 0.0, 7,
                                           np.array([1, 1, 0, 0], dtype=I32), kinc, 1, 0, bk)
            if st[76] == 0.0:
                st[76] = HUGE
            self.states[k] = [st, bk]
            mean_s += 0.5 * t.T @ s
            mean_c += 0.5 * t.T @ c @ t
        return mean_s, mean_c


@pytest.mark.parametrize("angle", [0.0, 30.0])
def test_cyclic_strain_path_matches_the_ply_point(angle):
    props = props_at(angle)
    path = [np.array([1.0, 0.2, 0.0, 0.8, 0.1, 0.05]) * 2e-3 * np.sin(0.5 * i) for i in range(12)]
    stress, sv, sse = np.zeros(6), np.zeros(312), 0.0
    one = None
    if angle == 0.0:
        one = [np.zeros(6), None, None]
    ref = Reference(props)
    prev = np.zeros(6)
    for i, e in enumerate(path):
        de = e - prev
        stress, sv, ddsdde, sse = umat(stress, sv, prev, de, props, kinc=i + 1, tstep=0.1 * i, sse=sse)[:4]
        assert sv[0] == angle
        if i == 0:
            # The record as the material prepared it, before the ply point ran.
            sv0 = np.zeros(312)
            sv0[[1, 44, 78, 121]] = 1.0
            sv0[59:74] = sv0[136:151] = 1.0
            sv0[0] = 0.0
            sv0[156:312] = sv0[0:156]
            ref.init_from(sv0)
            if one is not None:
                one[1], one[2] = sv0[1:78].copy(), sv0[157:234].copy()
        if angle == 0.0:
            s, c, st, bk = fat.getshokrieh(one[0], one[1], prev, de, props, np.array([0.1 * i, 0.1 * i]), 0.1,
                                           293.0, 0.0, 7, np.array([1, 1, 0, 0], dtype=I32), i + 1, 1, 0, one[2])
            if st[76] == 0.0:
                st[76] = HUGE
            one = [s, st, bk]
            np.testing.assert_allclose(stress, s, rtol=1e-13, atol=1e-12)
            np.testing.assert_array_equal(ddsdde, c)
            np.testing.assert_array_equal(sv[1:78], st)
        else:
            s, c = ref.step(prev, de, angle, i + 1, 0.1 * i)
            np.testing.assert_allclose(stress, s, rtol=1e-12, atol=1e-9)
            np.testing.assert_allclose(ddsdde, c, rtol=1e-6, atol=1e-6 * np.abs(c).max())
            np.testing.assert_allclose(sv[1:78], ref.states[0][0], rtol=1e-12, atol=1e-15)
            np.testing.assert_allclose(sv[78:155], ref.states[1][0], rtol=1e-12, atol=1e-15)
        assert sv[77] != 0.0 and sv[154] != 0.0
        prev = e
    assert int(eh.errstat) == 0


def plateau_run(times, algo):
    set_steps(step_column(algo=algo, period=1.0, njmin=10.0)[:, None], nsteps=1)
    props = props_at(30.0)
    stress, sv = np.zeros(6), np.zeros(312)
    for k, (t0, t1) in enumerate(zip(times[:-1], times[1:])):
        e0, e1 = plateau(t0, peak=0.005), plateau(t1, peak=0.005)
        stress, sv = umat(stress, sv, e0, e1 - e0, props, kinc=k + 1, tstep=t0, dtime=t1 - t0)[:2]
    return sv


@pytest.mark.parametrize("algo,n_end", [(0, 11.0), (1, 101.0)])
def test_cycles_counted_after_a_cutback_in_both_ply_states(algo, n_end):
    """Ten load periods: both turned states count ten bottoms (algorithm 0 one
    cycle each, algorithm 1 ten), whether the increments end on whole
    periods or not, and consume the same life."""
    ref, cut = plateau_run(UNIFORM, algo), plateau_run(CUTBACK, algo)
    assert (ref[1], ref[78], cut[1], cut[78]) == (n_end,) * 4
    assert ref[48] > 0.0
    np.testing.assert_allclose(cut[47:53], ref[47:53], rtol=1e-12, atol=0.0)
    np.testing.assert_allclose(cut[124:130], ref[124:130], rtol=1e-12, atol=0.0)
    assert int(eh.errstat) == 0


def test_strain_energy_is_the_trapezoid_of_the_increment():
    props = props_at(0.0)
    de = np.array([1e-3, 2e-4, 0.0, 5e-4, 0.0, 0.0])
    s0 = np.array([1.0, 2.0, 0.0, 0.5, 0.0, 0.0])
    stress, sv, _, sse = umat(s0, np.zeros(312), np.zeros(6), de, props, sse=3.0)[:4]
    assert sse == pytest.approx(3.0 + np.dot(s0 + 0.5 * (stress - s0), de), rel=1e-14)


def test_shell_elements_use_the_plane_stress_flag():
    props = props_at(0.0)
    st3 = umat(np.zeros(3), np.zeros(312), np.zeros(3), [1e-3, 2e-4, 5e-4], props)
    assert st3[0].shape == (3,) and st3[2].shape == (3, 3)
    assert np.all(np.isfinite(st3[0])) and st3[0][0] > 0
    assert int(eh.errstat) == 0


@pytest.mark.parametrize("ndi, nshr, n", [(3, 0, 3), (1, 2, 3), (2, 2, 4), (1, 3, 4), (2, 4, 6), (3, 2, 6),
                                          (3, 3, 4)])
def test_other_component_layouts_are_refused(ndi, nshr, n):
    stress0, sv0 = np.arange(1.0, n + 1.0), np.full(312, 0.25)
    stress, sv, ddsdde, sse = umat(stress0, sv0, np.zeros(n), np.full(n, 1e-3), props_at(0.0), sse=2.0,
                                   layout=(ndi, nshr))[:4]
    assert_reported(eh, "umat_shokrieh: unsupported number of stress components.")
    np.testing.assert_array_equal(stress, stress0)
    np.testing.assert_array_equal(sv, sv0)
    assert sse == 2.0


@pytest.mark.parametrize("nstatv, nprops", [(311, 150), (313, 150), (156, 150), (312, 148), (312, 100)])
def test_bad_record_or_property_list_records_minus_two(nstatv, nprops):
    props = props_at(0.0)[:nprops]
    stress0 = np.array([1.0, 2, 3, 4, 5, 6])
    sv0 = np.full(nstatv, 0.25)
    stress, sv, ddsdde, sse = umat(stress0, sv0, np.zeros(6), np.full(6, 1e-3), props, sse=2.0)[:4]
    assert int(eh.errstat) == -2
    np.testing.assert_array_equal(stress, stress0)
    np.testing.assert_array_equal(sv, sv0)
    assert sse == 2.0


@pytest.mark.parametrize("n, word, jstep2", [(3, "Shell elements", 1), (4, "Axis elements", 6), (6, "Solid elements", 1)])
def test_debug_lines_for_the_watched_element(capfd, n, word, jstep2):
    _taviro.debugdata.edebug = 7
    capfd.readouterr()
    umat(np.zeros(n), np.zeros(312), np.zeros(n), np.full(n, 1e-4), props_at(30.0), jstep2=jstep2)
    out = capfd.readouterr().out.splitlines()
    labels = ["START TopLevel", "JSTEP(2)", "STATEV(NALLSTATV)", "SET INITIAL VALUES", word, "-- Element No.",
              "-- Section Point", "-- LAYER", "-- Time ", "-- Time + dtime", "-- StepTime + dtime", "-- Increment",
              "-- Old strain", "-- dstran", "-- New strain", "-- Stress ", "-- INPUT DDSDDE", "Rewritten strains",
              "Rewritten strain increments", "Rewritten stresses", "Angle", "SDV 78", "SDV 155",
              "-- Tangent stiffness output", "-- Stress output"]
    if jstep2 == 6:
        labels.insert(2, "THIS IS AN DC ANALYSIS")
    pos = 0
    for lab in labels:
        while pos < len(out) and lab not in out[pos]:
            pos += 1
        assert pos < len(out), lab
    assert out[0].strip() == "*" * 50 and out[-1].strip() == "*" * 50
    _taviro.debugdata.edebug = 0
    capfd.readouterr()
    umat(np.zeros(n), np.zeros(312), np.zeros(n), np.full(n, 1e-4), props_at(30.0))
    assert "TopLevel" not in capfd.readouterr().out
    # edebug 0 watches no element, element 0 included
    umat(np.zeros(n), np.zeros(312), np.zeros(n), np.full(n, 1e-4), props_at(30.0), jstep2=jstep2, noel=0)
    assert capfd.readouterr().out == ""
