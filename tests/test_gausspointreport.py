"""Gauss-point report: header on a new file, appended fixed-width rows."""
import os

import pytest

import _taviro

report = _taviro.iohandling.getgausspointreport

HEADER = "    NOEL     NPT" + " " * 24 + "x" + " " * 24 + "y" + " " * 24 + "z\n"


def row(noel, npt, x, y, z):
    """Independent reference of one row: integers in 8, reals %.8f in 25, asterisks when too wide."""
    def fld(text, w):
        return text.rjust(w) if len(text) <= w else "*" * w
    return fld(str(noel), 8) + fld(str(npt), 8) + "".join(fld(f"{v:.8f}", 25) for v in (x, y, z)) + "\n"


def test_header_then_rows_appended(tmp_path):
    path = str(tmp_path / "job.rst")
    report(path, [0.5, -1.25, 0.0], 12, 3)
    first = open(path).read()
    assert len(HEADER) == 92  # 91 characters and the line end
    assert first == HEADER + "      12       3" + " " * 15 + "0.50000000" + " " * 14 + "-1.25000000" + " " * 15 + "0.00000000\n"
    report(path, [1.0, 2.0, 3.0], 7, 1)
    assert open(path).read() == first + row(7, 1, 1.0, 2.0, 3.0)


def test_existing_file_gets_no_header(tmp_path):
    path = tmp_path / "old.rst"
    path.write_text("earlier job\n")
    report(str(path), [0.0, 0.0, 0.0], 1, 1)
    assert path.read_text() == "earlier job\n" + row(1, 1, 0.0, 0.0, 0.0)


@pytest.mark.parametrize("noel,npt,coord", [
    (123456789, 3, (1e16, 0.0, 0.0)),        # element above 8 digits, coordinate too wide
    (-1234567, 99999999, (-1e15, 123.456789125, -0.000000004)),
    (5, -9999999, (9.99999999e15, -999999999999999.0, 2.5)),
])
def test_rows_match_reference(tmp_path, noel, npt, coord):
    path = str(tmp_path / "r.rst")
    report(path, list(coord), noel, npt)
    text = open(path).read()
    assert text == HEADER + row(noel, npt, *coord)


def test_overflow_fields_are_asterisks(tmp_path):
    path = str(tmp_path / "o.rst")
    report(path, [1e16, 0.0, 0.0], 123456789, 3)
    line = open(path).read().splitlines()[1]
    assert line[:8] == "*" * 8 and line[16:41] == "*" * 25 and len(line) == 91


def test_unwritable_path_is_silent(tmp_path):
    path = str(tmp_path / "missing_dir" / "r.rst")
    report(path, [0.0, 0.0, 0.0], 1, 1)
    assert not os.path.exists(path)
