"""The box-beam model module `_taviro_boxmodel` and `box_initialize`.

The model is one process-wide instance: what a script sets through
`_taviro_boxmodel` is what `_taviro.boxbeamio.box_getxsection` analyses.
Checks that need a process in which the model was never initialised run in
a subprocess.
"""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import _taviro
import _taviro_boxmodel as bm
from conftest import check_routines

io = _taviro.boxbeamio

# The model as the script sees it: module, variable, kind, dtype, shape in
# terms of the capacities (nw, ng, nz); in declaration order.
MODEL = [
    ("boxtypes", "cb", "constant", "int32", 1), ("boxtypes", "i2", "constant", "int32", 2),
    ("boxtypes", "i4", "constant", "int32", 4), ("boxtypes", "i8", "constant", "int32", 8),
    ("boxtypes", "sp", "constant", "int32", 4), ("boxtypes", "dp", "constant", "int32", 8),
    ("boxtypes", "qp", "constant", "int32", 16),
    ("restr", "maxwa", "scalar", "int32", None), ("restr", "maxgu", "scalar", "int32", None),
    ("restr", "maxze", "scalar", "int32", None),
    ("steuer", "druck", "scalar", "bool", None), ("steuer", "exdru", "scalar", "bool", None),
    ("steuer", "klog", "scalar", "int32", None),
    ("path", "csinfopath", "character", "S240", None), ("path", "vbinfopath", "character", "S240", None),
    *[("spanug", n, "scalar", "float64", None) for n in ("qqx", "qqy", "qqz", "qmx", "qmy", "qmz")],
    ("spanug", "kennz", "character", "S80", None),
    ("gurt", "ig", "scalar", "int32", None),
    *[("gurt", n, "array", "float64", ("ng",)) for n in ("yi", "zi", "bi", "myi")],
    ("wand", "kw", "scalar", "int32", None),
    *[("wand", n, "array", "int32", ("nw",)) for n in ("ig1", "ig2", "it")],
    *[("wand", n, "array", "float64", ("nw",))
      for n in ("yk0", "zk0", "yklk", "zklk", "bk", "gk", "rhok", "e", "th")],
    ("zelle", "az", "scalar", "int32", None), ("zelle", "iak", "array", "int32", ("nz",)),
    ("zelle", "ia", "array", "int32", ("ng", "nz")),
    *[("quer", n, "scalar", "float64", None)
      for n in ("bx", "m", "ys", "zs", "yt", "zt", "dyy", "dzy", "dzz", "alpha", "dyyste", "dzzste", "ymst",
                "zmst", "ymstac", "zmstac", "iyys", "izys", "izzs", "itt", "dt")],
    *[("kraft", n, "array", "float64", ("nw",)) for n in ("nx0", "nxl2", "nxl")],
    ("kraft", "t0", "array", "float64", ("2nw",)),
    *[("kraft", n, "array", "float64", ("nw",)) for n in ("tl2", "tl")],
    ("epigam", "epi", "array", "float64", ("nw", 3)), ("epigam", "gam", "array", "float64", ("nw", 3)),
    ("epigam", "epigu", "array", "float64", ("ng",)),
]
MODULES = list(dict.fromkeys(row[0] for row in MODEL))
ARRAYS = [r for r in MODEL if r[2] == "array"]
INPUT_ARRAYS = [r for r in ARRAYS if r[0] in ("gurt", "wand", "zelle") and r[1] != "e"]
RESULT_SCALARS = [r[1] for r in MODEL if r[0] == "quer"]


def shape_of(dims, nw, ng, nz):
    size = {"nw": nw, "ng": ng, "nz": nz, "2nw": 2 * nw}
    return tuple(size.get(d, d) for d in dims)


def run_fresh(code):
    """Runs `code` in a new interpreter (a process with no model yet)."""
    script = "import numpy as np, _taviro, _taviro_boxmodel as bm\n" + textwrap.dedent(code)
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=os.environ.copy(), timeout=120)


@pytest.fixture
def model():
    """A default model; print control, paths and label restored afterwards."""
    saved = (bool(bm.steuer.druck), bool(bm.steuer.exdru), int(bm.steuer.klog), bm.path.csinfopath.tobytes(),
             bm.path.vbinfopath.tobytes(), bm.spanug.kennz.tobytes())
    io.box_initialize()
    yield bm
    io.box_initialize()
    (bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog, bm.path.csinfopath, bm.path.vbinfopath,
     bm.spanug.kennz) = saved


def test_taviro_keeps_its_module_objects_and_boxbeamio_its_two_routines():
    check_routines("boxbeamio", ["box_initialize", "box_getxsection"])
    names = [k for k in io.__dir__() if not k.startswith("__")]
    assert names == ["box_initialize", "box_getxsection"]
    taviro_objects = [k for k, v in vars(_taviro).items() if type(v).__name__ == "moduleobject"]
    assert len(taviro_objects) == 55
    assert not set(MODULES) & set(taviro_objects)


def test_model_module_objects_and_members_in_declaration_order():
    objects = [k for k, v in vars(bm).items() if type(v).__name__ == "moduleobject"]
    assert sorted(objects) == sorted(MODULES)
    listed = [e.split(" --- ")[0].strip() for e in bm.__doc__.split("\n")[3].split("  ") if " --- " in e]
    assert listed == MODULES
    for module in MODULES:
        members = [n for n in getattr(bm, module).__dir__() if not n.startswith("__")]
        assert members == [r[1] for r in MODEL if r[0] == module], module


@pytest.mark.parametrize("module,name,kind,dtype,value", [r for r in MODEL if r[2] != "array"],
                         ids=[f"{r[0]}.{r[1]}" for r in MODEL if r[2] != "array"])
def test_scalars_and_texts_are_0d_views(module, name, kind, dtype, value, model):
    mod = getattr(bm, module)
    view = getattr(mod, name)
    assert isinstance(view, np.ndarray) and view.shape == () and view.dtype == np.dtype(dtype)
    assert getattr(mod, name) is view
    if kind == "constant":
        assert view[()] == value
        with pytest.raises(AttributeError):
            setattr(mod, name, 0)
        return
    new = {"int32": 7, "float64": 2.5, "bool": True, "S240": b"/tmp/a".ljust(240), "S80": b"label".ljust(80)}[dtype]
    setattr(mod, name, new)  # as an attribute
    assert view[()] == new
    again = {"int32": -3, "float64": -0.125, "bool": False, "S240": b"b", "S80": b"c"}[dtype]  # a view pads
    view[()] = again  # through the view
    assert getattr(mod, name)[()] == again


def test_logical_flags_take_any_truth_value(model):
    for value, want in ((5, True), (0, False), (np.True_, True), (-1, True)):
        bm.steuer.exdru = value
        assert bm.steuer.exdru[()] is np.bool_(want)
        assert bm.steuer.exdru.view(np.uint8)[()] == int(want)


def test_initialize_defaults_and_shapes(model):
    io.box_initialize()
    assert (int(bm.restr.maxwa), int(bm.restr.maxgu), int(bm.restr.maxze)) == (100, 100, 100)
    nw, ng, nz = capacities()  # 100 each unless an earlier call asked for more
    for module, name, kind, dtype, dims in ARRAYS:
        a = getattr(getattr(bm, module), name)
        assert a.dtype == np.dtype(dtype) and a.shape == shape_of(dims, nw, ng, nz), name
        assert a.flags.f_contiguous and a.flags.writeable
    res = run_fresh("""
        _taviro.boxbeamio.box_initialize()
        print(bm.wand.yk0.shape[0], bm.gurt.yi.shape[0], bm.zelle.iak.shape[0], bm.kraft.t0.shape[0],
              *bm.zelle.ia.shape, *bm.epigam.epi.shape)
    """)
    assert res.returncode == 0, res.stderr
    assert res.stdout.split() == ["100", "100", "100", "200", "100", "100", "100", "3"]


def capacities():
    """The model's current array capacities (walls, caps, cells); they only grow in a process."""
    return bm.wand.yk0.shape[0], bm.gurt.yi.shape[0], bm.zelle.iak.shape[0]


def _fill_everything():
    for module, name, kind, dtype, dims in ARRAYS:
        getattr(getattr(bm, module), name)[...] = 3
    for name in RESULT_SCALARS:
        setattr(bm.quer, name, 1.5)
    for name in ("qqx", "qqy", "qqz", "qmx", "qmy", "qmz"):
        setattr(bm.spanug, name, 2.5)
    bm.gurt.ig, bm.wand.kw, bm.zelle.az = 4, 4, 1
    bm.steuer.druck, bm.steuer.exdru, bm.steuer.klog = True, True, 17
    bm.path.csinfopath, bm.path.vbinfopath = b"report.txt".ljust(240), b"dump.txt".ljust(240)
    bm.spanug.kennz = b"wing".ljust(80)


@pytest.mark.parametrize("sizes", [(), (100, 100, 100), (10, 20, 5), (0, 0, 0)])
def test_reinitialisation_clears_and_keeps_sizes(sizes, model):
    cap = capacities()
    _fill_everything()
    io.box_initialize(*sizes)
    want = sizes or (100, 100, 100)
    assert (int(bm.restr.maxwa), int(bm.restr.maxgu), int(bm.restr.maxze)) == want
    assert (int(bm.gurt.ig), int(bm.wand.kw), int(bm.zelle.az)) == (0, 0, 0)
    for module, name, kind, dtype, dims in ARRAYS:
        a = getattr(getattr(bm, module), name)
        assert a.shape == shape_of(dims, *cap), name  # the sizes they had
        if name == "e":
            assert (a == 3).all()  # carried, not cleared
        else:
            assert not a.any(), name
    assert all(getattr(bm.quer, n) == 0 for n in RESULT_SCALARS)
    assert all(getattr(bm.spanug, n) == 0 for n in ("qqx", "qqy", "qqz", "qmx", "qmy", "qmz"))
    # Print control, paths and label are left as they were.
    assert bm.steuer.druck and bm.steuer.exdru and bm.steuer.klog == 17
    assert bm.path.csinfopath[()].rstrip() == b"report.txt" and bm.spanug.kennz[()].rstrip() == b"wing"


def test_larger_capacity_reallocates_and_old_views_stay_valid(model):
    nw, ng, nz = capacities()
    old_yk0, old_ia, old_t0 = bm.wand.yk0, bm.zelle.ia, bm.kraft.t0
    old_yk0[:4] = [1.0, 2.0, 3.0, 4.0]
    old_ia[:, :] = 7
    bm.wand.e[:] = 9.0
    io.box_initialize(nw + 4, ng, nz + 1)  # more walls and cells, the same caps
    assert bm.wand.yk0.shape == (nw + 4,) and bm.kraft.t0.shape == (2 * nw + 8,)
    assert bm.epigam.gam.shape == (nw + 4, 3) and bm.epigam.epigu.shape == (ng,)
    assert bm.gurt.yi.shape == (ng,) and bm.zelle.ia.shape == (ng, nz + 1) and bm.zelle.iak.shape == (nz + 1,)
    assert (int(bm.restr.maxwa), int(bm.restr.maxze)) == (nw + 4, nz + 1)
    assert not bm.wand.e.any()  # re-allocated, cleared
    assert not bm.zelle.ia.any()
    # Views taken before keep the storage they were taken from.
    assert list(old_yk0[:4]) == [1.0, 2.0, 3.0, 4.0] and (old_ia == 7).all() and old_t0.shape == (2 * nw,)
    old_yk0[0] = -1.0
    assert bm.wand.yk0[0] == 0.0
    # The same capacity keeps the storage: a view sees the clearing.
    same = bm.wand.yk0
    same[0] = 5.0
    io.box_initialize(nw + 4, ng, nz + 1)
    assert same[0] == 0.0 and np.shares_memory(same, bm.wand.yk0)


@pytest.mark.parametrize("module,name,kind,dtype,dims", INPUT_ARRAYS, ids=[r[1] for r in INPUT_ARRAYS])
def test_model_arrays_refuse_none_and_other_extents(module, name, kind, dtype, dims, model):
    mod = getattr(bm, module)
    shape = shape_of(dims, *capacities())
    before = getattr(mod, name)
    with pytest.raises(ValueError):
        setattr(mod, name, None)
    with pytest.raises(ValueError):
        setattr(mod, name, np.ones(tuple(s + 1 for s in shape)))
    with pytest.raises(ValueError):
        setattr(mod, name, [1, 2, 3])
    assert getattr(mod, name).shape == shape and np.shares_memory(before, getattr(mod, name))
    # A value of the same extents is copied into the model's storage.
    value = np.arange(1, np.prod(shape) + 1).reshape(shape)
    setattr(mod, name, value)
    assert np.array_equal(before, value) and np.shares_memory(before, getattr(mod, name))


def test_fresh_process_has_no_model_and_refuses_early_use():
    res = run_fresh("""
        assert all(getattr(getattr(bm, m), v) is None for m, v in [("gurt", "yi"), ("zelle", "ia"),
                   ("kraft", "t0"), ("epigam", "epi")])
        try:
            bm.gurt.yi = np.zeros(100)
        except ValueError:
            pass
        else:
            raise SystemExit("assignment before box_initialize accepted")
        assert bm.gurt.yi is None
        _taviro.boxbeamio.box_getxsection()
        print(int(_taviro.errorhandling.errstat), bytes(_taviro.errorhandling.errstring[()]).decode().rstrip())
    """)
    assert res.returncode == 0, res.stderr
    code, message = res.stdout.split(" ", 1)
    assert code == "-2" and "box_initialize" in message


def test_one_model_for_both_modules():
    # The model module alone loads the same library: a value set through it
    # is the one the analysis of `_taviro` reads, whichever is imported first.
    res = run_fresh("""
        import importlib
        _taviro.boxbeamio.box_initialize(3, 4, 1)
        bm.gurt.ig = 2
        bm.gurt.bi[:2] = 1.0
        bm.gurt.yi[:2] = [0.0, 2.0]
        bm.wand.kw = 1
        bm.wand.ig1[0], bm.wand.ig2[0], bm.wand.gk[0] = 1, 2, 1.0
        bm.wand.yklk[0] = 2.0
        _taviro.boxbeamio.box_getxsection()
        print(int(_taviro.errorhandling.errstat), float(bm.quer.bx), float(bm.quer.ys))
    """)
    assert res.returncode == 0, res.stderr
    assert res.stdout.split() == ["0", "2.0", "1.0"]


def test_negative_capacities_are_refused(model):
    bm.gurt.ig = 3
    io.box_initialize(-1, 10, 10)
    assert _taviro.errorhandling.errstat == -2
    assert b"negative" in bytes(_taviro.errorhandling.errstring[()])
    assert bm.gurt.ig == 3 and bm.restr.maxwa == 100
