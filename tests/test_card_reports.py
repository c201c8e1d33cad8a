"""Card files that say what went wrong: a card whose block structure, ids or
value counts are broken records -2 with a message naming the fault and the
card line in `errintv` (entry 1 the line, entry 2 the unit), and the tables
read back as stated for each fault.

One table of small cards, each with one fault; the error record is clear at
the start of every case (first report wins).  Expectations are written out by
hand from the card texts.
"""
import subprocess
import sys

import numpy as np
import pytest

import _taviro
from conftest import error_message, reset_cards

io = _taviro.iohandling
sd, md, dd, dbg, shok = (_taviro.sectiondata, _taviro.materialdata, _taviro.damagedata, _taviro.debugdata,
                         _taviro.shokriehdata)
eh = _taviro.errorhandling
top = _taviro.toplevel
jd = _taviro.jobdata
nye = _taviro.lamina.getnyeproperties

EMPTY = 2147483647
HUGE = 1.7976931348623157e308
DATA_MSG = "Error: Error in GetDataPointsRead operation exited with an error."
TIME = np.zeros(2)


pytestmark = pytest.mark.usefixtures("fresh_cards")



# ---------------------------------------------------------------- readers

def read_step(d, text):
    (d / "StepCard.zqv").write_text(text)
    io.getstepdatafromfile("", str(d), 3)


def read_section(d, text):
    (d / "SectionCard.zqv").write_text(text)
    io.getsectiondatafromfile("", str(d))


PLIES_1_2 = "++Begin Section, SECID=1\n+Material\n1 2\n+Orientation\n0 0\n++End Section\n"


def read_material(d, text):
    """The material card over one section of two plies, materials 1 and 2."""
    read_section(d, PLIES_1_2)
    assert eh.errstat == 0
    (d / "MaterialCard.zqv").write_text(text)
    io.getmaterialdatafromfile("", str(d), 2, 1)


def read_damage(d, text, nplies=2):
    (d / "DamageCard.zqv").write_text(text)
    io.getdamagedatafromfile("", str(d), nplies, 1)


def settings():
    return {k: int(getattr(dbg, k)) for k in ("edebug", "ndebug", "fdebug", "nupdate", "verbose", "unitid")}


OPENING = dict(edebug=0, ndebug=0, fdebug=0, nupdate=1, verbose=0, unitid=-3)


def same(a, b):
    return np.array_equal(np.asarray(a), np.asarray(b))


def section(secid, mats, angles, extra=""):
    return (f"++Begin Section, SECID={secid}\n+Material\n{mats}\n+Orientation\n{angles}\n{extra}"
            "++End Section\n")


def event(number, *body):
    return "\n".join([f"++Begin Damage, DMGID={number}", *body, "++End Damage"]) + "\n"


def block(matid, body):
    return f"++Begin Material, MATID={matid}\n{body}++End Material\n"


ELASTIC = nye(np.array([1000.0, 0.25]), 2)


# Fibre block over three temperatures, resin block over two with the secant
# curves of each (pairs of strain and modulus).
FIBRE = block(1, "+Temperature\n293.15 323.15 353.15\n+Elastic\n140000 9000 9000 0.3 0.3 0.4 5000 5000 3000\n")
SECANT_293 = "+Calibration, TYPE=Secant, T=293.15\n0 3000 0.01 2800 0.02 2500\n"
SECANT_353 = "+Calibration, TYPE=Secant, T=353.15\n0 2000 0.01 1800 0.02 1500\n"


def table_fault(option, text):
    """A "+Table" line of event 1 whose option places no outline: nothing is stored."""
    return (read_damage, event(1, f"+Table, {option}", "1 2 3"), text, 2, lambda: np.all(dd.dmgpoints == HUGE))

# ---------------------------------------------------------------- one fault per card
# (reader, card, message, errintv line, what the tables hold)

CASES = {
    # -- a block that is never closed
    "section: first section without its end line": (
        read_section,
        "++Begin Section, SECID=5\n+Material\n1\n+Orientation\n0 90\n"
        "++Begin Section, SECID=6\n+Material\n2\n+Orientation\n45 -45 30\n++End Section\n",
        "Error: Section 5 has no ++End Section before line 6.", 1,
        lambda: int(sd.nsec) == 2 and list(sd.secidlist) == [5, 6]
        and same(sd.plyorientation, [[0, 45], [90, -45], [0, 30]])
        and same(md.matidlist, [[1, 2], [1, 2], [EMPTY, 2]])),
    "section: misspelt end line before the end of the file": (
        read_section,
        "++Begin Section, SECID=10\n+Material\n1\n+Orientation\n0 90 90 0\n+Thickness\n0.25\n++End Sectoin\n",
        "Error: Section 10 has no ++End Section before the end of the file.", 1,
        lambda: list(sd.secidlist) == [10] and same(md.matidlist, [[1]] * 4)
        and same(sd.plythickness, [[0.25]] * 4) and same(sd.plyzcoord[:, 0], np.linspace(-0.5, 0.5, 9))),
    "step: header in an open block hands the held values on": (
        read_step,
        "++Begin Step, STEPID=1\n+Debug, TYPE=ELEMENT\n5\n++Begin Step, STEPID=2\n+Verbose\n2\n++End Step\n",
        "Error: Step 1 has no ++End Step before line 4.", 1,
        lambda: settings() == dict(OPENING, edebug=5, verbose=2)),
    "step: end of the file in a block drops the held values, the cycle table stays": (
        read_step,
        "++Begin Step\n+Debug, TYPE=ELEMENT\n5\n+Update, TYPE=INC\n4\n+Cycle\n1 2 3\n",
        "Error: Step (no id) has no ++End Step before the end of the file.", 1,
        lambda: settings() == OPENING and same(shok.cycleprops, [[1, 2, 3]])),
    "step: cycle values beyond whole rows": (
        read_step, "+Cycle\n1 2 3\n+Cycle\n1 2 3 4\n", "Error: +Cycle block of 4 values, not a multiple of 3.", 3,
        lambda: same(shok.cycleprops, [[1, 2, 3]])),
    "material: second header's id applies to the whole block": (
        read_material,
        "++Begin Material, MATID=1\n+Elastic\n1000 0.25\n++Begin Material, MATID=2\n+Strength\n7\n"
        "++End Material\n",
        "Error: Material 1 has no ++End Material before line 4.", 1,
        lambda: same(md.peprops[:, 0, 0], np.zeros(9)) and same(md.peprops[:, 1, 0], ELASTIC)
        and md.psprops[0, 1, 0] == 7 and md.psprops[0, 0, 0] == 0),
    "material: end of the file applies none of the lists": (
        read_material,
        "++Begin Material, MATID=1\n+Elastic\n1000 0.25\n",
        "Error: Material 1 has no ++End Material before the end of the file.", 1,
        lambda: md.peprops.shape == (9, 2, 1) and np.all(md.peprops == 0) and np.all(md.pelimits == -1)),
    "damage: the next header starts the next event": (
        read_damage,
        "++Begin Damage, DMGID=1\n+Position\n1 2 3 30\n" + event(2, "+Position", "4 5 6 60"),
        "Error: Damage event 1 has no ++End Damage before line 4.", 1,
        lambda: int(dd.ndmg) == 2 and same(dd.dmgplane, [[1, 4], [2, 5], [3, 6], [30, 60]])),
    "damage: end of the file in an event": (
        read_damage,
        "++Begin Damage, DMGID=1\n+Position\n1 2 3 30\n",
        "Error: Damage event 1 has no ++End Damage before the end of the file.", 1,
        lambda: same(dd.dmgplane[:, 0], [1, 2, 3, 30])),

    # -- an end line with no open block
    "section: stray end line between two sections": (
        read_section,
        section(10, "1", "0 90") + "++End Section\n" + section(20, "2", "45"),
        "Error: ++End Section closes no open block.", 7,
        lambda: list(sd.secidlist) == [10, 20] and same(sd.plyorientation, [[0, 45], [90, 0]])
        and same(md.matidlist, [[1, 2], [1, EMPTY]])),
    "section: more end lines than headers": (
        read_section,
        "++Begin Section, SECID=1\n+Orientation\n0\n++End Section\n++End Section\n+Thickness\n1.0\n",
        "Error: ++End Section closes no open block.", 5,
        lambda: list(sd.secidlist) == [1] and same(sd.plythickness, [[0]])),
    "material: stray end line between two blocks": (
        read_material,
        block(1, "+Elastic\n1000 0.25\n") + "++End Material\n" + block(2, "+Strength\n7\n"),
        "Error: ++End Material closes no open block.", 5,
        lambda: same(md.peprops[:, 0, 0], ELASTIC) and md.psprops[0, 1, 0] == 7),
    "damage: stray end line, the position after it skipped": (
        read_damage,
        event(1, "+Position", "1 2 3 30") + "++End Damage\n+Position\n9 9 9 9\n" + event(2, "+Position", "4 5 6 60"),
        "Error: ++End Damage closes no open block.", 5,
        lambda: same(dd.dmgplane, [[1, 4], [2, 5], [3, 6], [30, 60]])),

    # -- headers the count takes but the card cannot open
    "section: indented header": (
        read_section,
        section(10, "1", "0 90") + "  ++Begin Section, SECID=20\n+Orientation\n45\n++End Section\n",
        "Error: Header not read; write ++Begin Section in column 1, then a comma.", 7,
        lambda: int(sd.nsec) == 2 and list(sd.secidlist) == [10, 0] and same(sd.plyorientation[:, 1], [0, 0])),
    "section: option joined to the header": (
        read_section,
        section(10, "1", "0 90") + "++Begin Section SECID=20\n+Orientation\n45\n++End Section\n",
        "Error: Header not read; write ++Begin Section in column 1, then a comma.", 7,
        lambda: int(sd.nsec) == 2 and list(sd.secidlist) == [10, 0]),
    "damage: indented header": (
        read_damage,
        event(1, "+Position", "1 2 3 30") + " ++Begin Damage, DMGID=2\n+Position\n4 5 6 60\n++End Damage\n",
        "Error: Header not read; write ++Begin Damage in column 1, then a comma.", 5,
        lambda: int(dd.ndmg) == 2 and same(dd.dmgplane, [[1, -HUGE], [2, -HUGE], [3, -HUGE], [30, -HUGE]])),

    # -- duplicate ids
    "section: two sections with one id": (
        read_section,
        section(10, "1", "0 90") + section(10, "2", "45"),
        "Error: SECID=10 is given twice.", 7,
        lambda: list(sd.secidlist) == [10, 10] and same(md.matidlist, [[1, 2], [1, EMPTY]])),
    "damage: two events with one number": (
        read_damage,
        event(1, "+Position", "1 2 3 30") + event(1, "+Position", "4 5 6 60"),
        "Error: DMGID=1 is given twice.", 5,
        lambda: int(dd.ndmg) == 2 and same(dd.dmgplane[:, 0], [4, 5, 6, 60]) and np.all(dd.dmgplane[:, 1] == -HUGE)),

    # -- value counts that do not fit
    "damage: a record of three values in the middle": (
        lambda d, t: read_damage(d, t, nplies=3),
        event(1, "+Abstraction, Matrix", "1 5 3 0", "2 6 4", "3 7 5 0"),
        "Error: +Abstraction values (11) are not whole records of four.", 2,
        lambda: same(dd.matrixdds[:, :, 0], [[5, 6, 0], [3, 4, 0], [0, 0, 0]])),
    "damage: a short last record": (
        read_damage,
        event(1, "+Abstraction, General", "1 5 3 0", "2 6"),
        "Error: +Abstraction values (6) are not whole records of four.", 2,
        lambda: same(dd.generaldds[:, :, 0], [[5, 0], [3, 0], [0, 0]])),
    "damage: position of three values": (
        read_damage,
        event(1, "+Position", "1 2 3"),
        "Error: +Position needs 4 values (x, y, z, angle), not 3.", 2,
        lambda: same(dd.dmgplane[:, 0], [1, 2, 3, -HUGE])),
    "section: three material ids for four angles": (
        read_section,
        section(10, "1 2 3", "0 90 90 0", "+Thickness\n0.25\n"),
        "Error: Section 10: 3 +Material values for 4 angles.", 2,
        lambda: same(md.matidlist, [[1], [2], [3], [EMPTY]]) and same(sd.plythickness, [[0.25]] * 4)),
    "section: two thicknesses for four angles": (
        read_section,
        section(10, "1", "0 90 90 0", "+Thickness\n0.25 0.5\n"),
        "Error: Section 10: 2 +Thickness values for 4 angles.", 6,
        lambda: same(md.matidlist, [[1]] * 4) and same(sd.plythickness, [[0.25], [0.5], [0], [0]])),
    "section: material given before the angles": (
        read_section,
        "++Begin Section, SECID=10\n+Material\n1 2\n+Orientation\n0 90 0\n++End Section\n",
        "Error: Section 10: 2 +Material values for 3 angles.", 2,
        lambda: same(md.matidlist, [[1], [2], [EMPTY]])),
    "section: material count against the inherited angle count": (
        read_section,
        section(10, "1", "0 90 90 0") + "++Begin Section, SECID=20\n+Material\n1 2\n++End Section\n",
        "Error: Section 20: 2 +Material values for 4 angles.", 8,
        lambda: same(md.matidlist[:, 1], [1, 2, EMPTY, EMPTY]) and same(sd.plyorientation[:, 1], [0] * 4)),

    # -- problems that are not unreadable numbers
    "section: header id that cannot be read": (
        read_section,
        "++Begin Section, SECID=x\n+Orientation\n0\n++End Section\n",
        "Error: No readable id in ++Begin Section (write SECID=<integer>).", 1,
        lambda: list(sd.secidlist) == [0]),
    "section: bare header": (
        read_section,
        "++Begin Section\n+Orientation\n0 90\n++End Section\n",
        "Error: No readable id in ++Begin Section (write SECID=<integer>).", 1,
        lambda: list(sd.secidlist) == [0] and same(sd.plyorientation, [[0], [90]])),
    "material: header id that cannot be read": (
        read_material,
        "++Begin Material, MATID=?\n+Elastic\n1000 0.25\n++End Material\n",
        "Error: No readable id in ++Begin Material (write MATID=<integer>).", 1,
        lambda: np.all(md.peprops == 0)),
    "damage: header id that cannot be read": (
        read_damage,
        event("one", "+Position", "1 2 3 4"),
        "Error: No readable id in ++Begin Damage (write DMGID=<integer>).", 1,
        lambda: np.all(dd.dmgplane == -HUGE)),
    "damage: event number 0": (
        read_damage,
        event(0, "+Position", "1 2 3 4"),
        "Error: DMGID=0 is not in 1 to 1 (the number of events).", 1,
        lambda: np.all(dd.dmgplane == -HUGE)),
    "damage: negative event number": (
        read_damage,
        event(-1, "+Abstraction, Fiber", "1 2 3 4"),
        "Error: DMGID=-1 is not in 1 to 1 (the number of events).", 1,
        lambda: np.all(dd.fiberdds == 0)),
    "damage: event number beyond the events": (
        read_damage,
        event(1, "+Position", "1 2 3 4") + event(3, "+Position", "5 6 7 8"),
        "Error: DMGID=3 is not in 1 to 2 (the number of events).", 5,
        lambda: same(dd.dmgplane, [[1, -HUGE], [2, -HUGE], [3, -HUGE], [4, -HUGE]])),
    "damage: table layer beyond the plies": table_fault(
        "LayID=3, TYPE=Fiber", "Error: +Table layer 3 is not in 1 to 2 (the ply count)."),
    "damage: table layer 0": table_fault(
        "TYPE=Fiber, LayID=0", "Error: +Table layer 0 is not in 1 to 2 (the ply count)."),
    "damage: table layer that cannot be read": table_fault(
        "LayID=x, TYPE=Fiber", "Error: +Table has no readable layer (write LayID=<integer>)."),
    "damage: table mode without one of the six words": table_fault(
        "LayID=1, TYPE=Fibre", "Error: +Table has no TYPE=General, Fiber, Matrix, Delamination, Core or User."),

    # -- calibration rows at other temperatures than the card names: the
    # rows follow the job's grid (the union of every block's list) in line
    # order, and "T=" is not read
    "material: resin secant lines on a grid that is not its list": (
        read_material, FIBRE + block(2, "+Temperature\n293.15 353.15\n" + SECANT_293 + SECANT_353),
        "Error: MATID=2: T= lines fill the job's grid, not its +Temperature.", 7,
        # the 353.15 curve stands at 323.15, and the lookup at 353.15 extrapolates it
        lambda: same(md.temperatures, [293.15, 323.15, 353.15])
        and same(md.secantprops[1], [[0, 2000], [0.01, 1800], [0.02, 1500]]) and np.all(md.secantprops[2] == 0)
        and abs(_taviro.resin.getmodulusfromtable(0.01, 353.15) - 800.0) < 1e-9),
    "material: normal and shear lines on a grid that is not its list": (
        read_material, FIBRE + block(2, "+Temperature\n293.15 353.15\n" + "".join(
            f"+Calibration, TYPE={kind}, T={t}\n0 0 0.01 {eta}\n"
            for kind, t, eta in [("Normal", 293.15, 5), ("Normal", 353.15, 7),
                                 ("Shear", 293.15, 11), ("Shear", 353.15, 13)])),
        "Error: MATID=2: T= lines fill the job's grid, not its +Temperature.", 7,
        # one row counter for all types: the shear lines start at the third row
        lambda: same(md.normalprops[:, 1, 1], [5, 7, 0]) and same(md.shearprops[:, 1, 1], [13, 0, 11])),
    "material: a list in descending order": (
        read_material, block(2, "+Temperature\n353.15 293.15\n" + SECANT_353 + SECANT_293),
        "Error: MATID=2: T= lines fill the job's grid, not its +Temperature.", 1,
        lambda: same(md.temperatures, [293.15, 353.15]) and md.secantprops[0, 1, 1] == 1800),
    "material: a list that names a temperature twice": (
        read_material, block(2, "+Temperature\n293.15 293.15 353.15\n" + SECANT_293 + SECANT_293 + SECANT_353),
        "Error: MATID=2: T= lines fill the job's grid, not its +Temperature.", 1,
        # the third line comes round to the first row again
        lambda: same(md.temperatures, [293.15, 353.15]) and same(md.secantprops[:, 1, 1], [1800, 2800])),

    # -- a line whose T= names a grid temperature other than that of the row
    # it fills (one row counter for all types): reported at the first such
    # line, the values left where the counter puts them
    "material: a line of another type moves the secant rows": (
        read_material, block(2, "+Temperature\n300 350\n+Calibration, TYPE=Alpha1, T=300\n0 1 1 2\n"
                                "+Calibration, TYPE=Secant, T=300\n0 3000 0.01 2800 0.02 2500\n"
                                "+Calibration, TYPE=Secant, T=350\n0 2000 0.01 1800 0.02 1500\n"),
        "Error: +Calibration line fills grid row 2, not the row of its T=.", 6,
        lambda: same(md.secantprops[:, :, 1], [[2000, 1800, 1500], [3000, 2800, 2500]])
        and _taviro.resin.getmodulusfromtable(0.01, 300.0) == 1800.0),
    "material: lines grouped by temperature": (
        read_material, block(2, "+Temperature\n300 325 350\n" + "".join(
            f"+Calibration, TYPE={kind}, T={t}\n0 {e} 0.01 {e - 200}\n"
            for t, e in ((300, 3000), (325, 2500), (350, 2000)) for kind in ("Secant", "Shear"))),
        "Error: +Calibration line fills grid row 2, not the row of its T=.", 6,
        lambda: same(md.secantprops[:, 0, 1], [3000, 2000, 2500])),

    # -- a factor table on a block whose own list is not ascending: the
    # factor rows follow the ascending grid
    "material: factors with a descending list": (
        read_material, block(1, "+Temperature\n80 20\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n0.9 1.0 0.8\n1.0 1.0 1.0\n"),
        "Error: MATID=1: factors follow the ascending grid, not +Temperature.", 1,
        lambda: same(md.peprops[[0, 9], 0, 0], [126000, 140000]) and same(md.psprops[[0, 10], 0, 0], [1200, 1500])),
    "material: factors in force from an earlier block, a descending list": (
        read_material, block(1, "+Temperature\n20 80\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n1.0 1.0 1.0\n0.9 1.0 0.8\n")
        + block(2, "+Temperature\n80 20\n+Elastic\n3500 0.35\n+Strength\n80\n"),
        "Error: MATID=2: factors follow the ascending grid, not +Temperature.", 12,
        lambda: same(md.peprops[[0, 9], 1, 0], [3500, 3150])),

    # -- a factor table whose length does not fit the grid and the lists it
    # would scale: the lists stored unscaled (values at 20 only), reported
    # once, at the header of the block that gives the table
    "material: a factor table on a grid that another block extends": (
        read_material, block(1, "+Temperature\n20 80\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n1.0 1.0 1.0\n0.9 1.0 0.8\n")
        + block(2, "+Temperature\n20 50 80\n+Elastic\n3500 0.35\n+Strength\n80\n"),
        "Error: +Table of MATID=1 does not fit MATID=1; not applied.", 1,
        lambda: same(md.temperatures, [20, 50, 80]) and same(md.peprops[[0, 9, 18], 0, 0], [140000, 0, 0])
        and same(md.peprops[[0, 9, 18], 1, 0], [3500, 0, 0]) and same(md.psprops[[0, 10, 20], 0, 0], [1500, 0, 0])),
    "material: a trailing comma adds 0 to the grid": (
        read_material, block(2, "+Temperature\n20, 80,\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n1.0 1.0 1.0\n0.9 1.0 0.8\n"),
        "Error: +Table of MATID=2 does not fit MATID=2; not applied.", 1,
        lambda: same(md.temperatures, [0, 20, 80]) and same(md.peprops[[0, 9, 18], 1, 0], [140000, 0, 0])),
    "material: a factor table in force, a later block with other list lengths": (
        read_material, block(1, "+Temperature\n20 80\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n1.0 1.0 1.0\n0.9 1.0 0.8\n")
        + block(2, "+Elastic\n3500 0.35\n+Strength\n80 90\n"),
        "Error: +Table of MATID=1 does not fit MATID=2; not applied.", 1,
        lambda: same(md.peprops[[0, 9], 0, 0], [140000, 126000]) and same(md.peprops[[0, 9], 1, 0], [3500, 0])
        and same(md.psprops[[0, 1, 10, 11], 1, 0], [80, 90, 0, 0])),

    # -- a line of a temperature-indexed calibration type without exactly one
    # "T=" key: skipped with its data (the row counter does not move)
    "material: a secant line without T=": (
        read_material, block(2, "+Temperature\n300 350\n+Calibration, TYPE=Secant, T=300\n0 1 1 2\n"
                                "+Calibration, TYPE=Secant\n0 3 1 4\n+Calibration, TYPE=Secant, T=350\n0 5 1 6\n"),
        "Error: +Calibration line without T= is skipped.", 6,
        lambda: same(md.secantprops[:, 0, 1], [1, 5])),
    "material: an alpha line with T= twice": (
        read_material, block(2, "+Temperature\n300\n+Calibration, TYPE=Alpha3, T=300, T=350\n0 1 1 2\n"),
        "Error: +Calibration line with more than one T= is skipped.", 4,
        lambda: md.alpha3props.shape == (1, 2, 2) and np.all(md.alpha3props == 0)),
    "material: a plasticity line without T= still sizes its table": (
        read_material, block(1, "+Calibration, TYPE=Secant, T=1\n1 2 3 4 5 6 7\n+Calibration, TYPE=Plasticity\n1 2\n"),
        "Error: +Calibration line without T= is skipped.", 4,
        lambda: (int(md.nsecantdata), int(md.nflowdata)) == (3, 1) and md.secantprops.shape == (1, 3, 2)
        and md.flowprops.shape == (1, 1, 3) and np.all(md.flowprops == 0)),

    # -- a calibration line shorter than its table (the type's longest line):
    # the rest of its row reads 0
    "material: three secant points at one temperature, four at the other": (
        read_material, block(2, "+Temperature\n293.15 353.15\n+Calibration, TYPE=Secant, T=293.15\n"
                                "0 3000 0.01 2800 0.02 2500 0.03 2300\n" + SECANT_353),
        "Error: +Calibration line shorter than its type's longest (8 values).", 6,
        lambda: same(md.secantprops[1], [[0, 2000], [0.01, 1800], [0.02, 1500], [0, 0]])),
    "material: a short plasticity line": (
        read_material, block(1, "+Temperature\n20 80\n+Calibration, TYPE=Plasticity, T=20\n0 1 2 0.1 3 4\n"
                                "+Calibration, TYPE=Plasticity, T=80\n0 5 6\n"),
        "Error: +Calibration line shorter than its type's longest (6 values).", 6,
        lambda: same(md.flowprops[1], [[0, 5, 6], [0, 0, 0]])),
    "material: the longest line in another block": (
        read_material, block(1, "+Temperature\n20\n+Calibration, TYPE=Alpha2, T=20\n0 1 1 2 2 3\n")
        + block(2, "+Calibration, TYPE=Alpha2, T=20\n0 1 1 2\n"),
        "Error: +Calibration line shorter than its type's longest (6 values).", 8,
        lambda: same(md.alpha2props[0], [[0, 1], [1, 2], [0, 0]])),

    # -- values after a comment that ended a section keyword's data: passed
    # over, the first line of them named
    "section: the mirrored half after a comment in +Orientation": (
        read_section,
        "++Begin Section, SECID=1\n+Material\n1\n+Orientation\n0 45 -45 90\n** mirrored half\n90 -45 45 0\n"
        "+Thickness\n0.125\n++End Section\n",
        "Error: A comment ended the +Orientation data; the values after it are not read.", 7,
        lambda: int(sd.nplies) == 4 and same(sd.plyorientation[:, 0], [0, 45, -45, 90])
        and same(md.matidlist, [[1]] * 4)),
    "section: a comment right after +Material": (
        read_section, section(1, "** one id for every ply\n1", "0 90"),
        "Error: A comment ended the +Material data; the values after it are not read.", 4,
        lambda: same(md.matidlist, [[EMPTY], [EMPTY]])),
    "section: one star, a blank line and a second comment before the values": (
        read_section, section(1, "1", "0 90 90 0", "+Thickness\n0.1 0.2\n* second half\n\n** again\n0.2 0.1\n"),
        "Error: A comment ended the +Thickness data; the values after it are not read.", 11,
        lambda: same(sd.plythickness[:, 0], [0.1, 0.2, 0, 0])),
    "section: extension flags split by a comment": (
        read_section, section(1, "1", "0", "+Extension\n1\n** shear recovery\n1\n"),
        "Error: A comment ended the +Extension data; the values after it are not read.", 9,
        lambda: same(sd.seflags, [[1], [0]])),

    # -- an unreadable angle does not shrink the section
    "section: unreadable angle keeps the angle count": (
        read_section,
        section(10, "1", "0 x 90 0", "+Thickness\n0.25\n"),
        DATA_MSG, 5,
        lambda: same(md.matidlist, [[1]] * 4) and same(sd.plythickness, [[0.25]] * 4)
        and same(sd.plyorientation, [[0]] * 4) and list(sd.secidlist) == [10]),
}


@pytest.mark.parametrize("read,card,text,line,holds", [(r, c, t, l, h) for r, c, t, l, h in CASES.values()],
                         ids=list(CASES))
def test_one_fault_per_card(tmp_path, read, card, text, line, holds):
    read(tmp_path, card)
    assert int(eh.errstat) == -2
    assert error_message() == text
    assert list(eh.errintv) == [line, 1]   # the card line and the card's unit
    assert holds()
    assert io.getfreeunitnumber(1, 120) == 1


# ---------------------------------------------------------------- the longest messages fit

EXTREMES = {
    "step": (read_step, "++Begin Step, STEPID=-2147483648\n",
             "Error: Step -2147483648 has no ++End Step before the end of the file."),
    "section": (read_section, "++Begin Section, SECID=-2147483648\n+Orientation\n0\n",
                "Error: Section -2147483648 has no ++End Section before the end of the file."),
    "material": (read_material, "++Begin Material, MATID=-2147483648\n",
                 "Error: Material -2147483648 has no ++End Material before the end of the file."),
    "section id twice": (read_section, section(-2147483648, "1", "0") * 2, "Error: SECID=-2147483648 is given twice."),
    "section counts": (read_section, section(-2147483648, "1 2", "0 0 0"),
                       "Error: Section -2147483648: 2 +Material values for 3 angles."),
    "damage event number": (read_damage, event(-2147483648),
                            "Error: DMGID=-2147483648 is not in 1 to 1 (the number of events)."),
    "table layer": (read_damage, event(1, "+Table, LayID=-2147483648, TYPE=Core", "1 2 3"),
                    "Error: +Table layer -2147483648 is not in 1 to 2 (the ply count)."),
    "calibration grid": (read_material, FIBRE + block(-2147483648, "+Temperature\n293.15\n" + SECANT_293),
                         "Error: MATID=-2147483648: T= lines fill the job's grid, not its +Temperature."),
    "factor order": (read_material, block(-2147483648, "+Temperature\n80 20\n+Elastic\n1 0.3\n+Strength\n1\n"
                                                       "+Table, TYPE=TEMPERATURE\n1 1 1\n1 1 1\n"),
                     "Error: MATID=-2147483648: factors follow the ascending grid, not +Temperature."),
    "elastic reading": (read_material, block(-2147483648, "+Elastic\n9 9 9 0.3 0.3 0.3 0.3 0.3 0.3\n"),
                        "Note: MATID=-2147483648: +Elastic values 4-9 all at most 1, read moduli first."),
    "elastic reading of five values": (read_material, block(-2147483648, "+Elastic\n9 9 0.3 0.3 0.5\n"),
                                       "Note: MATID=-2147483648: +Elastic values 3-5 all at most 1, read ratios first."),
    "factor table that does not fit": (
        read_material, block(-2147483648, "+Temperature\n20 80\n+Elastic\n1 0.3\n+Strength\n1\n"
                                          "+Table, TYPE=TEMPERATURE\n1 1 1\n"),
        "Error: +Table of MATID=-2147483648 does not fit MATID=-2147483648; not applied."),
}


@pytest.mark.parametrize("read,card,text", EXTREMES.values(), ids=list(EXTREMES))
def test_messages_with_the_largest_ids_fit_the_record(tmp_path, read, card, text):
    read(tmp_path, card)
    assert len(text) <= 80 and error_message() == text


# ---------------------------------------------------------------- cards that stay silent

SILENT = {
    "step: end line outside a block commits the update": (
        read_step, "+Update\n4\n++End Step\n", lambda: settings() == dict(OPENING, nupdate=4)),
    "material: two blocks with one id, the later wins": (
        read_material, block(1, "+Strength\n5 6\n") + block(1, "+Strength\n7\n"),
        lambda: list(md.psprops[:2, 0, 0]) == [7, 6]),
    "damage: position after the end line skipped": (
        read_damage, event(1, "+Position", "1 1 1 10") + "+Position\n5 5 5 50\n",
        lambda: same(dd.dmgplane[:, 0], [1, 1, 1, 10])),
    "damage: position of five values": (
        read_damage, event(1, "+Position", "1 2 3", "30 7"), lambda: same(dd.dmgplane[:, 0], [1, 2, 3, 30, 7])),
    "section: one material and one thickness for four angles": (
        read_section, section(3, "7", "0 90 90 0", "+Thickness\n0.125\n"),
        lambda: same(md.matidlist, [[7]] * 4) and same(sd.plythickness, [[0.125]] * 4)),
    "section: a section with one id per angle after one of one id": (
        read_section, section(1, "1", "0 90") + section(2, "1 2 1", "0 45 0"),
        lambda: same(md.matidlist, [[1, 1], [1, 2], [EMPTY, 1]])),
    "section: lower-case header": (
        read_section, "++begin section, SECID=4\n+Orientation\n0\n++end section\n", lambda: list(sd.secidlist) == [4]),
    # comments and numbers that hide no value of a section keyword
    "section: comments before keyword lines, numbers after the end line": (
        read_section, "** angles\n" + section(1, "1", "0 90", "** thickness next\n+Thickness\n0.5\n")
        + "** notes\n1 2 3\n", lambda: same(sd.plythickness, [[0.5], [0.5]])),
    "section: a deck keyword line and its data end the angles": (
        read_section, section(1, "1", "0 90\n*Node\n1, 0., 0., 0.\n** more nodes\n2, 1., 0., 0."),
        lambda: same(sd.plyorientation, [[0], [90]])),
    "section: another card's data in a section": (
        read_section, section(1, "1", "0 90", "+Elastic\n1000 0.3\n** second set\n2000 0.2\n"),
        lambda: same(sd.plyorientation, [[0], [90]])),
    "section: a keyword outside a section": (
        read_section, "+Orientation\n0 90\n** half\n45\n" + section(1, "1", "0 90"),
        lambda: same(sd.plyorientation, [[0], [90]])),
    "section: the deck read for a missing card": (
        lambda d, text: (d / "job.inp").write_text(text) and io.getsectiondatafromfile(str(d / "job.inp"), str(d)),
        "*Heading\n** nodes\n*Node\n1, 0., 0., 0.\n** second half\n2, 1., 0., 0.\n*Step, name=Load\n",
        lambda: list(sd.secidlist) == [0] and same(md.matidlist, [[1]])),
    # calibration lines whose rows mean what the card says
    "material: a list that is the grid, T= labels not read": (
        read_material, block(1, "+Temperature\n20 80\n") + block(2, "+Temperature\n20 80\n"
                                                                  "+Calibration, TYPE=Secant, T=first\n0 1 1 2\n"
                                                                  "+Calibration, TYPE=Secant, T=second\n0 3 1 4\n"),
        lambda: same(md.secantprops[:, :, 1], [[1, 2], [3, 4]])),
    "material: a list that is not the grid, no calibration line": (
        read_material, block(1, "+Temperature\n20 80\n") + block(2, "+Temperature\n20 50\n+Elastic\n1000 0.25\n"),
        lambda: same(md.temperatures, [20, 50, 80]) and md.peprops[0, 1, 0] == 1000),
    "material: T= labels that are no grid temperature": (
        read_material, block(2, "+Temperature\n300 350\n+Calibration, TYPE=Secant, T=1\n0 1 1 2\n"
                                "+Calibration, TYPE=Secant, T=300K\n0 3 1 4\n"
                                "+Calibration, TYPE=Secant, T=320\n0 5 1 6\n"),
        lambda: same(md.secantprops[:, 0, 1], [5, 3])),
    "material: T= labels in a job without a grid": (
        read_material, block(2, "+Calibration, TYPE=Secant, T=300\n0 1 1 2\n"
                                "+Calibration, TYPE=Secant, T=350\n0 3 1 4\n"),
        lambda: same(md.secantprops[:, 0, 1], [3])),
    "material: T= labels of the rows they fill, in any form": (
        read_material, block(2, "+Temperature\n293.15 353.15\n+Calibration, TYPE=Secant, T= 2.9315E2, first\n"
                                "0 1 1 2\n+Calibration, TYPE=Secant, T=353.15\n0 3 1 4\n"),
        lambda: same(md.secantprops[:, 0, 1], [1, 3])),
    "material: factors with an ascending list": (
        read_material, block(1, "+Temperature\n20 80\n+Elastic\n140000 0.3\n+Strength\n1500\n"
                                "+Table, TYPE=TEMPERATURE\n1.0 1.0 1.0\n0.9 1.0 0.8\n"),
        lambda: same(md.peprops[[0, 9], 0, 0], [140000, 126000])),
    "material: option words that end in T= are no key": (
        read_material, block(2, "+Temperature\n293.15 353.15\n"
                                "+Calibration, TYPE=Secant, POINT=353.15, T=293.15, UNIT=MPa\n0 30 0.01 50\n"
                                "+Calibration, TYPE=Secant, SET=A, T = 353.15\n0 40 0.01 60\n"),
        lambda: same(md.secantprops, [[[0, 30], [0.01, 50]], [[0, 40], [0.01, 60]]])),
    "material: calibration lines in a block without a list": (
        read_material, block(1, "+Temperature\n20 50 80\n")
        + block(2, "".join(f"+Calibration, TYPE=Secant, T={t}\n0 {t} 1 {t + 1}\n" for t in (20, 50, 80))),
        lambda: same(md.secantprops[:, 0, 1], [20, 50, 80])),
}


@pytest.mark.parametrize("read,card,holds", SILENT.values(), ids=list(SILENT))
def test_cards_without_a_fault_record_nothing(tmp_path, read, card, holds):
    read(tmp_path, card)
    assert int(eh.errstat) == 0, error_message()
    assert holds()


# ---------------------------------------------------------------- job start: plies without a material block

DECK = "*Heading\n*Step, name=Load\n*End Step\n"
SECTIONS = section(10, "1", "0 90", "+Thickness\n0.5\n") + section(20, "1 7 1", "0 45 0", "+Thickness\n0.5\n")


def start_job(tmp_path, **cards):
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "job.inp").write_text(DECK)
    for name, text in cards.items():
        (out / f"{name}.zqv").write_text(text)
    jd.jobfilepath = str(tmp_path / "job").ljust(256)
    jd.joboutdir = str(out).ljust(256)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)


def section_tables_as_built():
    """The section tables from the card's tables, by the laminate routines."""
    lam = _taviro.laminate
    plyel = np.asfortranarray(md.peprops[:9])
    ids, ori, thk = (np.asfortranarray(a) for a in (md.matidlist, sd.plyorientation, sd.plythickness))
    eh.rsxerr(True)
    h = lam.getsectionhmatrix(ids, ori, thk, plyel)
    f = lam.getsectionfmatrix(ids, ori, thk, np.asfortranarray(sd.plyzcoord), plyel)
    return h, f


ELASTIC_1 = "+Elastic\n140000 9000 9000 0.3 0.3 0.4 5000 5000 3000\n"


@pytest.mark.parametrize("materials,text", [
    # one ply of the second section lacks its material: today the matrix-inverse message
    (block(1, ELASTIC_1), "No material block with MATID=7 (SECID=20, ply 2)"),
    # no ply has its material: today zero tables and no message
    (block(2, ELASTIC_1), "No material block with MATID=1 (SECID=10, ply 1)"),
], ids=["one ply", "every ply"])
def test_ply_without_a_material_block(tmp_path, materials, text):
    start_job(tmp_path, SectionCard=SECTIONS, MaterialCard=materials)
    assert int(eh.errstat) == -2 and error_message() == text
    sehmatrix, sefmatrix = np.array(sd.sehmatrix), np.array(sd.sefmatrix)
    h, f = section_tables_as_built()   # the tables are built as they are
    np.testing.assert_array_equal(sehmatrix, h)
    np.testing.assert_array_equal(sefmatrix, f)


@pytest.mark.parametrize("cards,text", [
    ({}, ""),                                                                # no card at all
    ({"SectionCard": SECTIONS}, ""),                                         # no material card
    # no section card: the deck stands in for it, one ply of material 1 and
    # no thickness, whose shear stiffness cannot be inverted
    ({"MaterialCard": block(1, ELASTIC_1)}, "Matrix inverse becomes numerically singular!"),
    ({"SectionCard": "++Begin Section, SECID=1\n+Orientation\n0\n+Thickness\n1\n++End Section\n",
      "MaterialCard": block(1, ELASTIC_1)}, ""),                             # the default material 1
    ({"SectionCard": section(10, "7", "0 90", "+Thickness\n0.5\n"),
      "MaterialCard": block(1, ELASTIC_1) + block(7, "+GelPoint\n0.5\n")}, ""),  # a block without +Elastic
    ({"SectionCard": SECTIONS, "MaterialCard": "** a material card without blocks\n"}, ""),
], ids=["none", "sections only", "materials only", "default material", "block without elastic", "no block"])
def test_job_start_without_a_missing_material_does_not_report_one(tmp_path, cards, text):
    start_job(tmp_path, **cards)
    assert int(eh.errstat) == (-2 if text else 0)
    if text:
        assert error_message() == text


# ---------------------------------------------------------------- job start: a short calibration line

def test_short_calibration_line_is_reported_at_job_start_and_its_lookup_still_ends_the_process(tmp_path):
    """Four secant points at 293.15 K, three at 353.15 K: job start names the
    short line; the zeros after its points are not increasing strains, so the
    lookup ends the process as before."""
    out = tmp_path / "out"
    out.mkdir()
    (tmp_path / "job.inp").write_text(DECK)
    (out / "SectionCard.zqv").write_text(section(1, "2", "0", "+Thickness\n1\n"))
    (out / "MaterialCard.zqv").write_text(block(2, "+Elastic\n3500 0.35\n+Temperature\n293.15 353.15\n"
                                                   "+Calibration, TYPE=Secant, T=293.15\n"
                                                   "0 3000 0.01 2800 0.02 2500 0.03 2300\n" + SECANT_353))
    code = (f"import numpy as np, _taviro\n"
            f"_taviro.jobdata.jobfilepath = {str(tmp_path / 'job')!r}.ljust(256)\n"
            f"_taviro.jobdata.joboutdir = {str(out)!r}.ljust(256)\n"
            "_taviro.toplevel.uexternaldb_iocontrol(0, 0, np.zeros(2), 0.0, 0, 0)\n"
            "eh = _taviro.errorhandling\n"
            "print(int(eh.errstat), int(eh.errintv[0]), bytes(eh.errstring).decode().rstrip(), flush=True)\n"
            "_taviro.resin.getmodulusfromtable(0.01, 300.0)\n"
            "print('carried on')\n")
    res = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert res.stdout.splitlines()[0] == "-2 8 Error: +Calibration line shorter than its type's longest (8 values)."
    assert res.returncode == 1 and "carried on" not in res.stdout
    assert "X-ARRAY NOT STRICTLY INCREASING" in res.stdout + res.stderr
