"""Inputs that used to be read with status 0 and a wrong result: card lines
longer than their columns, step keys and sensor marks past column 80 of the
deck, a byte-order mark before the first line, ply thicknesses that are
negative or not finite, and contact-stiffness inputs that give no stiffness.

One table of small cases.  Each row is (runner, input, record, holds):
`runner(tmp_path, input)` makes the call (a card, deck or listing written to
tmp_path and read; a runner may as well take an argument list and ignore
tmp_path); `record` is NOTHING or (errstat, errstring, errintv), errintv
None when it is not checked; `holds` (or None) checks the tables.  The
error record is clear at the start of every row.  Expectations are written
out by hand from the input texts; the values of a cut line come from the
reference block parser of tests/test_iohandling.py.
"""
import math

import numpy as np
import pytest

import _taviro
from conftest import error_message
from fe_model import ed, nd, reset_state
from test_card_reports import (ELASTIC, HUGE, OPENING, block, event, read_damage, read_material, read_section,
                               read_step, section, settings)
from test_impactor_explicit import PROPS as VUEL_PROPS, call as vuel_call
from test_impactor_implicit import CS, PROPS as UEL_PROPS, call as uel_call, impact_record
from test_iohandling import reference_block
from test_jobcontrol import set_paths
from test_listing import GRID6, listing

io = _taviro.iohandling
sd, md, dd, jd, ld = (_taviro.sectiondata, _taviro.materialdata, _taviro.damagedata, _taviro.jobdata,
                      _taviro.loaddata)
eh = _taviro.errorhandling
top = _taviro.toplevel
ia = _taviro.interaction

# Every test starts and ends with the card tables of a fresh job.
pytestmark = pytest.mark.usefixtures("fresh_cards")

NOTHING = None
BOM = "\ufeff"   # written as EF BB BF
DATA_MSG = "Error: Error in GetDataPointsRead operation exited with an error."
DECK_MSG = "Error: Deck line {}: a ZQV_ key stands past column 80 and is not read."


@pytest.fixture(autouse=True)
def no_listing_left():
    reset_state()
    yield
    reset_state()



def card_record(text, line, unit=1):
    return (-2, text, [line, unit])


def keyword_line(n):
    return card_record(f"Error: Keyword line {n} is longer than 80 characters.", n)


def data_line(n):
    return card_record(f"Error: Line {n} is longer than 256 characters; split its values.", n)


def thickness(secid, ply, line):
    return card_record(f"Error: SECID={secid}, ply {ply}: +Thickness is negative or not finite.", line)


def deck_line(n):
    return card_record(DECK_MSG.format(n), n)   # the deck is the first file open: unit 1


# ---------------------------------------------------------------- runners

def start_job(d, deck):
    """Job start from the deck alone: no card files, so the cards are read
    from the deck as well."""
    out = d / "out"
    out.mkdir()
    (d / "job.inp").write_bytes(deck.encode())
    set_paths(d / "job", out)
    top.uexternaldb_iocontrol(0, 0, np.zeros(2), 0.0, 0, 0)


def read_listing(d, text):
    p = d / "job.dat"
    p.write_bytes(text.encode())
    io.getabqdatafromfile(str(p))


# ---------------------------------------------------------------- inputs

# 60 angles on one line of 358 characters: the values of its first 256
# columns are read (43 plies, the last one "90." of "90.0"); indented by
# eight blanks 42 plies, the last "-4" of "-45.0".
ANGLES = ", ".join(["45.0", "-45.0", "90.0", "0.0"] * 15)
assert len(ANGLES) == 358


def angles_read(line):
    return reference_block([line])


def same(a, b):
    return np.array_equal(np.asarray(a), np.asarray(b))


def orientation_is(line):
    want = angles_read(line)
    return lambda: int(sd.nplies) == len(want) and same(sd.plyorientation[:, 0], want)


def thick(values, angles="0 90", mats="1"):
    return section(1, mats, angles, f"+Thickness\n{values}\n")


def thickness_is(*values):
    return lambda: np.array_equal(sd.plythickness[:, 0], values, equal_nan=True)


LONG_NAME = "A" * 80            # a step name that puts what follows past column 80
STEP_END = "*End Step\n"


def kinds(*k, sensors=0):
    return lambda: same(jd.stepid, k) and int(ld.nimp) == sensors


def two_shells(bom):
    text = listing([(1, "S4R", [1, 2, 5, 4]), (2, "S4R", [2, 3, 6, 5])], GRID6, title=False)
    return (BOM if bom else "") + text


def two_shells_read():
    return ((int(ed.nelem), int(nd.nnodes), int(nd.ndof)) == (2, 4, 6) and same(ed.elemlist, [1, 2])
            and same(ed.elemnodes, [[1, 2], [2, 3], [5, 6], [4, 5]])
            and same(nd.nodalcoords[:, 2, 0], [1.0, 1.0, 0.5]))


# Contact stiffness: the argument list (r1, r2, e1, nu1, xcurv, ycurv, e2,
# nu2, pwr, fmax, amax, a0, fx) of a steel sphere of radius 8 on a laminate,
# and the closed forms of the elastic laws, evaluated in the library's order.
SPHERE = dict(r1=8.0, r2=0.0, e1=210e3, nu1=0.3, xcurv=0.0, ycurv=0.0, e2=9e3, nu2=0.32, pwr=1.5, fmax=0.0,
              amax=0.0, a0=0.0, fx=1.0)
POWER = dict(SPHERE, r1=0.0, r2=0.0, pwr=1.5, fmax=2e3, amax=0.4, a0=0.1)   # the power laws need no radius
ESTAR_MSG = "Contact stiffness needs E* > 0: check the moduli and Poisson's ratios."
REFF_MSG = "Contact stiffness needs 1/r1 + xcurv > 0 (r1 the impactor radius)."
CYL_MSG = "Contact stiffness needs r1 > 0 and r2 > 0 (r2 the cylinder half length)."
contact_out = {}


def args(base=SPHERE, **kw):
    return list(dict(base, **kw).values())


def contact_record(text):
    return (-3, text, None)


def stiffness(_, given):
    a, flag = given
    contact_out["k"], contact_out["eeff"] = ia.contactstiffness(np.array(a), flag)


def closed_form(a, flag):
    r1, r2, e1, nu1, xcurv, _, e2, nu2 = a[:8]
    second = 1.0 / e2 if flag == 1 else (1.0 - nu2 * nu2) / e2
    estar = 1.0 / ((1.0 - nu1 * nu1) / e1 + second)
    if flag == 6:
        b = math.sqrt(4.0 * (a[12] / (2.0 * r2)) * r1 / (math.pi * estar))   # half-width of the line contact
        return math.pi * r2 * estar / (math.log(r2 / b) + 1.886), estar
    return 4.0 / 3.0 * estar * math.sqrt(1.0 / (1.0 / r1 + xcurv)), estar


def stiffness_is(a, flag):
    return lambda: (contact_out["k"], contact_out["eeff"]) == closed_form(a, flag)


def no_stiffness():
    return contact_out["eeff"] == 0.0 and contact_out["k"] == 0.0   # k not written


def power_law_given():
    return np.isfinite(contact_out["k"]) and contact_out["k"] > 0.0


def explicit_impactor(_, given):
    """vuel_impact in an impact step with the impactor ahead of the structure
    (force law 1: the force from the contact stiffness)."""
    props, selector = given
    jd.stepid = np.array([0, 2, 3], np.int32)
    record = np.zeros(20)
    record[3] = 0.01
    vuel_call(record, props=props, jprops=(1, selector))


def implicit_impactor(_, given):
    """uel_impact in an impact step, with a structural compliance."""
    props, selector = given
    jd.stepid = np.array([0, 2, 3], np.int32)
    ld.nimp = 1
    sv = np.zeros(20)
    sv[13] = CS
    uel_call(impact_record(1e-2), sv, delong=1e-3, props=props, jprops=(1, selector))


def impactor_props(base, selector, **slots):
    """The element's properties with slots p<i> (0-based) replaced, and the
    contact selector (integer property 2)."""
    p = list(base)
    for i, v in slots.items():
        p[int(i[1:])] = v
    return p, selector


CASES = {
    # ---- card lines longer than their columns
    "section: 60 angles on a line of 358 characters": (
        read_section, section(1, "1", ANGLES), data_line(5), orientation_is(ANGLES)),
    "section: the same line indented by eight blanks": (
        read_section, section(1, "1", " " * 8 + ANGLES), data_line(5),
        lambda: orientation_is(" " * 8 + ANGLES)() and int(sd.nplies) == 42 and sd.plyorientation[41, 0] == -4.0),
    "section: a data line of 257 characters": (
        read_section, section(1, "1", "0 " + " " * 254 + "9"), data_line(5), orientation_is("0")),
    "section: a data line of 256 characters and a CR LF end": (
        read_section, section(1, "1", "0 " + " " * 253 + "9\r"), NOTHING,
        lambda: same(sd.plyorientation[:, 0], [0, 9])),
    "section: trailing blanks and tabs past column 256": (
        read_section, section(1, "1", "0 90" + " " * 300 + "\t \t"), NOTHING,
        lambda: same(sd.plyorientation[:, 0], [0, 90])),
    "section: a +Strength value line of 300 characters": (
        read_section, section(1, "1", "0", "+Strength\n500" + " " * 290 + "7\n"), data_line(7),
        lambda: list(sd.xcstrength) == [500]),
    "section: a header longer than 80 characters": (
        read_section, section(1, "1", "0 90").replace("SECID=1", "SECID=1, NAME=" + "x" * 70), keyword_line(1),
        lambda: list(sd.secidlist) == [1] and same(sd.plyorientation[:, 0], [0, 90])),
    "section: a long line of a keyword the section takes": (
        read_section, section(1, "1 2", "0 90").replace("+Material", "+Material," + " " * 80 + "x"),
        keyword_line(2), lambda: same(md.matidlist, [[1], [2]])),
    "section: long lines the card passes over": (
        read_section,
        "** " + "c" * 100 + "\n+Orientation\n" + ANGLES + "\n"   # outside a section: counted only
        + section(1, "1", "0 90", "+Elastic, " + "e" * 90 + "\n" + ANGLES + "\n"),  # not a section keyword
        NOTHING, lambda: int(sd.nplies) == 43 and same(sd.plyorientation[:3, 0], [0, 90, 0])),
    "step: a +Debug line whose option stands past column 80": (
        read_step, "++Begin Step, STEPID=1\n+Debug," + " " * 80 + "TYPE=ELEMENT\n5\n++End Step\n", keyword_line(2),
        lambda: settings() == OPENING),
    "material: an +Elastic line whose second value stands past column 256": (
        read_material, block(1, "+Elastic\n1000" + " " * 260 + "0.25\n"), data_line(3),
        lambda: not md.peprops.any()),
    "material: a long +Strength keyword line": (
        read_material, block(1, "+Strength," + " " * 80 + "TYPE=X\n7\n"), keyword_line(2),
        lambda: md.psprops[0, 0, 0] == 7),
    "damage: a +Position line whose angle stands past column 256": (
        read_damage, event(1, "+Position", "1 2 3" + " " * 260 + "30"), data_line(3),
        lambda: same(dd.dmgplane[:, 0], [1, 2, 3, -HUGE])),

    # ---- the deck: keys past column 80
    "deck: a long line outside the card blocks": (
        start_job, "*Heading\n** " + "h" * 120 + "\n*Node\n1, " + ", ".join(["0.0"] * 40) + "\n*Step, name=A\n"
        + STEP_END, NOTHING, kinds(1)),
    "deck: a section card beside long deck lines": (
        start_job, "** " + "h" * 120 + "\n" + section(7, "1", "0 90", "+Thickness\n0.5\n") + "*Step, name="
        + LONG_NAME + ", nlgeom=YES\n" + STEP_END, NOTHING,
        lambda: kinds(1)() and list(sd.secidlist) == [7] and same(sd.plythickness[:, 0], [0.5, 0.5])),
    "deck: a long *Step line without a key past column 80": (
        start_job, f"*Step, name={LONG_NAME}, nlgeom=YES, inc=1000\n" + STEP_END, NOTHING, kinds(1)),
    "deck: ZQV_IMPACT past column 80": (
        start_job, "*Heading\n" + f"*Step, name={LONG_NAME}, ZQV_IMPACT\n" + STEP_END, deck_line(2), kinds(1)),
    "deck: ZQV_IMPACT across column 80": (
        start_job, "*Step, name=" + "A" * 62 + ", ZQV_IMPACT\n" + STEP_END, deck_line(1), kinds(1)),
    "deck: an indented step line with a key past column 80": (
        start_job, f"   *step, name={LONG_NAME}, zqv_relaxation\n" + STEP_END, deck_line(1), kinds(1)),
    "deck: a key past column 80 before the key the line gives": (
        start_job, f"*Step, ZQV_FATIGUE, name={LONG_NAME}, ZQV_INITIALIZATION\n" + STEP_END, deck_line(1), kinds(1)),
    "deck: a key repeated past column 80": (
        start_job, f"*Step, name=Hit, ZQV_IMPACT, note={LONG_NAME}, ZQV_IMPACT\n" + STEP_END, NOTHING, kinds(3)),
    "deck: a name with _zqv_ past column 80": (
        start_job, f"*Instance, name={LONG_NAME}_zqv_part\n*Step, name={LONG_NAME}_zqv_load\n" + STEP_END,
        NOTHING, kinds(1)),
    "deck: ZQV_SENSORELEMENT past column 80": (
        start_job, f"*Instance, name={LONG_NAME}, ZQV_SENSORELEMENT\n10.0, 20.0, 5.0\n*End Instance\n"
        "*Step, name=Hit, ZQV_IMPACT\n" + STEP_END, deck_line(1), kinds(3, sensors=0)),

    # ---- a byte-order mark
    "material card with a byte-order mark": (
        read_material, BOM + block(1, "+Elastic\n1000 0.25\n") + block(2, "+Strength\n7\n"), NOTHING,
        lambda: same(md.peprops[:, 0, 0], ELASTIC) and md.psprops[0, 1, 0] == 7),
    "section card with a byte-order mark": (
        read_section, BOM + section(3, "1 2", "0 90"), NOTHING,
        lambda: list(sd.secidlist) == [3] and same(md.matidlist, [[1], [2]])),
    "deck with a byte-order mark": (
        start_job, BOM + "*Step, name=Hit, ZQV_IMPACT\n" + STEP_END + "*Step, name=B\n", NOTHING,
        lambda: int(jd.nsteps) == 2 and kinds(3, 1)()),
    "listing with a byte-order mark": (read_listing, two_shells(True), NOTHING, two_shells_read),
    "listing without it": (read_listing, two_shells(False), NOTHING, two_shells_read),
    "a byte-order mark after the first line is an ordinary character": (
        read_section, section(3, "1", BOM + "0 90"), card_record(DATA_MSG, 5), None),

    # ---- ply thickness
    "thickness -1": (read_section, thick("-1"), thickness(1, 1, 6), thickness_is(-1, -1)),
    "thickness inf": (read_section, thick("inf"), thickness(1, 1, 6), thickness_is(np.inf, np.inf)),
    "thickness nan": (read_section, thick("nan"), thickness(1, 1, 6), thickness_is(np.nan, np.nan)),
    "thickness -0": (read_section, thick("-0.0"), NOTHING,
                     lambda: thickness_is(0, 0)() and np.all(np.signbit(sd.plythickness[:, 0]))),
    "thickness 0": (read_section, thick("0"), NOTHING, thickness_is(0, 0)),
    "thickness that cannot be read": (read_section, thick("0.5x"), card_record(DATA_MSG, 7), thickness_is(0, 0)),
    "the first bad thickness wins": (
        read_section, section(12, "1", "0 90 90 0", "+Thickness\n0.5 0.5\n-0.25 nan\n"), thickness(12, 3, 6),
        thickness_is(0.5, 0.5, -0.25, np.nan)),
    "thickness: valid values stay silent": (
        read_section, thick("0.125 1e-3 0.0", angles="0 45 90"), NOTHING, thickness_is(0.125, 1e-3, 0)),

    # ---- contact inputs that give no stiffness
    "contact 6: r2 = 0 (a sphere's property list)": (
        stiffness, (args(r2=0.0), 6), contact_record(CYL_MSG), no_stiffness),
    "contact 6: r2 < 0": (stiffness, (args(r2=-2.0), 6), contact_record(CYL_MSG), no_stiffness),
    "contact 6: r1 = 0": (stiffness, (args(r1=0.0, r2=5.0), 6), contact_record(CYL_MSG), no_stiffness),
    "contact 6: r2 infinite": (stiffness, (args(r2=math.inf), 6), contact_record(CYL_MSG), no_stiffness),
    "contact 0: r1 = 0": (stiffness, (args(r1=0.0), 0), contact_record(REFF_MSG), no_stiffness),
    "contact 1: r1 = 0": (stiffness, (args(r1=0.0), 1), contact_record(REFF_MSG), no_stiffness),
    "contact 0: a target more concave than the impactor": (
        stiffness, (args(xcurv=-0.2), 0), contact_record(REFF_MSG), no_stiffness),
    "contact 1: 1/r1 + xcurv = 0": (stiffness, (args(xcurv=-0.125), 1), contact_record(REFF_MSG), no_stiffness),
    "contact 0: r1 infinite on a flat target": (
        stiffness, (args(r1=math.inf), 0), contact_record(REFF_MSG), no_stiffness),
    "contact 0: moduli left at 0": (stiffness, (args(e1=0.0, e2=0.0), 0), contact_record(ESTAR_MSG), no_stiffness),
    "contact 1: moduli left at 0": (stiffness, (args(e1=0.0, e2=0.0), 1), contact_record(ESTAR_MSG), no_stiffness),
    "contact 6: moduli left at 0": (
        stiffness, (args(r2=5.0, e1=0.0, e2=0.0), 6), contact_record(ESTAR_MSG), no_stiffness),
    "contact 0: a Poisson's ratio that is not a number": (
        stiffness, (args(nu2=math.nan), 0), contact_record(ESTAR_MSG), no_stiffness),
    "contact 0: E* is checked before the radius": (
        stiffness, (args(r1=0.0, e2=0.0), 0), contact_record(ESTAR_MSG), no_stiffness),
    "contact 2: the power law with zero radii": (stiffness, (args(POWER), 2), NOTHING, power_law_given),
    "contact 3: the power law with zero radii": (stiffness, (args(POWER), 3), NOTHING, power_law_given),
    "contact 1: a flat impactor on a curved target": (
        stiffness, (args(r1=math.inf, xcurv=0.05), 1), NOTHING, stiffness_is(args(r1=math.inf, xcurv=0.05), 1)),
    "contact 0: a sphere on a flat laminate": (stiffness, (args(), 0), NOTHING, stiffness_is(args(), 0)),
    "contact 1: a sphere on a convex target": (
        stiffness, (args(xcurv=0.01), 1), NOTHING, stiffness_is(args(xcurv=0.01), 1)),
    "contact 0: a sphere in a shallower hollow": (
        stiffness, (args(xcurv=-0.1), 0), NOTHING, stiffness_is(args(xcurv=-0.1), 0)),
    "contact 6: a cylinder": (stiffness, (args(r2=5.0, fx=250.0), 6), NOTHING, stiffness_is(args(r2=5.0, fx=250.0), 6)),
    "contact 6: the smallest force": (
        stiffness, (args(r2=5.0, fx=0.0), 6), NOTHING, stiffness_is(args(r2=5.0, fx=2.220446049250313e-16), 6)),
    "vuel_impact: a cylinder with property 8 left at 0": (
        explicit_impactor, impactor_props(VUEL_PROPS, 6, p7=0.0), contact_record(CYL_MSG), None),
    "vuel_impact: moduli left at 0": (
        explicit_impactor, impactor_props(VUEL_PROPS, 0, p0=0.0, p2=0.0), contact_record(ESTAR_MSG), None),
    "vuel_impact: a sphere": (explicit_impactor, impactor_props(VUEL_PROPS, 0), NOTHING, None),
    "uel_impact: a cylinder with property 8 left at 0": (
        implicit_impactor, impactor_props(UEL_PROPS, 6, p7=0.0), contact_record(CYL_MSG), None),
    "uel_impact: a sphere of radius 0": (
        implicit_impactor, impactor_props(UEL_PROPS, 0, p6=0.0), contact_record(REFF_MSG), None),
    "uel_impact: a sphere": (implicit_impactor, impactor_props(UEL_PROPS, 0), NOTHING, None),
}


@pytest.mark.parametrize("run,given,record,holds", CASES.values(), ids=list(CASES))
def test_silent_input(tmp_path, run, given, record, holds):
    run(tmp_path, given)
    if record is NOTHING:
        assert int(eh.errstat) == 0, error_message()
    else:
        code, text, intv = record
        assert (int(eh.errstat), error_message()) == (code, text)
        assert len(text) <= 80
        if intv is not None:
            assert list(eh.errintv) == intv
    if holds is not None:
        assert holds()
