"""Failure criteria and ply evaluators given stresses that are not finite.

Every criterion function of gpcollection, fbcollection, mccollection,
delcollection and cccollection, on stress states that reach each of its
branches, with one stress component replaced by NaN, +inf or -inf:
- NaN gives an effort that is NaN;
- an infinite component gives an infinite effort or NaN, never 0 or another
  finite value, except where the criterion's formula does not read that
  component in that case: the effort is then the one of the same state with
  the component replaced by a finite value (the table UNREAD, reasoned from
  the formulas), or, for the resin damage laws, the cap 1 that an infinite
  equivalent stress reaches;
- no criterion records a note, and outtheta and Puck's tcflag stay as passed
  when there is no effort.
The ply evaluators record -2 with a message naming the ply and section when
a stress their criterion reads is not finite, return the criterion's effort
and raise no flag; a component the criterion does not read is not checked
(the table READS follows the stress columns of the flag tables).
"""
import math

import numpy as np
import pytest

_taviro = pytest.importorskip("_taviro")
from conftest import error_message  # noqa: E402
gp = _taviro.gpcollection
fb = _taviro.fbcollection
mc = _taviro.mccollection
dl = _taviro.delcollection
cc = _taviro.cccollection
dm = _taviro.damage
eh = _taviro.errorhandling

# T300/BSL914C (WWFE-I), MPa.
XT, XC, YT, YC, SL, G12 = 1500.0, 900.0, 27.0, 200.0, 80.0, 5500.0
E1, E2, NU = 138000.0, 11000.0, 0.28

T6 = (300.0, 10.0, 5.0, 20.0, 8.0, 4.0)  # fibre tension
C6 = (-700.0, -60.0, 12.0, 45.0, -10.0, 20.0)  # fibre and transverse compression
T5, C5 = T6[1:], C6[1:]


def resin_d(law):
    def call(*s):
        d, di1 = np.array(0.0), np.array(0.0)
        if law == "gpbauwens":
            gp.gpbauwens(np.array(s), 60.0, 100.0, d)
        elif law == "gpdruckerprager":
            gp.gpdruckerprager(np.array(s), 60.0, 100.0, d, di1)
        elif law == "gpha":
            return gp.gpha(np.array(s), 60.0, 100.0, 2.0)[0]
        else:
            return gp.gpraghava(np.array(s), 60.0, 100.0)
        return float(d)
    return call


def search(fn, *strengths, **kw):
    """A fracture-plane criterion: (effort, outputs that must stay as passed)."""
    def call(*s):
        r = fn(*s, *strengths, outtheta=-1.0, **kw)
        return r[0], tuple(r[1:])
    return call


def core(fn, *extra):
    return lambda a, b, c, d, e, f, g, h, i: fn(a, b, c, [d, e], [f, g], [h, i], 5.0, 2.0, 1.5, *extra)


# name: (effort of the stress arguments, stress states)
CRITERIA = {
    "gpmaxnominal": (lambda s11: gp.gpmaxnominal(s11, XT, XC), [(300.0,), (-300.0,)]),
    "gpquadnominal": (lambda a, b, c: gp.gpquadnominal(a, b, c, XT, SL, SL), [(300.0, 20.0, 10.0)]),
    "gplininteraction": (lambda a, b, c: gp.gplininteraction(a, b, c, XT, XC, YT, YC, SL),
                         [(300.0, 10.0, 20.0), (-300.0, -60.0, -20.0)]),
    "gpquadinteraction": (lambda a, b, c: gp.gpquadinteraction(a, b, c, XT, XC, YT, YC, SL),
                          [(300.0, 10.0, 20.0), (-300.0, -60.0, -20.0)]),
    "gpnorrisinteraction": (lambda a, b, c: gp.gpnorrisinteraction(a, b, c, XT, XC, YT, YC, SL),
                            [(300.0, 10.0, 20.0), (-300.0, -60.0, -20.0)]),
    "gpyamadasuninteraction": (lambda a, b, c: gp.gpyamadasuninteraction(a, b, c, XT, XC, SL, SL),
                               [(300.0, 10.0, 20.0), (-300.0, -60.0, -20.0)]),
    "gppolynomial": (lambda *s: gp.gppolynomial(*s, XT, XC, YT, YC, YT, YC, SL, SL, SL, xint=-0.5), [T6, C6]),
    "gppolynomial ptype 1": (lambda *s: gp.gppolynomial(*s, XT, XC, YT, YC, YT, YC, SL, SL, SL, xint=-0.5, ptype=1),
                             [T6, C6]),
    "gppolycamanho": (lambda *s: gp.gppolycamanho(*s, XT, XC, YT, YC, SL, SL, SL, xint=0.5), [T6, C6]),
    "gpha": (resin_d("gpha"), [(30.0, 10.0, 5.0, 20.0, 8.0, 4.0), (-30.0, -10.0, -5.0, -20.0, -8.0, -4.0)]),
    "gpraghava": (resin_d("gpraghava"), [(30.0, 10.0, 5.0, 20.0, 8.0, 4.0)]),
    "gpbauwens": (resin_d("gpbauwens"), [(30.0, 10.0, 5.0, 20.0, 8.0, 4.0)]),
    "gpdruckerprager": (resin_d("gpdruckerprager"), [(10.0, 5.0, 2.0, 4.0, 1.0, 2.0)]),
    "fbhashin": (lambda a, b, c: fb.fbhashin(a, b, c, XT, XC, SL, SL), [(300.0, 20.0, 10.0), (-300.0, -20.0, -10.0)]),
    "fbchangchang": (lambda a, b: fb.fbchangchang(a, b, XT, XC, SL), [(300.0, 20.0), (-300.0, -20.0)]),
    "fbchristensen": (lambda a, b, c: fb.fbchristensen(a, b, c, XT, XC), [(300.0, 20.0, 10.0), (-300.0, -20.0, -10.0)]),
    "fblarc04": (lambda *s: fb.fblarc04(*s, XT, XC, YT, YC, SL, E1, E2, G12, NU),
                 [T6, C6, (-700.0, 20.0, 12.0, 45.0, -10.0, 20.0)]),
    "fblarc05": (lambda *s: fb.fblarc05(*s, XT, XC, YT, YC, SL, G12), [T6, C6]),
    "fblarc05 golden": (lambda *s: fb.fblarc05(*s, XT, XC, YT, YC, SL, G12, gsflag=1), [C6]),
    "fblarc05_is": (lambda *s: fb.fblarc05_is(*s, XT, XC, YT, 60.0, SL, G12), [T6, C6]),
    "fbbahei": (lambda *s: fb.fbbahei(np.array(s), XT, 50.0, SL, 60.0, 0.3)[0],
                [T6, C6, (1800.0, 10.0, 5.0, 20.0, 8.0, 4.0)]),
    "mcrckpuck": (search(mc.mcrckpuck, YT, YC, SL), [T5, C5]),
    "mcrckpuck golden": (search(mc.mcrckpuck, YT, YC, SL, gsflag=1), [T5, C5]),
    "mcrcklarc05": (search(mc.mcrcklarc05, YT, YC, SL), [T5, C5]),
    "mcrcklarc05 golden": (search(mc.mcrcklarc05, YT, YC, SL, gsflag=1), [C5]),
    "mcrcklarc04": (search(mc.mcrcklarc04, XT, XC, YT, YC, SL, E1, E2, G12, NU),
                    [T6, (-100.0,) + C5, C6]),
    "mcrcklarc04 golden": (search(mc.mcrcklarc04, XT, XC, YT, YC, SL, E1, E2, G12, NU, gsflag=1), [C6]),
    "mcrckcamanho": (search(mc.mcrckcamanho, YT, YC, SL, 60.0), [T5, C5]),
    "mcrckcamanho golden": (search(mc.mcrckcamanho, YT, YC, SL, 60.0, gsflag=1), [C5]),
    "mcrckwiegand": (search(mc.mcrckwiegand, YT, YC, SL), [T5, C5]),
    "mcrckwiegand golden": (search(mc.mcrckwiegand, YT, YC, SL, gsflag=1), [C5]),
    "mcrckspc3d": (search(mc.mcrckspc3d, XT, XC, YT, YC, YT, YC, SL, SL, 60.0), [T5, C5]),
    "mcrckspc3d golden": (search(mc.mcrckspc3d, XT, XC, YT, YC, YT, YC, SL, SL, 60.0, gsflag=1), [C5]),
    "mcrckvdi2014": (search(mc.mcrckvdi2014, XT, XC, YT, YC, SL), [T6, C6]),
    "mcrckvdi2014 golden": (search(mc.mcrckvdi2014, XT, XC, YT, YC, SL, gsflag=1), [C6]),
    "mcrckhashinps": (lambda a, b: mc.mcrckhashinps(a, b, YT, YC, SL, 60.0), [(10.0, 20.0), (-60.0, -20.0)]),
    "mcrckhashin3d": (lambda *s: mc.mcrckhashin3d(*s, YT, YC, SL, 60.0),
                      [(10.0, 20.0, 8.0, 4.0), (-60.0, -20.0, -8.0, -4.0)]),
    "mcrckhashincomplete": (lambda *s: mc.mcrckhashincomplete(*s, YT, YC, SL, 60.0), [T5, C5]),
    "mcrckhashin1989": (lambda *s: mc.mcrckhashin1989(*s, YT, YC, YT, YC, SL, SL, 60.0), [T5, C5]),
    "mcrckchristensen": (lambda *s: mc.mcrckchristensen(*s, YT, YC, YT, YC, SL, SL, 60.0), [T5, C5]),
    "mcrckchai": (lambda *s: mc.mcrckchai(*s, YT, YC, SL, 60.0), [(10.0, 20.0, 4.0), (-60.0, -20.0, -4.0)]),
    "mcrckchangchang": (lambda *s: mc.mcrckchangchang(*s, YT, YC, SL), [(10.0, 20.0), (-60.0, -20.0)]),
    "mcrckcuntze2004": (lambda *s: mc.mcrckcuntze2004(*s, YT, YC, SL, SL), [T5, C5, (0.0, 5.0, 0.0, 0.0, 0.0)]),
    "mcrckcuntze2012": (lambda *s: mc.mcrckcuntze2012(*s, YT, YC, SL), [T5, C5]),
    "mcrckbahei": (lambda *s: mc.mcrckbahei(np.array(s), 50.0, 60.0)[0], [T6, C6]),
    "mcrckbahei interphase": (lambda *s: mc.mcrckbahei(np.array(s), 50.0, 60.0, interphase=[30.0, 0.2])[0],
                              [T6, C6]),
    "delchai": (lambda *s: dl.delchai(*s, YT, YC, 60.0, 90.0, 0.5, 0.4, 0.3), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    "delchoichang": (lambda *s: dl.delchoichang(*s, YT, YC, 90.0, 90.0), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    "delpuck": (lambda *s: dl.delpuck(*s, YT, YC, 90.0), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    "delhashin": (lambda *s: dl.delhashin(*s, YT, YC, 90.0), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    "delochoaengblom": (lambda *s: dl.delochoaengblom(*s, YT, YC, 90.0), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    "dellee": (lambda *s: dl.dellee(*s, YT, YC, 90.0), [(10.0, 20.0, 8.0), (-60.0, -20.0, -8.0)]),
    # s33u, s33m, s33l, tau u, tau m, tau l
    "ccpetras": (core(cc.ccpetras), [(-1.0, -0.5, -0.2, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1),
                                     (1.0, -0.5, -0.2, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1)]),
    "ccbesant": (core(cc.ccbesant, 2.0), [(-1.0, -0.5, -0.2, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1),
                                          (1.0, -0.5, -0.2, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1)]),
}

ALL5 = (1, 2, 3, 4, 5)
# (criterion, state): {component: (signs of the infinity, finite stress it
# reads as)} -- components the formula does not read in that case.
UNREAD = {
    # Fibre tension: the LaRC fibre criteria read s11 only.
    **{(name, 0): {k: ("+-", 0.0) for k in ALL5} for name in ["fblarc04", "fblarc05", "fblarc05_is"]},
    # Bahei-El-Din below the tensile limit: modes 2 to 4 do not read s11;
    # beyond it mode 1 reads s11 only.
    ("fbbahei", 0): {0: ("-", 0.0)},
    ("fbbahei", 1): {0: ("-", 0.0)},
    ("fbbahei", 2): {0: ("-", 0.0), **{k: ("+-", 0.0) for k in ALL5}},
    # LaRC04 matrix: transverse tension is closed in s22, s12, s23; the
    # ply-frame search (s11 >= -Xc22) does not read s11.
    ("mcrcklarc04", 0): {0: ("+-", 0.0), 2: ("+-", 0.0), 4: ("+-", 0.0)},
    ("mcrcklarc04", 1): {0: ("+", 0.0)},
    ("mcrcklarc04", 2): {0: ("+", 0.0)},
    ("mcrcklarc04 golden", 0): {0: ("+", 0.0)},
    # (VDI 2014 reads s11: an infinite fibre exposure makes the weakened
    # effort that exposure, infinite, as any finite s11 far above Xt11.)
    # Bahei-El-Din matrix with an interphase: s11, s22, s12 not read; an
    # infinite compression s33 leaves no interphase effort, as -1e300 does
    # (the friction takes the shear off down to 0).
    ("mcrckbahei interphase", 0): {0: ("+-", 0.0), 1: ("+-", 0.0), 2: ("-", -1e300), 3: ("+-", 0.0)},
    ("mcrckbahei interphase", 1): {0: ("+-", 0.0), 1: ("+-", 0.0), 2: ("-", -1e300), 3: ("+-", 0.0)},
    # Lee: the signed normal ratio -inf loses against the shear term.
    ("dellee", 0): {0: ("-", -1e300)},
    ("dellee", 1): {0: ("-", -1e300)},
    # Core point in tension: its shear stresses are not read.
    ("ccpetras", 1): {3: ("+-", 0.0), 4: ("+-", 0.0)},
    ("ccbesant", 1): {3: ("+-", 0.0), 4: ("+-", 0.0)},
}
# The resin damage laws: an infinite equivalent stress with a trace that is
# not -inf reaches the cap, d = 1 (Drucker-Prager: beyond the surface).
RESIN = {"gpha", "gpraghava", "gpbauwens", "gpdruckerprager"}


def test_the_table_holds_every_criterion_function():
    modules = ["gpcollection", "fbcollection", "mccollection", "delcollection", "cccollection"]
    routines = {n for m in modules for n in dir(getattr(_taviro, m)) if not n.startswith("_")}
    assert {name.split()[0] for name in CRITERIA} == routines


def effort_of(fn, s):
    r = fn(*s)
    return r if isinstance(r, tuple) else (r, ())


@pytest.mark.parametrize("name", list(CRITERIA))
def test_every_criterion_on_stresses_that_are_not_finite(name):
    fn, states = CRITERIA[name]
    wrong = []
    for b, state in enumerate(states):
        base_effort = effort_of(fn, state)[0]
        assert math.isfinite(base_effort), (name, state)
        for k in range(len(state)):
            for v in (math.nan, math.inf, -math.inf):
                s = list(state)
                s[k] = v
                eh.rsxerr(1)
                effort, outs = effort_of(fn, s)
                case = f"state {b}, component {k} = {v}: effort {effort}"
                if int(eh.errstat) != 0:
                    wrong.append(f"{case}, recorded {int(eh.errstat)}")
                if math.isnan(v):
                    if not math.isnan(effort):
                        wrong.append(case)
                    if outs != tuple(-1.0 if i == 0 else 0 for i in range(len(outs))):
                        wrong.append(f"{case}, outputs {outs}")
                    continue
                unread = UNREAD.get((name, b), {}).get(k)
                if unread and ("+" if v > 0 else "-") in unread[0]:
                    s[k] = unread[1]
                    expected = effort_of(fn, s)[0]
                    if effort != expected:
                        wrong.append(f"{case}, expected {expected} as with {unread[1]}")
                elif name in RESIN and (k >= 3 or v > 0):
                    if effort != 1.0:
                        wrong.append(f"{case}, expected the cap 1")
                elif math.isfinite(effort):
                    wrong.append(case)
    eh.rsxerr(1)
    assert not wrong, f"{name}: " + "; ".join(wrong)


@pytest.mark.parametrize("gsflag", [0, 1])
@pytest.mark.parametrize("name", ["mcrcklarc05", "mcrckcamanho", "mcrckwiegand", "mcrckspc3d"])
def test_a_stress_that_is_not_finite_reports_no_fracture_angle(name, gsflag):
    call = {"mcrcklarc05": lambda *s: mc.mcrcklarc05(*s, YT, YC, SL, outtheta=-1.0, gsflag=gsflag),
            "mcrckcamanho": lambda *s: mc.mcrckcamanho(*s, YT, YC, SL, 60.0, outtheta=-1.0, gsflag=gsflag),
            "mcrckwiegand": lambda *s: mc.mcrckwiegand(*s, YT, YC, SL, outtheta=-1.0, gsflag=gsflag),
            "mcrckspc3d": lambda *s: mc.mcrckspc3d(*s, XT, XC, YT, YC, YT, YC, SL, SL, 60.0, outtheta=-1.0,
                                                   gsflag=gsflag)}[name]
    # An infinite s13 is infinite on every plane (the cosine is never 0 on
    # the grid): an infinite effort, but no angle.  (Puck's criterion divides
    # shear by shear and has no effort there: the table above.)
    r = call(0.0, 0.0, 0.0, math.inf, 0.0)
    assert r == (math.inf, -1.0)
    # A finite state beyond failure reports it.
    r = call(0.0, 0.0, 0.0, 200.0, 0.0)
    assert 1.0 < r[0] < math.inf and r[1] != -1.0


# ------------------------------------------------------------ ply evaluators

NL, NS = 3, 2
LAYER, SEC = 2, 1
PS = np.asfortranarray(np.tile(np.array([XT, YT, YT, XC, YC, YC, SL, SL, 60.0, 90.0])[:, None, None], (1, NL, NS)))
PE = np.asfortranarray(np.tile(np.array([E1, E2, E2, NU, NU, 0.4, G12, G12, 3930.0])[:, None, None], (1, NL, NS)))
PD = np.zeros((0, NL, NS), order="F")
ORIENT = np.asfortranarray([[0.0, 0.0], [45.0, 0.0], [90.0, 0.0]])
THICK = np.full((NL, NS), 0.125, order="F")
PLY = (-700.0, -60.0, 12.0, 45.0, -10.0, 20.0)
S11, S22, S33, S12, S13, S23 = range(6)
ALL6 = {S11, S22, S33, S12, S13, S23}
TRANSVERSE = {S22, S33, S12, S13, S23}

# The stress components each flag reads (the stress columns of the tables).
READS = {
    "generalfailure": {1: {S11}, 2: {S11, S12, S13}, 3: {S11, S22, S12}, 4: {S11, S22, S12}, 5: {S11, S22, S12},
                       6: {S11, S12, S13}, 7: ALL6, 8: ALL6},
    "fiberbreakage": {1: {S11}, 2: {S11, S12, S13}, 3: {S11, S12, S13}, 4: {S11, S12}, 5: {S11, S22, S33},
                      6: ALL6, 7: ALL6, 8: {S11, S22, S12}, 9: {S11, S22, S12}, 10: {S11, S22, S12},
                      11: {S11, S12, S13}, 12: ALL6, 13: ALL6},
    "matrixcracking": {1: {S22, S12}, 2: {S22, S12, S13, S23}, 3: TRANSVERSE, 4: TRANSVERSE, 5: {S22, S12, S23},
                       6: {S22, S12}, 7: TRANSVERSE, 8: TRANSVERSE, 9: TRANSVERSE, 10: TRANSVERSE, 11: TRANSVERSE,
                       12: TRANSVERSE, 13: ALL6, 14: ALL6, 15: TRANSVERSE},
    # Both plies get the same stress here; s33i is checked apart.
    "delamination": {1: {S22, S13, S23}, 2: {S22, S13, S23}, 3: {S13, S23}, 4: TRANSVERSE, 5: {S13, S23},
                     6: {S13, S23}, 7: {S12, S13}},
    # The core flags 1 and 2 evaluate nothing: below.
}
ROUTINE = {"generalfailure": "GeneralFailure", "fiberbreakage": "FiberBreakage",
           "matrixcracking": "MatrixCracking", "delamination": "Delamination", "corecrushing": "CoreCrushing"}


def evaluate(name, flag, ply, s33i=20.0, upper=None, ps=PS):
    ply = np.array(ply)
    upper = ply if upper is None else np.array(upper)
    if name == "generalfailure":
        return dm.generalfailure(ply, ps, ORIENT, LAYER, SEC, flag)
    if name == "fiberbreakage":
        return dm.fiberbreakage(ply, PE, ps, ORIENT, LAYER, SEC, flag)
    if name == "matrixcracking":
        f, r, theta = dm.matrixcracking(ply, PE, ps, PD, ORIENT, LAYER, SEC, flag)
        assert theta == -1.0 or f == 1.0
        return f, r
    if name == "delamination":
        return dm.delamination(s33i, ply, upper, PE, ps, ORIENT, THICK, LAYER, SEC, flag)
    return dm.corecrushing(ply, ps, ORIENT, LAYER, SEC, flag)


@pytest.mark.parametrize("name,flag", [(n, f) for n in READS for f in READS[n]])
def test_evaluators_record_a_stress_that_is_not_finite_and_raise_no_flag(name, flag):
    eh.rsxerr(1)
    base = evaluate(name, flag, PLY)
    assert int(eh.errstat) == 0
    for k in range(6):
        for v in (math.nan, math.inf, -math.inf):
            ply = list(PLY)
            ply[k] = v
            eh.rsxerr(1)
            f, r = evaluate(name, flag, ply)
            if k in READS[name][flag]:
                assert int(eh.errstat) == -2, (k, v)
                # Chai and Choi-Chang read s23 of the upper ply.
                ply_named = LAYER + 1 if name == "delamination" and flag in (1, 2) and k == S23 else LAYER
                assert error_message() == f"Non-finite stress in {ROUTINE[name]}: ply {ply_named} of section {SEC}"
                assert f == 0.0
                if math.isnan(v):
                    assert math.isnan(r), (k, v)
            else:
                # Not read: neither checked nor changed.
                assert int(eh.errstat) == 0, (k, v)
                assert (f, r) == base, (k, v)
    eh.rsxerr(1)


@pytest.mark.parametrize("name,flag", [(name, 0) for name in ROUTINE] + [("corecrushing", 1), ("corecrushing", 2)])
@pytest.mark.parametrize("v", [math.nan, math.inf, -math.inf])
def test_flags_that_evaluate_nothing_record_nothing(name, flag, v):
    # No criterion, so no stress is read: effort and flag 0, and no record,
    # whatever the stresses (the interface stress of delamination included).
    eh.rsxerr(1)
    assert evaluate(name, flag, [v] * 6, s33i=v) == (0.0, 0.0)
    assert int(eh.errstat) == 0
    eh.rsxerr(1)


def test_unknown_core_flag_with_a_stress_that_is_not_finite_records_the_flag():
    eh.rsxerr(1)
    assert evaluate("corecrushing", 3, [math.nan] * 6) == (0.0, 0.0)
    assert int(eh.errstat) == -2
    assert error_message() == "Warning: Default case in CoreCrushing subroutine. Please check your input parame"
    eh.rsxerr(1)


def test_infinite_effort_raises_no_flag():
    eh.rsxerr(1)
    f, r = dm.generalfailure(np.array([math.inf, 0, 0, 0, 0, 0]), PS, ORIENT, LAYER, SEC, 1)
    assert r == math.inf and f == 0.0 and int(eh.errstat) == -2
    eh.rsxerr(1)


@pytest.mark.parametrize("flag", [3, 5, 6, 7])
def test_delamination_interface_stress_and_upper_ply(flag):
    # The interface normal stress belongs to the interface above ply LAYER.
    eh.rsxerr(1)
    f, r = evaluate("delamination", flag, PLY, s33i=math.nan)
    assert int(eh.errstat) == -2 and f == 0.0 and math.isnan(r)
    assert error_message() == f"Non-finite stress in Delamination: ply {LAYER} of section {SEC}"
    # A stress of the upper ply names that ply.
    upper = list(PLY)
    upper[S13] = math.inf
    eh.rsxerr(1)
    f, r = evaluate("delamination", flag, PLY, upper=upper)
    assert int(eh.errstat) == -2 and f == 0.0
    assert error_message() == f"Non-finite stress in Delamination: ply {LAYER + 1} of section {SEC}"
    # An upper ply that is not evaluated (a zero strength it would use) is
    # not read.
    ps = PS.copy(order="F")
    ps[9, LAYER, SEC - 1] = 0.0  # ILSS of the upper ply
    eh.rsxerr(1)
    base = evaluate("delamination", flag, PLY, ps=ps)
    assert evaluate("delamination", flag, PLY, upper=upper, ps=ps) == base
    assert int(eh.errstat) == 0
    eh.rsxerr(1)


def test_chai_and_choi_chang_read_s23_of_the_upper_ply():
    upper = list(PLY)
    upper[S23] = math.nan
    for flag in (1, 2):
        eh.rsxerr(1)
        f, r = evaluate("delamination", flag, PLY, upper=upper)
        assert int(eh.errstat) == -2 and f == 0.0 and math.isnan(r)
        assert error_message() == f"Non-finite stress in Delamination: ply {LAYER + 1} of section {SEC}"
    eh.rsxerr(1)
