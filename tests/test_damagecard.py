"""The damage card (`_taviro.iohandling.getdamagedatafromfile`): events by
their header numbers, positions, ellipse abstractions per mode, outline
tables, the buckling records that come with delamination, and bad input.

Fixtures are small cards written by the tests; expectations are written out
by hand from the card text.
"""
import numpy as np
import pytest

import _taviro
from conftest import check_routines

io = _taviro.iohandling
dd, bd = _taviro.damagedata, _taviro.bukdata
eh = _taviro.errorhandling
HUGE = 1.7976931348623157e308


@pytest.fixture(autouse=True)
def clean():
    _taviro.datahandling.deallocall()
    dd.ndmg = 0
    yield
    _taviro.datahandling.deallocall()
    dd.ndmg = 0


def test_signatures_and_order():
    check_routines("iohandling", ["getsectiondatafromfile", "getdamagedatafromfile", "getabqdatafromfile"])


def read(tmp_path, text, nplies=2, nsec=1):
    (tmp_path / "DamageCard.zqv").write_text(text)
    io.getdamagedatafromfile(str(tmp_path / "job.inp"), str(tmp_path), nplies, nsec)


def event(number, *body):
    return "\n".join([f"++Begin Damage, DMGID={number}", *body, "++End Damage"]) + "\n"


def test_events_by_their_header_numbers(tmp_path):
    read(tmp_path, event(2, "+Position", "10 20 0 45") + event(1, "+Position", "1 2 3", "30 7"))
    assert dd.ndmg == 2
    assert dd.dmgplane.shape == (5, 2)
    np.testing.assert_array_equal(dd.dmgplane[:, 1], [10, 20, 0, 45, -HUGE])
    np.testing.assert_array_equal(dd.dmgplane[:, 0], [1, 2, 3, 30, 7])
    assert dd.generaldds is None and dd.dmgpoints is None
    assert eh.errstat == 0


def test_abstractions_by_mode(tmp_path):
    text = event(1, "+Abstraction, General", "1 5.0 3.0 0", "2 6.0 4.0 0",
                 "+Abstraction, General and Fiber", "1 7.0 8.0 0",
                 "+Abstraction, Core", "1 1.5 2.5 9", "+Abstraction, User", "0 9 8 7",
                 "+Abstraction, Mixed", "1 99 99 99")          # no mode word: skipped
    read(tmp_path, text)
    np.testing.assert_array_equal(dd.generaldds[:, :, 0], [[7, 6], [8, 4], [0, 0]])
    assert dd.fiberdds is None and dd.matrixdds is None
    np.testing.assert_array_equal(dd.coredds[:, 0, 0], [1.5, 2.5, 0])
    np.testing.assert_array_equal(dd.userdds[:, 0, 0], [9, 8, 0])
    assert eh.errstat == 0


@pytest.mark.parametrize("option", ["TYPE=GENERAL", "TYPE=general", "type=Fiber", "FIBER", "matrix", "TYPE=CORE",
                                    "type=user", "TYPE=DELAMINATION", "Delamination"])
def test_abstraction_mode_words_regardless_of_case(tmp_path, option):
    read(tmp_path, event(1, f"+Abstraction, {option}", "1 5.0 3.0 0", "1 6.0 4.0 0"), nplies=3)
    name = {"gen": "generaldds", "fib": "fiberdds", "mat": "matrixdds", "cor": "coredds", "use": "userdds",
            "del": "delamdds"}[option.lower().replace("type=", "")[:3]]
    want = [[5, 6, 0], [3, 4, 0], [0, 0, 0]]
    np.testing.assert_array_equal(getattr(dd, name)[:, :, 0], [row[:2] for row in want] if name == "delamdds" else want)
    sets = ["generaldds", "fiberdds", "matrixdds", "coredds", "userdds", "delamdds"]
    assert all(getattr(dd, other) is None for other in sets if other != name)
    assert eh.errstat == 0


@pytest.mark.parametrize("nplies", [1, 3])
def test_delamination_comes_with_the_buckling_records(tmp_path, nplies):
    read(tmp_path, event(1, "+Abstraction, Delamination", "1 2 3 4", "1 5 6 7"), nplies=nplies, nsec=2)
    if nplies == 1:
        assert dd.delamdds is None and bd.bukintdatalist is None and bd.bukrealdatalist is None
    else:
        np.testing.assert_array_equal(dd.delamdds[:, :, 0], [[2, 5], [3, 6], [0, 0]])
        assert bd.bukintdatalist.shape == (4, 2, 1, 2) and not bd.bukintdatalist.any()
        assert bd.bukrealdatalist.shape == (12, 2, 1, 2) and not bd.bukrealdatalist.any()


@pytest.mark.parametrize("option", ["LayID=2, TYPE=Matrix", "TYPE=Matrix, Layer=2", "TYPE=MATRIX,LayID=2"])
def test_outline_tables_either_order(tmp_path, option):
    read(tmp_path, event(1, f"+Table, {option}", "0 0 0", "1 0 0", "+Table, LayID=1, TYPE=Core", "5 5 5"),
         nplies=2)
    assert dd.dmgpoints.shape == (6, 2, 6, 1)
    np.testing.assert_array_equal(dd.dmgpoints[:, 1, 2, 0], [0, 0, 0, 1, 0, 0])
    np.testing.assert_array_equal(dd.dmgpoints[:, 0, 4, 0], [5, 5, 5, HUGE, HUGE, HUGE])
    assert (dd.dmgpoints == HUGE).sum() == dd.dmgpoints.size - 9


def test_keywords_outside_a_block_are_passed_over(tmp_path):
    read(tmp_path, event(1, "+Position", "1 1 1 10") + "+Position\n5 5 5 50\n+Abstraction, General\n1 2 3 4\n")
    np.testing.assert_array_equal(dd.dmgplane[:, 0], [1, 1, 1, 10])
    assert dd.generaldds is None


def test_existing_tables_are_used_as_they_are(tmp_path):
    """The damage-set allocator's tables: dmgplane 10 rows, zero-filled."""
    _taviro.datahandling.allocatedamagedata(2, 1, 1)
    read(tmp_path, event(1, "+Position", "4 5 6", "+Abstraction, Fiber", "0 1 2 0"))
    assert dd.dmgplane.shape == (10, 1)
    np.testing.assert_array_equal(dd.dmgplane[:, 0], [4, 5, 6] + [0] * 7)
    np.testing.assert_array_equal(dd.fiberdds[:, 0, 0], [1, 2, 0])


@pytest.mark.parametrize("body, nplies, holds", [
    # event number outside 1..ndmg
    (event(3, "+Position", "1 2 3 4"), 2, lambda: (dd.dmgplane == -HUGE).all()),
    # layer outside 1..nplies
    (event(1, "+Table, LayID=3, TYPE=Fiber", "1 2 3"), 2, lambda: (dd.dmgpoints == HUGE).all()),
    # a mode part without one of the six words at its sixth character
    (event(1, "+Table, LayID=1, TYPE=Fibre", "1 2 3"), 2, lambda: (dd.dmgpoints == HUGE).all()),
    # more records than plies: the plies are filled
    (event(1, "+Abstraction, Matrix", "1 2 3 4", "1 5 6 7", "1 8 9 10"), 2,
     lambda: (dd.matrixdds[:2, :, 0] == [[2, 5], [3, 6]]).all()),
    # more records than interfaces
    (event(1, "+Abstraction, Delamination", "1 2 3 4", "1 5 6 7"), 2, lambda: (dd.delamdds[:2, 0, 0] == [2, 3]).all()),
])
def test_bad_input_records_and_stores_what_fits(tmp_path, body, nplies, holds):
    read(tmp_path, body, nplies=nplies)
    assert eh.errstat == -2
    assert holds()


def test_position_longer_than_an_allocator_table(tmp_path):
    _taviro.datahandling.allocatedamagedata(2, 1, 1)
    read(tmp_path, event(1, "+Position", " ".join(str(v) for v in range(1, 13))))
    assert eh.errstat == -2
    np.testing.assert_array_equal(dd.dmgplane[:, 0], range(1, 11))


def test_missing_card_changes_nothing(tmp_path):
    io.getdamagedatafromfile(str(tmp_path / "none.inp"), str(tmp_path), 2, 1)
    assert dd.ndmg == 0 and dd.dmgplane is None and eh.errstat == 0
