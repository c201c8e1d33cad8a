"""Fixed-length string routines of `stringhandling`.

Python's own bytes methods serve as oracles: bytes.lower()/upper() fold only
A-Z/a-z, exactly like the library, and str.find/count give the searches.
"""
import os
import re
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _taviro

S = _taviro.stringhandling
err = _taviro.errorhandling


def pad(b, n):
    """b cut or blank-padded to n bytes."""
    return b[:n].ljust(n, b" ")


# Printable ASCII plus a few bytes above 127 (never folded); no NUL, which the
# module frame treats as the end of a Python text.
chars = st.sampled_from([bytes([c]) for c in list(range(32, 127)) + [9, 0xC4, 0xE9, 0xFF]])
texts = st.lists(chars, max_size=14).map(b"".join)
small_texts = st.lists(st.sampled_from([b"a", b"A", b"b", b" ", b",", b"B"]), max_size=10).map(b"".join)


# ------------------------------------------------------------------ split

@pytest.mark.parametrize("s, d, n, a, b", [
    (b"key = value", b"=", 8, b"key     ", b" value  "),
    (b"key value", b"=", 8, b"key valu", b"        "),
    (b"*Step, name=1", b",", 20, b"*Step", b" name=1"),
    (b"ab  ", b" ", 4, b"ab  ", b"    "),          # a blank delimiter finds the first blank
    (b"ab", b" ", 4, b"ab  ", b"    "),
    (b"a,b,c", b",", 1, b"a", b"b"),
    (b",x", b",", 3, b"   ", b"x  "),
    (b"x,", b",", 3, b"x  ", b"   "),
    (b"abc", b"", 2, b"ab", b"  "),                # empty delimiter reads as a blank
])
def test_split(s, d, n, a, b):
    assert S.split(s, d, n) == (pad(a, n), pad(b, n))


@given(texts, chars, st.integers(0, 20))
def test_split_matches_find(s, d, n):
    p = s.find(d)
    want = (s, b"") if p < 0 else (s[:p], s[p + 1:])
    assert S.split(s, d, n) == (pad(want[0], n), pad(want[1], n))


# ------------------------------------------------------------------ extract

@pytest.mark.parametrize("s, start, stop, n, want", [
    (b"steel_l#12#_s#3#", b"_l#", b"#", 4, b"12  "),
    (b"steel_s#3#_l#12#_s#4#", b"_s#", b"#", 4, b"4   "),   # last start key counts
    (b"steel_l#12", b"_l#", b"#", 4, b"    "),              # no stop key after it
    (b"mat_l@7@", b"_l@", b"@", 3, b"7  "),
    (b"a[ x ]b", b"[", b"]", 4, b"x   "),                   # left-adjusted
    (b"a<<xyz>>b", b"<<", b">>", 6, b"xy    "),             # two-character stop key: one less
    (b"a<<xyz>>b", b"<<", b">>>", 6, b"      "),
    (b"abc:def", b"zz", b":", 5, b"bc   "),                 # missing start key: d = len_trim = 2
    (b"ab", b"abcdef", b"", 3, b"   "),                     # start key longer than s
    (b"x=1;y=2;", b"y=", b";", 3, b"2  "),
])
def test_extract(s, start, stop, n, want):
    assert S.extract(s, start, stop, n) == want


def test_extract_long_result_is_cut():
    assert S.extract(b"k:abcdef;", b"k:", b";", 3) == b"abc"


# ------------------------------------------------------------------ match, case

@pytest.mark.parametrize("a, b, want", [
    (b"  MAT", b"mat", 0),
    (b"Mat   ", b"mAT", 1),
    (b"", b"   ", 1),
    (b"*Material", b"*MATERIAL  ", 1),
    (b"abc", b"abcd", 0),
    (b"\xc4", b"\xe4", 0),     # only ASCII letters fold
    (b"a b", b"A B", 1),
])
def test_match(a, b, want):
    assert S.match(a, b) == want


@given(texts, texts)
def test_match_oracle(a, b):
    assert S.match(a, b) == int(a.rstrip(b" ").lower() == b.rstrip(b" ").lower())


@given(texts, st.integers(0, 20))
def test_case_conversion_oracle(s, n):
    # Past the end of s the input reads as blanks.
    assert S.lowercase(s, n) == pad(s, n).lower()
    assert S.uppercase(s, n) == pad(s, n).upper()


# ------------------------------------------------------------------ translate

def test_translate_example():
    assert S.translate(b"a-b", [[45, 95]], 3) == b"a_b"


def test_translate_first_row_and_low_byte():
    codes = [[ord("a"), ord("x")], [ord("a"), ord("y")], [ord("b") + 256, ord("z") + 512]]
    assert S.translate(b"abcab", codes, 5) == b"xzcxz"
    assert S.translate(b"ab", codes, 4) == b"xz  "
    assert S.translate(b"ab", np.zeros((0, 2), np.int32), 2) == b"ab"


# A character output is returned up to its first NUL, so no code maps to 0.
@given(texts, st.lists(st.tuples(st.integers(0, 600), st.integers(0, 600).filter(lambda v: v & 0xFF)), max_size=5))
def test_translate_oracle(s, rows):
    table = {}
    for src, dst in rows:
        table.setdefault(src & 0xFF, dst & 0xFF)
    want = bytes(table.get(c, c) for c in s)
    codes = np.array(rows, np.int32).reshape(-1, 2)
    assert S.translate(s, codes, len(s)) == want


# ------------------------------------------------------------------ replacetext

@pytest.mark.parametrize("s, text, rep, nout, want", [
    (b"a,b,c", b",", b";", 5, b"a;b;c"),
    (b"a,b,c", b",", b" ", 5, b"abc  "),
    (b"aaa", b"aa", b"a", 3, b"a  "),             # created text is replaced again
    (b"a--b", b"--", b"-", 4, b"a-b "),
    (b"abc", b"x", b"y", 5, b"abc  "),
    (b"abcdef", b"cd", b"XYZW", 6, b"abXYZW"),    # cut at nout
    (b"TYPE=SECANT", b"SECANT  ", b"", 11, b"TYPE=      "),
])
def test_replacetext(s, text, rep, nout, want):
    assert S.replacetext(s, text, rep, nout) == want


@pytest.mark.parametrize("s, text, rep, nout", [
    (b"abc", b"", b"x", 5),          # blank text: nothing replaced
    (b"abc", b"   ", b"x", 5),
    (b"a", b"a", b"ab", 6),          # the replacement re-creates the text
    (b"a", b"a", b"a", 4),
    (b"aXa", b"a", b"ba", 8),
])
def test_replacetext_always_ends(s, text, rep, nout):
    out = S.replacetext(s, text, rep, nout)
    assert len(out) == nout
    if not text.strip():
        assert out == pad(s, nout)


def test_replacetext_regrowth_stops_at_the_fixed_point():
    assert S.replacetext(b"a", b"a", b"ab", 5) == b"abbbb"


ab_texts = st.lists(st.sampled_from([b"a", b"b", b" ", b"A"]), max_size=10).map(b"".join)


@settings(max_examples=200)
@given(ab_texts, ab_texts.filter(lambda t: t.rstrip(b" ")), ab_texts, st.integers(0, 12))
def test_replacetext_shortening_oracle(s, text, rep, nout):
    t, r = text.rstrip(b" "), rep.rstrip(b" ")
    if len(r) >= len(t):
        r = r[:len(t) - 1].rstrip(b" ")
    out = pad(s, nout)
    while t in out:
        p = out.find(t)
        out = pad(out[:p] + r + out[p + len(t):], nout)
    assert S.replacetext(s, text, r, nout) == out
    assert t not in S.replacetext(s, text, r, nout)


# ------------------------------------------------------------------ reduceblanks

@pytest.mark.parametrize("s, nout, want", [
    (b"  a   b", 7, b" a b   "),
    (b"a b", 2, b"a "),
    (b"     ", 3, b"   "),
    (b"a\t\tb", 4, b"a\t\tb"),    # tabs are not blanks here
])
def test_reduceblanks(s, nout, want):
    assert S.reduceblanks(s, nout) == want


@given(texts, st.integers(0, 16))
def test_reduceblanks_oracle(s, nout):
    assert S.reduceblanks(s, nout) == pad(re.sub(b" +", b" ", s.rstrip(b" ")), nout)


# ------------------------------------------------------------------ tally, occurs

@pytest.mark.parametrize("s, text, csflag, want", [
    (b"abcABC", b"abc", 1, 1),
    (b"abcABC", b"abc", 0, 2),
    (b"aaaa", b"aa", 1, 3),
    (b"ab", b"abc", 1, 0),
    (b"abc", b"", 1, 4),
    (b"abc", b"   ", 0, 4),
    (b"  ab", b"ab  ", 1, 1),
    (b"x ab", b" a", 1, 1),          # leading blanks of text count
    (b"  AB", b"ab", 2, 1),
])
def test_tally(s, text, csflag, want):
    assert S.tally(s, text, csflag) == want


def test_tally_default_is_case_sensitive():
    assert S.tally(b"Abc abc", b"abc") == 1


def overlapping(s, t):
    return sum(s.startswith(t, i) for i in range(len(s) - len(t) + 1)) if len(t) <= len(s) else 0


@given(small_texts, small_texts)
def test_tally_oracle(s, text):
    t = text.rstrip(b" ")
    assert S.tally(s, text, 1) == overlapping(s, t)
    adjusted = s.lstrip(b" ").ljust(len(s), b" ").lower()
    assert S.tally(s, text, 0) == overlapping(adjusted, t.lower())
    assert S.occurs(s, text) == int(overlapping(adjusted, t.lower()) != 0)


@pytest.mark.parametrize("a, b, want", [
    (b"  TYPE=Secant", b"type=secant", 1),
    (b"TYPE=Tangent", b"type=secant", 0),
    (b"*Step, ZQV_FATIGUE", b"zqv_fatigue", 1),
])
def test_occurs(a, b, want):
    assert S.occurs(a, b) == want


# ------------------------------------------------------------------ countitems

@pytest.mark.parametrize("s, want", [
    (b"1.0,2.0, 3.0", 3),
    (b"1.0, 2.0,3.0", 3),
    (b"1.0  2.0 3.0", 3),
    (b"1.0\t2.0", 2),
    (b"", 0),
    (b"     ", 0),
    (b"x", 1),
    (b"  x", 1),
    (b"1.0,,3.0", 3),
    (b"1.0,2.0,", 3),
    (b",1.0", 1),
    (b"  ,1.0", 2),
    (b"1.0 ,2.0", 3),                 # a blank before a comma counts once more
    (b"70000 , 0.3", 3),
    (b"1 ,2 , 3", 5),
    (b"1.0\t\t", 1),
    (b"1.0 2.0\x00    ", 2),            # a NUL after the last value
    (b"1.0 \x00", 1),
])
def test_countitems(s, want):
    assert S.countitems(s) == want


# ------------------------------------------------------------------ lengths

@pytest.mark.parametrize("s, n, ctrim, clen_trim, clen", [
    (b"ab   ", 4, b"ab  ", 2, 5),
    (b"  ab", 3, b"  a", 4, 4),
    (b"     ", 2, b"  ", 0, 5),
    (b"", 1, b" ", 0, 0),
])
def test_c_lengths(s, n, ctrim, clen_trim, clen):
    assert S.ctrim(s, n) == ctrim
    assert S.clen_trim(s) == clen_trim
    assert S.clen(s) == clen


def test_c_lengths_of_a_text_ending_in_nul():
    # 'ab', a NUL, then blanks: the NUL is not counted.
    assert S.clen_trim(b"ab\x00   ") == 2
    assert S.ctrim(b"ab\x00   ", 4) == b"ab  "


# ------------------------------------------------------------------ spack

@pytest.mark.parametrize("s, ex, ns, nx, want", [
    (b"a1b2c3", b"0123456789", 5, 10, b"123  "),
    (b"a1b2c3", b"0123456789", 2, 10, b"12"),
    (b"a1b2c3", b"0123456789", 4, 2, b"1   "),
    (b"a1b2c3", b"abc", 4, 0, b"    "),
])
def test_spack(s, ex, ns, nx, want):
    assert S.spack(s, ex, ns, nx) == want


@given(texts, texts, st.integers(0, 16))
def test_spack_oracle(s, ex, ns):
    allowed = set(ex)
    want = bytes(c for c in s if c in allowed)
    assert S.spack(s, ex, ns, len(ex)) == pad(want if ex else b"", ns)


# ------------------------------------------------------------------ copies and codes

def test_copies_between_strings_and_character_arrays():
    ca = S.copys2a(b"abc", 3)
    assert ca.dtype == np.dtype("S1") and list(ca) == [b"a", b"b", b"c"]
    assert S.copys2a(b"ab", 4).tolist() == [b"a", b"b", b" ", b" "]   # blank past the end
    assert S.copya2s(np.array([b"x", b"y", b"z"], dtype="S1"), 3) == b"xyz"
    assert S.copya2s(S.copys2a(b"round", 5), 5) == b"round"
    with pytest.raises(ValueError):
        S.copya2s(np.array([b"x", b"y"], dtype="S1"), 3)   # fewer characters than n


def test_str2ascii():
    np.testing.assert_array_equal(S.str2ascii(b"aZ \xff", 4), [97, 90, 32, 255])
    np.testing.assert_array_equal(S.str2ascii(b"a", 3), [97, 32, 32])


@pytest.mark.parametrize("ch, n, want", [(b"x", 3, b"xxx"), (b"-", 0, b""), (b"ab", 2, b"aa"), (b"", 2, b"  ")])
def test_inistringwithcharacter(ch, n, want):
    assert S.inistringwithcharacter(ch, n) == want


# ------------------------------------------------------------------ integer conversions

@pytest.mark.parametrize("v", [123, 1, 9, 10, 99, 100, 0, -1, -45, 2147483647, -2147483648])
def test_int2str(v):
    assert S.int2str(v) == (str(v).encode(), 0)


@given(st.integers(-2**31, 2**31 - 1))
def test_int2str_oracle(v):
    assert S.int2str(v) == (str(v).encode(), 0)


@pytest.mark.parametrize("text, integ, istat", [
    (b"  42, 7", 42, 0),
    (b"123", 123, 0),
    (b"-17 ", -17, 0),
    (b"+8", 8, 0),
    (b"12@", 0, 5010),
    (b"abc", 0, 5010),
    (b"4.5", 0, 5010),
    (b"2147483648", 0, 5010),
    (b"-2147483648", -2147483648, 0),
    (b"", 0, -1),
    (b"     ", 0, -1),
    (b"3*5", 5, 0),
    (b",5", 0, 0),       # a null item: the value stays
    (b"42/", 42, 0),
    (b"42;7", 0, 5010),  # a semicolon does not end an item
    (b"\t13\t", 13, 0),
])
def test_str2int(text, integ, istat):
    assert S.str2int(text) == (integ, istat)


@given(st.integers(-2**31, 2**31 - 1), st.sampled_from([b"", b" ", b",", b" , 9", b"/"]),
       st.sampled_from([b"", b"  ", b"\t"]))
def test_str2int_oracle(v, tail, lead):
    assert S.str2int(lead + str(v).encode() + tail) == (v, 0)


# ------------------------------------------------------------------ int2aformat

@pytest.mark.parametrize("jrray, aw, jmax, sout, want", [
    ([[1, 2], [3, 4]], b"(I5)", 10, 12, b"1324        "),          # column by column
    ([[1, -2, 30]], b"(I4)", 4, 10, b"1-230     "),
    ([[1, 2, 3]], b"(I4,',')", 5, 8, b"1,2,3,  "),
    ([[7, 8]], b"(I5.3)", 5, 8, b"007008  "),
    ([[123, 4]], b"(I2)", 2, 6, b"**4   "),                       # overflowing field: asterisks
    ([[1, 2, 3, 4]], b"(I3)", 3, 3, b"123"),                      # cut at sout
    ([[5, 6]], b"(1X,I2)", 3, 4, b"56  "),
    ([[5, -6]], b"(sp,i3)", 3, 6, b"+5-6  "),
    ([[255, 10]], b"(Z2)", 2, 6, b"FFA   "),
])
def test_int2aformat(jrray, aw, jmax, sout, want):
    a = np.array(jrray, np.int32)
    assert S.int2aformat(a, aw, jmax, sout, a.shape[1]) == want
    assert err.errstat == 0


def test_int2aformat_empty_arrays_give_blanks():
    assert S.int2aformat(np.zeros((0, 3), np.int32), b"(I5)", 5, 4, 3) == b"    "
    assert S.int2aformat(np.zeros((2, 0), np.int32), b"(bad)", 5, 4, 0) == b"    "
    assert err.errstat == 0


def run_isolated(code):
    """Runs code in a fresh interpreter (the routine may end the process)."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(_taviro.__file__), env.get("PYTHONPATH", "")])
    prog = "import numpy as np, _taviro\nS = _taviro.stringhandling\n" + code
    return subprocess.run([sys.executable, "-c", prog], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("aw, jmax, what", [
    ("(I5", 5, "Error in format (I5"),
    ("I5", 5, "Error in format I5"),
    ("(A5)", 5, "Error in format (A5)"),
    ("(F5.2)", 5, "Error in format (F5.2)"),
    ("(I5)", 3, "End of record"),       # field wider than jmax
    ("(I2/)", 5, "End of file"),        # a second record
    ("(I0)", 3, "End of record"),       # the third value needs 4 characters
])
def test_int2aformat_unusable_format_ends_the_process(aw, jmax, what):
    r = run_isolated(f"print(S.int2aformat(np.array([[1, 2, 1000]], np.int32), {aw!r}, {jmax}, 8, 3))\n"
                     "print('still running')\n")
    assert r.returncode == 2
    assert r.stdout.splitlines() == ["Fortran runtime error: " + what]
    assert "STOP 2" in r.stderr


def test_int2aformat_valid_format_in_a_fresh_process():
    r = run_isolated("print(S.int2aformat(np.array([[1, 2, 3]], np.int32), '(I4)', 4, 8, 3))\n"
                     "print(_taviro.errorhandling.errstat)\n")
    assert r.returncode == 0
    assert r.stdout.splitlines() == ["b'123     '", "0"]
