"""Card scanning routines and the step card of `_taviro.iohandling`.

Python cannot connect a file to a unit, so the block readers are checked
here through the step card (its "+Cycle" block is read by the real-valued
block reader, its settings by the integer one) against a small reference
parser of the block rules; the positions and unit-level cases are covered by
tests/cpp/test_iohandling.cpp.
"""
import os
import re

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import _taviro
from conftest import check_routines, error_message

io = _taviro.iohandling
dbg = _taviro.debugdata
shok = _taviro.shokriehdata
err = _taviro.errorhandling

SCANNING = ["getsizeofdata", "real_getdatapoints", "int_getdatapoints", "getddsfromfile",
            "getxydatapoints", "get2nextkey", "getnumberofkeywords", "getfilelength",
            "getunitnumber", "getfreeunitnumber", "rewindfile", "getxidfromstring",
            "getstepdatafromfile"]

DATA_MSG = "Error: Error in GetDataPointsRead operation exited with an error."
OPENING = dict(edebug=0, ndebug=0, fdebug=0, nupdate=1, verbose=0, unitid=-3)


def settings_now():
    return {k: int(getattr(dbg, k)) for k in OPENING}


@pytest.fixture(autouse=True)
def fresh_state():
    _taviro.datahandling.deallocall()
    for k in OPENING:
        setattr(dbg, k, 77)
    yield
    _taviro.datahandling.deallocall()


def read_card(tmp_path, text, nsteps=3):
    (tmp_path / "StepCard.zqv").write_text(text)
    io.getstepdatafromfile("", str(tmp_path), nsteps)


def test_signatures_and_order():
    check_routines("iohandling", SCANNING)


# ---------------------------------------------------------------- units

def test_free_unit_and_unit_of_a_file(tmp_path):
    assert io.getfreeunitnumber(1, 120) == 1
    assert io.getfreeunitnumber(7, 7) == 7
    assert io.getfreeunitnumber(5, 4) == -1
    assert io.getunitnumber(str(tmp_path / "nothing.zqv")) == -1
    assert io.getunitnumber("") == -1
    # A card reader closes its unit at the end of the card.
    read_card(tmp_path, "++Begin Step\n++End Step\n")
    assert io.getunitnumber(str(tmp_path / "StepCard.zqv")) == -1
    assert io.getfreeunitnumber(1, 120) == 1


UNIT_CALLS = [
    ("getsizeofdata", lambda u: io.getsizeofdata(u, "*+", 2), 0, "Error: GetSizeOfData: unit {u}"),
    ("real_getdatapoints", lambda u: io.real_getdatapoints(u, np.array([4.0, 5.0])), [4.0, 5.0], DATA_MSG),
    ("int_getdatapoints", lambda u: io.int_getdatapoints(u, np.array([4, 5], dtype=np.int32)), [4, 5], DATA_MSG),
    ("getddsfromfile", lambda u: io.getddsfromfile(u, 2), np.zeros((3, 2)), DATA_MSG),
    ("getxydatapoints", lambda u: io.getxydatapoints(u, 2, 1), np.zeros((2, 1)),
     "Error: Error in GetXYDataPointsRead operation exited with an error."),
    ("get2nextkey", lambda u: io.get2nextkey(u, 1, "CYCLE", 5, 10, 1), False,
     "Error: Error in Get2NextKeyRead operation exited with an error."),
    ("getnumberofkeywords", lambda u: io.getnumberofkeywords(u, "+", 1), 0,
     "Error: Error in GetNumberOfKeywordsRead operation exited with an error."),
    ("getfilelength", lambda u: io.getfilelength(u, 0), 0,
     "Error: Error in GetFileLengthRead operation exited with an error."),
    ("rewindfile", lambda u: io.rewindfile(u, 3), None, "Error: RewindFile: unit {u}"),
]


@pytest.mark.parametrize("unit", [-5, 0, 9, 2147483647])
@pytest.mark.parametrize("name,call,result,msg", UNIT_CALLS, ids=[c[0] for c in UNIT_CALLS])
def test_unit_not_connected_records_read_error(unit, name, call, result, msg):
    got = call(unit)
    if result is None:
        assert got is None
    else:
        np.testing.assert_array_equal(got, result)
    assert err.errstat == -2
    assert error_message().startswith(msg.format(u=unit))
    assert list(err.errintv) == [0, unit]


# ---------------------------------------------------------------- material-name keys

@pytest.mark.parametrize("name,letter,notfound,want", [
    ("MAT_L@4@", "L", -1, 4),
    ("MAT_L@4@X_L@7@", "L", -1, 7),          # the last prefix counts
    ("MAT_L@X@", "L", -1, -1),
    ("MATERIAL", "L", 0, 0),
    ("MAT_Q@4@", "q", -1, -1),              # not a key letter
    ("MAT_L@4@", "q", 9, 9),
    ("CFRP_L@3@_S@12@", "s", -1, 12),
    ("cfrp_l@3@_s@12@", "S", -1, 12),
    ("CFRP_M@ 12 a@", "m", -1, 12),         # left-adjusted, text after a blank ignored
    ("CFRP_M@12,3@", "m", -1, 12),
    ("CFRP_M@@", "m", -1, -1),              # empty
    ("CFRP_M@12", "m", -1, -1),             # no closing at sign
    ("X_D@-2@_I@5@", "d", -1, -2),
    ("X_D@-2@_I@5@", "i", -1, 5),
])
def test_getxidfromstring(name, letter, notfound, want):
    assert io.getxidfromstring(name, len(name), letter, notfound) == want
    assert err.errstat == 0


def test_getxidfromstring_looks_at_the_first_ls_characters():
    name = "MAT_L@4@X_L@7@"
    assert io.getxidfromstring(name, 8, "l") == 4
    assert io.getxidfromstring(name, 13, "l") == -1  # the last prefix has no closing @ within 13
    assert io.getxidfromstring(name, 0, "l") == -1
    assert io.getxidfromstring(name, 500, "l") == 7


# ---------------------------------------------------------------- step card

# A block without its end line drops its settings and is reported:
# test_card_reports.py.
CARD_CASES = {
    "one debug block": (
        "++Begin Step, STEPID=1\n+Debug, TYPE=ELEMENT\n2451\n++End Step\n",
        dict(OPENING, edebug=2451)),
    "verbose one value": (
        "++Begin Step\n+Verbose\n2\n++End Step\n", dict(OPENING, verbose=2)),
    "verbose two values": (
        "++Begin Step\n+Verbose\n2 6\n++End Step\n", dict(OPENING, verbose=2, unitid=6)),
    "update before the first block": (
        "+Update\n4\n++Begin Step\n+Debug, TYPE=NODAL\n3\n++End Step\n", dict(OPENING, nupdate=4, ndebug=3)),
    "own update wins": (
        "+Update\n4\n++Begin Step\n+Update, TYPE=INC\n0\n++End Step\n", dict(OPENING, nupdate=0)),
    "debug outside a block and other options skipped": (
        "+Debug, TYPE=ELEMENT\n5\n++Begin Step\n+Debug, TYPE=ELEMENTS\n6\n+Debug, TYPE=FILE, X\n7\n"
        "++End Step\n", OPENING),
    "second block wins": (
        "++Begin Step\n+Debug, TYPE=ELEMENT\n5\n++End Step\n++Begin Step\n+Debug, TYPE=ELEMENT\n9\n"
        "++End Step\n", dict(OPENING, edebug=9)),
    "any case, comments and deck lines": (
        "** comment\n*Step, name=x\n++BEGIN STEP\n+debug,type=file\n 11  \n\n*Static\n"
        "+DEBUG, Type=Element\n12 13\n++end step\n", dict(OPENING, fdebug=11, edebug=12)),
    "held values dropped at the end of a block": (
        "++Begin Step\n+Debug, TYPE=ELEMENT\n5\n++End Step\n++Begin Step\n+Verbose\n1\n++End Step\n",
        dict(OPENING, edebug=5, verbose=1)),
    "empty blocks leave the settings": (
        "++Begin Step\n+Update, TYPE=INC\n+Verbose\n+Debug, TYPE=ELEMENT\n++End Step\n", OPENING),
    "indented keyword is not a keyword": (
        "++Begin Step\n  +Debug, TYPE=ELEMENT\n5\n++End Step\n", OPENING),
}


@pytest.mark.parametrize("text,want", CARD_CASES.values(), ids=list(CARD_CASES))
def test_step_card_settings(tmp_path, text, want):
    read_card(tmp_path, text)
    assert settings_now() == want
    assert err.errstat == 0


def test_missing_card_changes_nothing(tmp_path):
    io.getstepdatafromfile(str(tmp_path / "no.inp"), str(tmp_path), 3)
    assert settings_now() == {k: 77 for k in OPENING}
    assert shok.cycleprops is None and err.errstat == 0


def values(n, start=1):
    return " ".join(str(float(v)) for v in range(start, start + n))


@pytest.mark.parametrize("nvalues,shape", [(33, (11, 3)), (36, (12, 3)), (3, (1, 3))])
def test_cycle_parameters_column_by_column(tmp_path, nvalues, shape):
    read_card(tmp_path, "+Cycle\n" + values(nvalues) + "\n")
    cp = shok.cycleprops
    assert cp.shape == shape and err.errstat == 0
    np.testing.assert_array_equal(cp.ravel(order="F"), np.arange(1, shape[0] * shape[1] + 1))


def params(*cols):
    """A cycle parameter block, one line per step (rows 1-6: -, fatigue,
    algorithm, period, time, table rows)."""
    return "".join(" ".join(str(v) for v in c) + "\n" for c in cols)


# Cycle blocks whose values do not fill whole columns: (card, nsteps, the
# keyword line, the message, what the tables hold).
COUNT_CASES = {
    "parameters of 34 values for 3 steps": (
        "+Cycle\n" + values(34) + "\n", 3, 1, "Error: +Cycle block of 34 values, not a multiple of 3.",
        lambda: shok.cycleprops is None),
    "parameters of 2 values for 3 steps": (
        "+Cycle\n1 2\n", 3, 1, "Error: +Cycle block of 2 values, not a multiple of 3.",
        lambda: shok.cycleprops is None),
    "rows of 11 and 12 for 3 steps keep the earlier table": (
        "+Cycle\n" + values(6) + "\n++Begin Step\n+Cycle, TYPE=GENERAL\n" + values(11) + "\n" + values(12) + "\n"
        + values(11) + "\n+Cycle, TYPE=INDIVIDUAL\n1e999\n++End Step\n", 3, 4,
        "Error: +Cycle block of 34 values, not a multiple of 3.",
        lambda: np.array_equal(shok.cycleprops, [[1, 3, 5], [2, 4, 6]]) and shok.cycles is None),
    "direct parameters of 5 values for 2 steps": (
        "++Begin Step\n+Cycle, TYPE=DIRECT\n1 2 3\n4 5\n++End Step\n", 2, 2,
        "Error: +Cycle block of 5 values, not a multiple of 2.",
        lambda: shok.cycleprops is None and np.array_equal(shok.cycles, [[1, 1]])),
    "cycle numbers of each step's own count": (
        "++Begin Step\n+Cycle\n" + params([0, 1, 3, 1, 1, 2], [0, 1, 3, 1, 1, 3]) + "+Cycle, TYPE=INDIVIDUAL\n"
        "10 20\n30 40 50\n++End Step\n", 2, 5, "Error: +Cycle block of 5 values, not 3 x 2.",
        lambda: np.array_equal(shok.cycles, np.zeros((3, 2)))),
    "cycle numbers short of the steps from the first of algorithm 3": (
        "++Begin Step\n+Cycle\n" + params([0, 1, 1, 1, 1, 4], [0, 1, 3, 1, 1, 4], [0, 1, 3, 1, 1, 2])
        + "+Cycle, TYPE=INDIVIDUAL\n1 2 3 4\n5 6 7\n++End Step\n", 3, 6,
        "Error: +Cycle block of 7 values, not 4 x 2.", lambda: np.array_equal(shok.cycles, np.zeros((4, 3)))),
}


@pytest.mark.parametrize("text,nsteps,line,message,holds", COUNT_CASES.values(), ids=list(COUNT_CASES))
def test_cycle_blocks_that_do_not_fill_whole_steps_are_refused(tmp_path, text, nsteps, line, message, holds):
    """Values would land in another step's column: -2 at the block's keyword
    line, the block not stored."""
    read_card(tmp_path, text, nsteps)
    assert err.errstat == -2 and error_message() == message and err.errintv[0] == line
    assert holds()


def test_cycle_forms(tmp_path):
    # Parameters of three steps: row 3 (algorithm) 1, 3, 3; row 6 (table rows) 4, 4, 4.
    rows = [[0, 1, 1, 10, 100, 4, 1, 10, 5, 1000, 0.1], [0, 1, 3, 10, 100, 4, 1, 10, 5, 1000, 0.1],
            [0, 1, 3, 10, 100, 4, 1, 10, 5, 1000, 0.1]]
    params = "\n".join(" ".join(str(v) for v in r) for r in rows)
    read_card(tmp_path, "++Begin Step\n+Cycle, TYPE=GENERAL, X\n" + params + "\n"
              "+Cycle, TYPE=INDIVIDUAL\n1 2 3 4\n5 6 7 8\n++End Step\n")
    np.testing.assert_array_equal(shok.cycleprops, np.array(rows).T)
    np.testing.assert_array_equal(shok.cycles, [[0, 1, 5], [0, 2, 6], [0, 3, 7], [0, 4, 8]])
    # "TYPE=DIRECT" creates a one-row table of ones, then reads the parameters.
    _taviro.datahandling.deallocall()
    read_card(tmp_path, "++Begin Step\n+Cycle, TYPE=DIRECT\n" + params + "\n")
    np.testing.assert_array_equal(shok.cycles, np.ones((1, 3)))
    assert shok.cycleprops.shape == (11, 3)
    # Outside a block only the form without option reads.
    _taviro.datahandling.deallocall()
    read_card(tmp_path, "+Cycle, TYPE=GENERAL\n1 2 3\n+Cycle, TYPE=DIRECT\n1 2 3\n")
    assert shok.cycleprops is None and shok.cycles is None


def test_cycle_numbers_without_a_step_of_algorithm_three(tmp_path):
    read_card(tmp_path, "++Begin Step\n+Cycle\n" + " ".join(["0 1 1 1 1 2"] * 2) + "\n"
              "+Cycle, TYPE=INDIVIDUAL\n1 2 3 4\n+Verbose\n3\n++End Step\n", nsteps=2)
    np.testing.assert_array_equal(shok.cycles, np.zeros((2, 2)))
    assert int(dbg.verbose) == 3


# ---------------------------------------------------------------- bad input

ERROR_CASES = {
    # (card, nsteps, line of the error, what still holds)
    "value not a number": (
        "++Begin Step\n+Debug, TYPE=ELEMENT\n12x\n+Update, TYPE=INC\n5\n++End Step\n", 3, 3,
        lambda: settings_now() == dict(OPENING, nupdate=5)),
    "cycle block with no steps": (
        "++Begin Step\n+Cycle\n1 2 3\n+Update, TYPE=INC\n5\n++End Step\n", 0, 2,
        lambda: shok.cycleprops is None and int(dbg.nupdate) == 5),
    "individual with too few parameter rows": (
        "++Begin Step\n+Cycle\n1 2 3 4 5 1 2 3 4 5\n+Cycle, TYPE=INDIVIDUAL\n1 2\n+Verbose\n4\n"
        "++End Step\n", 2, 4,
        lambda: shok.cycles is None and shok.cycleprops.shape == (5, 2) and int(dbg.verbose) == 4),
    "individual without parameters": (
        "++Begin Step\n+Cycle, TYPE=INDIVIDUAL\n1 2\n+Verbose\n4\n++End Step\n", 2, 2,
        lambda: shok.cycles is None and int(dbg.verbose) == 4),
    "cycle numbers longer than the table": (
        "++Begin Step\n+Cycle\n0 1 1 1 1 2  0 1 3 1 1 2\n+Cycle, TYPE=INDIVIDUAL\n7 8\n9\n+Verbose\n4\n"
        "++End Step\n", 2, 6,
        lambda: np.array_equal(shok.cycles, [[0, 7], [0, 8]]) and int(dbg.verbose) == 4),
    "bad cycle parameter keeps the earlier table": (
        "+Cycle\n1 2 3\n+Cycle\n4 5 six\n", 3, 4,
        lambda: np.array_equal(shok.cycleprops, [[1, 2, 3]])),
}


@pytest.mark.parametrize("text,nsteps,line,holds", ERROR_CASES.values(), ids=list(ERROR_CASES))
def test_step_card_bad_input(tmp_path, text, nsteps, line, holds):
    read_card(tmp_path, text, nsteps)
    assert err.errstat == -2
    assert error_message() == DATA_MSG
    assert err.errintv[0] == line
    assert holds()
    # The unit was released for the next card.
    assert io.getfreeunitnumber(1, 120) == 1


def test_path_longer_than_its_field_is_refused(tmp_path):
    long = "/" + "x" * 256
    with pytest.raises(_taviro.__taviro_error, match="filepath"):
        io.getstepdatafromfile(long, str(tmp_path), 1)
    with pytest.raises(_taviro.__taviro_error, match="workspace"):
        io.getstepdatafromfile("", long, 1)
    assert settings_now() == {k: 77 for k in OPENING}


def test_card_path_at_full_field_length(tmp_path):
    # A workspace of exactly 256 characters names its own directory.
    base = str(tmp_path)
    deep = base + "/" + "d" * (255 - len(base))
    assert len(deep) == 256
    os.makedirs(deep)
    (tmp_path / ("d" * (255 - len(base))) / "StepCard.zqv").write_text(
        "++Begin Step\n+Debug, TYPE=ELEMENT\n42\n++End Step\n")
    io.getstepdatafromfile("", deep, 1)
    assert int(dbg.edebug) == 42


def test_card_in_output_directory_and_in_the_deck_agree(tmp_path):
    card = ("++Begin Step, STEPID=1\n+Debug, TYPE=ELEMENT\n17\n+Verbose\n1 4\n+Update, TYPE=INC\n3\n"
            "+Cycle, TYPE=GENERAL\n0 1 3 1 10 2 1 5 1 100\n0 1 4 1 10 3 1 5 1 100\n"
            "+Cycle, TYPE=INDIVIDUAL\n10 20 30 40 50 60\n++End Step\n")
    out = tmp_path / "out"
    out.mkdir()
    (out / "StepCard.zqv").write_text(card)
    io.getstepdatafromfile("", str(out), 2)
    first = (settings_now(), shok.cycleprops.copy(), shok.cycles.copy())
    assert first[0] == dict(OPENING, edebug=17, verbose=1, unitid=4, nupdate=3)
    _taviro.datahandling.deallocall()
    deck = tmp_path / "job.inp"
    deck.write_text("*Heading\n** job\n*Part, name=P\n*Node\n1, 0., 0.\n" + card +
                    "*Step, name=S1\n*Static\n*End Step\n")
    io.getstepdatafromfile(str(deck), str(tmp_path / "nowhere"), 2)
    assert settings_now() == first[0]
    np.testing.assert_array_equal(shok.cycleprops, first[1])
    np.testing.assert_array_equal(shok.cycles, first[2])
    np.testing.assert_array_equal(first[2], [[10, 40], [20, 50], [30, 60]])


# ---------------------------------------------------------------- differential: block values

def reference_block(lines):
    """The values of a data block by the card rules: lines up to the first
    one beginning with '*' or '+'; each cut to 256 columns and left-adjusted;
    values separated by blanks/tabs or by a comma with blanks or tabs around
    it; an empty value between two commas reads 0; D exponents allowed."""
    out = []
    for line in lines:
        line = line[:256]
        if line[:1] in ("*", "+"):
            break
        body = line.lstrip(" ").strip(" \t")
        if not body:
            continue
        for tok in re.split(r"[ \t]*,[ \t]*|[ \t]+", body):
            out.append(float(tok.replace("D", "e").replace("d", "e")) if tok else 0.0)
    return out


number = st.one_of(
    st.integers(-10**6, 10**6).map(str),
    st.floats(-1e6, 1e6, allow_nan=False).map(lambda x: f"{x:.6f}"),
    st.tuples(st.floats(-10, 10, allow_nan=False), st.integers(-30, 30), st.sampled_from("eEdD")).map(
        lambda t: f"{t[0]:.4f}{t[2]}{t[1]:+d}"),
)
separator = st.sampled_from([" ", "   ", ",", ", ", "\t", ",,", ",\t", ",, ", " ,", " , ", "\t,\t", " , ,"])


@st.composite
def block_line(draw):
    if draw(st.integers(0, 6)) == 0:
        return draw(st.sampled_from(["", "   ", "\t"]))
    toks = draw(st.lists(number, min_size=1, max_size=8))
    seps = draw(st.lists(separator, min_size=len(toks) - 1, max_size=len(toks) - 1))
    text = toks[0] + "".join(s + t for s, t in zip(seps, toks[1:]))
    return " " * draw(st.integers(0, 3)) + text + " " * draw(st.integers(0, 2))


@settings(max_examples=60, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.lists(block_line(), min_size=1, max_size=12), st.sampled_from(["+End", "*Step", ""]))
def test_block_values_match_the_reference(tmp_path_factory, lines, ender):
    d = tmp_path_factory.mktemp("diff")
    text = "+Cycle\n" + "\n".join(lines) + ("\n" + ender if ender else "") + "\n"
    (d / "StepCard.zqv").write_text(text)
    _taviro.datahandling.deallocall()
    err.rsxerr(True)
    io.getstepdatafromfile("", str(d), 1)
    want = reference_block(lines)
    assert err.errstat == 0
    assert shok.cycleprops.shape == (len(want), 1)
    np.testing.assert_array_equal(shok.cycleprops[:, 0], want)


def test_long_line_gives_the_values_of_its_first_256_columns(tmp_path):
    line = " ".join(["1.5"] * 100)   # 399 columns; 64 values begin within the first 256
    read_card(tmp_path, "+Cycle\n" + line + "\n", nsteps=1)
    assert shok.cycleprops.shape == (len(reference_block([line])), 1) == (64, 1)
    np.testing.assert_array_equal(shok.cycleprops[:, 0], 1.5)
    # The card reader says that the line was cut: its line and unit.
    assert int(err.errstat) == -2
    assert error_message() == "Error: Line 2 is longer than 256 characters; split its values."
    assert list(err.errintv) == [2, 1]
