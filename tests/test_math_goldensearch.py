"""Maximum search of `_taviro.math` by reverse communication.

The search is driven from Python exactly as the failure criteria drive it in
the library: `inigoldensearch` starts the state, `gssafe` updates it in place
and hands out abscissae to evaluate.  References: closed-form maxima of
quadratics (where the final parabola vertex is exact), the golden-section
figures of sin on [0, pi], numpy.polyfit for the parabola vertex, and
hand-computed bracket steps.
"""
import math as pymath
import zlib

import numpy as np
import pytest

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
tm = _taviro.math
TaviroError = getattr(_taviro, "__taviro_error")

PHI = 1.618033988749895
PHI2 = 2.618033988749895
TOL5 = 0.08726646259971647  # 5 degrees in radians

MY_ROUTINES = ["inigoldensearch", "gssafe", "getnextfromgoldensearch", "getmaximumfromgoldensearch"]


def test_signatures_and_order():
    check_routines("math", MY_ROUTINES)


def test_gssafe_documents_its_state_as_in_place():
    doc = tm.gssafe.__doc__
    assert "xi : in/output rank-0 array(float,'d')" in doc
    assert "xdir : in/output rank-0 array(int,'i')" in doc
    assert "isgolden : in/output rank-0 array(int,'b')" in doc
    assert "x : in/output rank-1 array('d') with bounds (npoints)" in doc
    assert "xmove : in/output rank-1 array('d') with bounds (4)" in doc


# ------------------------------------------------------------- the driver

class Search:
    """The caller's state, as 0-d and 1-d arrays that gssafe updates."""

    def __init__(self, xlow, xup, dx, gsflag, npoints, ymove=(0.0, 0.0, 0.0, 0.0), xdir=0, default=-7.0):
        (self.x, self.y, self.xmove, self.lplimits, incr, subcall, golden,
         finish) = tm.inigoldensearch(xlow, xup, dx, gsflag, npoints)
        self.xi = np.array(0.0)
        self.yi = np.array(0.0)
        self.dx = np.array(float(dx))
        self.ymove = np.array(ymove, dtype=np.float64)
        self.xdir = np.array(xdir, dtype=np.int32)
        self.increment = np.array(incr, dtype=np.int32)
        self.proc = np.array(subcall, dtype=np.int32)
        self.isgolden = np.array(golden, dtype=np.int8)
        self.update = np.array(0, dtype=np.int8)
        self.finish = np.array(finish, dtype=np.int8)
        self.default = np.array(default)
        self.evaluated = []

    def step(self):
        tm.gssafe(self.xi, self.yi, self.dx, self.x, self.y, self.xmove, self.ymove, self.lplimits, self.xdir,
                  self.increment, self.proc, self.isgolden, self.update, self.finish, self.default)

    def run(self, f, max_calls=1000):
        for _ in range(max_calls):
            if self.finish:
                return float(self.xi), float(self.yi)
            self.step()
            if self.update:
                self.evaluated.append(float(self.xi))
                self.yi[()] = f(float(self.xi))
        raise AssertionError("the search did not finish")


# ------------------------------------------------------------ set-up

def test_inigoldensearch_golden_start_points():
    x, y, xmove, lplimits, incr, subcall, golden, finish = tm.inigoldensearch(0.0, pymath.pi, TOL5, 1, 100)
    assert x.shape == y.shape == (100,)
    np.testing.assert_allclose(x[:4], [0.0, pymath.pi, 1.1999816148643265, 1.9416110387254664], rtol=1e-15)
    assert x[3] == pytest.approx(pymath.pi / PHI, rel=1e-15)
    assert not x[4:].any() and not y.any()
    assert np.array_equal(xmove, x[:4])
    assert np.array_equal(lplimits, [TOL5, pymath.pi])
    assert (incr, subcall, golden, finish) == (0, 0, 1, 0)


@pytest.mark.parametrize("gsflag", [0, 2, -1])
def test_inigoldensearch_scan(gsflag):
    x, y, xmove, lplimits, incr, subcall, golden, finish = tm.inigoldensearch(-1.0, 2.0, 0.25, gsflag, 10)
    assert not x.any() and not y.any() and not xmove.any()
    assert np.array_equal(lplimits, [-1.0, 2.0])
    assert (incr, subcall, golden, finish) == (0, 0, 0, 0)


@pytest.mark.parametrize("npoints", [0, 1, 3])
def test_inigoldensearch_with_fewer_than_four_slots(npoints):
    x, y, xmove, *_ = tm.inigoldensearch(0.0, 1.0, 0.1, 1, npoints)
    assert x.shape == (npoints,)
    assert np.array_equal(x, xmove[:npoints])
    np.testing.assert_allclose(xmove, [0.0, 1.0, 1.0 / PHI2, 1.0 / PHI], rtol=1e-15)


# ------------------------------------------------------- golden section

def test_golden_search_of_sine_figures():
    s = Search(0.0, pymath.pi, TOL5, 1, 100)
    xi, yi = s.run(np.sin)
    # Twelve golden-section points (four start points and eight steps),
    # then the vertex once.
    assert len(s.evaluated) == 13
    assert s.evaluated[:4] == list(s.x[:4])
    assert int(s.increment) == 12
    assert xi == pytest.approx(1.5707963267948966, abs=1e-15)
    assert s.evaluated[-1] == xi
    # The value handed back is the last golden-section value, y(12), not the
    # value 1 computed at the vertex.
    assert yi == pytest.approx(0.9999881011351668, rel=1e-15)
    assert yi == s.y[11]
    assert int(s.proc) == 3 and not s.update


def test_golden_bracket_shrinks_by_the_golden_ratio():
    s = Search(0.0, pymath.pi, TOL5, 1, 100)
    lengths = []
    while not s.finish:
        s.step()
        lengths.append(float(s.lplimits[1]))
        if s.update:
            s.yi[()] = np.sin(float(s.xi))
    steps = sorted(set(lengths), reverse=True)
    np.testing.assert_allclose(steps, [pymath.pi / PHI ** k for k in range(len(steps))], rtol=1e-13)
    assert steps[-1] < TOL5 <= steps[-2]


@pytest.mark.parametrize("c", [0.1, 0.5, 0.77, 1.9])
@pytest.mark.parametrize("tol", [1e-3, 0.05])
def test_golden_search_finds_the_vertex_of_a_quadratic(c, tol):
    s = Search(0.0, 2.0, tol, 1, 100, default=-1.0)
    xi, _ = s.run(lambda v: 3.0 - 2.5 * (v - c) ** 2)
    assert xi == pytest.approx(c, abs=1e-9)


def test_golden_search_exhausts_its_capacity():
    s = Search(0.0, pymath.pi, TOL5, 1, 6)
    xi, yi = s.run(np.sin)
    assert len(s.evaluated) == 6
    assert int(s.proc) == -1
    assert xi == pytest.approx(1.6583338058675132, rel=1e-15)
    assert xi == s.x[5]
    assert yi == s.y[5] == np.sin(s.x[5])


def test_search_ends_only_counting_calls_after_the_end():
    s = Search(0.0, pymath.pi, TOL5, 1, 100)
    xi, yi = s.run(np.sin)
    for proc in (4, 5):
        s.step()
        assert int(s.proc) == proc and s.finish and not s.update
        assert float(s.xi) == xi and float(s.yi) == yi


def test_exhausted_search_called_again_ends_at_once():
    s = Search(0.0, pymath.pi, TOL5, 1, 6)
    s.run(np.sin)
    s.step()  # -1 counts up to 0
    assert int(s.proc) == 0 and s.finish
    s.step()  # proc 0 with increment == npoints: exhausted at once
    assert int(s.proc) == -1 and s.finish and not s.update
    assert float(s.yi) == s.y[5]


def test_start_interval_below_tolerance_uses_the_callers_values():
    # Bracket 0.05 < tolerance 0.1: the second call hands out the vertex of
    # the parabola through (pleft, fleft), (pright, fright), (pup, fup) taken
    # from the ymove the caller supplied (fright >= fleft).
    ymove = (0.0, 1.0, 2.0, 3.5)
    s = Search(0.0, 0.05, 0.1, 1, 100, ymove=ymove)
    s.step()
    assert s.update and float(s.xi) == 0.0
    s.yi[()] = 42.0
    s.step()
    assert int(s.proc) == 2 and s.update and not s.finish
    px = [s.xmove[2], s.xmove[3], s.xmove[1]]
    a, b, _ = np.polyfit(px, [2.0, 3.5, 1.0], 2)
    assert float(s.xi) == pytest.approx(-b / (2 * a), rel=1e-9)
    s.yi[()] = -1.0
    s.step()
    assert s.finish and float(s.yi) == 42.0  # y(1)


def test_scalars_given_as_python_numbers_are_read_not_updated():
    x, y, xmove, lplimits, *_ = tm.inigoldensearch(0.0, 1.0, 0.1, 1, 10)
    y[2] = 7.5
    ymove = np.zeros(4)
    # increment 3 given as a number is read: y(3) is filed as the lower
    # interior value in the ymove array; the numbers have nowhere to go back.
    assert tm.gssafe(0.0, 0.0, 0.1, x, y, xmove, ymove, lplimits, 0, 3, 0, True, False, False, 0.0) is None
    assert np.array_equal(ymove, [0.0, 0.0, 7.5, 0.0])
    # The same call with 0-d arrays gets the new values back.
    xi, inc, proc, upd = np.array(0.0), np.array(3, np.int32), np.array(0, np.int32), np.array(0, np.int8)
    tm.gssafe(xi, 0.0, 0.1, x, y, xmove, ymove, lplimits, 0, inc, proc, True, upd, False, 0.0)
    assert (float(xi), int(inc), int(proc), int(upd)) == (x[3], 4, 1, 1)


def test_in_place_arrays_must_be_exact():
    x, y, xmove, lplimits, *_ = tm.inigoldensearch(0.0, 1.0, 0.1, 1, 10)
    state = [0.0, 0.0, 0.1, x, y, xmove, np.zeros(4), lplimits, 0, 0, 0, 1, 0, 0, 0.0]
    bad = list(state)
    bad[3] = list(x)
    with pytest.raises(TypeError):
        tm.gssafe(*bad)
    bad = list(state)
    bad[6] = np.zeros(4, dtype=np.float32)
    with pytest.raises(ValueError):
        tm.gssafe(*bad)
    bad = list(state)
    bad[7] = np.zeros(1)  # lplimits needs two slots
    with pytest.raises(ValueError):
        tm.gssafe(*bad)


# ---------------------------------------------------------------- scan

def test_scan_of_sine():
    s = Search(0.0, pymath.pi, pymath.pi / 4, 0, 100)
    xi, yi = s.run(np.sin)
    assert (xi, yi) == (pymath.pi / 2, 1.0)
    assert int(s.proc) == 2
    np.testing.assert_allclose(s.evaluated, np.arange(5) * pymath.pi / 4, rtol=1e-15)
    assert int(s.increment) == 0  # unchanged in scan mode


def test_scan_of_negative_function_keeps_the_zero_start():
    s = Search(-1.0, 1.0, 0.5, 0, 10)
    assert s.run(lambda v: -1.0 - v * v) == (0.0, 0.0)


def test_scan_stops_at_the_last_step_not_above_the_upper_end():
    s = Search(0.0, 1.0, 0.3, 0, 10)
    xi, yi = s.run(lambda v: v)
    np.testing.assert_allclose(s.evaluated, [0.0, 0.3, 0.6, 0.9], rtol=1e-15)
    assert xi == pytest.approx(0.9) and yi == pytest.approx(0.9)


def test_scan_ties_keep_the_earlier_point():
    s = Search(0.0, 1.0, 0.25, 0, 10)
    assert s.run(lambda v: 2.0) == (0.0, 2.0)


@pytest.mark.parametrize("dx", [0.0, -0.5, np.nan, 1e-300])
def test_scan_with_a_step_that_does_not_advance_ends(dx):
    # A step that does not move the abscissa would never reach the upper end.
    s = Search(1.0, 2.0, dx, 0, 10)
    xi, yi = s.run(lambda v: 5.0, max_calls=5)
    assert (xi, yi) == (1.0, 5.0)
    assert s.evaluated == [1.0]


# ------------------------------------------------------ capacity guards

@pytest.mark.parametrize("npoints,evaluations", [(1, 1), (2, 2), (3, 3), (4, 4), (5, 5)])
def test_golden_search_with_small_capacity_ends_exhausted(npoints, evaluations):
    s = Search(0.0, 1.0, 1e-6, 1, npoints)
    s.run(np.sin)
    assert len(s.evaluated) == evaluations
    assert int(s.proc) == -1


@pytest.mark.parametrize("gsflag", [1, 0])
def test_zero_capacity_ends_at_once(gsflag):
    s = Search(0.0, 1.0, 0.1, gsflag, 0)
    s.step()
    assert s.finish and not s.update and int(s.proc) == -1
    assert s.evaluated == []


@pytest.mark.parametrize("increment", [-3, 11, 2**31 - 1])
@pytest.mark.parametrize("proc", [0, 1, 2])
def test_increment_outside_the_slots_is_harmless(increment, proc):
    s = Search(0.0, 1.0, 0.1, 1, 10)
    s.increment[()] = increment
    s.proc[()] = proc
    s.yi[()] = 9.0
    x, y = s.x.copy(), s.y.copy()
    s.step()
    assert s.finish and not s.update
    assert float(s.yi) == 9.0
    assert np.array_equal(s.x, x) and np.array_equal(s.y, y)


def test_explicit_npoints_uses_the_leading_slots():
    s = Search(0.0, pymath.pi, TOL5, 1, 100)
    y5 = s.y[:5]  # a contiguous view: updated in place
    calls = 0
    while not s.finish:
        tm.gssafe(s.xi, s.yi, s.dx, s.x, y5, s.xmove, s.ymove, s.lplimits, s.xdir, s.increment, s.proc,
                  s.isgolden, s.update, s.finish, s.default, 5)
        calls += 1
        if s.update:
            s.yi[()] = np.sin(float(s.xi))
    assert calls == 6 and int(s.proc) == -1
    assert s.y[4] == np.sin(s.x[4]) and not s.y[5:].any()
    with pytest.raises(TaviroError):
        tm.gssafe(s.xi, s.yi, s.dx, s.x, s.y, s.xmove, s.ymove, s.lplimits, s.xdir, s.increment, s.proc,
                  s.isgolden, s.update, s.finish, s.default, 101)


# ---------------------------------------------------- the step routines

def _start(xlow=0.0, xup=1.0):
    x, y, xmove, *_ = tm.inigoldensearch(xlow, xup, 0.01, 1, 10)
    return x, y, xmove


def test_getnext_hands_out_the_start_points_and_files_their_values():
    x, y, xmove = _start()
    y[:3] = [10.0, 20.0, 30.0]
    ymove = np.full(4, -1.0)
    for k in range(4):
        xnext, dx, x, xmove, ymove, xdir, inc = tm.getnextfromgoldensearch(x, y, xmove, ymove, 5, k)
        assert xnext == x[k] and inc == k + 1 and xdir == 0 and dx == 0.0
    assert np.array_equal(ymove, [10.0, 20.0, 30.0, -1.0])


@pytest.mark.parametrize("fleft,fright,up", [(1.0, 2.0, True), (2.0, 2.0, True), (2.0, 1.0, False)])
def test_getnext_golden_step(fleft, fright, up):
    x, y, xmove = _start()
    plow, pup, pleft, pright = xmove
    y[3] = fright
    ymove = np.array([0.0, 0.5, fleft, -9.0])
    xnext, dx, x, xm, ym, xdir, inc = tm.getnextfromgoldensearch(x, y, xmove, ymove, 0, 4)
    assert inc == 5 and xnext == x[4]
    if up:
        assert xdir == 1 and dx == pytest.approx(pup - pleft)
        np.testing.assert_allclose(xm, [pleft, pup, pright, pleft + (pup - pleft) / PHI], rtol=1e-15)
        assert np.array_equal(ym[[0, 2]], [fleft, fright])
    else:
        assert xdir == -1 and dx == pytest.approx(pright - plow)
        np.testing.assert_allclose(xm, [plow, pright, plow + (pright - plow) / PHI2, pleft], rtol=1e-15)
        assert np.array_equal(ym[[1, 3]], [fright, fleft])
    assert xnext in (xm[2], xm[3])


def test_getnext_unordered_values_keep_the_bracket():
    x, y, xmove = _start()
    x[4] = 0.123
    y[3] = np.nan
    ymove = np.array([0.0, 0.5, 1.0, 0.0])
    xnext, dx, x2, xm, ym, xdir, inc = tm.getnextfromgoldensearch(x, y, xmove, ymove, 7, 4)
    assert xnext == 0.123 and dx == 1.0 and xdir == 7 and inc == 5
    assert np.array_equal(xm, xmove)


@pytest.mark.parametrize("increment", [-1, 10, 50])
def test_getnext_without_a_free_slot_changes_nothing(increment):
    x, y, xmove = _start()
    xnext, dx, x2, xm, ym, xdir, inc = tm.getnextfromgoldensearch(x, y, xmove, np.ones(4), 1, increment)
    assert (xnext, dx, xdir, inc) == (0.0, 0.0, 1, increment)
    assert np.array_equal(x2, x) and np.array_equal(xm, xmove) and np.array_equal(ym, np.ones(4))


def test_getnext_returns_copies_unless_overwritten():
    x, y, xmove = _start()
    ymove = np.zeros(4)
    out = tm.getnextfromgoldensearch(x, y, xmove, ymove, 0, 1)
    assert out[2] is not x
    out = tm.getnextfromgoldensearch(x, y, xmove, ymove, 0, 1, overwrite_ymove=1)
    assert out[4] is ymove


@pytest.mark.parametrize("xdir,newest,upper", [(1, 5.0, True), (-1, 5.0, False), (0, None, True)])
def test_getmaximum_vertex_against_polyfit(xdir, newest, upper):
    xmove = np.array([0.0, 1.0, 0.4, 0.6])
    ymove = np.array([1.0, 0.5, 2.0, 2.2])
    y = np.zeros(6)
    y[3] = newest if newest is not None else 0.0
    fright = newest if xdir == 1 else ymove[3]
    fleft = newest if xdir == -1 else ymove[2]
    if fright >= fleft:
        px, py = [0.4, 0.6, 1.0], [fleft, fright, 0.5]
    else:
        px, py = [0.0, 0.4, 0.6], [1.0, fleft, fright]
    assert (fright >= fleft) == upper
    a, b, _ = np.polyfit(px, py, 2)
    xmax = tm.getmaximumfromgoldensearch(y, xmove, ymove, -3.0, xdir, 4)
    assert xmax == pytest.approx(-b / (2 * a), rel=1e-10)


@pytest.mark.parametrize("xmove,peak", [
    ([-1.0, 1.0, -0.2, 0.2], 0.3),     # fright >= fleft: pleft, pright, pup
    ([-1.0, 1.0, -0.2, 0.2], 1e-9),
    ([-0.2, 2.0, 0.2, 1.0], 0.25),     # fright < fleft: plow, pleft, pright
    ([-0.2, 2.0, 0.2, 1.0], -1e-9),
])
def test_getmaximum_vertex_of_a_bracket_symmetric_about_zero(xmove, peak):
    # The parabola's first two points at -0.2 and 0.2: the vertex of
    # y = 5 - (x - peak)^2 is peak.
    xmove = np.array(xmove)
    ymove = 5.0 - (xmove - peak) ** 2
    xmax = tm.getmaximumfromgoldensearch(np.zeros(4), xmove, ymove, -3.0, 0, 4)
    assert xmax == pytest.approx(peak, abs=1e-15)


# Windows shifted away from 0 and scaled: the search ends within its
# tolerance of the peak wherever the tolerance is well above the spacing of
# doubles at the abscissae.  f(x) = g((x - peak)/w) with the peak at a
# random place inside [lo, lo + w].
SHAPES = {
    "parabola": lambda t: -t * t,
    "cosine": lambda t: np.cos(2.0 * t),
    "skewed": lambda t: -t * t - 0.8 * t ** 3 - t ** 4,
    "cusp": lambda t: -np.abs(t) ** 1.5,
}


@pytest.mark.parametrize("shape", sorted(SHAPES))
def test_golden_search_is_within_its_tolerance_of_the_peak_on_shifted_and_scaled_windows(shape):
    g = SHAPES[shape]
    rng = np.random.default_rng(zlib.crc32(shape.encode()))
    checked = 0
    for shift in (0.0, 1e3, -1e3, 1e6):
        for width in (1e-6, 1e-3, 1.0, 1e3, 1e6):
            lo = shift + width * rng.uniform(-0.5, 0.5)
            hi = lo + width
            ulp = np.spacing(max(abs(lo), abs(hi)))
            for rel_tol in (1e-2, 1e-4, 1e-6):
                tol = rel_tol * width
                if tol < 1e4 * ulp:
                    continue
                for u in rng.uniform(0.05, 0.95, 3):
                    peak = lo + u * width
                    s = Search(lo, hi, tol, 1, 200)
                    xi, _ = s.run(lambda x: g((x - peak) / width))
                    assert lo <= xi <= hi
                    assert abs(xi - peak) <= tol, (shift, width, tol, peak, xi)
                    checked += 1
    assert checked >= 100


@pytest.mark.parametrize("lo,hi,tol,peak", [
    (1e6, 1e6 + 1.0, 1e-5, 1e6 + 0.4),          # before: 1000002.022, outside the window
    (1e6, 1e6 + 1.0, 1e-3, 1e6 + 0.6180339),    # before: 0.032 off
    (373.15, 413.15, 1e-6, 391.37),             # a temperature window in K
])
def test_golden_search_far_from_the_origin(lo, hi, tol, peak):
    s = Search(lo, hi, tol, 1, 200)
    xi, _ = s.run(lambda x: -(x - peak) ** 2)
    assert abs(xi - peak) <= tol


@pytest.mark.parametrize("upper", [True, False])
def test_getmaximum_vertex_of_exact_points_anywhere(upper):
    # Three points of y = 7 - 3 (x - peak)^2 on brackets shifted from 0 to
    # 1e9 (the spacing 0.25 keeps the abscissae exact): the vertex is the
    # peak to the spacing of doubles at the offset.  Before: up to 12 off
    # at 1e6.
    for offset in (0.0, 1e3, 1e6, -1e6, 1e9):
        peak = offset + 0.3
        base = [0.0, 1.0, 0.25, 0.5] if upper else [-0.25, 0.75, 0.0, 0.25]
        xmove = offset + np.array(base)
        ymove = 7.0 - 3.0 * (xmove - peak) ** 2
        xmax = tm.getmaximumfromgoldensearch(np.zeros(4), xmove, ymove, -3.0, 0, 4)
        assert abs(xmax - peak) <= 4 * np.spacing(abs(offset) + 1.0), offset


@pytest.mark.parametrize("xmove,ymove,expected", [
    # A minimum of (x - 3)^2 at 3, outside [0, 1]: the best of (0, 9),
    # (0.4, 6.76), (0.6, 5.76).
    ([0.0, 1.0, 0.4, 0.6], [9.0, 4.0, 6.76, 5.76], 0.0),
    # Rising to the upper end, the vertex just above it (at 1.1).
    ([0.0, 1.0, 0.4, 0.6], [0.0, 3.0000001, 1.0, 2.0], 1.0),
    # A minimum below the lower end: the best fitted point is the upper one.
    ([0.0, 1.0, 0.4, 0.6], [0.0, 2.0, 0.0, 0.5], 1.0),
])
def test_getmaximum_vertex_outside_the_bracket_gives_the_best_fitted_point(xmove, ymove, expected):
    xmax = tm.getmaximumfromgoldensearch(np.zeros(4), np.array(xmove), np.array(ymove), -3.0, 0, 4)
    assert xmax == expected


def test_golden_search_of_a_convex_function_ends_on_its_best_point():
    # exp has no interior maximum: every golden step moves up, and the
    # answer is the best point the search fitted, not an outside vertex.
    s = Search(0.0, 1.0, 1e-3, 1, 100)
    xi, _ = s.run(np.exp)
    assert 1.0 - 1e-3 <= xi <= 1.0


@pytest.mark.parametrize("ymove,expected", [
    # Equal values: the first fitted point (pleft, fright >= fleft).
    ([2.0, 2.0, 2.0, 2.0], 0.5),
    # On the line y = x (exact: its denominator is exactly 0): the upper end.
    ([0.0, 1.0, 0.5, 0.75], 1.0),
    # On a falling line: the lower end.
    ([1.0, 0.0, 0.5, 0.25], 0.0),
])
def test_getmaximum_flat_parabola_gives_the_best_fitted_point(ymove, expected):
    # A parabola through three points on a line has its vertex at infinity:
    # the best fitted point, as for a vertex outside the bracket, whatever
    # the default value.
    xmove = np.array([0.0, 1.0, 0.5, 0.75])
    assert tm.getmaximumfromgoldensearch(np.zeros(4), xmove, np.array(ymove), -3.5, 0, 4) == expected


# A rising line has its maximum at the upper end; min(x, 0.7) on all of
# [0.7, 1].
LINES = [(lambda x: x, lo, hi, hi) for lo, hi in [(0.0, 1.0), (0.0, 1000.0), (0.0, 1e-3), (1000.0, 2000.0),
                                                  (1000.0, 1001.0)]]
LINES.append((lambda x: min(x, 0.7), 0.0, 1.0, 0.7))


@pytest.mark.parametrize("case", range(len(LINES)))
@pytest.mark.parametrize("rel_tol", [0.1, 1e-2, 1e-4])
def test_golden_search_of_a_line_ends_at_its_maximum(case, rel_tol):
    # Before, the last parabola (three points on the line) ended the search
    # at the default value -7.
    f, lo, hi, top = LINES[case]
    tol = rel_tol * (hi - lo)
    xi, _ = Search(lo, hi, tol, 1, 200).run(f)
    assert top - tol <= xi <= hi


def test_getmaximum_with_increment_outside_y_uses_ymove():
    xmove = np.array([0.0, 1.0, 0.4, 0.6])
    ymove = np.array([1.0, 0.5, 2.0, 2.2])
    ref = tm.getmaximumfromgoldensearch(np.zeros(4), xmove, ymove, 0.0, 0, 1)
    for inc in (0, 5, -2):
        assert tm.getmaximumfromgoldensearch(np.full(4, 99.0), xmove, ymove, 0.0, 1, inc) == ref
