"""The box-beam report and dump files.

Golden files (tests/data/boxbeam) hold the report of a small two-cell box
and of an open channel, with `druck` alone and with `exdru`; they were
written by this library and checked as follows (see `test_golden_numbers`):
the section values printed in them are compared with closed forms (axial
stiffness, bending stiffnesses of the rectangular box, shear centre of the
channel 3 b^2 / (6 b + h) from the web, Bredt-Batho torsional stiffness of
the two-cell box, whose web carries nothing by symmetry, and the constant
torque flow MX / 2A of its outer walls).  Regenerate them with
TAVIRO_REGENERATE_GOLDEN=1 after a deliberate change of the report.
"""
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import _taviro
import _taviro_boxmodel as bm
from boxsection import load, open_chain, results, wall_ends

eh = _taviro.errorhandling
GOLDEN = pathlib.Path(__file__).parent / "data" / "boxbeam"


@pytest.fixture
def files(tmp_path):
    """Report paths in a temporary directory; print control restored after."""
    _taviro.boxbeamio.box_initialize()
    saved = (bool(bm.steuer.druck), bool(bm.steuer.exdru), int(bm.steuer.klog))
    report, dump = tmp_path / "report.txt", tmp_path / "dump.txt"
    bm.path.csinfopath = str(report).encode().ljust(240)
    bm.path.vbinfopath = str(dump).encode().ljust(240)
    bm.steuer.klog = 11
    yield report, dump
    bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog = saved
    _taviro.boxbeamio.box_initialize()


def two_cell_box():
    caps = [(0, 0, 1.0, 0.1), (2, 0, 1.0, 0.1), (4, 0, 1.0, 0.1), (4, 1, 1.0, 0.1), (2, 1, 1.0, 0.1), (0, 1, 1.0, 0.1)]
    walls = [(1, 2, 0.5, 1.0, 0.2), (2, 3, 0.5, 1.0, 0.2), (3, 4, 0.5, 1.0, 0.2), (4, 5, 0.5, 1.0, 0.2),
             (5, 6, 0.5, 1.0, 0.2), (6, 1, 0.5, 1.0, 0.2), (2, 5, 0.5, 1.0, 0.2)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 5, 6], [2, 3, 4, 5]], "loads": {"qmx": 2.0}}


def channel():
    # Web of height 2 on the z axis, flanges of width 1 towards +y, uniform
    # walls; shear load 1 along z through the shear centre (y = -3/8).
    caps = [(1.0, 1.0, 0.0, 0.0), (0.0, 1.0, 0.0, 0.0), (0.0, -1.0, 0.0, 0.0), (1.0, -1.0, 0.0, 0.0)]
    walls = [(1, 2, 1.0, 0.4, 1.0), (2, 3, 1.0, 0.4, 1.0), (3, 4, 1.0, 0.4, 1.0)]
    return {"caps": caps, "walls": walls, "cells": [], "loads": {"qqz": 1.0, "qmx": -0.375}}


def analyse_with_report(sec, druck=True, exdru=False):
    load(sec)
    bm.steuer.druck, bm.steuer.exdru = druck, exdru
    _taviro.boxbeamio.box_getxsection()


CASES = [("two_cell", two_cell_box, False), ("two_cell", two_cell_box, True),
         ("channel", channel, False), ("channel", channel, True)]


@pytest.mark.parametrize("name,make,exdru", CASES, ids=[f"{c[0]}-{'exdru' if c[2] else 'druck'}" for c in CASES])
def test_golden_reports(name, make, exdru, files):
    report, dump = files
    analyse_with_report(make(), exdru=exdru)
    assert eh.errstat == 0
    stem = f"{name}_{'exdru' if exdru else 'druck'}"
    got = {"report": report.read_bytes()}
    if exdru:
        got["dump"] = dump.read_bytes()
    else:
        assert not dump.exists()
    for kind, data in got.items():
        golden = GOLDEN / f"{stem}.{kind}.txt"
        if os.environ.get("TAVIRO_REGENERATE_GOLDEN"):
            golden.write_bytes(data)
        assert data == golden.read_bytes(), golden.name


def value(text, label):
    """The D16.9 number printed after `label`."""
    m = re.search(re.escape(label) + r"\s*(-?\d?\.\d{9}[D+-]\+?-?\d+)", text)
    assert m, label
    return float(m.group(1).replace("D", "E").replace("E+-", "E-")) if "D" in m.group(1) else float(m.group(1))


def test_golden_numbers():
    box = (GOLDEN / "two_cell_druck.report.txt").read_text()
    # Axial stiffness: six caps of 1 and 11 units of wall length at 0.5.
    assert value(box, "STEIFIGKEITSMOMENTE 2.GRADES:   DYY =") == pytest.approx(
        6 * 0.25 + 0.5 * (2 * 4 * 0.25 + 3 / 12.0), rel=5e-9)  # caps at 0.5, skins, three webs of height 1
    assert value(box, "DZZ* =") == pytest.approx(
        4 * 4.0 + 0.5 * (2 * 4 ** 3 / 12.0 + 2 * 4.0), rel=5e-9)  # caps at 0 and +-2, skins, webs at +-2
    assert value(box, "YM =") == pytest.approx(2.0, rel=5e-9)
    assert value(box, "ZM =") == pytest.approx(0.5, rel=5e-9)
    # Torsion: by symmetry the middle web carries nothing, so the outer
    # boundary is a single Bredt-Batho cell of area 4 and flexibility 10.
    assert value(box, "TORSIONSSTEIFIGKEIT DT =") == pytest.approx(4 * 4.0 ** 2 / 10.0, rel=5e-9)
    assert value(box, "SPEZIFISCHE VERDREHUNG THETA =") == pytest.approx(2.0 / 6.4, rel=5e-9)
    flows = [line.split() for line in box.splitlines() if re.match(r"^ +1 +0\.2", line)]
    assert flows and float(flows[-1][1].replace("D", "E")) == pytest.approx(2.0 / 8.0, rel=5e-9)
    chan = (GOLDEN / "channel_druck.report.txt").read_text()
    assert value(chan, "YM =") == pytest.approx(-3 / 8, rel=5e-9)
    assert value(chan, "ZM =") == pytest.approx(0.0, abs=1e-12)
    assert "TORSIONSSTEIFIGKEIT DT = 0.000000000D+00" in chan


def test_no_report_without_druck(files):
    report, dump = files
    bm.steuer.exdru = True
    analyse_with_report(two_cell_box(), druck=False, exdru=True)
    assert eh.errstat == 0 and not report.exists() and not dump.exists()


def test_druck_alone_leaves_out_the_extended_sections(files):
    report, dump = files
    analyse_with_report(two_cell_box())
    text = report.read_text()
    for extended in ("DEHNSTEIFIGKEIT", "SSTYK", "KONTROLLAUSDRUCK", "LOESUNGEN", "FEHLERVEKTOR", "SPX ="):
        assert extended not in text
    for always in ("GURTPARAMETER", "SCHUBMITTELPUNKTS", "SPEZIFISCHE VERDREHUNG", "AEQUIVALENTE KNOTENKRAEFTE"):
        assert always in text
    assert not dump.exists()


def test_open_section_lines(files):
    report, _ = files
    analyse_with_report(channel())
    lines = report.read_text().splitlines()
    assert "0DRILLWINKEL KANN NICHT BERECHNET WERDEN, DA OFFENES PROFIL \"KEINE\" DRILLSTEIFIGKEIT BESITZT." in lines
    assert not any("THETA" in line for line in lines)
    assert "                          TORSIONSSTEIFIGKEIT DT = 0.000000000D+00  (K * L**2)" in lines


def test_second_analysis_appends_a_second_report(files):
    report, dump = files
    analyse_with_report(two_cell_box(), exdru=True)
    first, first_dump = report.read_bytes(), dump.read_bytes()
    _taviro.boxbeamio.box_getxsection()
    assert report.read_bytes() == first + first
    assert dump.read_bytes() == first_dump + first_dump


def test_dump_moves_to_a_new_path(files, tmp_path):
    report, dump = files
    analyse_with_report(two_cell_box(), exdru=True)
    once = dump.read_bytes()
    other = tmp_path / "other_dump.txt"
    bm.path.vbinfopath = str(other).encode().ljust(240)
    _taviro.boxbeamio.box_getxsection()
    assert dump.read_bytes() == once and other.read_bytes() == once


def test_cap_numbers_from_100_print_as_stars(files):
    report, _ = files
    sec = open_chain(np.random.default_rng(2), 101)
    load(sec, capacity=128)
    bm.steuer.druck, bm.steuer.exdru = True, False
    _taviro.boxbeamio.box_getxsection()
    assert eh.errstat == 0
    w = sec["walls"][99]  # wall 100 joins caps 100 and 101
    rows = [line for line in report.read_text().splitlines() if re.match(r"^ +100 +", line) and len(line) == 88]
    assert len(rows) == 3  # x, y and z tables
    want_end = "**" if w[1] >= 100 else f"{w[1]:2d}"
    assert all(row.endswith(want_end) for row in rows)
    assert all(row[7:17] == f"{w[0]:10d}" for row in rows)


def test_failed_solve_prints_the_failure_line(files):
    report, _ = files
    from test_boxbeam_flows import degenerate_cell
    analyse_with_report(degenerate_cell(1.0))
    assert eh.errstat == -2
    text = report.read_text()
    assert " ABBRUCH DER REDUKTION IN SCHRITT  3. PIVOTELEMENT IST ZU KLEIN" in text.splitlines()
    assert "TORSIONSSTEIFIGKEIT" not in text


@pytest.mark.parametrize("klog", [0, -5, 214748365])
def test_bad_report_unit_is_refused_and_writes_nothing(klog, files):
    report, dump = files
    bm.steuer.klog = klog
    analyse_with_report(two_cell_box(), exdru=True)
    assert eh.errstat == -2 and b"klog" in bytes(eh.errstring[()])
    assert not report.exists() and not dump.exists()
    assert float(bm.quer.dt) > 0  # the results are computed


def test_unwritable_path_is_recorded_and_the_results_computed(files, tmp_path):
    report, dump = files
    bm.path.csinfopath = str(tmp_path / "missing" / "report.txt").encode().ljust(240)
    analyse_with_report(two_cell_box(), exdru=True)
    assert eh.errstat == -2 and b"report file" in bytes(eh.errstring[()])
    assert not dump.exists()  # nothing is written anywhere else
    assert float(bm.quer.dt) == pytest.approx(6.4, rel=1e-12)


def test_unclosed_cell_writes_its_message_and_ends_with_status_1(tmp_path):
    report = tmp_path / "r.txt"
    script = textwrap.dedent(f"""
        import _taviro, _taviro_boxmodel as bm
        from boxsection import load
        from test_boxreport import two_cell_box
        sec = two_cell_box()
        sec["cells"][1] = [2, 3, 4, 6]
        load(sec)
        bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog = True, False, 3
        bm.path.csinfopath = {str(report).encode()!r}.ljust(240)
        _taviro.boxbeamio.box_getxsection()
    """)
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ.copy(),
                         cwd=os.path.dirname(__file__), timeout=120)
    assert res.returncode == 1 and res.stderr.strip().endswith("STOP 1")
    lines = report.read_text().splitlines()
    assert lines[-3:] == ["0   F E H L E R M E L D U N G:", "",
                          "     IN ZELLE   2  WURDE DIE WAND ZWISCHEN DEN GURTEN   4  UND   6  NICHT DEFINIERT !!"]


def test_small_capacities_print_zero_beyond_them(tmp_path):
    # Cell-table entries beyond a cap capacity below 4, and the dump's BI of
    # a wall numbered above the cap capacity, print 0.
    script = textwrap.dedent(f"""
        import _taviro, _taviro_boxmodel as bm
        from boxsection import load
        bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog = True, True, 5
        bm.path.csinfopath = {str(tmp_path / 'r.txt').encode()!r}.ljust(240)
        bm.path.vbinfopath = {str(tmp_path / 'd.txt').encode()!r}.ljust(240)
        tri = {{"caps": [(0, 0, 1, 0), (1, 0, 1, 0), (0, 1, 1, 0)],
               "walls": [(1, 2, 1, 1, 0), (2, 3, 1, 1, 0), (3, 1, 1, 1, 0)], "cells": [[1, 2, 3]]}}
        _taviro.boxbeamio.box_initialize(3, 3, 1)
        load(tri, capacity=3)
        _taviro.boxbeamio.box_getxsection()
        two = {{"caps": [(0, 0, 1, 0), (1, 0, 2, 0), (1, 1, 3, 0), (0, 1, 4, 0)],
               "walls": [(1, 2, 1, 1, 0), (2, 3, 1, 1, 0), (3, 4, 1, 1, 0), (4, 1, 1, 1, 0), (1, 3, 1, 1, 0)],
               "cells": [[1, 2, 3], [1, 3, 4]]}}
        _taviro.boxbeamio.box_initialize(5, 4, 2)
        g, w, z = bm.gurt, bm.wand, bm.zelle
        from boxsection import wall_ends
        g.ig, w.kw, z.az = 4, 5, 2
        for i, c in enumerate(two["caps"]):
            g.yi[i], g.zi[i], g.bi[i], g.myi[i] = c
        for k, wl in enumerate(two["walls"]):
            w.ig1[k], w.ig2[k], w.bk[k], w.gk[k], w.rhok[k] = wl
            w.yk0[k], w.zk0[k], w.yklk[k], w.zklk[k] = wall_ends(two, wl)
        for i, cell in enumerate(two["cells"]):
            z.iak[i] = 3
            z.ia[:3, i] = cell
        _taviro.boxbeamio.box_getxsection()
        print(int(_taviro.errorhandling.errstat))
    """)
    res = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ.copy(),
                         cwd=os.path.dirname(__file__), timeout=120)
    assert res.returncode == 0, res.stderr
    assert res.stdout.split() == ["0"]
    report = (tmp_path / "r.txt").read_text().splitlines()
    assert "  1       1       2       3       0" in report
    dump = (tmp_path / "d.txt").read_text().splitlines()
    bi = [line for line in dump if line.startswith(" BI ")]
    assert len(bi) == 3 + 5 and bi[-1] == " BI   0.0000000000000000     " and bi[-2] == " BI   4.0000000000000000     "


def nodal_tables(text, kw):
    """The x, y and z nodal-load tables of the report: per wall (ig1, three
    loads, ig2)."""
    tables, current = [], None
    for line in text.splitlines():
        if "AEQUIVALENTE KNOTENKRAEFTE" in line:
            current = []
            tables.append(current)
        elif current is not None and len(current) < kw and len(line) == 88:
            current.append([float(v.replace("D", "E")) for v in line[23:].split()[:3]])
    return np.array(tables)


@pytest.mark.parametrize("ncell", [0, 2])
def test_nodal_loads_sum_to_the_wall_flows(ncell, files):
    # Each wall's three nodal loads add up to its flows integrated along the
    # wall (Simpson's rule is exact for the quadratic flows): the normal
    # flows in x, the shear flows along the wall direction in y and z.
    from boxsection import multicell_box, wall_ends
    rng = np.random.default_rng(60 + ncell)
    sec = multicell_box(rng, ncell) if ncell else open_chain(rng, 6)
    sec["loads"] = {"qqx": 1.5, "qqy": -0.7, "qqz": 2.0, "qmy": 0.4, "qmz": -0.3}
    if ncell:
        sec["loads"]["qmx"] = 0.9
    report, _ = files
    analyse_with_report(sec)
    assert eh.errstat == 0
    kw = len(sec["walls"])
    p = nodal_tables(report.read_text(), kw)
    assert p.shape == (3, kw, 3)
    k = bm.kraft
    for w, wall in enumerate(sec["walls"]):
        y0, z0, y1, z1 = wall_ends(sec, wall)
        length = np.hypot(y1 - y0, z1 - z0)
        nx = length / 6 * (k.nx0[w] + 4 * k.nxl2[w] + k.nxl[w])
        t = length / 6 * (k.t0[w] + 4 * k.tl2[w] + k.tl[w])
        scale = 1e-8 * (abs(nx) + abs(t) + 1e-3)  # the table holds 9 digits
        assert p[0, w].sum() == pytest.approx(nx, abs=scale)
        assert p[1, w].sum() == pytest.approx(t * (y1 - y0) / length, abs=scale)
        assert p[2, w].sum() == pytest.approx(t * (z1 - z0) / length, abs=scale)


def test_pure_axial_force_nodal_loads(files):
    # Constant flow n along a wall of length L: loads L/30 (5, 20, 5) n.
    sec = two_cell_box()
    report, _ = files
    load(sec)
    _taviro.boxbeamio.box_getxsection()
    r = results()
    sec["loads"] = {"qqx": 3.0, "qmy": 3.0 * r["zs"], "qmz": -3.0 * r["ys"]}
    analyse_with_report(sec)
    p = nodal_tables(report.read_text(), 7)
    flow = 0.5 * 3.0 / r["bx"]
    lengths = [2, 2, 1, 2, 2, 1, 1]
    for w, length in enumerate(lengths):
        assert p[0, w] == pytest.approx(np.array([5, 20, 5]) * length / 30 * flow, rel=1e-8)
        assert np.abs(p[1:, w]).max() <= 1e-12


def polar_moments(text):
    """The two "MASSENTRAEGHEITSMOMENT UM LAENGSACHSE" values of a report:
    (about the mass centre, about the reference origin)."""
    centre = value(text, "( BEZ. AUF SCHWERPUNKT )\n" + " " * 45 + "IT  =")
    origin = value(text, "( BEZUGSSYSTEM )\n" + " " * 45 + "IT  =")
    return centre, origin


def lumped_cell(stiffness, masses):
    """A 200 x 100 cell of four caps and massless walls."""
    pos = [(0.0, 0.0), (200.0, 0.0), (200.0, 100.0), (0.0, 100.0)]
    caps = [(y, z, b, m) for (y, z), b, m in zip(pos, stiffness, masses)]
    walls = [(k, k % 4 + 1, 1e4, 4e3, 0.0) for k in range(1, 5)]
    return {"caps": caps, "walls": walls, "cells": [[1, 2, 3, 4]]}


@pytest.mark.parametrize("stiffness, masses", [
    ([1e7, 4e7, 1e7, 1e7], [1e-3, 1e-3, 1e-3, 4e-3]),   # mass centre apart from the stiffness centre
    ([1e7, 1e7, 1e7, 1e7], [2e-3, 2e-3, 2e-3, 2e-3]),   # both centres in the middle of the cell
])
def test_polar_mass_moments_about_the_mass_centre_and_the_origin(stiffness, masses, files):
    """Hand sums over the lumped masses: about the mass centre and about the
    reference origin, whatever the stiffness centre.  Where the centres
    coincide the values are those the report printed before (moments about
    the stiffness centre; the golden reports hold such sections too)."""
    report, _ = files
    sec = lumped_cell(stiffness, masses)
    analyse_with_report(sec)
    assert eh.errstat == 0
    m = np.array(masses)
    y, z = np.array([c[0] for c in sec["caps"]]), np.array([c[1] for c in sec["caps"]])
    yt, zt = (m @ y) / m.sum(), (m @ z) / m.sum()
    about_centre = m @ ((y - yt) ** 2 + (z - zt) ** 2)
    about_origin = m @ (y ** 2 + z ** 2)
    centre, origin = polar_moments(report.read_text())
    assert centre == pytest.approx(about_centre, rel=5e-9)
    assert origin == pytest.approx(about_origin, rel=5e-9)
    assert float(bm.quer.itt) == pytest.approx(about_centre, rel=1e-12)
    # The stiffness centre of caps and walls (E t times length at each wall's
    # middle).
    ends = np.array([wall_ends(sec, wall) for wall in sec["walls"]])
    wall_b = np.array([wall[2] for wall in sec["walls"]]) * np.hypot(ends[:, 2] - ends[:, 0], ends[:, 3] - ends[:, 1])
    b = np.r_[stiffness, wall_b]
    ys = (b @ np.r_[y, (ends[:, 0] + ends[:, 2]) / 2]) / b.sum()
    zs = (b @ np.r_[z, (ends[:, 1] + ends[:, 3]) / 2]) / b.sum()
    about_stiffness_centre = m @ ((y - ys) ** 2 + (z - zs) ** 2)
    if (ys, zs) == (yt, zt):
        assert centre == pytest.approx(about_stiffness_centre, rel=5e-9)
    else:
        assert about_centre == pytest.approx(71.4285714, rel=1e-8) and about_origin == pytest.approx(130.0)
        # what the report used to print as the moment about the centre
        assert about_stiffness_centre == pytest.approx(130.739266, rel=1e-8)


def heading_rows():
    """(German, printed) of the table of report headings in docs/boxbeam.md."""
    text = (pathlib.Path(__file__).parent.parent / "docs" / "boxbeam.md").read_text().splitlines()
    start = text.index("<!-- report-headings -->") + 3
    rows = []
    for line in text[start:]:
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        rows.append((cells[0], cells[-1]))
    return rows


# Where the text before the first colon, comma or parenthesis of a heading
# is not what the report prints as one piece.
HEADING_KEYS = {"GURT, LAENGSKRAFT": "LAENGSKRAFT(K)", "WAND, L A E N G S": "LAENGSKRAFTFLUESSE",
                "WAND, SSTYK": "SSTYK", "S C H U B F L U E S S E": "SCHUBFLUESSE",
                "AEQUIVALENTE KNOTENKRAEFTE": "AEQUIVALENTEKNOTENKRAEFTEINX-RICHTUNG"}


def heading_key(german):
    for prefix, key in HEADING_KEYS.items():
        if german.startswith(prefix):
            return key
    return re.split(r":| \(|,", german)[0].replace(" ", "")


def test_the_page_says_which_headings_need_exdru(files):
    """Every heading of the page's table is in the report of a two-cell box
    (a closed section) or of a channel (open) as the table's last column
    says: "always", "with `exdru`" only in the extended report, by section
    kind; the failure messages are tested where they are provoked."""
    report, _ = files
    printed = {}
    for name, make in (("closed", two_cell_box), ("open", channel)):
        for exdru in (False, True):
            report.unlink(missing_ok=True)
            analyse_with_report(make(), exdru=exdru)
            assert eh.errstat == 0
            printed[name, exdru] = re.sub(r"\s+", "", report.read_text())
    rows = heading_rows()
    assert len(rows) > 30
    for german, when in rows:
        key = heading_key(german)
        if when == "on that failure":
            continue
        kinds = {"closed sections": ["closed"], "open sections": ["open"]}.get(when, ["closed", "open"])
        for kind in kinds:
            if when == "with `exdru`":
                assert key in printed[kind, True] and key not in printed[kind, False], german
            else:
                assert when in ("always", "closed sections", "open sections"), when
                assert key in printed[kind, False], (german, kind)
        if when in ("closed sections", "open sections"):
            other = "open" if kinds == ["closed"] else "closed"
            assert key not in printed[other, True], german
