"""The explicit job-control entry (code map, step counter, rank gating) and
the reduced entry (interlaminar tables cleared, end of job)."""
import numpy as np
import pytest

import _taviro
from test_jobcontrol import KINDS, write_job

top = _taviro.toplevel
jd, sd = _taviro.jobdata, _taviro.sectiondata
eh = _taviro.errorhandling
TIME = np.zeros(2)
R = np.array([0.5, 0.25, 0.01])


@pytest.fixture(autouse=True)
def clean():
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    eh.rsxerr(True)
    jd.stepcount = 0
    yield
    top.uexternaldb_iocontrol(3, 0, TIME, 0.0, 0, 0)
    jd.stepcount = 0
    jd.jobfilepath = " " * 256
    jd.joboutdir = " " * 256


def code(k, kstep=1, kinc=1, **kw):
    top.vexternaldb_iocontrol(k, np.array([0, 0, kstep, kinc], dtype=np.int32), R, **kw)


def test_stepcount_only_grows():
    for s in (1, 2, 1):
        code(1, kstep=s)
    assert jd.stepcount == 2


@pytest.mark.parametrize("rank,started", [(None, True), (0, True), (2, False)])
def test_start_only_on_rank_zero(tmp_path, rank, started):
    write_job(tmp_path)
    code(0, **({} if rank is None else {"mpi_rank": rank}))
    if started:
        np.testing.assert_array_equal(jd.stepid, KINDS)
    else:
        assert jd.stepid is None


@pytest.mark.parametrize("k", [-1, 7, 100])
def test_unknown_codes_change_nothing(tmp_path, k):
    write_job(tmp_path)
    code(k, kstep=3)
    assert jd.stepid is None and jd.stepcount == 0


def test_other_rank_start_step_not_forwarded():
    code(1, kstep=4, mpi_rank=1)
    assert jd.stepcount == 0


def test_short_arrays_refused():
    with pytest.raises(Exception):
        top.vexternaldb_iocontrol(1, np.array([0, 0, 1], dtype=np.int32), R)
    with pytest.raises(Exception):
        top.vexternaldb_iocontrol(1, np.array([0, 0, 1, 1], dtype=np.int32), R[:2])


def test_end_of_analysis_frees(tmp_path):
    write_job(tmp_path)
    code(0)
    assert jd.stepid is not None
    code(6)
    assert jd.stepid is None


def test_uaccess_clears_and_ends(tmp_path):
    write_job(tmp_path)
    top.uexternaldb_iocontrol(0, 0, TIME, 0.0, 1, 1)
    sd.tnormalstress = np.ones((5, 3))
    sd.tshearstress = np.ones((4, 2, 4, 3))
    for lop in (0, 1, 4, 5):  # other codes do nothing
        top.uaccess_iocontrol(lop, 0.1)
    assert np.all(sd.tnormalstress == 1.0) and np.all(sd.tshearstress == 1.0)
    top.uaccess_iocontrol(2, 0.1)
    assert sd.tnormalstress.shape == (5, 3) and np.all(sd.tnormalstress == 0.0)
    assert sd.tshearstress.shape == (4, 2, 4, 3) and np.all(sd.tshearstress == 0.0)
    assert jd.stepid is not None
    top.uaccess_iocontrol(3, 0.1)
    assert jd.stepid is None and sd.tnormalstress is None
