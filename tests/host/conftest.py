import numpy as np
import pytest

import _taviro
from fe_model import reset_state

TIME = np.zeros(2)


@pytest.fixture(autouse=True)
def no_job_left():
    """Every job starts from a process with no job state and leaves none."""
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    reset_state()
    _taviro.jobdata.stepcount = 0
    yield
    _taviro.toplevel.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    reset_state()
    _taviro.jobdata.stepcount = 0
    _taviro.jobdata.jobfilepath = " " * 256
    _taviro.jobdata.joboutdir = " " * 256
