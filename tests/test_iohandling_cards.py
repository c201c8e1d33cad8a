"""Section card and material card of `_taviro.iohandling`: fixture tables of
the card rules, a pure-Python model of the copy rule on generated cards, and
the orderly -2 records of bad input."""
import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import _taviro
from conftest import check_routines, error_message

io = _taviro.iohandling
sd = _taviro.sectiondata
md = _taviro.materialdata
err = _taviro.errorhandling
nye = _taviro.lamina.getnyeproperties

BIG = np.finfo(float).max
EMPTY = 2147483647
DATA_MSG = "Error: Error in GetDataPointsRead operation exited with an error."


def reset():
    _taviro.datahandling.deallocall()
    sd.nsec = 1
    sd.nplies = 1
    err.rsxerr(True)


@pytest.fixture(autouse=True)
def fresh_state():
    reset()
    yield
    reset()


def read_section(d, text):
    (d / "SectionCard.zqv").write_text(text)
    io.getsectiondatafromfile("", str(d))


def read_material(d, text, nplies=None, nsec=None):
    (d / "MaterialCard.zqv").write_text(text)
    io.getmaterialdatafromfile("", str(d), int(sd.nplies) if nplies is None else nplies,
                               int(sd.nsec) if nsec is None else nsec)


def section(secid, mats, angles=None, thick=None, extra=""):
    angles = angles if angles is not None else [0.0] * len(mats)
    thick = thick if thick is not None else [0.25] * len(angles)
    return (f"++Begin Section, SECID={secid}\n+Material\n{' '.join(map(str, mats))}\n"
            f"+Orientation\n{' '.join(map(str, angles))}\n+Thickness\n{' '.join(map(str, thick))}\n"
            f"{extra}++End Section\n")


def block(matid, body):
    return f"++Begin Material, MATID={matid}\n{body}++End Material\n"


def test_signatures_and_order():
    check_routines("iohandling", ["getstepdatafromfile", "getsectiondatafromfile"])
    assert io.getmaterialdatafromfile.__doc__.split("\n")[0].replace(" ", "") == \
        "getmaterialdatafromfile(filepath,workspace,nplies,nsec)"


# ================================================================ section card

def z_reference(thick):
    """Bottom, middle of every ply and the top, from the mid-plane."""
    h = np.sum(thick)
    edges = np.concatenate([[0.0], np.cumsum(thick)]) - h / 2
    z = []
    for i in range(len(thick)):
        z += [edges[i], (edges[i] + edges[i + 1]) / 2]
    return np.array(z + [edges[-1]])


def test_single_material_spread_over_the_orientation_count(tmp_path):
    read_section(tmp_path, "++Begin Section, SECID=3\n+Material\n7\n+Orientation\n0 90 90 0\n"
                 "+Thickness\n0.125\n++End Section\n")
    assert (int(sd.nsec), int(sd.nplies)) == (1, 4)
    np.testing.assert_array_equal(md.matidlist, [[7], [7], [7], [7]])
    np.testing.assert_array_equal(sd.plythickness[:, 0], [0.125] * 4)
    np.testing.assert_array_equal(sd.plyzcoord[:, 0], np.linspace(-0.25, 0.25, 9))
    np.testing.assert_array_equal(sd.plyorientation[:, 0], [0, 90, 90, 0])
    assert list(sd.secidlist) == [3]


def test_two_sections_of_four_and_two_plies(tmp_path):
    t1, t2 = [0.1, 0.2, 0.3, 0.4], [0.15, 0.35]
    read_section(tmp_path, section(10, [1, 2, 2, 1], [0, 45, -45, 90], t1, "+Extension\n1 1\n+Strength\n700.5\n")
                 + section(20, [3, 4], [0, 90], t2, "+Strength, TYPE=INSITU\n55\n").replace("++Begin", "++begin"))
    assert (int(sd.nsec), int(sd.nplies)) == (2, 4)
    np.testing.assert_array_equal(md.matidlist, [[1, 3], [2, 4], [2, EMPTY], [1, EMPTY]])
    np.testing.assert_allclose(sd.plyzcoord[:, 0], z_reference(t1), atol=1e-15)
    np.testing.assert_allclose(sd.plyzcoord[:5, 1], z_reference(t2), atol=1e-15)
    np.testing.assert_array_equal(sd.plyzcoord[5:, 1], 0.0)
    np.testing.assert_array_equal(sd.seflags, [[1, 0], [1, 0]])
    np.testing.assert_array_equal(sd.xcstrength, [700.5, 0.0])   # INSITU skipped with its line
    assert list(sd.secidlist) == [10, 20]
    assert sd.sehmatrix.shape == (2, 2, 2) and sd.sefmatrix.shape == (9, 4, 2)
    assert err.errstat == 0


def test_one_ply_one_section_without_material(tmp_path):
    read_section(tmp_path, "++Begin Section, SECID=1\n+Thickness\n2.0\n++End Section\n")
    np.testing.assert_array_equal(md.matidlist, [[1]])
    np.testing.assert_array_equal(sd.plyzcoord[:, 0], [-1.0, 0.0, 1.0])


def test_missing_section_card_touches_nothing(tmp_path):
    sd.nsec = 2
    io.getsectiondatafromfile(str(tmp_path / "x.inp"), str(tmp_path))
    assert int(sd.nsec) == 2 and md.matidlist is None and sd.plyorientation is None


@settings(max_examples=40, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.lists(st.lists(st.floats(0.01, 5.0), min_size=1, max_size=6), min_size=1, max_size=4))
def test_z_table_is_the_centred_cumulative_thickness(tmp_path_factory, stacks):
    reset()
    d = tmp_path_factory.mktemp("z")
    read_section(d, "".join(section(k + 1, [1] * len(t), thick=[repr(x) for x in t]) for k, t in enumerate(stacks)))
    nplies = max(len(t) for t in stacks)
    assert sd.plyzcoord.shape == (2 * nplies + 1, len(stacks))
    for k, t in enumerate(stacks):
        want = np.zeros(2 * nplies + 1)
        want[:2 * len(t) + 1] = z_reference(t)
        np.testing.assert_allclose(sd.plyzcoord[:, k], want, rtol=1e-12, atol=1e-12)


# Faults of the block structure, ids and value counts have messages of their
# own: test_card_reports.py.
SECTION_ERRORS = {
    # (card, line of the -2, check)
    "orientation with an option text beyond the plies": (
        "++Begin Section, SECID=1\n+Orientation\n0 90\n++End Section\n"
        "++Begin Section, SECID=2\n+Orientation, X\n1 2 3 4\n++End Section\n", 7,
        lambda: np.array_equal(sd.plyorientation, [[0, 1], [90, 2]])),
    "material block longer than the plies": (
        "++Begin Section, SECID=1\n+Orientation\n0 90\n+Material\n1 2\n3\n++End Section\n", 6,
        lambda: np.array_equal(md.matidlist, [[1], [2]])),
    "more than two extension values": (
        "++Begin Section, SECID=1\n+Extension\n1 1 1\n++End Section\n", 3,
        lambda: np.array_equal(sd.seflags, [[1], [1]])),
    "strength without a number": (
        "++Begin Section, SECID=1\n+Strength\nabc\n+Orientation\n0 0\n++End Section\n", 3,
        lambda: np.array_equal(sd.plyorientation, [[0], [0]])),
}


@pytest.mark.parametrize("text,line,holds", SECTION_ERRORS.values(), ids=list(SECTION_ERRORS))
def test_section_card_bad_input(tmp_path, text, line, holds):
    read_section(tmp_path, text)
    assert err.errstat == -2 and error_message() == DATA_MSG
    assert err.errintv[0] == line
    assert holds()
    assert io.getfreeunitnumber(1, 120) == 1


def test_second_section_card_writes_into_smaller_tables(tmp_path):
    read_section(tmp_path, section(1, [1, 2]))
    read_section(tmp_path, section(5, [3, 4, 5]) + section(6, [6]))
    # The counts grow, the tables keep their extents: only what fits is stored.
    assert (int(sd.nsec), int(sd.nplies)) == (2, 3)
    assert md.matidlist.shape == (2, 1)
    np.testing.assert_array_equal(md.matidlist, [[3], [4]])
    assert list(sd.secidlist) == [5]
    assert err.errstat == -2 and err.errintv[0] == 3


# ================================================================ material card

def two_ply_model(d, ids=(1, 2, EMPTY)):
    """One section whose plies carry the given material ids (EMPTY: no ply,
    written as the empty-slot marker so that there is one id per angle)."""
    read_section(d, "++Begin Section, SECID=1\n+Orientation\n" + " ".join(["0"] * len(ids)) +
                 "\n+Material\n" + " ".join(map(str, ids)) + "\n++End Section\n")
    np.testing.assert_array_equal(md.matidlist[:, 0], list(ids))


ELASTIC_2 = "+Elastic\n1000 0.25\n"


def test_blocks_reach_the_plies_of_their_id_and_empty_slots_keep_the_prefill(tmp_path):
    two_ply_model(tmp_path)
    read_material(tmp_path, block(1, ELASTIC_2 + "+Strength\n1 2 3\n+Failure\n1 2 3\n") +
                  block(2, "+Elastic\n1 2 3 4 5 6 7 8 9\n+Failure, TYPE=PROPERTIES\n0.5 0.25 4\n"
                           "+Failure, TYPE=DEGRADATION\n1 2 3 4 5 6\n+Failure, TYPE=EVOLUTION\n0 2\n"
                           "+Hygrothermal\n1e-5 2e-5\n+Fracture\n0.1 0.2 0.3 0.4 0.5\n"))
    pe = md.peprops
    np.testing.assert_array_equal(pe[:, 0, 0], [1000, 1000, 1000, 0.25, 0.25, 0.25, 400, 400, 400])
    np.testing.assert_array_equal(pe[:, 1, 0], np.arange(1, 10))
    np.testing.assert_array_equal(pe[:, 2, 0], 0.0)
    np.testing.assert_array_equal(md.psprops[:, :, 0].T, [[1, 2, 3] + [0] * 7, [0] * 10, [0] * 10])
    np.testing.assert_array_equal(md.pfflags[:, :, 0].T, [[1, 2, 3, 0, 0], [0] * 5, [0] * 5])
    np.testing.assert_array_equal(md.peflags[:, :, 0].T, [[0] * 5, [0, 2, 0, 0, 0], [0] * 5])
    np.testing.assert_array_equal(md.pelimits[:, :, 0].T, [[-1] * 12, [1, 2, 3, 4, 5, 6] * 2, [-1] * 12])
    np.testing.assert_array_equal(md.pdprops[:, :, 0].T, [[BIG] * 3, [0.5, 0.25, 4], [BIG] * 3])
    np.testing.assert_array_equal(md.phprops[:, :, 0].T, [[0, 0], [1e-5, 2e-5], [0, 0]])
    np.testing.assert_array_equal(md.pfprops[:, 1, 0], [0.1, 0.2, 0.3, 0.4, 0.5])
    assert md.cuprops.shape == (7, 8, 3, 1) and np.all(md.cuprops == BIG)
    assert md.temperatures.tolist() == [BIG] and int(md.ntempdata) == 1
    assert err.errstat == 0


@pytest.mark.parametrize("elastic", [[1000.0, 0.3], [140e3, 9e3, 0.3, 0.4, 5e3], [140e3, 9e3, 0.3, 0.4, 5e3, 3e3],
                                     list(np.arange(1.0, 10.0)), [1e5, 2e4, 2e4, 5e3, 5e3, 4e3, 0.3, 0.3, 0.45]])
def test_elastic_lists_are_expanded_as_the_ply_routine_does(tmp_path, elastic):
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, block(1, "+Elastic\n" + " ".join(repr(float(x)) for x in elastic) + "\n"))
    if len(elastic) in (2, 5, 9):
        np.testing.assert_array_equal(md.peprops[:9, 0, 0], nye(np.array(elastic), len(elastic)))
        assert err.errstat == 0
    else:  # a length the ply routine refuses: rows unchanged, its message
        np.testing.assert_array_equal(md.peprops[:, 0, 0], 0.0)
        assert err.errstat == -2 and error_message() == "Unsupported input in GetNyeProperties"


@pytest.mark.parametrize("n", [3, 4, 6, 7, 8])
@pytest.mark.parametrize("before", ["", "+Strength\n1 2 3\n"], ids=["first", "after-strength"])
def test_an_elastic_list_the_ply_routine_refuses_is_reported_at_its_keyword_line(tmp_path, n, before):
    """The refusal of a 3, 4, 6, 7 or 8-value list, made at the block end,
    carries the "+Elastic" line and the card's unit as the other card
    reports do; the message is the ply routine's."""
    two_ply_model(tmp_path, (1,))
    body = before + "+Elastic\n" + " ".join(["1000"] * n) + "\n"
    read_material(tmp_path, block(1, body))
    line = 2 + before.count("\n")
    assert err.errstat == -2 and error_message() == "Unsupported input in GetNyeProperties"
    assert list(err.errintv) == [line, 1]
    np.testing.assert_array_equal(md.peprops[:, 0, 0], 0.0)


GRID_CARD = (block(1, "+Temperature\n20 80\n+Elastic\n1000 0.25\n+Strength\n" +
                   " ".join(str(v) for v in range(10, 110, 10)) + "\n+Table, TYPE=TEMPERATURE\n{table}\n"))


def factor_rows():
    return np.array([[1.0, 1.0] + [1.0] * 10, [0.5, 0.8] + [0.9 - 0.05 * k for k in range(10)]])


def test_temperature_factors_scale_every_grid_temperature(tmp_path):
    two_ply_model(tmp_path, (1, 2))
    F = factor_rows()
    later = block(2, "+Elastic\n2000 0.2\n+Strength\n" + " ".join(["1"] * 10) + "\n")
    read_material(tmp_path, GRID_CARD.format(table=" ".join(repr(float(x)) for x in F.ravel())) + later)
    assert md.temperatures.tolist() == [20, 80] and md.peprops.shape == (18, 2, 1)
    strength = np.arange(10, 110, 10.0)
    for ply, (el, st_) in enumerate([(np.array([1000, 0.25]), strength), (np.array([2000, 0.2]), np.ones(10))]):
        for k in range(2):
            np.testing.assert_allclose(md.peprops[9 * k:9 * k + 9, ply, 0], nye(el * F[k, :2], 2), rtol=1e-15)
            np.testing.assert_allclose(md.psprops[10 * k:10 * k + 10, ply, 0], st_ * F[k, 2:], rtol=1e-15)
    assert err.errstat == 0


def test_factor_table_of_another_size_does_not_scale(tmp_path):
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, GRID_CARD.format(table=" ".join(["2"] * 23)))
    np.testing.assert_array_equal(md.peprops[:9, 0, 0], nye(np.array([1000.0, 0.25]), 2))
    np.testing.assert_array_equal(md.peprops[9:, 0, 0], 0.0)
    np.testing.assert_array_equal(md.psprops[:, 0, 0], list(range(10, 110, 10)) + [0] * 10)


@pytest.mark.parametrize("n", [1, 6, 9, 10])
def test_scaled_strengths_take_ten_rows_per_temperature(tmp_path, n):
    """Rows 1-10 hold the first grid temperature's strengths whatever the
    list's length (the readers take X12, X13, X23 and the interlaminar
    strength from rows 7-10); temperature k starts at row 10 (k - 1) + 1."""
    two_ply_model(tmp_path, (1,))
    strength = np.arange(1.0, n + 1) * 100
    F = np.array([[1.0, 1.0] + [1.0] * n, [0.5, 0.8] + list(np.linspace(0.9, 0.5, n))])
    read_material(tmp_path, block(1, "+Temperature\n293 353\n+Elastic\n1000 0.25\n+Strength\n"
                                     + " ".join(repr(float(x)) for x in strength) + "\n+Table, TYPE=TEMPERATURE\n"
                                     + " ".join(repr(float(x)) for x in F.ravel()) + "\n"))
    want = np.zeros(20)
    want[:n], want[10:10 + n] = strength * F[0, 2:], strength * F[1, 2:]
    np.testing.assert_array_equal(md.psprops[:, 0, 0], want)
    assert err.errstat == 0


NINE = {  # unscaled list, factor on the moduli at 120: the reading of 20 holds at 120 as well
    "GPa, ratios in the middle": ([3.5, 3.5, 3.5, 0.35, 0.35, 0.35, 1.3, 1.3, 1.3], 0.7, False),
    "MPa, ratios last": ([1e5, 2e4, 2e4, 5e3, 5e3, 4e3, 0.3, 0.3, 0.45], 4.0, True),
}


@pytest.mark.parametrize("values, factor, moduli_first", NINE.values(), ids=list(NINE))
def test_nine_elastic_values_keep_their_reading_at_every_temperature(tmp_path, values, factor, moduli_first):
    two_ply_model(tmp_path, (1,))
    v = np.array(values)
    scaled = v * factor
    if moduli_first:       # moduli first: the ratios (last three) scaled past 1
        scaled[:6] = v[:6]
    else:                  # ratios in the middle: the shear moduli scaled below 1
        scaled[3:6] = v[3:6]
    f = np.concatenate([np.ones(10), scaled / v, [1.0]])
    read_material(tmp_path, block(1, "+Temperature\n20 120\n+Elastic\n" + " ".join(map(repr, values))
                                     + "\n+Strength\n100\n+Table, TYPE=TEMPERATURE\n"
                                     + " ".join(repr(float(x)) for x in f) + "\n"))
    order = [0, 1, 2, 6, 7, 8, 3, 4, 5] if moduli_first else list(range(9))
    np.testing.assert_array_equal(md.peprops[:9, 0, 0], v[order])
    np.testing.assert_array_equal(md.peprops[9:, 0, 0], scaled[order])
    # the reading a list of its own would get at 120 is the other one
    assert not np.array_equal(nye(scaled, 9), scaled[order])
    assert err.errstat == 0


def test_nine_elastic_values_that_read_both_ways_are_noted(tmp_path):
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, block(1, "+Elastic\n1 1 1 0.3 0.3 0.3 0.2 0.2 0.2\n"))
    np.testing.assert_array_equal(md.peprops[:9, 0, 0], [1, 1, 1, 0.2, 0.2, 0.2, 0.3, 0.3, 0.3])
    assert int(err.errstat) == -1 and list(err.errintv) == [1, 1]
    assert error_message() == "Note: MATID=1: +Elastic values 4-9 all at most 1, read moduli first."


def transversely_isotropic(e1, e2, a, b, c, ratios_first):
    """The ply vector of a 5-value list in the reading given, written out."""
    if ratios_first:                       # E1, E2, nu12, nu23, G12
        nu12, nu23, g12 = a, b, c
        g23 = e2 / (2 * (1 + nu23))
    else:                                  # E1, E2, G12, G23, nu12
        g12, g23, nu12 = a, b, c
        nu23 = e2 / (2 * g23) - 1
    return np.array([e1, e2, e2, nu12, nu12, nu23, g12, g12, g23])


def five_value_card(unit, values, rows, temps="20 80"):
    """A block of a 5-value +Elastic list, one strength and a factor table of
    the given rows; moduli (all but the `ratios` positions) times `unit`."""
    return block(1, f"+Temperature\n{temps}\n+Elastic\n" + " ".join(repr(float(x)) for x in values * unit)
                 + "\n+Strength\n100\n+Table, TYPE=TEMPERATURE\n"
                 + "\n".join(" ".join(repr(float(x)) for x in r) for r in rows) + "\n")


FIVE = {  # list in GPa, which positions are ratios, factor rows (5 elastic + 1 strength) at 20 and 80
    # G12 1.4 scaled to 0.84 at 80: the moduli reading holds there too
    "moduli first, G12 scaled below 1": ([27.0, 4.0, 1.4, 1.2, 0.3], [4], False,
                                        [[1, 1, 1, 1, 1, 1], [1, 0.7, 0.6, 0.6, 1, 0.8]]),
    # already at the first grid temperature: rows 1-9, the rows the materials read
    "moduli first, G12 below 1 at the first temperature": ([27.0, 4.0, 1.4, 1.2, 0.3], [4], False,
                                                          [[1, 0.7, 0.6, 0.6, 1, 0.8], [1, 1, 1, 1, 1, 1]]),
    # nu12 0.3 scaled past 1: the ratios reading holds
    "ratios first, nu12 scaled past 1": ([140.0, 9.0, 0.3, 0.45, 5.0], [2, 3], True,
                                        [[1, 1, 1, 1, 1, 1], [1, 1, 4, 1, 1, 1]]),
}


@pytest.mark.parametrize("values, ratios, ratios_first, rows", FIVE.values(), ids=list(FIVE))
def test_five_elastic_values_keep_their_reading_at_every_temperature(tmp_path, values, ratios, ratios_first, rows):
    """Every temperature's row reads the list as written; the same card with
    its moduli in MPa (third value far above 1 or at most 1 whatever the
    factors) gives the same rows with the moduli in MPa."""
    two_ply_model(tmp_path, (1,))
    v, F = np.array(values), np.array(rows, dtype=float)
    mpa = np.full(5, 1000.0)
    mpa[ratios] = 1.0
    tables = {}
    for name, unit in (("GPa", np.ones(5)), ("MPa", mpa)):
        reset()
        two_ply_model(tmp_path, (1,))
        read_material(tmp_path, five_value_card(unit, v, F))
        assert err.errstat == 0
        tables[name] = md.peprops[:, 0, 0].copy()
    to_mpa = np.array([1000, 1000, 1000, 1, 1, 1, 1000, 1000, 1000])
    for k in range(2):
        want = transversely_isotropic(*(v * F[k, :5]), ratios_first)
        np.testing.assert_allclose(tables["GPa"][9 * k:9 * k + 9], want, rtol=1e-15)
        np.testing.assert_allclose(tables["MPa"][9 * k:9 * k + 9], want * to_mpa, rtol=1e-14)
    # at the temperature whose factor moves the third value across 1, a list
    # of its own would be read the other way
    crossed = (v[2] * F[:, 2] <= 1) != (v[2] <= 1)
    assert crossed.sum() == 1
    scaled = v * F[np.argmax(crossed), :5]
    assert not np.allclose(nye(scaled, 5), transversely_isotropic(*scaled, ratios_first))


@pytest.mark.parametrize("table", [False, True], ids=["without factors", "with factors"])
def test_five_elastic_values_that_read_both_ways_are_noted(tmp_path, table):
    """Values 3-5 all at most 1 (GPa shear modulus 0.5): read as the ply
    routine reads them, Poisson ratios first, with a note at the header."""
    two_ply_model(tmp_path, (1,))
    rows = "+Temperature\n20 80\n+Strength\n9\n+Table, TYPE=TEMPERATURE\n1 1 1 1 1 1\n1 0.5 1 1 0.5 1\n" if table else ""
    read_material(tmp_path, block(1, rows + "+Elastic\n3.5 3.5 0.35 0.3 0.5\n"))
    np.testing.assert_array_equal(md.peprops[:9, 0, 0], transversely_isotropic(3.5, 3.5, 0.35, 0.3, 0.5, True))
    if table:
        np.testing.assert_array_equal(md.peprops[9:, 0, 0],
                                      transversely_isotropic(3.5, 1.75, 0.35, 0.3, 0.25, True))
    assert int(err.errstat) == -1 and list(err.errintv) == [1, 1]
    assert error_message() == "Note: MATID=1: +Elastic values 3-5 all at most 1, read ratios first."


MATERIAL_CASES = {
    "same id twice: the later block": (
        block(1, ELASTIC_2 + "+Strength\n5 6\n") + block(1, "+Strength\n7\n"),
        lambda: md.psprops[:2, 0, 0].tolist() == [7, 6] and md.peprops[0, 0, 0] == 1000),
    "grid is the ascending union": (
        block(1, "+Temperature\n20 80\n") + block(2, "+Temperature\n50 20 120\n"),
        lambda: md.temperatures.tolist() == [20, 50, 80, 120] and int(md.ntempdata) == 4
        and md.peprops.shape == (36, 3, 1)),
    "a temperature named twice": (
        block(1, "+Temperature\n20 20 30\n"), lambda: md.temperatures.tolist() == [20, 30]),
    "keywords outside blocks are ignored": (
        "+Temperature\n5\n+Elastic\n1 2 3 4 5 6 7 8 9 10 11 12\n" + block(1, ELASTIC_2) + "+Strength\n9\n",
        lambda: md.temperatures.tolist() == [BIG] and md.peprops.shape == (9, 3, 1)
        and md.psprops[0, 0, 0] == 0),
    "temperature keyword with more characters and mixed case": (
        "++BEGIN material, MATID=1\n+TemperatureS\n40\n+ELASTIC\n1000 0.25\n++end MATERIAL\n",
        lambda: md.temperatures.tolist() == [40] and md.peprops[0, 0, 0] == 1000),
    "calibration counts": (
        block(1, "+Calibration, TYPE=Secant, T=1\n1 2 3 4 5 6 7\n+Calibration, TYPE=Plasticity, T=1\n1 2 3\n"),
        lambda: (int(md.nsecantdata), int(md.nflowdata)) == (3, 1) and md.secantprops.shape == (1, 3, 2)),
    "regularization of two blocks": (
        block(1, "+Regularization, TYPE=VISCOUS\n1.0 0.5\n") + block(2, "+Regularization, TYPE=VISCOUS\n0.8\n"),
        lambda: md.regularization.tolist() == [0.8, 0.5]),
    "ratio replaced by a later block, i10": (
        block(1, "+Calibration, TYPE=Ratio\n0.5\n+I10\n3.5\n") + block(2, "+Calibration, TYPE=Ratio\n0.25\n"),
        lambda: md.r_crit.tolist() == [0.25] and md.i10.tolist() == [3.5]),
    "model id": (block(2, "+ModelID\n4 9\n"), lambda: int(md.modelid) == 4),
    "three parameters leave the later rows at the largest double": (
        block(1, "+Failure, TYPE=PROPERTIES\n0.1 0.2 0.3\n") + block(2, "+Failure, TYPE=PROPERTIES\n1 2 3 4 5\n"),
        lambda: md.pdprops[:, 0, 0].tolist() == [0.1, 0.2, 0.3, BIG, BIG]
        and md.pdprops[:, 1, 0].tolist() == [1, 2, 3, 4, 5]),
    "nine elastic values with the ratios last are reordered": (
        block(1, "+Elastic\n1e5 2e4 2e4 5e3 5e3 4e3 0.3 0.3 0.45\n"),
        lambda: md.peprops[:, 0, 0].tolist() == [1e5, 2e4, 2e4, 0.3, 0.3, 0.45, 5e3, 5e3, 4e3]),
    "failure option words in table order": (
        block(1, "+Failure, TYPE=EVOLUTION TYPE=INITIATION\n3 3\n"),
        lambda: md.pfflags[:2, 0, 0].tolist() == [3, 3] and np.all(md.peflags == 0)),
}


@pytest.mark.parametrize("card,holds", MATERIAL_CASES.values(), ids=list(MATERIAL_CASES))
def test_material_card_cases(tmp_path, card, holds):
    two_ply_model(tmp_path)
    md.modelid = 0
    read_material(tmp_path, card)
    assert holds()
    assert err.errstat == 0


# A list of a length its keyword does not take: (keyword line, the good list
# an earlier block of the same id gave, the bad length, what the keyword
# takes, the table and the rows the good list filled).
BAD_LENGTHS = {
    "strength of eleven values": ("+Strength", "500 400", 11, "at most 10", "psprops", [500, 400]),
    "twelve elastic values": ("+Elastic", "1000 0.25", 12, "2 to 9", "peprops", nye([1000.0, 0.25], 2)),
    "ten elastic values": ("+Elastic", "1000 0.25", 10, "2 to 9", "peprops", nye([1000.0, 0.25], 2)),
    "one elastic value": ("+Elastic", "1000 0.25", 1, "2 to 9", "peprops", nye([1000.0, 0.25], 2)),
    "failure flags of six values": ("+Failure", "3 1", 6, "at most 5", "pfflags", [3, 1]),
    "initiation flags of six values": ("+Failure, TYPE=INITIATION", "3 1", 6, "at most 5", "pfflags", [3, 1]),
    "evolution flags of six values": ("+Failure, TYPE=EVOLUTION", "2 2", 6, "at most 5", "peflags", [2, 2]),
    "degradation of five values": ("+Failure, TYPE=DEGRADATION", "0.5 " * 6, 5, "6 or 12", "pelimits", [0.5] * 12),
    "degradation of seven values": ("+Failure, TYPE=DEGRADATION", "0.5 " * 6, 7, "6 or 12", "pelimits", [0.5] * 12),
    "degradation of eleven values": ("+Failure, TYPE=DEGRADATION", "0.5 " * 6, 11, "6 or 12", "pelimits",
                                     [0.5] * 12),
    "degradation of thirteen values": ("+Failure, TYPE=DEGRADATION", "0.5 " * 12, 13, "6 or 12", "pelimits",
                                       [0.5] * 12),
    "fracture of ten values": ("+Fracture", "0 0.2 0.6", 10, "at most 5", "pfprops", [0, 0.2, 0.6]),
    "hygrothermal of six values": ("+Hygrothermal", "1e-5 2e-5", 6, "at most 5", "phprops", [1e-5, 2e-5]),
    "properties of six values": ("+Failure, TYPE=PROPERTIES", "0.3 0.25", 6, "at most 5", "pdprops", [0.3, 0.25]),
}


@pytest.mark.parametrize("keyword,good,n,takes,table,rows", BAD_LENGTHS.values(), ids=list(BAD_LENGTHS))
def test_a_list_of_a_length_its_keyword_does_not_take_is_refused(tmp_path, keyword, good, n, takes, table, rows):
    """A mistyped list: -2 naming its keyword line and the lengths the
    keyword takes; the ply keeps what an earlier block of its id gave, the
    other plies and the other lists of the block read as before.  An empty
    list changes nothing and records nothing."""
    two_ply_model(tmp_path)
    read_material(tmp_path, block(1, f"{keyword}\n{good}\n") + block(1, f"{keyword}\n+ModelID\n3\n"))
    assert int(err.errstat) == 0
    np.testing.assert_allclose(getattr(md, table)[:len(rows), 0, 0], rows, rtol=1e-15)
    read_material(tmp_path, block(1, f"{keyword}\n{good}\n") + block(1, f"+ModelID\n3\n{keyword}\n"
                                                                         + " ".join(["2"] * n) + "\n")
                  + block(2, "+Strength\n700\n"))
    assert int(err.errstat) == -2 and list(err.errintv) == [8, 1]
    assert error_message() == f"Error: {keyword.split(', TYPE=INITIATION')[0]} takes {takes} values, not {n}."
    np.testing.assert_allclose(getattr(md, table)[:len(rows), 0, 0], rows, rtol=1e-15)
    assert md.psprops[0, 1, 0] == 700 and int(md.modelid) == 3


def test_secant_lines_fill_rows_in_grid_order_and_case_sensitive_t(tmp_path):
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, block(1, "+Temperature\n300 350\n"
                                     "+Calibration, TYPE=Secant, T=300\n1 2 3 4\n"
                                     "+Calibration, TYPE=Secant, t=999\n90 90 90 90\n"
                                     "+Calibration, TYPE=Secant, T=350\n5 6 7 8\n"
                                     "+Calibration, TYPE=Alpha1, T=1\n1 1\n+Calibration, TYPE=Alpha1, T=2\n2 2\n"
                                     "+Calibration, TYPE=Alpha1, T=3\n3 3\n+Calibration, TYPE=Alpha1, T=4\n4 4\n"))
    np.testing.assert_array_equal(md.secantprops[0], [[1, 2], [3, 4]])
    np.testing.assert_array_equal(md.secantprops[1], [[5, 6], [7, 8]])
    # Four alpha lines on a grid of two: the third and fourth overwrite rows 1 and 2.
    np.testing.assert_array_equal(md.alpha1props[:, 0, :], [[3, 3], [4, 4]])
    np.testing.assert_array_equal(md.normalprops, 0.0)   # no line: as created
    # the lower-case t is no key: the line is skipped, and says so at its line
    assert int(err.errstat) == -2 and list(err.errintv) == [6, 1]
    assert error_message() == "Error: +Calibration line without T= is skipped."


T_KEYS = {  # option text after "TYPE=Secant, ": the number of "T=" keys
    "T=300": 1, "T =300": 1, "   T  =  300": 1, "T= 2.9315E2, first": 1, "UNIT=MPa, T=300": 1,
    "T=300, UNIT=MPa": 1, "SET=A T=300": 1,
    "t=300": 0, "UNIT=MPa": 0, "POINT=2": 0, "SET=1": 0, "LIST=T=300": 0, "": 0,
    "T=300, T=350": 2, "T=300 T=350": 2, "UNIT=MPa, T=1, T = 2": 2,
}


@pytest.mark.parametrize("option, keys", T_KEYS.items(), ids=list(T_KEYS))
def test_a_calibration_line_counts_with_one_t_key(tmp_path, option, keys):
    """"T=" is a key where an upper-case T stands as a word, blanks allowed
    before the equals sign; a line needs exactly one, else it is skipped and
    reported at its keyword line."""
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, block(1, f"+Calibration, TYPE=Secant, {option}\n1 2 3 4\n"))
    if keys == 1:
        np.testing.assert_array_equal(md.secantprops[0], [[1, 2], [3, 4]])
        assert int(err.errstat) == 0
    else:
        np.testing.assert_array_equal(md.secantprops, 0.0)
        assert int(err.errstat) == -2 and list(err.errintv) == [2, 1]
        assert error_message() == ("Error: +Calibration line without T= is skipped." if keys == 0 else
                                   "Error: +Calibration line with more than one T= is skipped.")


CURE_LISTS = {
    "+GelPoint": "0.5", "+Enthalpie": "400", "+Expansion": "1 2 3 4 5 6", "+Shrinkage": "0.1 0.2 0.3",
    "+Curing": "1 2", "+Transition": "10 200 0.5", "+Curing, TYPE=RATE": " ".join(map(str, range(1, 17))),
    "+Curing, TYPE=MASTER": "7 8 9",
}
CURE_ROW = {"+GelPoint": 0, "+Enthalpie": 1, "+Expansion": 2, "+Shrinkage": 3, "+Curing": 4, "+Transition": 5,
            "+Curing, TYPE=RATE": 6, "+Curing, TYPE=MASTER": 7}


def cure_body(skip=None):
    return "".join(f"{k}\n{v}\n" for k, v in CURE_LISTS.items() if k != skip)


def test_cure_lists_all_eight(tmp_path):
    two_ply_model(tmp_path, (1, 2))
    read_material(tmp_path, block(1, cure_body()) + block(2, cure_body("+Shrinkage")))
    cu = md.cuprops
    assert cu.shape == (16, 8, 2, 1)
    for key, text in CURE_LISTS.items():
        vals = [float(v) for v in text.split()]
        col = cu[:, CURE_ROW[key], 0, 0]
        np.testing.assert_array_equal(col[:len(vals)], vals)
        assert np.all(col[len(vals):] == BIG)
    assert np.all(cu[:, :, 1, 0] == BIG)   # seven lists: nothing written


def test_cure_lists_of_a_model_without_ids(tmp_path):
    # One ply, one section, every matidlist entry empty: the lists reach the one ply.
    md_list = "++Begin Section, SECID=1\n+Orientation\n0\n+Material\n" + str(EMPTY) + "\n++End Section\n"
    read_section(tmp_path, md_list)
    assert md.matidlist.tolist() == [[EMPTY]]
    read_material(tmp_path, block(9, cure_body()))
    np.testing.assert_array_equal(md.cuprops[:1, 0, 0, 0], [0.5])


MATERIAL_ERRORS = {
    # (card, line of the -2, check); faults of the block structure and ids:
    # test_card_reports.py
    "earlier master list longer than the cure rows": (
        block(1, cure_body().replace("+Curing, TYPE=RATE\n" + CURE_LISTS["+Curing, TYPE=RATE"],
                                     "+Curing, TYPE=RATE\n1 2").replace("7 8 9", " ".join(["4"] * 9)))
        + block(2, "+Curing, TYPE=MASTER\n1 2\n"), 17,
        lambda: md.cuprops.shape[0] == 7 and md.cuprops[:, 7, 0, 0].tolist() == [4.0] * 7),
    "calibration line with more values than its counter": (
        block(1, "+Calibration, TYPE=Plasticity, T=1\n1 2 3 4 5 6\n+Calibration, TYPE=Secant TYPE=Plasticity, T=1\n"
                 "1 2 3 4 5 6\n"), 5,
        lambda: md.secantprops.shape == (1, 1, 2) and md.secantprops.ravel().tolist() == [1, 0]),
    "pair list of one value": (
        block(1, "+Calibration, TYPE=Shear, T=20\n5\n"), 3,
        lambda: md.shearprops.ravel().tolist() == [5.0, 0.0]),
    "equivalent stress of one value": (
        block(1, "+Calibration, TYPE=EquivalentStress\n5\n"), 3,
        lambda: md.equivalentstress.ravel().tolist() == [5.0, 0.0]),
    "value that is not a number": (
        block(1, "+Elastic\n1000 O.25\n+Strength\n4\n"), 3,
        lambda: md.psprops[0, 0, 0] == 4 and np.all(md.peprops == 0)),
}


@pytest.mark.parametrize("card,line,holds", MATERIAL_ERRORS.values(), ids=list(MATERIAL_ERRORS))
def test_material_card_bad_input(tmp_path, card, line, holds):
    two_ply_model(tmp_path)
    err.rsxerr(True)
    read_material(tmp_path, card)
    assert err.errstat == -2 and error_message() == DATA_MSG
    assert err.errintv[0] == line
    assert holds()
    assert io.getfreeunitnumber(1, 120) == 1


def test_second_material_card_writes_into_smaller_tables(tmp_path):
    two_ply_model(tmp_path)
    read_material(tmp_path, block(1, "+Hygrothermal\n1\n"))
    read_material(tmp_path, block(2, "+Hygrothermal\n1 2 3\n"))
    assert md.phprops.shape == (1, 3, 1)
    assert md.phprops[:, :, 0].tolist() == [[1, 1, 0]]
    assert err.errstat == -2 and err.errintv[0] == 3


def test_material_card_without_section_tables_only_creates(tmp_path):
    read_material(tmp_path, block(1, ELASTIC_2 + "+Temperature\n5 6\n"), nplies=2, nsec=3)
    assert md.peprops.shape == (18, 2, 3) and np.all(md.peprops == 0)
    assert md.temperatures.tolist() == [5, 6]


def test_missing_material_card(tmp_path):
    io.getmaterialdatafromfile(str(tmp_path / "none"), str(tmp_path), 1, 1)
    assert md.peprops is None and md.temperatures is None


@settings(max_examples=30, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(st.lists(st.lists(st.integers(-50, 400).map(float), min_size=1, max_size=5), min_size=1, max_size=4))
def test_grid_is_the_union_of_all_temperature_lists(tmp_path_factory, lists):
    reset()
    d = tmp_path_factory.mktemp("grid")
    two_ply_model(d, (1,))
    read_material(d, "".join(block(k + 1, "+Temperature\n" + ", ".join(map(str, t)) + "\n")
                             for k, t in enumerate(lists)))
    want = np.unique(np.concatenate(lists))
    np.testing.assert_array_equal(md.temperatures, want)
    assert int(md.ntempdata) == len(want) and md.peprops.shape == (9 * len(want), 1, 1)


# ---------------------------------------------------------------- generated cards

id_pool = st.sampled_from([1, 2, 3, 4])


@st.composite
def cards(draw):
    sections = draw(st.lists(st.lists(st.one_of(id_pool, st.just(EMPTY)), min_size=1, max_size=4),
                             min_size=1, max_size=3))
    blocks = []
    for _ in range(draw(st.integers(1, 5))):
        b = {"id": draw(id_pool)}
        for key, lengths in (("+Elastic", [1, 2, 5, 9, 10]), ("+Strength", [0, 1, 4, 10, 11]),
                             ("+Hygrothermal", [1, 3, 5, 6]), ("+Fracture", [2, 5, 7]),
                             ("+Failure, TYPE=PROPERTIES", [1, 5, 6]), ("+Failure, TYPE=DEGRADATION", [6, 7, 12]),
                             ("+Failure", [1, 5, 6]), ("+Failure, TYPE=EVOLUTION", [2, 8])):
            if draw(st.booleans()):
                n = draw(st.sampled_from(lengths))
                ints = key in ("+Failure", "+Failure, TYPE=EVOLUTION")
                gen = st.integers(0, 9) if ints else st.floats(0.01, 1e5).map(lambda x: round(x, 3))
                b[key] = draw(st.lists(gen, min_size=n, max_size=n))
        blocks.append(b)
    return sections, blocks


def model_tables(sections, blocks):
    """The copy rule: every ply and section whose id equals the block's id,
    later blocks win, refused lengths ignored."""
    nplies, nsec = max(len(s) for s in sections), len(sections)
    ids = np.full((nplies, nsec), EMPTY)
    for j, s in enumerate(sections):
        mats = [m for m in s if m != EMPTY]
        if len(mats) == 1:
            ids[:len(s), j] = mats[0]   # one id is spread over the section's plies
        else:
            ids[:len(mats), j] = mats   # the section card packs the given ids from ply 1 on
    size = lambda key, start: max([start] + [len(b[key]) for b in blocks if key in b])
    t = {
        "peprops": np.zeros((size("+Elastic", 9), nplies, nsec)),
        "psprops": np.zeros((size("+Strength", 10), nplies, nsec)),
        "phprops": np.zeros((size("+Hygrothermal", 1), nplies, nsec)),
        "pfprops": np.zeros((size("+Fracture", 1), nplies, nsec)),
        "pdprops": np.full((size("+Failure, TYPE=PROPERTIES", 1), nplies, nsec), BIG),
        "pelimits": np.full((12, nplies, nsec), -1.0),
        "pfflags": np.zeros((5, nplies, nsec), dtype=np.int32),
        "peflags": np.zeros((5, nplies, nsec), dtype=np.int32),
    }
    rules = [("+Elastic", "peprops", lambda n: n in (2, 5, 9)), ("+Strength", "psprops", lambda n: 1 <= n <= 10),
             ("+Hygrothermal", "phprops", lambda n: 1 <= n <= 5), ("+Fracture", "pfprops", lambda n: 1 <= n <= 5),
             ("+Failure, TYPE=PROPERTIES", "pdprops", lambda n: 1 <= n <= 5),
             ("+Failure", "pfflags", lambda n: 1 <= n <= 5), ("+Failure, TYPE=EVOLUTION", "peflags", lambda n: 1 <= n <= 5),
             ("+Failure, TYPE=DEGRADATION", "pelimits", lambda n: n in (6, 12))]
    for b in blocks:
        for key, table, accepted in rules:
            if key not in b or not accepted(len(b[key])):
                continue
            vals = np.array(b[key], dtype=float)
            if key == "+Elastic":
                vals = nye(vals, len(vals))
            if key == "+Failure, TYPE=DEGRADATION" and len(vals) == 6:
                vals = np.concatenate([vals, vals])
            for i, j in zip(*np.nonzero(ids == b["id"])):
                t[table][:len(vals), i, j] = vals
    return ids, t


def card_text(sections, blocks):
    sec = "".join(section(k + 1, [m for m in s if m != EMPTY] or [EMPTY], [0] * len(s), [0.25] * len(s))
                  for k, s in enumerate(sections))
    mat = "".join(block(b["id"], "".join(f"{k}\n{' '.join(map(str, v))}\n" for k, v in b.items() if k != "id"))
                  for b in blocks)
    return sec, mat


@settings(max_examples=40, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(cards())
def test_generated_cards_follow_the_copy_rule(tmp_path_factory, card):
    sections, blocks = card
    reset()
    d = tmp_path_factory.mktemp("gen")
    sec, mat = card_text(sections, blocks)
    read_section(d, sec)
    ids, want = model_tables(sections, blocks)
    np.testing.assert_array_equal(md.matidlist, ids)
    read_material(d, mat)
    for name, table in want.items():
        np.testing.assert_array_equal(getattr(md, name), table, err_msg=name)


# ---------------------------------------------------------------- end to end

SECTION_E2E = (section(1, [1, 2], [0, 90], [0.2, 0.3]) + section(2, [2], [45, -45, 45], [0.1]))
MATERIAL_E2E = (
    "** a material card\n"
    + block(1, "+Temperature\n20 80\n+Elastic\n1000 0.25\n+Strength\n" + " ".join(["10"] * 10) +
            "\n+Table, TYPE=TEMPERATURE\n" + " ".join(["1"] * 12) + " " + " ".join(["0.5"] * 12) + "\n"
            + cure_body() + "+Calibration, TYPE=Normal, T=20\n1 2 3 4\n+Calibration, TYPE=Normal, T=80\n5 6 7 8\n")
    + block(2, "+Elastic\n2000 0.2\n+Strength\n" + " ".join(["20"] * 10) + "\n+Failure\n1 1 1 1 1\n"))


def check_e2e():
    assert (int(sd.nsec), int(sd.nplies)) == (2, 3)
    np.testing.assert_array_equal(md.matidlist, [[1, 2], [2, 2], [EMPTY, 2]])
    assert md.temperatures.tolist() == [20, 80] and int(md.ntempdata) == 2
    e1 = nye(np.array([1000.0, 0.25]), 2)
    e2 = nye(np.array([2000.0, 0.2]), 2)
    np.testing.assert_allclose(md.peprops[:, 0, 0], np.concatenate([e1, nye(np.array([500.0, 0.125]), 2)]))
    # Block 2 is scaled with block 1's factors (same list lengths).
    for i, j in [(1, 0), (0, 1), (1, 1), (2, 1)]:
        np.testing.assert_allclose(md.peprops[:, i, j], np.concatenate([e2, nye(np.array([1000.0, 0.1]), 2)]))
        np.testing.assert_array_equal(md.psprops[:, i, j], [20] * 10 + [10] * 10)
        np.testing.assert_array_equal(md.pfflags[:, i, j], [1] * 5)
    np.testing.assert_array_equal(md.psprops[:, 0, 0], [10] * 10 + [5] * 10)
    np.testing.assert_array_equal(md.peprops[:, 2, 0], 0.0)
    np.testing.assert_array_equal(md.cuprops[:1, 0, 0, 0], [0.5])
    assert np.all(md.cuprops[:, :, 1:, :] == BIG) and np.all(md.cuprops[:, :, 0, 1] == BIG)
    np.testing.assert_array_equal(md.normalprops, [[[1, 2], [3, 4]], [[5, 6], [7, 8]]])
    np.testing.assert_allclose(sd.plyzcoord[:, 0], [-0.25, -0.15, -0.05, 0.1, 0.25, 0, 0])
    np.testing.assert_allclose(sd.plythickness, [[0.2, 0.1], [0.3, 0.1], [0, 0.1]])


def test_section_and_material_cards_end_to_end_and_read_again(tmp_path):
    read_section(tmp_path, SECTION_E2E)
    read_material(tmp_path, MATERIAL_E2E)
    check_e2e()
    assert err.errstat == 0
    # Reading both again in the same process writes into the existing tables.
    read_section(tmp_path, SECTION_E2E)
    read_material(tmp_path, MATERIAL_E2E)
    check_e2e()
    assert err.errstat == 0


@pytest.mark.parametrize("call", [
    lambda p, w: io.getsectiondatafromfile(p, w),
    lambda p, w: io.getmaterialdatafromfile(p, w, 1, 1),
])
def test_paths_longer_than_their_fields_are_refused(tmp_path, call):
    long = "/" + "y" * 256
    with pytest.raises(_taviro.__taviro_error, match="filepath"):
        call(long, str(tmp_path))
    with pytest.raises(_taviro.__taviro_error, match="workspace"):
        call("", long)
    assert md.matidlist is None and md.peprops is None


# ================================================================ data lines in every card

# A comma with blanks on either side is one separator; an empty value between
# two commas reads 0, a trailing comma adds one.
SEPARATED_LINES = {
    "70000 , 0.3": [70000, 0.3],
    "1 ,2 , 3": [1, 2, 3],
    "1,,3": [1, 0, 3],
    "1, ,3": [1, 0, 3],
    "1,2,": [1, 2, 0],
    "\t1\t,\t2 ,3": [1, 2, 3],
}

# Each card with the line as a data line, and the values that card stores
# from it (the table extents follow the counting passes).
def step_line(d, line):
    (d / "StepCard.zqv").write_text(f"+Cycle\n{line}\n++End Step\n")
    io.getstepdatafromfile("", str(d), 1)
    return _taviro.shokriehdata.cycleprops[:, 0]


def section_line(d, line):
    read_section(d, f"++Begin Section, SECID=1\n+Orientation\n{line}\n++End Section\n")
    return sd.plyorientation[:, 0]


def material_line(d, line):
    read_section(d, "++Begin Section, SECID=1\n+Material\n1\n++End Section\n")
    read_material(d, block(1, f"+Fracture\n{line}\n"), 1, 1)
    return md.pfprops[:, 0, 0]


def damage_line(d, line):
    _taviro.damagedata.ndmg = 0
    (d / "DamageCard.zqv").write_text(f"++Begin Damage, DMGID=1\n+Table, LayID=1, TYPE=Fiber\n{line}\n++End Damage\n")
    io.getdamagedatafromfile("", str(d), 1, 1)
    return _taviro.damagedata.dmgpoints[:, 0, 1, 0]


@pytest.mark.parametrize("line,want", SEPARATED_LINES.items(), ids=list(SEPARATED_LINES))
@pytest.mark.parametrize("read_line", [step_line, section_line, material_line, damage_line],
                         ids=["step", "section", "material", "damage"])
def test_data_line_separators_in_every_card(tmp_path, read_line, line, want):
    np.testing.assert_array_equal(read_line(tmp_path, line), want)
    assert err.errstat == 0


def test_isotropic_elastic_line_with_a_blank_before_the_comma(tmp_path):
    two_ply_model(tmp_path, (1,))
    read_material(tmp_path, block(1, "+Elastic\n70000 , 0.3\n"))
    g = 70000 / (2 * (1 + 0.3))
    np.testing.assert_allclose(md.peprops[:, 0, 0], [70000] * 3 + [0.3] * 3 + [g] * 3, rtol=1e-15)
    assert err.errstat == 0


# ================================================================ "+Strength" before a keyword line

STRENGTH_MSG = "Error: No value line after +Strength in section 11."


def test_strength_refuses_a_keyword_line_and_leaves_it_to_be_read(tmp_path):
    read_section(tmp_path, "++Begin Section, SECID=11\n+Orientation\n0 90\n+Strength\n++End Section\n"
                 "++Begin Section, SECID=12\n+Orientation\n45 -45 30\n+Strength\n\n   \n\t\n650\n++End Section\n")
    assert list(sd.secidlist) == [11, 12]
    np.testing.assert_array_equal(sd.plyorientation, [[0, 45], [90, -45], [0, 30]])
    np.testing.assert_array_equal(sd.xcstrength, [0.0, 650.0])
    assert err.errstat == -2 and error_message() == STRENGTH_MSG
    assert err.errintv[0] == 4   # the "+Strength" line
    assert io.getfreeunitnumber(1, 120) == 1


@pytest.mark.parametrize("after", ["*Heading\n++End Section\n", "", "\n\n"])
def test_strength_without_a_value_line_before_a_deck_line_or_the_end(tmp_path, after):
    read_section(tmp_path, "++Begin Section, SECID=11\n+Orientation\n0\n+Strength\n" + after)
    np.testing.assert_array_equal(sd.xcstrength, [0.0])
    assert err.errstat == -2 and error_message() == STRENGTH_MSG
    assert list(sd.secidlist) == [11]   # a section left open closes at the end of the file
