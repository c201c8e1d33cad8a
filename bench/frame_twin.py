"""Per-call cost of the module frame beside an f2py-built twin.

`make bench` builds the twin `taviro_twin` from bench/twin/twin.f90 (with
f2py, gfortran and meson) into build/bench/twin; this script finds it there
(or on sys.path).  Without it the `_taviro` rows are printed alone.

Prints nanoseconds per call and the ratio _taviro / twin for each row (below
1: the frame is the faster).  Every statement is timed as written, without a
wrapping function, best of several repetitions; ours and the twin's are timed
alternately so that both see the same machine state.

Run:  PYTHONPATH=build/dev python3 bench/frame_twin.py [--twin-dir DIR]
"""
import argparse
import pathlib
import sys
import timeit

import numpy as np

import _taviro


def load_twin(where):
    candidates = [pathlib.Path(where)] if where else []
    root = pathlib.Path(__file__).resolve().parent.parent
    candidates.append(root / "build" / "bench" / "twin")
    for d in candidates:
        if any(d.glob("taviro_twin*.so")):
            sys.path.insert(0, str(d))
            break
    try:
        import taviro_twin
    except ImportError:
        return None
    return taviro_twin


def best_ns(stmt, ns, number, repeat):
    timer = timeit.Timer(stmt, globals=ns)
    return min(timer.repeat(repeat=repeat, number=number)) / number * 1e9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--twin-dir", default=None)
    parser.add_argument("--number", type=int, default=200_000)
    parser.add_argument("--repeat", type=int, default=7)
    opts = parser.parse_args()
    twin = load_twin(opts.twin_dir)

    rng = np.random.default_rng(1)
    a6 = np.asfortranarray(rng.random(6))
    b6 = np.asfortranarray(rng.random(6))
    m6 = np.asfortranarray(rng.random((6, 6)))
    m6c = np.ascontiguousarray(m6)  # row-major: the frame must copy it

    def search_state():
        # A finished search: each call only counts itself in `proc`.
        return [np.array(0.5), np.array(1.0), np.array(0.1), np.asfortranarray(np.linspace(0.0, 1.0, 8)),
                np.zeros(8), np.zeros(4), np.zeros(4), np.array([0.0, 1.0]), np.array(1, np.int32),
                np.array(3, np.int32), np.array(2, np.int32), np.array(1, np.int8), np.array(0, np.int8),
                np.array(1, np.int8), np.array(-1.0)]

    def dfunc(fa, d0, a):
        pass

    ours = {"_taviro": _taviro, "f": _taviro.math.dotproduct, "mv": _taviro.math.matrixvectorproduct,
            "gs": _taviro.math.gssafe, "bd": _taviro.math.bdsafe}
    theirs = {"taviro_twin": twin}
    if twin is not None:
        theirs.update(f=twin.dotproduct, mv=twin.matrixvectorproduct, gs=twin.gssafe, bd=twin.bdsafe)
    for ns in (ours, theirs):
        ns.update(a=a6, b=b6, m=m6, mc=m6c, s=search_state(), dfunc=dfunc, args=np.zeros(2))

    rows = [
        ("dotproduct 6, positional, name bound", "f(a, b)", "f(a, b)"),
        ("dotproduct 6, module attribute path", "_taviro.math.dotproduct(a, b)", "taviro_twin.dotproduct(a, b)"),
        ("dotproduct 6, extent as keyword", "f(a, b, l=6)", "f(a, b, l=6)"),
        ("matrixvectorproduct 6 x 6", "mv(m, b)", "mv(m, b)"),
        ("gssafe, 16 arguments", "gs(*s)", "gs(*s)"),
        ("bdsafe, two callback invocations", "bd(dfunc, 0.0, 1.0, args, 1e-9, 50, 1)",
         "bd(dfunc, 0.0, 1.0, args, 1e-9, 50, 1)"),
        ("matrixvectorproduct, row-major input", "mv(mc, b)", "mv(mc, b)"),
    ]
    print(f"{'call':40s} {'_taviro ns':>11s} {'twin ns':>9s} {'ratio':>7s}")
    measured = {}
    for name, stmt_ours, stmt_theirs in rows:
        number = opts.number if "bd(" not in stmt_ours else opts.number // 4
        t_ours = t_twin = float("inf")
        for _ in range(3):  # alternate, keep the best of each
            t_ours = min(t_ours, best_ns(stmt_ours, ours, number, opts.repeat))
            if twin is not None:
                t_twin = min(t_twin, best_ns(stmt_theirs, theirs, number, opts.repeat))
        measured[name] = t_ours
        if twin is None:
            print(f"{name:40s} {t_ours:11.0f} {'-':>9s} {'-':>7s}")
        else:
            print(f"{name:40s} {t_ours:11.0f} {t_twin:9.0f} {t_ours / t_twin:7.2f}")
    pos = measured["dotproduct 6, positional, name bound"]
    attr = measured["dotproduct 6, module attribute path"]
    print(f"\nattribute path / positional call (dotproduct): {attr / pos:.2f}")
    if twin is None:
        print("(no f2py twin: `make bench` builds it when gfortran, meson and ninja can be installed)")


if __name__ == "__main__":
    main()
