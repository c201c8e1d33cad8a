"""Real lists of the four cards take finite numbers only: a value that is
not a finite number ("nan", "inf", "-inf", "Infinity", "1e999", "-1e999")
is refused as a value that cannot be read is, with the read error at its
data line; the keyword's list is dropped, its table keeps what it held and
the block's other keywords are applied.

Every real list of every card is tried with every such value, against the
same card with an unreadable word ("abc") in the same place (the reference
reading of a refused value) and against the card with that keyword and its
data left out; the tables are the library's own after a complete read.
"""
import numpy as np
import pytest

import _taviro
from conftest import reset_cards

io = _taviro.iohandling
sd, md, dd, shok = _taviro.sectiondata, _taviro.materialdata, _taviro.damagedata, _taviro.shokriehdata
eh = _taviro.errorhandling
top = _taviro.toplevel
jd = _taviro.jobdata

DATA_MSG = "Error: Error in GetDataPointsRead operation exited with an error."
TOKENS = ["nan", "inf", "-inf", "Infinity", "1e999", "-1e999"]
MARK = "@"


pytestmark = pytest.mark.usefixtures("fresh_cards")


SECTION = "++Begin Section, SECID=1\n+Material\n1 1\n+Orientation\n0 90\n+Thickness\n0.25\n++End Section\n"

MATERIAL = """\
++Begin Material, MATID=1
+Temperature
20 @ 80
+Elastic
140000 @ 9000 0.3 0.3 0.45 4600 4600 3100
+Strength
2000 @ 50 1200 200 200 80 80 60 90
+Hygrothermal
1e-6 @ 2e-5 0.1 0.2
+Fracture
0 @ 90 0.2 0.8
+Failure, TYPE=PROPERTIES
30 @ 0.3 0.4 0.5
+Failure, TYPE=DEGRADATION
-1 @ -1 0.5 0.5 0.5
+Regularization, TYPE=VISCOUS
0.9 @
+Table, TYPE=TEMPERATURE
1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1
@ 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9 0.9
0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8 0.8
+GelPoint
0.5 @ 0.7
+Enthalpie
300 @ 500
+Expansion
1e-5 @ 3e-5
+Shrinkage
0.01 @ 0.03
+Curing, TYPE=EXPONENTIAL
1 @ 3
+Transition
350 @ 400
+Curing, TYPE=RATE
0.1 @ 0.3
+Curing, TYPE=MASTER
2 @ 4
+Calibration, TYPE=Secant, T=20
0 @ 0.01 2000
+Calibration, TYPE=Secant, T=50
0 3000 0.01 2000
+Calibration, TYPE=Secant, T=80
0 3000 0.01 2000
+Calibration, TYPE=Plasticity, T=20
0 @ 50 0.1 60 70
+Calibration, TYPE=EquivalentStress
1 @
+Calibration, TYPE=Ratio
@
+I10
@
++End Material
"""

SECTION_CASES = """\
++Begin Section, SECID=1
+Material
1 1
+Orientation
0 @
+Thickness
0.25
+Strength
@
++End Section
"""

STEP = """\
++Begin Step, STEPID=1
+Update, TYPE=INC
1
+Cycle, TYPE=GENERAL
1 @ 3 4 5 6 7 8 9 10 11
1 2 3 4 5 6 7 8 9 10 11
1 2 3 4 5 6 7 8 9 10 11
+Cycle, TYPE=INDIVIDUAL
100 @ 300 400 500 600
110 210 310 410 510 610
120 220 320 420 520 620
++End Step
"""

STEP_DIRECT = """\
++Begin Step, STEPID=1
+Cycle, TYPE=DIRECT
1 @ 3 4 5 6 7 8 9 10 11
1 2 3 4 5 6 7 8 9 10 11
1 2 3 4 5 6 7 8 9 10 11
++End Step
"""

DAMAGE = """\
++Begin Damage, DMGID=1
+Position
1 @ 0 30
+Abstraction, General
1 @ 5 0
2 12 6 0
+Abstraction, Matrix
1 8 @ 0
2 8 4 0
+Abstraction, Delamination
1 @ 3 0
+Table, LayID=1, TYPE=Fiber
0 0 0, @ 10 0, 10 10 0
++End Damage
"""


def finite(keyword):
    """The value a mark takes in the finite card."""
    return {"+Temperature": "50", "+Calibration, TYPE=Ratio": "0.5"}.get(keyword, "2")


def place(text, keyword, token):
    """The card with `token` at the mark of `keyword`'s data (other marks
    take finite values); the data line of the token."""
    out, line, current = [], 0, None
    for k, row in enumerate(text.splitlines(), 1):
        if row.startswith("+") or row.startswith("++"):
            current = row
        if MARK in row:
            if current == keyword:
                row, line = row.replace(MARK, token), k
            else:
                row = row.replace(MARK, finite(current))
        out.append(row)
    return "\n".join(out) + "\n", line


def keywords(text):
    found, current = [], None
    for row in text.splitlines():
        if row.startswith("+"):
            current = row
        if MARK in row and current not in found:
            found.append(current)
    return found


def read(card, tmp_path, text):
    reset_cards()
    if card in ("material", "section"):
        (tmp_path / "SectionCard.zqv").write_text(SECTION if card == "material" else text)
        io.getsectiondatafromfile("", str(tmp_path))
    if card == "material":
        assert int(eh.errstat) == 0
        (tmp_path / "MaterialCard.zqv").write_text(text)
        io.getmaterialdatafromfile("", str(tmp_path), int(sd.nplies), int(sd.nsec))
    elif card == "step":
        (tmp_path / "StepCard.zqv").write_text(text)
        io.getstepdatafromfile("", str(tmp_path), 3)
    elif card == "damage":
        (tmp_path / "DamageCard.zqv").write_text(text)
        io.getdamagedatafromfile("", str(tmp_path), 2, 1)
    tables = {}
    for mod in (sd, md, dd, shok):
        for name in dir(mod):
            if name.startswith("_"):
                continue
            v = getattr(mod, name)
            if v is not None and not callable(v):
                tables[name] = np.array(v, copy=True)
    line = int(eh.errintv[0]) if eh.errintv is not None else 0
    record = (int(eh.errstat), bytes(eh.errstring).decode().rstrip(), line)
    return tables, record


def same_tables(a, b):
    assert a.keys() == b.keys()
    for k in a:
        assert a[k].shape == b[k].shape and np.array_equal(a[k], b[k], equal_nan=a[k].dtype.kind == "f"), k


CARDS = [("material", MATERIAL), ("section", SECTION_CASES), ("step", STEP), ("step", STEP_DIRECT),
         ("damage", DAMAGE)]
CASES = [(card, text, kw) for card, text in CARDS for kw in keywords(text)]


@pytest.mark.parametrize("card, text, keyword", CASES, ids=[f"{c}:{k}" for c, _, k in CASES])
def test_a_value_that_is_not_finite_is_refused_as_an_unreadable_one(tmp_path, card, text, keyword):
    base, record = read(card, tmp_path, place(text, keyword, finite(keyword))[0])
    assert record[0] == 0, record
    unreadable, line = place(text, keyword, "abc")
    want, want_record = read(card, tmp_path, unreadable)
    assert want_record == (-2, DATA_MSG, line)
    for token in TOKENS:
        got, got_record = read(card, tmp_path, place(text, keyword, token)[0])
        assert got_record == want_record, token
        same_tables(got, want)
        for name, v in got.items():
            if v.dtype.kind == "f":
                assert np.isfinite(v).all() or np.array_equal(v, base[name], equal_nan=True), (token, name)


# The tables each material list writes (a refused +Table leaves the lists
# unscaled, so it touches the elastic and strength tables).
OWN = {"+Elastic": ["peprops"], "+Strength": ["psprops"], "+Hygrothermal": ["phprops"], "+Fracture": ["pfprops"],
       "+Failure, TYPE=PROPERTIES": ["pdprops"], "+Failure, TYPE=DEGRADATION": ["pelimits"],
       "+Regularization, TYPE=VISCOUS": ["regularization"], "+Table, TYPE=TEMPERATURE": ["peprops", "psprops"],
       "+Calibration, TYPE=Secant, T=20": ["secantprops"], "+Calibration, TYPE=Plasticity, T=20": ["flowprops"],
       "+Calibration, TYPE=EquivalentStress": ["equivalentstress"], "+Calibration, TYPE=Ratio": ["r_crit"],
       "+I10": ["i10"]}
CURE = ["+GelPoint", "+Enthalpie", "+Expansion", "+Shrinkage", "+Curing, TYPE=EXPONENTIAL", "+Transition",
        "+Curing, TYPE=RATE", "+Curing, TYPE=MASTER"]
OWN.update({kw: ["cuprops"] for kw in CURE})


@pytest.mark.parametrize("keyword", sorted(OWN))
def test_a_refused_material_list_leaves_the_rest_of_the_block_applied(tmp_path, keyword):
    """Every table but the refused list's own is that of the finite card:
    the block's other keywords are applied, to the bit."""
    got, record = read("material", tmp_path, place(MATERIAL, keyword, "1e999")[0])
    assert record[0] == -2
    want, want_record = read("material", tmp_path, place(MATERIAL, keyword, finite(keyword))[0])
    assert want_record[0] == 0
    for name in OWN[keyword]:
        assert name not in got or not np.array_equal(got[name], want[name]), name
        got.pop(name, None), want.pop(name)
    same_tables(got, want)


def test_the_five_value_elastic_line_with_nan(tmp_path):
    # A 5-value +Elastic line with nan: refused at its line, peprops as
    # created (0), the strengths of the block stored.
    text = ("++Begin Material, MATID=1\n+Elastic\n27 4 nan 1.2 0.3\n+Strength\n"
            "2000 50 50 1200 200 200 80 80 60 90\n++End Material\n")
    tables, record = read("material", tmp_path, text)
    assert record == (-2, DATA_MSG, 3)
    assert not tables["peprops"].any()
    np.testing.assert_array_equal(tables["psprops"][:, 0, 0], [2000, 50, 50, 1200, 200, 200, 80, 80, 60, 90])


@pytest.mark.parametrize("token", ["nan", "abc"])
def test_a_refused_factor_table_leaves_its_block_unscaled(tmp_path, token):
    """Two materials on a grid (20, 80): material 1 scaled by its table;
    material 2's own table is refused, so material 1's does not stand in
    for it: its ply holds its lists as given at 20 and 0 at 80."""
    section = "++Begin Section, SECID=1\n+Material\n1 2\n+Orientation\n0 90\n+Thickness\n0.25\n++End Section\n"
    elastic, strength = [140000.0, 9000.0], [2000.0] * 10
    table = "1 1 1 1 1 1 1 1 1 1 1 1\n0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n"

    def block(matid, factors):
        return (f"++Begin Material, MATID={matid}\n+Temperature\n20 80\n+Elastic\n140000 9000\n+Strength\n"
                f"{' '.join(['2000'] * 10)}\n+Table, TYPE=TEMPERATURE\n{factors}++End Material\n")
    reset_cards()
    (tmp_path / "SectionCard.zqv").write_text(section)
    io.getsectiondatafromfile("", str(tmp_path))
    bad = table.replace("0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5", " ".join([token] * 12))
    (tmp_path / "MaterialCard.zqv").write_text(block(1, table) + block(2, bad))
    io.getmaterialdatafromfile("", str(tmp_path), 2, 1)
    assert (int(eh.errstat), int(eh.errintv[0])) == (-2, 21)
    np.testing.assert_array_equal(md.temperatures, [20.0, 80.0])
    # Two-value elastic list: E1 and nu12 of an isotropic ply, by the library.
    iso = _taviro.lamina.getnyeproperties(np.array(elastic), 2)
    iso = iso[0] if isinstance(iso, tuple) else iso
    iso_half = _taviro.lamina.getnyeproperties(np.array(elastic) * 0.5, 2)
    iso_half = iso_half[0] if isinstance(iso_half, tuple) else iso_half
    np.testing.assert_array_equal(md.peprops[:, 0, 0], np.r_[iso, iso_half])
    np.testing.assert_array_equal(md.psprops[:, 0, 0], np.r_[strength, 0.5 * np.array(strength)])
    np.testing.assert_array_equal(md.peprops[:, 1, 0], np.r_[iso, np.zeros(9)])
    np.testing.assert_array_equal(md.psprops[:, 1, 0], np.r_[strength, np.zeros(10)])


@pytest.mark.parametrize("line", ["nan 20", "-inf 20", "20 Infinity", "20 1e999"])
def test_a_refused_temperature_list_builds_no_grid(tmp_path, line):
    """Material 1's +Temperature list is refused: the grid is material 2's
    list alone, as with an unreadable word in its place."""
    section = "++Begin Section, SECID=1\n+Material\n1 2\n+Orientation\n0 90\n+Thickness\n0.25\n++End Section\n"

    def card(first):
        return (f"++Begin Material, MATID=1\n+Temperature\n{first}\n+Elastic\n140000 9000\n++End Material\n"
                "++Begin Material, MATID=2\n+Temperature\n50 80\n+Elastic\n70000 0.3\n++End Material\n")
    results = []
    for first in (line, "abc 20"):
        reset_cards()
        (tmp_path / "SectionCard.zqv").write_text(section)
        io.getsectiondatafromfile("", str(tmp_path))
        (tmp_path / "MaterialCard.zqv").write_text(card(first))
        io.getmaterialdatafromfile("", str(tmp_path), 2, 1)
        assert (int(eh.errstat), int(eh.errintv[0])) == (-2, 3)
        np.testing.assert_array_equal(md.temperatures, [50.0, 80.0])
        results.append(np.array(md.peprops, copy=True))
    np.testing.assert_array_equal(results[0], results[1])


@pytest.mark.parametrize("token", ["nan", "inf", "-1e999"])
def test_the_ply_thickness_keeps_its_own_report(tmp_path, token):
    text = f"++Begin Section, SECID=4\n+Orientation\n0 90\n+Thickness\n0.25 {token}\n++End Section\n"
    tables, record = read("section", tmp_path, text)
    assert record == (-2, "Error: SECID=4, ply 2: +Thickness is negative or not finite.", 4)
    assert tables["plythickness"][0, 0] == 0.25 and not np.isfinite(tables["plythickness"][1, 0])
