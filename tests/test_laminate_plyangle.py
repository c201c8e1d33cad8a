"""Ply-angle relations of `_taviro.laminate`: the decoupling angle of a
stack, the orientation difference to a neighbouring ply and the Chai
factors of an interface.

Oracles: hand-worked stacks (families of angles a multiple of 90 degrees
apart, ties to the smallest angle reduced into [0, 90)), invariants over
generated stacks (the same laminate with its angles written otherwise or read
from the other face), the off-axis reduced stiffness of
`lamina.getnyeoffaxissc` for the rotated upper ply, and closed forms of the
shear factors at 0 and 90 degrees.
"""

import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from conftest import assert_reported, check_routines

_taviro = pytest.importorskip("_taviro")
lt = _taviro.laminate
lam = _taviro.lamina
TaviroError = getattr(_taviro, "__taviro_error")

FAST = settings(max_examples=60, deadline=None)

T300 = np.array([181.0, 10.3, 10.3, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7])  # GPa
ISO = np.array([70.0, 70.0, 70.0, 0.3, 0.3, 0.3, 26.9, 26.9, 26.9])


def F(x, dtype=np.float64):
    return np.asfortranarray(np.array(x, dtype=dtype))


def stack(angles, thick=None, plies=None):
    n = len(angles)
    thick = np.full(n, 0.125) if thick is None else np.asarray(thick, float)
    plies = [T300] * n if plies is None else plies
    return F(np.column_stack(plies)), F(angles), F(thick)


def test_signatures_and_order():
    check_routines("laminate", ["getdecoupangle", "getdangle", "getchaidelamfactors"])
    members = lt.__dir__()
    assert members.index("getdecoupangle") == members.index("getplybottomtopstress") + 1


# ---------------------------------------------------------- decoupling angle

@pytest.mark.parametrize(
    "angles, thick, plies, want",
    [
        ([0.0, 90.0, 90.0, 0.0], None, None, 0.0),            # cross-ply: one family
        ([0.0, 45.0, -45.0, 0.0], None, None, 0.0),           # equal families: the smaller reduced angle
        ([45.0, -45.0, 0.0, 0.0], None, None, 0.0),           # ... whichever family opened first
        ([30.0, 60.0], None, None, 30.0),                     # equal weights again
        ([60.0, 30.0], None, None, 30.0),
        ([135.0, 0.0], None, None, 0.0),                      # 135 reduces to 45
        ([-10.0, 20.0], None, None, 20.0),                    # -10 reduces to 80
        ([-1e-10, 45.0], None, None, -1e-10),                 # next to 90 from below counts as 0
        ([0.0, 45.0, 45.0], None, None, 45.0),                # the heavier later family
        ([45.0, 0.0], [0.1, 0.3], None, 0.0),                 # thickness decides
        ([10.0, 100.0, -80.0, 190.0, -170.0, 20.0], None, None, 10.0),  # +-90 and +-180 join
        ([45.0, 0.0], [1.0, 0.2], [ISO, T300], 0.0),          # an isotropic ply weighs nothing
        ([37.5], None, None, 37.5),                           # one ply
        ([0.0, 270.0, 60.0, 60.0], None, None, 0.0),          # 270 joins 0; the tie goes to 0
        ([0.0, 45.0, 315.0], None, None, 45.0),               # 315 is -45
        ([360.0, 45.0, 0.0], None, None, 360.0),              # 360 is 0, named after its first ply
        ([np.degrees(np.radians(60.0)), 60.0, 0.0], None, None, np.degrees(np.radians(60.0))),
        ([60.0 + 2e-9, 60.0, 0.0], None, None, 0.0),          # 2e-9 degrees apart: two families...
        ([60.0 + 5e-10, 60.0, 0.0], None, None, 60.0 + 5e-10),  # ... 5e-10 apart: one
        ([0.0, 20.0, 70.0, 0.0], None, [ISO, T300, T300, T300], 0.0),   # weightless first ply
        ([45.0, 20.0, 70.0, 0.0], None, [ISO, T300, T300, T300], 0.0),  # opens no decisive family
    ],
)
def test_decoupling_angle_of_worked_stacks(angles, thick, plies, want):
    assert lt.getdecoupangle(*stack(angles, thick, plies)) == want


def test_decoupling_angle_weighs_stiffer_plies_more():
    # Ply 2 is three times as anisotropic (|E1 - E2| / E2 = 3 against 1) and
    # four times as stiff as ply 1: weight 12 against 1 + 1 for the 0 family.
    soft = T300.copy()
    soft[0] = 2.0 * soft[1]  # |E1 - E2| / E2 = 1
    stiff = T300.copy()
    stiff[0], stiff[1], stiff[2] = 4.0 * soft[0], 2.0 * soft[0] / 2.0, 2.0 * soft[0] / 2.0
    assert lt.getdecoupangle(*stack([0.0, 45.0, 0.0], plies=[soft, stiff, soft])) == 45.0


@st.composite
def stacks(draw):
    n = draw(st.integers(1, 8))
    pool = draw(st.lists(st.sampled_from([0.0, 15.0, 30.0, 45.0, -45.0, 60.0, 90.0, -90.0, 135.0, 180.0]),
                         min_size=n, max_size=n))
    thick = draw(st.lists(st.floats(0.05, 1.0), min_size=n, max_size=n))
    e2 = draw(st.lists(st.floats(5.0, 200.0), min_size=n, max_size=n))
    plies = [np.array([181.0, b, b, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7]) for b in e2]
    return pool, thick, plies


@given(s=stacks(), scale=st.floats(1e-3, 1e3))
@FAST
def test_decoupling_angle_is_a_ply_angle_and_ignores_the_thickness_scale(s, scale):
    angles, thick, plies = s
    got = lt.getdecoupangle(*stack(angles, thick, plies))
    assert got in angles
    assert lt.getdecoupangle(*stack(angles, np.asarray(thick) * scale, plies)) == got


def family_offset(a, b):
    """Distance of a - b from the nearest multiple of 90 degrees."""
    d = a - b
    return abs(d - 90.0 * np.round(d / 90.0))


@st.composite
def mixed_stacks(draw):
    """Stacks with repeated plies and angles, so that families often weigh
    the same."""
    n = draw(st.integers(1, 8))
    angles = draw(st.lists(st.sampled_from([0.0, 15.0, 30.0, 45.0, -45.0, 60.0, 90.0, -75.0]),
                           min_size=n, max_size=n))
    thick = draw(st.lists(st.sampled_from([0.125, 0.25, 0.1]), min_size=n, max_size=n))
    e2 = draw(st.lists(st.sampled_from([10.3, 20.0, 181.0]), min_size=n, max_size=n))
    plies = [np.array([181.0, b, b, 0.28, 0.28, 0.4, 7.17, 7.17, 3.7]) for b in e2]
    turns = draw(st.lists(st.integers(-2, 2), min_size=n, max_size=n))
    return angles, thick, plies, turns


@given(mixed_stacks())
@FAST
def test_decoupling_angle_ignores_how_the_angles_are_written_and_the_face_read_first(s):
    """The same laminate with each angle written 180 k degrees off or through
    radians, or listed from the other face, gets a decoupling angle of the
    same family, and the same shear stiffness."""
    angles, thick, plies, turns = s
    base = stack(angles, thick, plies)
    got = lt.getdecoupangle(*base)
    h = lt.gethmatriximprovedshear(*base)
    written = [np.degrees(np.radians(a + 180.0 * k)) for a, k in zip(angles, turns)]
    variants = [stack(written, thick, plies), stack(angles[::-1], thick[::-1], plies[::-1]),
                stack(written[::-1], thick[::-1], plies[::-1])]
    for v in variants:
        assert family_offset(lt.getdecoupangle(*v), got) <= 1e-9
        assert np.allclose(lt.gethmatriximprovedshear(*v), h, rtol=1e-10, atol=1e-10 * np.abs(h).max())


def test_laminate_written_otherwise_keeps_its_shear_stiffness():
    """[45/-45/0/90]s written with 315 for -45: both decouple at 0 (the 45
    and 0 families weigh the same) and give one H; [0/45] and [45/0] of
    0.25 mm plies (one laminate read from either face) likewise."""
    qi = [45.0, -45.0, 0.0, 90.0, 90.0, 0.0, -45.0, 45.0]
    for a, b, t in ((qi, [315.0 if x == -45.0 else x for x in qi], 0.125), ([0.0, 45.0], [45.0, 0.0], 0.25)):
        sa, sb = stack(a, [t] * len(a)), stack(b, [t] * len(b))
        assert lt.getdecoupangle(*sa) == lt.getdecoupangle(*sb) == 0.0
        ha, hb = lt.gethmatriximprovedshear(*sa), lt.gethmatriximprovedshear(*sb)
        assert np.allclose(ha, hb, rtol=1e-12, atol=1e-12 * np.abs(ha).max())


def test_decoupling_angle_of_an_empty_stack():
    assert lt.getdecoupangle(F(np.zeros((9, 0))), F([]), F([])) == 0.0


# ---------------------------------------------------------- angle difference

ANGLES = [0.0, 45.0, -45.0, 90.0]


@pytest.mark.parametrize("luflag, iply, want", [(0, 1, 0.0), (0, 2, 45.0), (0, 3, -90.0), (0, 4, 135.0),
                                                (1, 1, -45.0), (1, 2, 90.0), (1, 3, -135.0), (1, 4, 0.0)])
def test_angle_difference_to_the_neighbours(errors, luflag, iply, want):
    assert lt.getdangle(F(ANGLES), luflag, iply) == want
    assert int(errors.errstat) == 0


def test_angle_difference_with_fewer_plies_than_the_array():
    # The top of a three-ply count is ply 3, whatever the array holds beyond.
    assert lt.getdangle(F(ANGLES), 1, 3, nplies=3) == 0.0


@pytest.mark.parametrize("luflag", [2, -1, 7])
def test_angle_difference_with_unknown_neighbour(errors, luflag):
    assert lt.getdangle(F(ANGLES), luflag, 2) == 0.0
    assert_reported(errors, "Error: Default case in GetdAngle. Please check your input parameters.", -3)


@pytest.mark.parametrize("iply, kwargs", [(0, {}), (5, {}), (-1, {}), (2**31 - 1, {}), (4, {"nplies": 3}),
                                          (1, {"nplies": 5})])
def test_angle_difference_refuses_plies_outside_the_stack(iply, kwargs):
    with pytest.raises(TaviroError):
        lt.getdangle(F(ANGLES), 0, iply, **kwargs)


# ---------------------------------------------------------------- Chai factors

def q_on(p):
    return lam.getnyestiffnessmatrix(F(p), 3)


def test_chai_factors_of_equal_plies_at_zero():
    q = q_on(T300)
    assert np.array_equal(lt.getchaidelamfactors(q, q, 0.0, 0.2, 0.2, 3.7, 3.7, 7.17, 7.17), [0.0, 1.0, 1.0])


def test_chai_in_plane_factor_for_equal_stiffness_terms():
    # QL11 = QU22: the quotient's pole is removed, f1 = (tl/tu) sin^4.
    ql = np.diag([10.0, 10.0, 3.0])
    qu = np.diag([20.0, 10.0, 4.0])
    f = lt.getchaidelamfactors(F(ql), F(qu), 30.0, 0.1, 0.3, 1.0, 2.0, 3.0, 4.0)
    assert f[0] == pytest.approx(0.5**4 / 3, rel=1e-14) and np.all(np.isfinite(f))
    # Without in-plane stiffness there is no mismatch.
    zero = np.zeros((3, 3))
    assert lt.getchaidelamfactors(F(zero), F(zero), 30.0, 0.1, 0.3, 1.0, 2.0, 3.0, 4.0)[0] == 0.0


def part_quotient(ql, qu, deg, tl, tu):
    """(QL11 - Qu11(rot)) (tl/tu) / (QL11 - QU22), each operation in the
    library's order (math.cos and math.sin are the C library's)."""
    a = deg * 0.017453292519943295
    c, s = math.cos(a), math.sin(a)
    c2, s2 = c * c, s * s
    qu11 = qu[0, 0] * c2 * c2 + 2.0 * (qu[0, 1] + 2.0 * qu[2, 2]) * c2 * s2 + qu[1, 1] * s2 * s2
    return (ql[0, 0] - qu11) * (tl / tu) / (ql[0, 0] - qu[1, 1])


def random_ply(rng, e1, e2):
    return np.array([e1, e2, e2, rng.uniform(0.02, 0.4), 0.3, 0.4, *rng.uniform(2.0, 8.0, 3)])


@pytest.mark.parametrize("seed", range(4))
def test_chai_in_plane_factor_outside_the_band_is_the_quotient_to_the_bit(seed):
    """Two plies of one unidirectional material, and mixed pairs whose
    QL11 - QU22 is at least a tenth of the larger term."""
    rng = np.random.default_rng(seed)
    checked = 0
    for k in range(200):
        lower = random_ply(rng, rng.uniform(20.0, 300.0), rng.uniform(3.0, 15.0))
        upper = lower if k % 2 == 0 else random_ply(rng, rng.uniform(5.0, 300.0), rng.uniform(3.0, 80.0))
        ql, qu = q_on(lower), q_on(upper)
        if abs(ql[0, 0] - qu[1, 1]) < 0.1 * max(abs(ql[0, 0]), abs(qu[1, 1])):
            continue
        deg, tl, tu = rng.uniform(-180.0, 180.0), rng.uniform(0.05, 0.5), rng.uniform(0.05, 0.5)
        got = lt.getchaidelamfactors(ql, qu, deg, tl, tu, 3.0, 3.5, 4.0, 4.5)[0]
        assert got == part_quotient(ql, qu, deg, tl, tu)
        checked += 1
    assert checked > 150


FABRIC = np.array([60.0, 60.0, 9.0, 0.05, 0.3, 0.3, 5.0, 4.0, 4.0])  # balanced weave, GPa


def fabric_interface(deg, e2, tl=0.2, tu=0.25):
    upper = FABRIC.copy()
    upper[1] = e2
    f = lt.getchaidelamfactors(q_on(FABRIC), q_on(upper), deg, tl, tu, 4.0, 4.0, 5.0, 5.0)
    return f, _taviro.delcollection.delchai(30.0, 40.0, 20.0, 50.0, 150.0, 60.0, 70.0, *f)


@pytest.mark.parametrize("deg, sin4", [(0.0, 0.0), (30.0, 1 / 16), (45.0, 1 / 4), (60.0, 9 / 16), (90.0, 1.0),
                                       (-45.0, 1 / 4)])
def test_chai_factors_of_a_balanced_fabric_are_continuous_through_balance(deg, sin4):
    e1 = FABRIC[0]
    (f, effort), = [fabric_interface(deg, e1)]
    # At exact balance the mismatch factor is (tl/tu) sin^4 of the angle.
    assert f[0] == pytest.approx(0.8 * sin4, rel=1e-12, abs=1e-15)
    if deg == 0.0:  # two equal plies at 0: (0, 1, 1)
        assert np.array_equal(f, [0.0, 1.0, 1.0])
    for e2 in (np.nextafter(e1, 0.0), np.nextafter(e1, 2 * e1)):
        g, other = fabric_interface(deg, e2)
        assert abs(g[0] - f[0]) <= 1e-12 and other == pytest.approx(effort, rel=1e-12)


@pytest.mark.parametrize("deg", [0.0, 30.0, 45.0, 60.0, 90.0])
def test_chai_in_plane_factor_scanned_through_balance_has_no_jump(deg):
    ratios = np.geomspace(0.8, 1.25, 2001)
    ratios[np.argmin(abs(ratios - 1.0))] = 1.0  # the scan passes exact balance
    f1 = np.array([fabric_interface(deg, FABRIC[0] * r)[0][0] for r in ratios])
    assert np.all(np.isfinite(f1)) and np.abs(f1).max() <= 10 * 0.8  # bounded: tl/tu (s^4 + |R| / b) at most
    step = np.abs(np.diff(f1))
    # A jump (or a single point off the curve) is a step far larger than
    # the steps two places before and after it.
    around = np.maximum(np.concatenate([[0.0, 0.0], step[:-2]]), np.concatenate([step[2:], [0.0, 0.0]]))
    assert np.all(step <= 3.0 * around + 1e-12)


@pytest.mark.parametrize("deg", [0.0, 30.0, 45.0, -60.0, 90.0, 135.0])
def test_chai_factors_against_the_rotated_upper_ply(deg):
    upper = T300.copy()
    upper[[7, 8]] = [5.5, 3.1]
    lower = np.array([140.0, 9.0, 9.0, 0.3, 0.3, 0.45, 5.0, 4.6, 3.3])
    ql, qu = q_on(lower), q_on(upper)
    tl, tu = 0.15, 0.25
    g23l, g23u, g13l, g13u = lower[8], upper[8], lower[7], upper[7]
    qu11 = lam.getnyeoffaxissc(deg, F(upper), 3, 1)[0, 0]
    c2, s2 = np.cos(np.radians(deg)) ** 2, np.sin(np.radians(deg)) ** 2
    want = [(ql[0, 0] - qu11) * (tl / tu) / (ql[0, 0] - qu[1, 1]),
            0.5 * (1 + g23u / g23l * c2 + g23u / g13l * s2),
            0.5 * (1 + g13l / g13u * c2 + g13l / g23u * s2)]
    got = lt.getchaidelamfactors(ql, qu, deg, tl, tu, g23l, g23u, g13l, g13u)
    assert np.allclose(got, want, rtol=1e-12, atol=1e-13)


def test_chai_shear_factors_at_ninety_degrees():
    q = q_on(T300)
    f = lt.getchaidelamfactors(q, q, 90.0, 0.1, 0.1, 2.0, 3.0, 5.0, 7.0)
    assert f[1] == pytest.approx(0.5 * (1 + 3.0 / 5.0), rel=1e-14)
    assert f[2] == pytest.approx(0.5 * (1 + 5.0 / 3.0), rel=1e-14)
