"""Worker check-in of `_taviro.utility` over the table `jobdata.processid`."""
import pathlib

import numpy as np
import pytest

_taviro = pytest.importorskip("_taviro")
ut = _taviro.utility
jd = _taviro.jobdata


@pytest.fixture
def roll():
    """No check-in table at the start; the table is dropped again afterwards."""
    saved = jd.processid
    jd.processid = None
    yield jd
    jd.processid = None
    if saved is not None:
        jd.processid = saved


def table():
    return None if jd.processid is None else jd.processid.tolist()


def test_signatures_come_first_in_utility():
    rows = [line.split("\t") for line in
            (pathlib.Path(__file__).parent / "data" / "signatures.tsv").read_text().splitlines()]
    expected = {r[1]: r[2] for r in rows if len(r) == 3 and r[0] == "utility"}
    assert list(expected)[:2] == ["processlock", "processunlock"]
    assert ut.__dir__()[:2] == ["processlock", "processunlock"]
    for name in ("processlock", "processunlock"):
        assert getattr(ut, name).__doc__.splitlines()[0].replace(" ", "") == expected[name]


def test_cycle_of_three_workers(roll):
    assert ut.processlock(1, 3) == 0
    assert table() == [-1, 2, 3]
    assert ut.processlock(3, 3) == 0
    assert table() == [-1, 2, -1]
    result = ut.processlock(2, 3)
    assert result == 1 and type(result) is int
    assert table() == [-1, -1, -1]


@pytest.mark.parametrize(
    "start,procid,expected,after",
    [
        ([-1, 2, 3], 1, 0, [-1, 2, 3]),        # repeated check-in: number no longer found
        ([1, 2, 3], 5, 0, [1, 2, 3]),          # not a worker of the table
        ([1, 2, 3], 0, 0, [1, 2, 3]),
        ([-1, -1, -1], -1, 1, [-1, -1, -1]),   # asking without checking in: all done
        ([-1, 2, -1], -1, 0, [-1, 2, -1]),     # asking: some outstanding
        ([1, 2, 3], -1, 0, [1, 2, 3]),         # asking: nobody in yet
        ([3, 3, 1], 3, 0, [-1, 3, 1]),         # first matching slot only
    ],
)
def test_lock_on_existing_table(start, procid, expected, after, roll):
    jd.processid = np.array(start, np.int32)
    view = jd.processid
    assert ut.processlock(procid, 3) == expected
    assert table() == after
    assert np.shares_memory(view, jd.processid)  # same length: the table is kept


def test_other_worker_count_replaces_the_table(roll):
    for _ in range(2):
        for w in (1, 2, 3):
            ut.processlock(w, 3)
        ut.processunlock()
    ut.processlock(2, 3)
    old = jd.processid
    assert ut.processlock(1, 4) == 0
    assert table() == [-1, 2, 3, 4]
    assert old.tolist() == [1, -1, 3]          # the old view keeps the old table


@pytest.mark.parametrize("maxid", [0, -3])
def test_no_workers(maxid, roll):
    assert ut.processlock(1, maxid) == 0
    assert table() == []
    assert ut.processlock(-1, maxid) == 0
    assert table() == []


def test_single_worker(roll):
    assert ut.processlock(1, 1) == 1
    assert ut.processlock(1, 1) == 0
    assert table() == [-1]


def test_unlock_after_a_complete_cycle(roll):
    n = 5
    results = [ut.processlock(w, n) for w in (4, 2, 5, 1, 3)]
    assert results == [0, 0, 0, 0, 1]
    assert ut.processunlock() == 0
    assert table() == [1, 2, 3, 4, 5]
    assert [ut.processlock(w, n) for w in range(1, n + 1)] == [0, 0, 0, 0, 1]


def test_unlock_without_table_creates_nothing(roll):
    assert ut.processunlock() == 0
    assert jd.processid is None


@pytest.mark.parametrize("procid", [1, 2, 9, -1])
def test_wait_flag_changes_nothing(procid, roll):
    ut.processlock(2, 3, 0)
    without = (ut.processlock(procid, 3, 0), table())
    ut.processunlock()
    ut.processlock(2, 3, 1)
    with_flag = (ut.processlock(procid, 3, wflag=1), table())
    assert with_flag == without


def test_table_survives_the_end_of_job_release(roll):
    ut.processlock(2, 3)
    assert _taviro.datahandling.deallocall() == 0
    assert table() == [1, -1, 3]
