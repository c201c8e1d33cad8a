"""Ply failure evaluation by criterion flags (`damage`).

Every accepted flag of each evaluator is checked against a direct call of
the criterion its table names, with the strengths, elastic constants and
options the table lists (the table below is written independently from
the strength-vector layout Xt11, Xt22, Xt33, Xc11, Xc22, Xc33, X12, X13,
X23, ILSS and the elastic layout E1, E2, E3, nu12, nu13, nu23, G12, G13,
G23); the matrix-cracking parameter lists as a data table; the Chai
factors from the laminate routines; index refusals.
"""
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import check_routines

_taviro = pytest.importorskip("_taviro")
dm = _taviro.damage
gp = _taviro.gpcollection
fb = _taviro.fbcollection
mc = _taviro.mccollection
dl = _taviro.delcollection
eh = _taviro.errorhandling
TaviroError = getattr(_taviro, "__taviro_error")

NLAYER, NSEC = 3, 2
# Two plies per section differ, so reading the wrong column shows.
STRENGTH = {
    (1, 1): [1500.0, 27.0, 30.0, 900.0, 200.0, 210.0, 80.0, 75.0, 60.0, 90.0],
    (2, 1): [1950.0, 48.0, 50.0, 1480.0, 200.0, 205.0, 79.0, 70.0, 65.0, 85.0],
    (3, 1): [1140.0, 35.0, 36.0, 570.0, 114.0, 120.0, 72.0, 70.0, 50.0, 70.0],
    (1, 2): [1280.0, 40.0, 41.0, 800.0, 145.0, 150.0, 73.0, 71.0, 55.0, 75.0],
    (2, 2): [1600.0, 30.0, 31.0, 950.0, 190.0, 195.0, 85.0, 80.0, 62.0, 92.0],
    (3, 2): [1400.0, 33.0, 34.0, 880.0, 180.0, 185.0, 77.0, 74.0, 58.0, 88.0],
}
ELASTIC = {
    1: [138000.0, 11000.0, 11000.0, 0.28, 0.28, 0.4, 5500.0, 5500.0, 3930.0],
    2: [126000.0, 11000.0, 11000.0, 0.28, 0.28, 0.4, 6600.0, 6600.0, 3930.0],
    3: [53480.0, 17700.0, 17700.0, 0.278, 0.278, 0.4, 5830.0, 5830.0, 6320.0],
}


def tables(strength=STRENGTH):
    ps = np.zeros((10, NLAYER, NSEC), order="F")
    pe = np.zeros((9, NLAYER, NSEC), order="F")
    for (lay, sec), v in strength.items():
        ps[:, lay - 1, sec - 1] = v
        pe[:, lay - 1, sec - 1] = ELASTIC[lay]
    orient = np.asfortranarray([[0.0, 90.0], [45.0, -45.0], [90.0, 0.0]])
    thick = np.asfortranarray(np.full((NLAYER, NSEC), 0.125))
    return ps, pe, orient, thick


PS, PE, ORIENT, THICK = tables()
EMPTY = np.zeros((0, NLAYER, NSEC), order="F")


def named(lay, sec):
    xt11, xt22, xt33, xc11, xc22, xc33, x12, x13, x23, ilss = STRENGTH[(lay, sec)]
    e1, e2, e3, nu12, nu13, nu23, g12, g13, g23 = ELASTIC[lay]
    return locals()


STATES = [
    (400.0, 10.0, 5.0, 30.0, 8.0, 4.0),
    (-700.0, -60.0, 12.0, 45.0, -10.0, 20.0),
    (1200.0, 25.0, -15.0, -70.0, 40.0, -30.0),
]

# flag: criterion called directly with the strengths of ply (lay, sec).
GENERAL = {
    1: lambda s, x: gp.gpmaxnominal(s[0], x["xt11"], x["xc11"]),
    2: lambda s, x: gp.gpquadnominal(s[0], s[3], s[4], x["xt11"], x["x12"], x["x13"]),
    3: lambda s, x: gp.gplininteraction(s[0], s[1], s[3], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"]),
    4: lambda s, x: gp.gpquadinteraction(s[0], s[1], s[3], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"]),
    5: lambda s, x: gp.gpnorrisinteraction(s[0], s[1], s[3], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"]),
    6: lambda s, x: gp.gpyamadasuninteraction(s[0], s[3], s[4], x["xt11"], x["xc11"], x["x12"], x["x13"]),
    # No interaction term: from Python that is xint outside [-1, 1] for
    # Camanho and xint 0 for the polynomial.
    7: lambda s, x: gp.gppolycamanho(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], x["x13"], x["x23"],
                                     xint=1.5, ptype=0),
    8: lambda s, x: gp.gppolynomial(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["xt33"], x["xc33"], x["x12"],
                                    x["x13"], x["x23"], xint=0.0, ptype=0),
}

FIBRE = {
    1: GENERAL[1], 2: GENERAL[2],
    3: lambda s, x: fb.fbhashin(s[0], s[3], s[4], x["xt11"], x["xc11"], x["x12"], x["x13"], alpha=1.0),
    4: lambda s, x: fb.fbchangchang(s[0], s[3], x["xt11"], x["xc11"], x["x12"]),
    5: lambda s, x: fb.fbchristensen(s[0], s[1], s[2], x["xt11"], x["xc11"]),
    6: GENERAL[7], 7: GENERAL[8], 8: GENERAL[3], 9: GENERAL[4], 10: GENERAL[5], 11: GENERAL[6],
    12: lambda s, x: fb.fblarc04(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], x["e1"], x["e2"],
                                 x["g12"], x["nu12"]),
    13: lambda s, x: fb.fblarc05(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], x["g12"]),
}

# Matrix criteria with the evaluator's default parameters (angle variable
# -1, a0 53, step 5, golden section); each returns (effort, angle).
MATRIX = {
    1: lambda s, x: (mc.mcrckhashinps(s[1], s[3], x["xt22"], x["xc22"], x["x12"], x["x23"]), None),
    2: lambda s, x: (mc.mcrckhashin3d(s[1], s[3], s[4], s[5], x["xt22"], x["xc22"], x["x12"], x["x23"]), None),
    3: lambda s, x: (mc.mcrckhashincomplete(*s[1:], x["xt22"], x["xc22"], x["x12"], x["x23"]), None),
    4: lambda s, x: (mc.mcrckhashin1989(*s[1:], x["xt22"], x["xc22"], x["xt33"], x["xc33"], x["x12"], x["x13"],
                                        x["x23"]), None),
    5: lambda s, x: (mc.mcrckchai(s[1], s[3], s[5], x["xt22"], x["xc22"], x["x12"], x["x23"]), None),
    6: lambda s, x: (mc.mcrckchangchang(s[1], s[3], x["xt22"], x["xc22"], x["x12"]), None),
    7: lambda s, x: (mc.mcrckcuntze2004(*s[1:], x["xt22"], x["xc22"], x["x12"], x["x13"]), None),
    8: lambda s, x: (mc.mcrckcuntze2012(*s[1:], x["xt22"], x["xc22"], x["x12"]), None),
    9: lambda s, x: mc.mcrckpuck(*s[1:], x["xt22"], x["xc22"], x["x12"], outtheta=-1.0, sainc=5.0, gsflag=1)[:2],
    10: lambda s, x: mc.mcrckwiegand(*s[1:], x["xt22"], x["xc22"], x["x12"], outtheta=-1.0, a0=53.0, sainc=5.0,
                                     gsflag=1),
    11: lambda s, x: mc.mcrckcamanho(*s[1:], x["xt22"], x["xc22"], x["x12"], x["x23"], outtheta=-1.0, a0=53.0,
                                     sainc=5.0, gsflag=1),
    12: lambda s, x: mc.mcrckspc3d(*s[1:], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["xt33"], x["xc33"],
                                   x["x12"], x["x13"], x["x23"], outtheta=-1.0, sainc=5.0, gsflag=1),
    13: lambda s, x: mc.mcrckvdi2014(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], outtheta=-1.0,
                                     sainc=5.0, gsflag=1),
    14: lambda s, x: (mc.mcrcklarc04(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], x["e1"], x["e2"],
                                     x["g12"], x["nu12"], sainc=5.0, gsflag=1)[0], None),
    15: lambda s, x: mc.mcrcklarc05(*s[1:], x["xt22"], x["xc22"], x["x12"], outtheta=-1.0, sainc=5.0, gsflag=1),
}

CORE = ["generalfailure", "fiberbreakage", "matrixcracking", "delamination", "corecrushing"]


def test_signatures_and_order():
    check_routines("damage", CORE)


def scaled(state, k):
    return [v * k for v in state]


@pytest.mark.parametrize("lay,sec", [(1, 1), (3, 2), (2, 2)])
@pytest.mark.parametrize("flag", sorted(GENERAL))
def test_general_dispatch(flag, lay, sec):
    x = named(lay, sec)
    for state in STATES:
        for k in (0.3, 1.0, 2.0):
            s = scaled(state, k)
            f, r = dm.generalfailure(s, PS, ORIENT, lay, sec, flag)
            assert r == GENERAL[flag](s, x)
            assert f == (1.0 if r >= 1.0 else 0.0)


@pytest.mark.parametrize("lay,sec", [(1, 1), (3, 2)])
@pytest.mark.parametrize("flag", sorted(FIBRE))
def test_fibre_dispatch(flag, lay, sec):
    x = named(lay, sec)
    for state in STATES:
        for k in (0.5, 1.5):
            s = scaled(state, k)
            eh.rsxerr(True)
            f, r = dm.fiberbreakage(s, PE, PS, ORIENT, lay, sec, flag)
            assert r == FIBRE[flag](s, x)
            assert f == (1.0 if r >= 1.0 else 0.0)


@pytest.mark.parametrize("lay,sec", [(2, 1), (1, 2)])
@pytest.mark.parametrize("flag", sorted(MATRIX))
def test_matrix_dispatch(flag, lay, sec):
    x = named(lay, sec)
    for state in STATES:
        for k in (0.5, 3.0):
            s = scaled(state, k)
            eh.rsxerr(True)
            f, r, theta = dm.matrixcracking(s, PE, PS, EMPTY, ORIENT, lay, sec, flag)
            direct, angle = MATRIX[flag](s, x)
            assert r == direct
            assert f == (1.0 if r >= 1.0 else 0.0)
            # The angle of a failed ply from the criteria that search.
            if f == 1.0 and angle is not None:
                assert theta == angle
            else:
                assert theta == -1.0


@pytest.mark.parametrize("flag", [-1, 9, 100, 2 ** 31 - 1])
def test_general_unknown_flag(flag):
    assert dm.generalfailure([2000.0, 0, 0, 0, 0, 0], PS, ORIENT, 1, 1, flag) == (0.0, 0.0)
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode() == \
        "Warning: Default case in GeneralFailure subroutine.Please check your input param"


@pytest.mark.parametrize("call,message", [
    (lambda f: dm.fiberbreakage([2000.0] + [0.0] * 5, PE, PS, ORIENT, 1, 1, f),
     "Warning: Default case in FiberBreakage subroutine.Please check your input parame"),
    (lambda f: dm.matrixcracking([0, 500.0, 0, 0, 0, 0], PE, PS, EMPTY, ORIENT, 1, 1, f)[:2],
     "Warning: Default case in MatrixCracking subroutine. Please check your input para"),
    (lambda f: dm.delamination(500.0, [0.0] * 6, [0.0] * 6, PE, PS, ORIENT, THICK, 1, 1, f),
     "Warning: Default case in Delamination subroutine. Please check your input parame"),
    (lambda f: dm.corecrushing([0.0] * 6, PS, ORIENT, 1, 1, f),
     "Warning: Default case in CoreCrushing subroutine. Please check your input parame"),
])
@pytest.mark.parametrize("flag", [-1, 16])
def test_unknown_flags_warn(call, message, flag):
    assert tuple(call(flag)) == (0.0, 0.0)
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode() == message


def test_core_flags_evaluate_nothing():
    for flag in (0, 1, 2):
        assert dm.corecrushing([0.0, 0.0, -1e6, 0.0, 0.0, 0.0], PS, ORIENT, 2, 2, flag) == (0.0, 0.0)
    assert int(eh.errstat) == 0
    dm.corecrushing([0.0] * 6, PS, ORIENT, 1, 1, 3)
    assert int(eh.errstat) == -2


def test_general_stated_cases():
    assert dm.generalfailure([0.0] * 6, PS, ORIENT, 1, 1, 1) == (0.0, 0.0)
    assert dm.generalfailure([-450.0, 0, 0, 0, 0, 0], PS, ORIENT, 1, 1, 1) == (0.0, 0.5)
    # Exactly 1 sets the flag.
    assert dm.generalfailure([1500.0, 0, 0, 0, 0, 0], PS, ORIENT, 1, 1, 1) == (1.0, 1.0)
    assert dm.generalfailure([1500.0, 0, 0, 0, 0, 0], PS, ORIENT, 1, 1, 0) == (0.0, 0.0)


# ------------------------------------------------ matrix parameter lists

DEFREAL = 1.7976931348623157e308


def plist(values, nprops=None, lay=1, sec=1, fill=DEFREAL):
    n = nprops if nprops is not None else max(len(values), 1)
    pd = np.full((n, NLAYER, NSEC), fill, order="F")
    pd[:len(values), lay - 1, sec - 1] = values
    return pd


S_COMP = [0.0, -150.0, 0.0, 60.0, 0.0, 0.0]
X11 = named(1, 1)


def puck(**kw):
    return mc.mcrckpuck(*S_COMP[1:], X11["xt22"], X11["xc22"], X11["x12"], **kw)[:2]


def camanho(**kw):
    return mc.mcrckcamanho(*S_COMP[1:], X11["xt22"], X11["xc22"], X11["x12"], X11["x23"], **kw)


DEFAULT = dict(outtheta=-1.0, sainc=5.0, gsflag=1)

# (mcflag, list, number of entries (None: the list's length), direct call)
LISTS = [
    (9, [0.4, 0.25, 0.2, 0.2], None, lambda: puck(gp=[0.4, 0.25, 0.2, 0.2], **DEFAULT)),
    (9, [0.4, 0.25, 0.2, 0.2, 2.0, 0.0], None, lambda: puck(outtheta=-1.0, sainc=2.0, gsflag=0)),
    (9, [2.0, 0.9], None, lambda: puck(outtheta=-1.0, sainc=2.0, gsflag=0)),  # 0.9 truncates to 0
    (9, [3.0, 1.7], None, lambda: puck(outtheta=-1.0, sainc=3.0, gsflag=1)),  # 1.7 truncates to 1
    (9, [0.4, -1.0], None, lambda: puck(**DEFAULT)),
    (9, [0.4, 0.25, 0.2], None, lambda: puck(**DEFAULT)),  # length 3: nothing
    (9, [], 0, lambda: puck(**DEFAULT)),
    (9, [DEFREAL, 0.4, 0.25, 0.2, 0.2], None, lambda: puck(**DEFAULT)),
    (9, [0.4, 0.25, 0.2, 0.2, DEFREAL, 7.0], None, lambda: puck(gp=[0.4, 0.25, 0.2, 0.2], **DEFAULT)),
    (11, [45.0], None, lambda: camanho(a0=45.0, **DEFAULT)),
    (11, [45.0, 2.0, 0.0], None, lambda: camanho(outtheta=-1.0, a0=53.0, sainc=2.0, gsflag=0)),
    (11, [2.0, 0.0], None, lambda: camanho(outtheta=-1.0, a0=53.0, sainc=2.0, gsflag=0)),
]


@pytest.mark.parametrize("flag,values,nprops,direct", LISTS)
def test_parameter_lists(flag, values, nprops, direct):
    pd = plist(values, nprops)
    f, r, theta = dm.matrixcracking(S_COMP, PE, PS, pd, ORIENT, 1, 1, flag)
    effort, angle = direct()
    assert r == effort
    assert theta == (angle if f == 1.0 else -1.0)


def test_parameter_lists_set_spc3d_and_vdi_parameters():
    x = X11
    pd = plist([70.0, 65.0, 55.0, 0.2, -0.1])
    r = dm.matrixcracking(S_COMP, PE, PS, pd, ORIENT, 1, 1, 12)[1]
    direct = mc.mcrckspc3d(*S_COMP[1:], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["xt33"], x["xc33"],
                           x["x12"], x["x13"], x["x23"], xcs=[70.0, 65.0, 55.0], gp=[0.2, -0.1], sainc=5.0,
                           gsflag=1)[0]
    assert r == direct
    pd = plist([0.35, 0.3, 0.3, 0.3, 0.6, 0.4])
    s = [-600.0] + S_COMP[1:]
    r = dm.matrixcracking(s, PE, PS, pd, ORIENT, 1, 1, 13)[1]
    direct = mc.mcrckvdi2014(*s, x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["x12"], gp=[0.35, 0.3, 0.3, 0.3],
                             wp=[0.6, 0.4], sainc=5.0, gsflag=1)[0]
    assert r == direct


def test_larc05_with_an_angle_from_the_list():
    x = X11
    s = [0.0, -3 * x["xc22"], 0.0, 0.0, 0.0, 0.0]
    pd = plist([40.0])
    f, r, theta = dm.matrixcracking(s, PE, PS, pd, ORIENT, 1, 1, 15)
    assert f == 1.0
    # The criterion still searches; the variable, not negative, is kept.
    assert r == mc.mcrcklarc05(*s[1:], x["xt22"], x["xc22"], x["x12"], outtheta=40 * math.pi / 180, sainc=5.0,
                               gsflag=1)[0]
    assert theta == 40 * math.pi / 180
    # A caller's angle of 0 or more is kept.
    assert dm.matrixcracking(s, PE, PS, pd, ORIENT, 1, 1, 15, outtheta=0.5)[2] == 0.5
    assert dm.matrixcracking(s, PE, PS, EMPTY, ORIENT, 1, 1, 15, outtheta=0.5)[2] == 0.5
    # Closed-form flags return the parsed angle of a failed ply.
    s = [0.0, 0.0, 0.0, 2 * x["x12"], 0.0, 0.0]
    f, r, theta = dm.matrixcracking(s, PE, PS, pd, ORIENT, 1, 1, 6)
    assert (f, r) == (1.0, 4.0)
    assert theta == 40 * math.pi / 180


def test_unknown_matrix_flag_keeps_outtheta():
    pd = plist([40.0])
    assert dm.matrixcracking(S_COMP, PE, PS, pd, ORIENT, 1, 1, 16, outtheta=-1.0) == (0.0, 0.0, -1.0)


@pytest.mark.parametrize("flag,values", [(9, [0.0, 1.0]), (9, [0.0, 0.0]), (12, [-3.0, 0.0]), (13, [math.nan, 0.0]),
                                         (10, [math.inf, 1.0])])
def test_unusable_step_from_a_list_reaches_the_guard(flag, values):
    f, r, theta = dm.matrixcracking(S_COMP, PE, PS, plist(values), ORIENT, 1, 1, flag)
    assert (f, r, theta) == (0.0, 0.0, -1.0)
    assert int(eh.errstat) == -2
    assert eh.errstring.tobytes().decode().strip() == "Fracture-plane search: the step must be positive and finite"


def test_custom_terminator():
    pd = plist([0.4, 0.25, 0.2, 0.2, -5.0, 9.0], fill=0.0)
    r = dm.matrixcracking(S_COMP, PE, PS, pd, ORIENT, 1, 1, 9, defreal=-5.0)[1]
    assert r == puck(gp=[0.4, 0.25, 0.2, 0.2], **DEFAULT)[0]


# ----------------------------------------------------------- delamination

def test_delamination_chai_uses_the_factors_of_both_plies():
    lay, sec = 2, 1
    lower, upper = named(2, 1), named(3, 1)
    sl = [0.0, 20.0, 5.0, 10.0, 30.0, 12.0]
    su = [0.0, -10.0, 3.0, 8.0, 14.0, 25.0]
    ql = _taviro.lamina.getnyestiffnessmatrix(np.array(ELASTIC[2]), 3)
    qu = _taviro.lamina.getnyestiffnessmatrix(np.array(ELASTIC[3]), 3)
    dangle = _taviro.laminate.getdangle(np.asfortranarray(ORIENT[:, sec - 1]), 1, lay)
    assert dangle == 45.0 - 90.0
    df = _taviro.laminate.getchaidelamfactors(ql, qu, dangle, 0.125, 0.125, ELASTIC[2][8], ELASTIC[3][8],
                                              ELASTIC[2][7], ELASTIC[3][7])
    f, r = dm.delamination(7.0, sl, su, PE, PS, ORIENT, THICK, lay, sec, 1)
    assert r == dl.delchai(sl[1], sl[4], su[5], lower["xt22"], lower["xc22"], upper["x23"], lower["ilss"], *df)


def per_ply_direct(flag, s33i, s, x):
    if flag == 3:
        return dl.delpuck(s33i, s[4], s[5], x["xt22"], x["xc22"], x["ilss"])
    if flag == 4:
        return mc.mcrckspc3d(*s[1:], x["xt11"], x["xc11"], x["xt22"], x["xc22"], x["xt33"], x["xc33"], x["x12"],
                             x["x13"], x["x23"], sainc=1.0, salims=[178.0, 182.0], gsflag=0, outtheta=0.0)[0]
    if flag == 5:
        return dl.delhashin(s33i, s[4], s[5], x["xt22"], x["xc22"], x["ilss"])
    if flag == 6:
        return dl.delochoaengblom(s33i, s[4], s[5], x["xt33"], x["xc33"], x["ilss"])
    return dl.dellee(s33i, s[3], s[4], x["xt33"], x["xc33"], x["ilss"])


# (flag, strength row (1-based) zeroed in the upper ply so that it is skipped)
UPPER_SKIP = [(3, 5), (3, 10), (4, 8), (4, 1), (5, 2), (6, 6), (7, 10)]


@pytest.mark.parametrize("flag,skip_row", UPPER_SKIP)
def test_delamination_per_ply(flag, skip_row):
    lay, sec = 1, 2
    lower, upper = named(1, 2), named(2, 2)
    sl = [0.0, 15.0, 20.0, 12.0, 40.0, 10.0]
    su = [0.0, -5.0, -40.0, 30.0, 70.0, 45.0]
    s33i = 25.0
    f, r = dm.delamination(s33i, sl, su, PE, PS, ORIENT, THICK, lay, sec, flag)
    lo = per_ply_direct(flag, s33i, sl, lower)
    up = per_ply_direct(flag, s33i, su, upper)
    assert r == max(lo, up)
    assert up != lo
    # An upper ply without one of the strengths its criterion uses is
    # skipped: max(0, lower effort).
    strength = dict(STRENGTH)
    row = list(strength[(2, 2)])
    row[skip_row - 1] = 0.0
    strength[(2, 2)] = row
    ps, pe, orient, thick = tables(strength)
    f, r = dm.delamination(s33i, sl, su, pe, ps, orient, thick, lay, sec, flag)
    assert r == max(0.0, lo)


def test_delamination_choi_chang_upper_ilss_falls_back_to_the_lower():
    strength = dict(STRENGTH)
    strength[(2, 1)] = STRENGTH[(2, 1)][:9] + [0.0]
    ps, pe, orient, thick = tables(strength)
    sl = [0.0, 15.0, 0.0, 0.0, 40.0, 0.0]
    su = [0.0, 0.0, 0.0, 0.0, 0.0, 45.0]
    lower = named(1, 1)
    r = dm.delamination(0.0, sl, su, pe, ps, orient, thick, 1, 1, 2)[1]
    assert r == dl.delchoichang(15.0, 40.0, 45.0, lower["xt22"], lower["xc22"], lower["ilss"], lower["ilss"], da=1.8)


# -------------------------------------------------------- refused indices

@pytest.mark.parametrize("name,call", [
    ("generalfailure", lambda lay, sec: dm.generalfailure([0.0] * 6, PS, ORIENT, lay, sec, 1)),
    ("fiberbreakage", lambda lay, sec: dm.fiberbreakage([0.0] * 6, PE, PS, ORIENT, lay, sec, 1)),
    ("matrixcracking", lambda lay, sec: dm.matrixcracking([0.0] * 6, PE, PS, EMPTY, ORIENT, lay, sec, 1)),
    ("corecrushing", lambda lay, sec: dm.corecrushing([0.0] * 6, PS, ORIENT, lay, sec, 1)),
    ("delamination", lambda lay, sec: dm.delamination(0.0, [0.0] * 6, [0.0] * 6, PE, PS, ORIENT, THICK, lay, sec, 5)),
])
def test_indices_outside_the_tables_are_refused(name, call):
    last = NLAYER - 1 if name == "delamination" else NLAYER
    call(last, NSEC)  # the last valid column
    for lay, sec, arg in [(0, 1, "layer"), (last + 1, 1, "layer"), (-5, 1, "layer"), (1, 0, "isec"),
                          (1, NSEC + 1, "isec"), (2 ** 31 - 1, 1, "layer")]:
        with pytest.raises(TaviroError, match=arg):
            call(lay, sec)


# ------------------------------------------------------------- properties

@settings(max_examples=50, deadline=None)
@given(s=st.tuples(*[st.floats(-2500.0, 2500.0, allow_nan=False)] * 6),
       gflag=st.integers(0, 8), fflag=st.integers(0, 13), mflag=st.integers(0, 15), dflag=st.integers(0, 7),
       lay=st.integers(1, NLAYER - 1), sec=st.integers(1, NSEC))
def test_flags_follow_the_efforts(s, gflag, fflag, mflag, dflag, lay, sec):
    s = list(s)
    results = [
        dm.generalfailure(s, PS, ORIENT, lay, sec, gflag),
        dm.fiberbreakage(s, PE, PS, ORIENT, lay, sec, fflag),
        dm.matrixcracking(s, PE, PS, EMPTY, ORIENT, lay, sec, mflag)[:2],
        dm.delamination(s[2], s, s[::-1], PE, PS, ORIENT, THICK, lay, sec, dflag),
    ]
    for flag, effort in results:
        assert flag in (0.0, 1.0)
        assert flag == (1.0 if effort >= 1.0 else 0.0)
        # Finite, or the documented note of the criterion.
        assert math.isfinite(effort) or int(eh.errstat) != 0
