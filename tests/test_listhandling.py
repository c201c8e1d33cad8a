"""Growable lists of `listhandling`: appends, growth, copies, status codes."""
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _taviro

L = _taviro.listhandling
HUGE = 1.7976931348623157e308
FREE_INT = 2147483647
FREE = {0: FREE_INT, 1: HUGE, 2: complex(HUGE, HUGE)}
DTYPE = {0: np.int32, 1: np.float64, 2: np.complex128}
PREFIX = {0: "int", 1: "real", 2: "cmplx"}


def fn(kind, name):
    return getattr(L, f"{PREFIX[kind]}_{name}")


def free_all():
    for listid in (1, 2, 3):
        for kind in (0, 1, 2):
            L.deallocatelist(listid, kind)


@pytest.fixture(autouse=True)
def empty_lists():
    """The lists are process-wide: every test starts and ends with none."""
    free_all()
    yield
    free_all()


def copy_of(kind, listid, n):
    """The first n slots of a list and the copy status."""
    out, ierror = fn(kind, "getcopyoflist")(listid, np.zeros(n, DTYPE[kind]))
    return out, ierror


def length_of(kind, listid):
    """Allocated length: the longest copy that succeeds completely."""
    lo, hi = 0, 1
    while copy_of(kind, listid, hi)[1] == 0:
        lo, hi = hi, hi * 2
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if copy_of(kind, listid, mid)[1] == 0:
            lo = mid
        else:
            hi = mid
    return lo


SAMPLE = {0: (7, 8), 1: (7.5, -2.25), 2: (complex(12, 3), complex(12, 4))}


@pytest.mark.parametrize("kind", [0, 1, 2])
def test_scalar_append_creates_stores_and_skips_repeats(kind):
    a, b = SAMPLE[kind]
    append = fn(kind, "appendscalar2list")
    assert L.getallocationstatus(1, kind) == 0
    assert append(1, a, 1) == 1
    assert L.getallocationstatus(1, kind) == 1
    assert length_of(kind, 1) == 500
    assert append(1, a, 1) == 0          # already present
    assert L.getsizeoflist(1, kind) == 1
    assert append(1, a, 0) == 1          # repeats allowed
    assert append(1, b, 1) == 1
    assert L.getsizeoflist(1, kind) == 3
    out, ierror = copy_of(kind, 1, 4)
    assert ierror == 0
    np.testing.assert_array_equal(out, np.array([a, a, b, FREE[kind]], DTYPE[kind]))
    # Other lists and kinds are untouched.
    assert L.getallocationstatus(2, kind) == 0
    assert L.getallocationstatus(1, (kind + 1) % 3) == 0


@pytest.mark.parametrize("kind", [0, 1, 2])
def test_growth_by_the_increment(kind):
    append = fn(kind, "appendscalar2list")
    values = [k + 1 for k in range(501)] if kind == 0 else [0.5 * k for k in range(501)]
    if kind == 2:
        values = [complex(k, -k) for k in range(501)]
    results = [append(1, v, 1) for v in values]
    assert results == [1] * 501
    assert L.getsizeoflist(1, kind) == 501
    assert length_of(kind, 1) == 1000
    out, ierror = copy_of(kind, 1, 1000)
    assert ierror == 0
    np.testing.assert_array_equal(out[:501], np.array(values, DTYPE[kind]))
    assert np.all(out[501:] == FREE[kind])


def test_custom_increment_and_increments_below_one():
    assert L.int_appendscalar2list(1, 1, 0, allocinc=3) == 1
    assert length_of(0, 1) == 3
    for v in (2, 3, 4):
        assert L.int_appendscalar2list(1, v, 0, allocinc=3) == 1
    assert length_of(0, 1) == 6
    # An increment below 1 still makes room for the value: one slot.
    L.deallocatelist(1, 0)
    assert L.int_appendscalar2list(1, 5, 0, allocinc=0) == 1
    assert length_of(0, 1) == 1
    assert L.int_appendscalar2list(1, 6, 0, allocinc=-3) == 1
    assert length_of(0, 1) == 2
    np.testing.assert_array_equal(copy_of(0, 1, 2)[0], [5, 6])
    assert L.int_appendarray2list(2, [1, 2, 3], 0, allocinc=0) == 1
    assert L.getsizeoflist(2, 0) == 3 and length_of(0, 2) == 3


def test_free_slot_value_appended():
    assert L.int_appendscalar2list(1, 3, 0) == 1
    # The free value is found in a free slot: a repeat with uniflag 1.
    assert L.int_appendscalar2list(1, FREE_INT, 1) == 0
    # Stored with uniflag 0 into the first free slot, which does not change it.
    assert L.int_appendscalar2list(1, FREE_INT, 0) == 1
    assert L.getsizeoflist(1, 0) == 1


def test_nan_never_repeats():
    assert L.real_appendscalar2list(1, math.nan, 1) == 1
    assert L.real_appendscalar2list(1, math.nan, 1) == 1
    assert L.getsizeoflist(1, 1) == 2


def test_complex_entries_compare_both_parts():
    # (element label, section point) pairs.
    assert L.cmplx_appendscalar2list(1, complex(101, 1), 1) == 1
    assert L.cmplx_appendscalar2list(1, complex(101, 2), 1) == 1
    assert L.cmplx_appendscalar2list(1, complex(102, 1), 1) == 1
    assert L.cmplx_appendscalar2list(1, complex(101, 2), 1) == 0
    assert L.getsizeoflist(1, 2) == 3
    # A slot equal to (huge, 0) is not free: only (huge, huge) is.
    assert L.cmplx_appendscalar2list(1, complex(HUGE, 1.0), 0) == 1
    assert L.getsizeoflist(1, 2) == 4


@pytest.mark.parametrize("used, stored", [
    ([5.0, 1.0, 2.0], False),   # [1, 2] occurs as a run: nothing stored
    ([1.0, 5.0, 2.0], True),    # not contiguous: both appended
    ([2.0, 1.0], True),
    ([1.0], True),
])
def test_array_append_unique_run(used, stored):
    L.real_appendarray2list(1, used, 0)
    iresult = L.real_appendarray2list(1, [1.0, 2.0], 1)
    size = L.getsizeoflist(1, 1)
    if stored:
        assert iresult == 1 and size == len(used) + 2
        np.testing.assert_array_equal(copy_of(1, 1, size)[0][-2:], [1.0, 2.0])
    else:
        assert iresult == 0 and size == len(used)


def test_array_append_stores_repeats_inside_the_array():
    assert L.int_appendarray2list(1, [4, 4, 4], 1) == 1
    assert L.getsizeoflist(1, 0) == 3
    # Empty arrays store nothing and leave iresult unset.
    assert L.int_appendarray2list(1, np.zeros(0, np.int32), 0) == 0
    assert L.int_appendarray2list(1, [9, 9], 0, narray=0) == 0
    assert L.getsizeoflist(1, 0) == 3
    # narray takes the leading elements.
    assert L.int_appendarray2list(1, [7, 8, 9], 0, narray=2) == 1
    np.testing.assert_array_equal(copy_of(0, 1, 5)[0], [4, 4, 4, 7, 8])


def test_array_append_grows_across_the_increment():
    assert L.cmplx_appendarray2list(3, [complex(k, 1) for k in range(7)], 0, allocinc=4) == 1
    assert L.getsizeoflist(3, 2) == 7 and length_of(2, 3) == 8


def test_allocatelist_creates_resets_and_reports_existing():
    assert L.allocatelist(2, 1, 10) == 0
    out, ierror = copy_of(1, 2, 10)
    assert ierror == 0 and np.all(out == HUGE)
    assert L.getsizeoflist(2, 1) == 0
    assert L.real_appendarray2list(2, [1.0, 2.0, 3.0], 0) == 1
    assert L.getsizeoflist(2, 1) == 3
    assert L.allocatelist(2, 1, 10) == 5014      # exists: cleared, same length
    assert L.getsizeoflist(2, 1) == 0
    assert length_of(1, 2) == 10
    assert L.allocatelist(3, 0, 0) == 0          # an empty list exists
    assert L.getallocationstatus(3, 0) == 1 and L.getsizeoflist(3, 0) == 0
    assert L.int_appendscalar2list(3, 1, 0) == 1 and length_of(0, 3) == 500
    assert L.allocatelist(1, 2, -5) == 0 and length_of(2, 1) == 0


@pytest.mark.parametrize("kind, fill", [(0, -1), (1, 0.0), (2, complex(0, 0))])
def test_allocatelist_with_own_default(kind, fill):
    kw = {0: "defint", 1: "defreal", 2: "defcmplx"}[kind]
    assert L.allocatelist(1, kind, 4, **{kw: fill}) == 0
    out, _ = copy_of(kind, 1, 4)
    assert np.all(out == fill)
    assert L.getsizeoflist(1, kind, **{kw: fill}) == 0
    assert L.getsizeoflist(1, kind) == 4     # no slot holds the standard free value


def test_append_with_own_free_value():
    assert L.int_appendscalar2list(1, 5, 0, defval=-1) == 1
    assert L.int_appendscalar2list(1, 6, 0, defval=-1) == 1
    np.testing.assert_array_equal(copy_of(0, 1, 3)[0], [5, 6, -1])
    assert L.getsizeoflist(1, 0, defint=-1) == 2
    assert L.getsizeoflist(1, 0) == 500


def test_absent_lists():
    assert L.deallocatelist(1, 0) == 1
    assert L.getsizeoflist(1, 0) == -1
    assert L.getallocationstatus(1, 0) == 0
    given_copy = np.asfortranarray(np.array([3, 4], np.int32))
    out, ierror = L.int_getcopyoflist(1, given_copy, overwrite_copy=1)
    assert ierror == -1 and out is given_copy
    np.testing.assert_array_equal(out, [3, 4])
    L.int_appendscalar2list(1, 1, 0)
    assert L.deallocatelist(1, 0) == 0
    assert L.getallocationstatus(1, 0) == 0


@pytest.mark.parametrize("listid, ifflag", [(0, 0), (4, 1), (-1, 2), (1, 3), (2, -1)])
def test_ids_outside_the_ranges(listid, ifflag):
    assert L.allocatelist(listid, ifflag, 5) == 0       # nothing done, ierror as given
    assert L.deallocatelist(listid, ifflag) == 0
    assert L.getallocationstatus(listid, ifflag) == 0
    assert L.getsizeoflist(listid, ifflag) == -1
    if not 1 <= listid <= 3:
        assert L.int_appendscalar2list(listid, 1, 0) == -1
        assert L.real_appendarray2list(listid, [1.0], 0) == -1
        assert L.cmplx_getcopyoflist(listid, np.zeros(2, complex))[1] == -1
    for k in (1, 2, 3):
        for kind in (0, 1, 2):
            assert L.getallocationstatus(k, kind) == 0


def test_copy_longer_than_the_list_stays_inside_it():
    L.allocatelist(1, 0, 3)
    L.int_appendarray2list(1, [1, 2], 0)
    out, ierror = L.int_getcopyoflist(1, np.full(6, -7, np.int32))
    assert ierror == 1
    np.testing.assert_array_equal(out, [1, 2, FREE_INT, -7, -7, -7])
    # A copy count beyond the given array is refused before the call.
    with pytest.raises(_taviro.__taviro_error):
        L.int_getcopyoflist(1, np.zeros(2, np.int32), ncopy=3)
    out, ierror = L.int_getcopyoflist(1, np.zeros(2, np.int32), ncopy=-1)
    assert ierror == 0


def test_very_long_lists_cost_only_their_entries():
    assert L.allocatelist(1, 2, 2**31 - 1) == 0
    assert L.getsizeoflist(1, 2) == 0
    assert L.cmplx_appendscalar2list(1, 1j, 1) == 1
    assert L.getsizeoflist(1, 2) == 1
    # A list whose every slot is taken cannot grow past the 32-bit count.
    assert L.allocatelist(2, 0, 2**31 - 1, defint=0) == 0
    assert L.int_appendscalar2list(2, 5, 0) == -5020
    assert L.getsizeoflist(2, 0, defint=0) == 0
    assert L.int_appendscalar2list(3, 1, 0, allocinc=2**31 - 1) == 1
    assert L.int_appendscalar2list(3, 2, 0) == 1
    assert L.getsizeoflist(3, 0) == 2


# A reference model of one integer list, written from the documented rules.
class Model:
    def __init__(self):
        self.slots = None

    def scalar(self, v, uni, inc, d):
        inc = max(inc, 1)
        if self.slots is None:
            self.slots = [d] * inc
        if uni == 1 and v in self.slots:
            return 0
        if d in self.slots:
            self.slots[self.slots.index(d)] = v
        else:
            self.slots += [d] * inc
            self.slots[len(self.slots) - inc] = v
        return 1

    def array(self, arr, uni, inc, d):
        if self.slots is None:
            self.slots = [d] * max(inc, 1)
        if uni == 1:
            used = self.slots.index(FREE_INT) if FREE_INT in self.slots else len(self.slots)
            head = self.slots[:used]
            n = len(arr)
            if any(head[p:p + n] == list(arr) for p in range(used - n + 1)) or n == 0:
                return None
        res = None
        for v in arr:
            res = self.scalar(v, 0, inc, d)
        return res


values = st.sampled_from([-2, -1, 0, 1, 2, 3, FREE_INT])
ops = st.lists(st.tuples(
    st.booleans(),                            # array append?
    st.lists(values, min_size=0, max_size=4),
    st.sampled_from([0, 1]),                  # uniflag
    st.sampled_from([-1, 1, 2, 3]),           # allocinc
    st.sampled_from([FREE_INT, FREE_INT, -1]),  # defval
), min_size=1, max_size=25)


@settings(max_examples=150, deadline=None)
@given(ops)
def test_appends_follow_the_reference_model(sequence):
    free_all()
    model = Model()
    for is_array, vals, uni, inc, d in sequence:
        if is_array:
            want = model.array(vals, uni, inc, d)
            got = L.int_appendarray2list(1, np.array(vals, np.int32), uni, allocinc=inc, defval=d)
            assert got == (0 if want is None else want)
        elif vals:
            want = model.scalar(vals[0], uni, inc, d)
            assert L.int_appendscalar2list(1, vals[0], uni, allocinc=inc, defval=d) == want
        if model.slots is not None:
            n = len(model.slots)
            out, ierror = copy_of(0, 1, n + 1)
            assert ierror == 1                       # exactly n slots
            assert list(out[:n]) == model.slots
