import os
import pathlib

import numpy as np
import pytest
from hypothesis import settings

import _taviro

# In CI the generated examples are fixed, so a run is repeatable; locally
# every run explores new ones.
settings.register_profile("ci", derandomize=True, deadline=None, print_blob=True)
if os.environ.get("CI"):
    settings.load_profile("ci")

DATA = pathlib.Path(__file__).parent / "data"


def read_tsv(name):
    rows = []
    for line in (DATA / name).read_text().splitlines():
        if line and not line.startswith("#"):
            rows.append(line.split("\t"))
    return rows


@pytest.fixture
def tv():
    return _taviro


@pytest.fixture(autouse=True)
def clean_error_record():
    """Every test starts and ends with an empty error record."""
    _taviro.errorhandling.rsxerr(True)
    yield
    _taviro.errorhandling.rsxerr(True)


def fortran(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))
