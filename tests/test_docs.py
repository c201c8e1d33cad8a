"""The user documentation stays true: every example runs, every runnable
block of docs/ prints what the page shows, and the vector layouts that the
pages table (marked <!-- layout: name -->) are those of the routines."""
import importlib.util
import json
import math
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import _taviro

ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
EXAMPLES = sorted((ROOT / "examples").glob("*.py"))
# The guide's pages and the reference's.
PAGES = sorted(p for p in [*DOCS.glob("*.md"), *DOCS.glob("reference/*.md")] if "```python run" in p.read_text())


def child_env():
    """The environment of a child process: this test's module on its path."""
    env = dict(os.environ)
    where = {str(Path(m.__file__).resolve().parent) for m in (_taviro,)}
    env["PYTHONPATH"] = os.pathsep.join([*where, env.get("PYTHONPATH", "")])
    env["MPLBACKEND"] = "Agg"
    return env


# ---------------------------------------------------------------------------
# Examples and runnable blocks.

@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.name)
def test_example_runs(example, tmp_path):
    """Through docblocks.py, which runs the example as python3 would and
    fails when it ends with a report in the error record."""
    run = subprocess.run([sys.executable, str(ROOT / "tests" / "docblocks.py"), "--example", str(example)],
                         cwd=tmp_path, env=child_env(), capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip()


def test_pages_name_every_example():
    guide = (DOCS / "guide.md").read_text()
    for example in EXAMPLES:
        assert f"`{example.name}`" in guide, example.name


@pytest.mark.parametrize("page", PAGES, ids=lambda p: str(p.relative_to(DOCS)))
def test_runnable_blocks_print_what_the_page_shows(page, tmp_path):
    result = tmp_path / "blocks.json"
    run = subprocess.run([sys.executable, str(ROOT / "tests" / "docblocks.py"), str(page), f"--json={result}"],
                         cwd=tmp_path, env=child_env(), capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    records = json.loads(result.read_text())[str(page)]
    assert records, "no runnable block"
    for rec in records:
        where = f"{page.name}, block at line {rec['line']}"
        assert rec["error"] is None, f"{where} failed:\n{rec['error']}"
        assert rec["errstat"] == 0, f"{where} leaves a report in the error record: {rec['errstat']} " \
                                    f"\"{rec['errstring']}\" (clear it with errorhandling.rsxerr(True))"
        if rec["actual"]:
            assert rec["expected"] is not None, f"{where} prints but shows no output block"
        assert rec["expected"] in (None, rec["actual"]), (
            f"{where}: output differs (python3 tests/docblocks.py --update {page.relative_to(ROOT)})\n"
            f"--- page\n{rec['expected']}--- run\n{rec['actual']}")


def test_a_report_left_in_the_record_is_named(tmp_path):
    """The check itself: the block and the example line that leave a report
    are named; the next block is judged on its own."""
    singular = "_taviro.math.matrixinverse(np.ones((2, 2)))\n"
    page = tmp_path / "page.md"
    page.write_text("```python run\nimport numpy as np\nimport _taviro\n```\n\n```python run\n" + singular
                    + "```\n\n```python run\nprint(int(_taviro.errorhandling.errstat))\n```\n")
    result = tmp_path / "blocks.json"
    subprocess.run([sys.executable, str(ROOT / "tests" / "docblocks.py"), str(page), f"--json={result}"],
                   cwd=tmp_path, env=child_env(), check=True, timeout=120)
    records = json.loads(result.read_text())[str(page)]
    assert [(r["line"], r["errstat"], r["actual"]) for r in records] == [(1, 0, ""), (6, -2, ""), (10, 0, "0\n")]
    assert records[1]["errstring"] == "Matrix inverse becomes numerically singular!"
    example = tmp_path / "examples" / "leaves.py"
    example.parent.mkdir()
    example.write_text("import numpy as np\nimport _taviro\n\n\ndef invert():\n    " + singular
                       + "\n\ninvert()\nprint('done')\n")
    run = subprocess.run([sys.executable, str(ROOT / "tests" / "docblocks.py"), "--example", str(example)],
                         cwd=tmp_path, env=child_env(), capture_output=True, text=True, timeout=120)
    assert run.returncode == 1 and run.stdout == "done\n"
    assert 'ends with a report in the error record: -2 "Matrix inverse becomes numerically singular!", first ' \
           "recorded at examples/leaves.py:6, called from examples/leaves.py:9" in run.stderr


def test_lines_the_library_prints_are_compared(tmp_path):
    """What the library writes to the process's standard output counts as
    the block's output, in order with Python's lines: a block whose output
    block leaves such a line out fails."""
    call = ("import numpy as np\nimport _taviro\ndg = _taviro.degradation\nprint('before')\n"
            "dg.suddendegradation_viscouse(np.ones(9), np.ones(9), np.ones(9), np.ones(9), np.ones(6), np.ones(9),"
            " 1.0, 1.0, np.ones(2), 0.2, np.array(1.0), 0.3, 0.1)\nprint('after')\n")
    for shown, passes in (("before\nafter\n", False), (None, True)):
        page = tmp_path / "page.md"
        page.write_text("```python run\n" + call + "```\n" + ("" if shown is None else f"\n```output\n{shown}```\n"))
        result = tmp_path / "blocks.json"
        run = subprocess.run([sys.executable, str(ROOT / "tests" / "docblocks.py"), str(page)]
                             + ([] if shown else ["--update"]), cwd=tmp_path, env=child_env(), capture_output=True,
                             text=True, timeout=120)
        assert (run.returncode == 0) == passes, run.stderr
        assert run.stdout == ""
    lines = page.read_text().split("```output\n")[1].split("```")[0].splitlines()
    assert lines[0] == "before" and lines[-1] == "after"
    assert lines[1].strip() == "Get regularised degradation factor" and len(lines) == 5


def load_example(name):
    spec = importlib.util.spec_from_file_location(name, ROOT / "examples" / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    sys.path.insert(0, str(ROOT / "examples"))
    try:
        spec.loader.exec_module(module)
    finally:
        sys.path.remove(str(ROOT / "examples"))
    return module


def test_card_examples_are_the_ones_the_job_runs():
    """The four cards of cards.md are those of examples/card_job.py."""
    job = load_example("card_job")
    text = (DOCS / "cards.md").read_text()
    for card, value in job.CARDS.items():
        name = re.sub(r"(?<!^)([A-Z])", r"_\1", card).upper()  # StepCard -> STEP_CARD
        found = re.search(name + r' = """\\\n(.*?)"""', text, re.S)
        assert found and found.group(1) == value, card


# ---------------------------------------------------------------------------
# Layout tables.

def layout_tables():
    """{name: rows} of every table marked <!-- layout: name -->; a row is
    the list of its cells with backticks removed."""
    tables = {}
    for page in DOCS.glob("*.md"):
        lines = page.read_text().splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"<!-- layout: ([\w-]+) -->", line)
            if not m:
                continue
            rows = []
            for row in lines[i + 3:]:  # after the header and the rule
                if not row.startswith("|"):
                    break
                rows.append([c.strip().replace("`", "") for c in row.strip().strip("|").split("|")])
            assert m.group(1) not in tables, f"layout {m.group(1)} twice"
            tables[m.group(1)] = rows
    return tables


TABLES = layout_tables()


def names(layout):
    """Slot -> name of a table whose first column is the 1-based slot."""
    rows = TABLES[layout]
    assert [int(r[0]) for r in rows] == list(range(1, len(rows) + 1)), layout
    return [r[1] for r in rows]


CHECKED = set()


def checks(layout):
    def register(fn):
        CHECKED.add(layout)
        return pytest.mark.skipif(layout not in TABLES, reason="no such table")(fn)
    return register


def test_every_layout_table_is_checked():
    import test_docs_elements  # noqa: F401  (the tables of elements.md register there)
    assert set(TABLES) == CHECKED


@checks("orders")
def test_component_orders():
    q = np.array([[11.0, 12.0, 13.0], [12.0, 22.0, 23.0], [13.0, 23.0, 33.0]])
    routine = {"Nye": _taviro.lamina.nyenotation, "Voigt": _taviro.lamina.voigtnotation,
               "cyclic": _taviro.lamina.cyclicnotation}
    rows = {r[0]: [float(v) for v in r[1].split(",")] for r in TABLES["orders"]}
    assert set(rows) == set(routine)
    for name, order in rows.items():
        np.testing.assert_array_equal(routine[name](q), order)


PLY = np.array([140000.0, 9000.0, 8000.0, 0.3, 0.25, 0.45, 4600.0, 4200.0, 3100.0])


@checks("ply-elastic")
def test_ply_elastic_vector():
    v = dict(zip(names("ply-elastic"), PLY))
    s = _taviro.lamina.getnyecompliancematrix(PLY, 6)  # Nye order 11, 22, 33, 12, 13, 23
    expect = {(0, 0): 1 / v["E1"], (1, 1): 1 / v["E2"], (2, 2): 1 / v["E3"], (0, 1): -v["nu12"] / v["E1"],
              (0, 2): -v["nu13"] / v["E1"], (1, 2): -v["nu23"] / v["E2"], (3, 3): 1 / v["G12"],
              (4, 4): 1 / v["G13"], (5, 5): 1 / v["G23"]}
    for (i, j), value in expect.items():
        assert s[i, j] == pytest.approx(value, rel=1e-12), (i, j)


@checks("ply-strength")
def test_ply_strength_vector():
    slots = names("ply-strength")
    strength = np.array([1100.0, 41.0, 43.0, 900.0, 210.0, 230.0, 71.0, 73.0, 53.0, 67.0])
    x = dict(zip(slots, strength))
    ps = np.asfortranarray(np.tile(strength[:, None, None], (1, 2, 1)))
    pe = np.asfortranarray(np.tile(PLY[:, None, None], (1, 2, 1)))
    orient, thick = np.zeros((2, 1), order="F"), np.ones((2, 1), order="F")
    pd = np.full((1, 2, 1), np.finfo(float).max, order="F")
    dmg = _taviro.damage

    def stress(**components):
        s = np.zeros(6)
        for k, v in components.items():
            s[["s11", "s22", "s33", "s12", "s13", "s23"].index(k)] = v
        return s

    def general(flag, **c):
        return dmg.generalfailure(stress(**c), ps, orient, 1, 1, flag)[1]

    def matrix(flag, **c):
        return dmg.matrixcracking(stress(**c), pe, ps, pd, orient, 1, 1, flag)[1]

    assert general(1, s11=1.0) == pytest.approx(1 / x["Xt11"])      # max stress, tension
    assert general(1, s11=-1.0) == pytest.approx(1 / x["Xc11"])     # and compression
    assert general(2, s13=1.0) == pytest.approx(1 / x["X13"])       # quadratic nominal
    assert matrix(6, s22=1.0) == pytest.approx(1 / x["Xt22"])       # Chang-Chang
    assert matrix(6, s22=-1.0) == pytest.approx(1 / x["Xc22"])
    assert matrix(6, s12=1.0) == pytest.approx(1 / x["X12"] ** 2)
    assert matrix(5, s23=1.0) == pytest.approx(1 / x["X23"])        # Chai
    assert general(8, s33=x["Xt33"]) == pytest.approx(1.0)          # polynomial, through thickness
    assert general(8, s33=-x["Xc33"]) == pytest.approx(1.0)
    s13 = stress(s13=1.0)
    rdel = dmg.delamination(0.0, s13, s13, pe, ps, orient, thick, 1, 1, 5)[1]  # Hashin delamination
    assert rdel == pytest.approx(1 / x["ILSS"])


@checks("evaluator-elastic")
def test_evaluator_elastic_rows():
    """A row of peprops is read by a flag exactly when changing it (in both
    plies) changes the flag's effort on some of a set of stress states."""
    read = {int(r[0]): set(re.findall(r"(fibre|matrix|delamination) (\d+)", r[2])) for r in TABLES["evaluator-elastic"]}
    strength = np.array([1100.0, 41.0, 43.0, 900.0, 210.0, 230.0, 71.0, 73.0, 53.0, 67.0])
    ps = np.asfortranarray(np.tile(strength[:, None, None], (1, 2, 1)))
    orient, thick = np.array([[0.0], [45.0]]), np.ones((2, 1))
    pd = np.full((1, 2, 1), np.finfo(float).max, order="F")
    states = np.random.default_rng(1).uniform(-1.0, 1.0, (40, 6)) * [1500.0, 150.0, 150.0, 100.0, 100.0, 100.0]
    dmg = _taviro.damage
    calls = {"fibre": (range(1, 14), lambda f, pe, s: dmg.fiberbreakage(s, pe, ps, orient, 1, 1, f)[1]),
             "matrix": (range(1, 16), lambda f, pe, s: dmg.matrixcracking(s, pe, ps, pd, orient, 1, 1, f)[1]),
             "delamination": (range(1, 8), lambda f, pe, s: dmg.delamination(s[2], s, s[::-1].copy(), pe, ps, orient,
                                                                             thick, 1, 1, f)[1])}
    for row in range(1, 10):
        found = set()
        for family, (flags, call) in calls.items():
            for flag in flags:
                pe = np.asfortranarray(np.tile(PLY[:, None, None], (1, 2, 1)))
                base = [call(flag, pe, s) for s in states]
                pe[row - 1] *= 1.3
                if not np.array_equal([call(flag, pe, s) for s in states], base, equal_nan=True):
                    found.add((family, str(flag)))
        assert found == read[row], row


@checks("section-strain")
def test_section_strain_columns():
    assert [r[1] for r in TABLES["section-strain"]] == ["bottom", "middle", "top"]
    assert [r[0] for r in TABLES["section-strain"]] == ["3i − 2", "3i − 1", "3i"]
    # A pure curvature on two plies of thickness 1: strain 11 = kappa z.
    strain = _taviro.laminate.getsectionstrain([0, 0, 0, 1.0, 0, 0], [0.0, 0.0], [1.0, 1.0])
    np.testing.assert_allclose(strain[0], [-1.0, -0.5, 0.0, 0.0, 0.5, 1.0], atol=1e-15)


FIBRE5 = {"E1f": 230000.0, "E2f": 15000.0, "G12f": 24000.0, "G23f": 5030.0, "nu12f": 0.25}
MATRIX = {"Em": 3500.0, "num": 0.35}


def matrix_vector():
    return [MATRIX[n] for n in names("matrix-2")]


@checks("fibre-4")
def test_closed_form_rules_fibre_vector():
    fibre = [FIBRE5[n] for n in names("fibre-4")]
    out = dict(zip(names("rule-4"), _taviro.micromechanic.ruleofmixture(fibre, matrix_vector(), 0.6)))
    em, num = MATRIX["Em"], MATRIX["num"]
    gm = em / (2 * (1 + num))
    assert out["E1"] == pytest.approx(0.6 * FIBRE5["E1f"] + 0.4 * em)
    assert out["E2"] == pytest.approx(FIBRE5["E2f"] * em / (0.6 * em + 0.4 * FIBRE5["E2f"]))
    assert out["G12"] == pytest.approx(FIBRE5["G12f"] * gm / (0.6 * gm + 0.4 * FIBRE5["G12f"]))
    assert out["nu12"] == pytest.approx(0.6 * FIBRE5["nu12f"] + 0.4 * num)


@checks("rule-4")
def test_closed_form_rules_results():
    fibre = [FIBRE5[n] for n in names("fibre-4")]
    for rule in ("ruleofmixture", "halpintsai", "hopkinschamis", "puck", "abolinsh"):
        out = dict(zip(names("rule-4"), getattr(_taviro.micromechanic, rule)(fibre, matrix_vector(), 0.0)))
        assert out["E1"] == pytest.approx(MATRIX["Em"]) and out["nu12"] == pytest.approx(MATRIX["num"]), rule
        assert out["G12"] == pytest.approx(MATRIX["Em"] / (2 * (1 + MATRIX["num"]))), rule


@checks("matrix-2")
def test_matrix_vector():
    out = _taviro.micromechanic.ruleofmixture([230000.0, 15000.0, 24000.0, 0.25], matrix_vector(), 0.0)
    assert out[0] == pytest.approx(MATRIX["Em"]) and out[3] == pytest.approx(MATRIX["num"])


@checks("fibre-5")
def test_mean_field_fibre_vector():
    """At vf = 1 the stiffness average is the fibre itself."""
    fibre = [FIBRE5[n] for n in names("fibre-5")]
    out = dict(zip(names("mean-field-9"), _taviro.micromechanic.voigt(fibre, matrix_vector(), 1.0)))
    expect = {"E1": "E1f", "E2": "E2f", "E3": "E2f", "G23": "G23f", "G13": "G12f", "G12": "G12f",
              "nu13": "nu12f", "nu12": "nu12f"}
    for name, source in expect.items():
        assert out[name] == pytest.approx(FIBRE5[source], rel=1e-10), name
    assert out["nu23"] == pytest.approx(FIBRE5["E2f"] / (2 * FIBRE5["G23f"]) - 1, rel=1e-10)


@checks("mean-field-9")
def test_mean_field_result_order():
    """The order of getengconstsfromcompliancematrix, which the schemes
    return, on an orthotropic compliance in Voigt order."""
    c = dict(E1=140000.0, E2=9000.0, E3=8000.0, G23=3100.0, G13=4200.0, G12=4600.0, nu23=0.45, nu13=0.25,
             nu12=0.3)
    s = np.zeros((6, 6))
    s[0, 0], s[1, 1], s[2, 2] = 1 / c["E1"], 1 / c["E2"], 1 / c["E3"]
    s[0, 1] = s[1, 0] = -c["nu12"] / c["E1"]
    s[0, 2] = s[2, 0] = -c["nu13"] / c["E1"]
    s[1, 2] = s[2, 1] = -c["nu23"] / c["E2"]
    s[3, 3], s[4, 4], s[5, 5] = 1 / c["G23"], 1 / c["G13"], 1 / c["G12"]
    eng = _taviro.micromechanic.getengconstsfromcompliancematrix(s)
    np.testing.assert_allclose(eng, [c[n] for n in names("mean-field-9")], rtol=1e-12)
    mt = _taviro.micromechanic.moritanaka(list(FIBRE5.values()), matrix_vector(), 0.6)
    out = dict(zip(names("mean-field-9"), mt))
    assert out["E2"] == pytest.approx(out["E3"]) and out["G12"] == pytest.approx(out["G13"])
    assert out["E1"] > 100000.0 > out["G12"] > out["G23"] and out["nu23"] > out["nu12"]


@checks("degradation-9")
def test_degradation_factors():
    factors = np.arange(2.0, 11.0)
    d = _taviro.degradation.getnyedegradationmatrix(factors, 6)
    for (slot, name, entries), value in zip(TABLES["degradation-9"], factors):
        for i, j in re.findall(r"\((\d),(\d)\)", entries):
            assert d[int(i) - 1, int(j) - 1] == value, name


@checks("damage-state-10")
def test_damage_state_vector():
    slots = names("damage-state-10")
    degrf = dict(zip(names("degradation-9"), [0] * 9))

    def factors(name, rdisc=0.5):
        dds = np.zeros(10)
        dds[slots.index(name)] = 1.0
        return dict(zip(degrf, _taviro.degradation.falcomdegradation(dds, rdisc, 5, 1)))

    fibre, matrix = factors("fffiber"), factors("ffmatrix")
    assert fibre["de11"] < 1.0 and matrix["de11"] == 1.0 and matrix["de22"] < 1.0
    delam = factors("ffdelaml")
    assert delam["dg13"] < 1.0 and delam["dg23"] < 1.0 and delam["de11"] == 1.0
    assert all(v == 0.5 for v in factors("ffbuckled").values())
    assert all(v < 1e-10 for v in factors("ffcorecompr").values())


@checks("step-kinds")
def test_step_kinds(tmp_path):
    rows = TABLES["step-kinds"]
    keys = {int(r[0]): r[1].split()[0] for r in rows}
    deck = "".join(f"*Step, name=S{k}, {key}\n" for k, key in keys.items()) + "*Step, name=plain\n"
    (tmp_path / "job.inp").write_text(deck)
    _taviro.jobdata.jobfilepath = str(tmp_path / "job").ljust(256)
    _taviro.jobdata.joboutdir = str(tmp_path).ljust(256)
    top = _taviro.toplevel
    top.uexternaldb_iocontrol(0, 0, np.zeros(2), 0.0, 0, 0)
    try:
        assert int(_taviro.errorhandling.errstat) == 0
        np.testing.assert_array_equal(_taviro.jobdata.stepid, [*keys, 1])  # a step without a key: fatigue
    finally:
        top.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)


@checks("umat-lamina-props")
def test_lamina_material_property_counts():
    counts = [int(r[0]) for r in TABLES["umat-lamina-props"]]
    assert counts == [1, 2, 5, 9]
    lists = {2: [70000.0, 0.33], 5: [140000.0, 9000.0, 4600.0, 3100.0, 0.3], 9: list(PLY)}
    eye = np.eye(3, order="F")
    z = np.zeros(6)
    for n, props in lists.items():
        out = _taviro.toplevel.umat_lamina(
            z, np.zeros(6), 0.0, 0.0, 0.0, 0.0, z, z, 0.0, z, np.full(6, 1e-3), np.zeros(2), 1.0, 293.0, 0.0,
            np.zeros(1), np.zeros(1), "PLY", 3, 3, np.array(props), np.zeros(3), eye, 1.0, 1.0, eye, eye, 1, 1,
            1, 1, np.array([1, 1, 0, 0], np.int32), 1)
        c = _taviro.lamina.getnyestiffnessmatrix(_taviro.lamina.getnyeproperties(props), 6)
        np.testing.assert_allclose(out[2], c, rtol=1e-14, err_msg=str(n))


@checks("point-record")
def test_point_record_slots(tmp_path):
    """The record of examples/card_job.py after the 90 degree ply failed."""
    slot = {}
    for r in TABLES["point-record"]:
        first = int(r[0].replace("-", ",").split(",")[0])
        slot[r[1]] = first
    job = load_example("card_job")
    try:
        start, records = job.run_job(tmp_path)
    finally:
        _taviro.toplevel.uexternaldb_iocontrol(3, 0, np.zeros(2), 0.0, 0, 0)  # no job left behind
    assert int(_taviro.errorhandling.errstat) == 0
    last = len(job.STRAINS)
    failed = records[(2, last, 2, 2)]     # ply 2 (90 degrees) of the point outside the damage outline
    sound = records[(2, last, 2, 1)]
    inside = records[(1, 1, 1, 2)]        # ply 2 inside the damage card's matrix ellipse
    at = lambda rec, name: rec[slot[name] - 1]
    assert slot["stress"] == 1 and at(failed, "stress") > 0.0 and failed[1] > 40.0  # s22 beyond Xt22
    assert at(failed, "matrix flag") == 1.0 and at(sound, "matrix flag") == 0.0
    assert at(failed, "matrix effort") == pytest.approx(failed[1] / 40.0, rel=1e-3)
    assert at(failed, "fibre flag") == 0.0 and 0.0 < at(failed, "fibre effort") < 1.0
    assert at(inside, "matrix flag") == 1.0 and at(inside, "general flag") == 0.0
    assert at(failed, "layer") == 2.0 and at(sound, "layer") == 1.0 and at(failed, "section") == 1.0
    assert at(failed, "fracture angle") == pytest.approx(math.pi / 2, abs=1e-3)
    assert at(sound, "fracture angle") == -1.0
    assert at(failed, "state code") == 40.0
    assert at(failed, "knock-down") == 1.0 and at(failed, "fibre residual") == 1.0
    assert at(failed, "marker") == np.finfo(float).max
