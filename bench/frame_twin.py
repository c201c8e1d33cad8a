"""Per-call cost of the module frame beside an f2py-built twin.

`make bench` builds the twin `taviro_twin` from bench/twin/twin.f90 (with
f2py, gfortran and meson) into build/bench/twin; this script finds it there
(or on sys.path).  Without it the `_taviro` rows are printed alone.

Prints nanoseconds per call (the callback row: per evaluation of the
callable) and the ratio _taviro / twin for each row (below 1: the frame is
the faster).  Every statement is timed as written, without a wrapping
function.  The two contenders are timed alternately, round by round, so
that both see the same machine state; each figure is the median of the
rounds, and the ratio is that of the medians.  The range of the per-round
ratios is printed beside it: the machine may be shared.

Run:  PYTHONPATH=build/dev python3 bench/frame_twin.py [--twin-dir DIR]
"""
import argparse
import pathlib
import statistics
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


def F(a, dtype=float):
    return np.asfortranarray(np.array(a, dtype=dtype))


def umat_arguments():
    """The implicit material list of `umat_lamina`: a solid point of a
    carbon-epoxy ply under no strain increment (the state stays as it is,
    so calls that overwrite it in place repeat the same work)."""
    ply = F([140e3, 10e3, 9e3, 0.3, 0.28, 0.45, 5e3, 4.5e3, 3.5e3])
    z6, eye, z3, z1 = F(np.zeros(6)), F(np.eye(3)), F(np.zeros(3)), F([0.0])
    return dict(stress=F(np.zeros(6)), statev=F(np.zeros(40)), z6=z6, dstran=F(np.zeros(6)), tm=F([0.0, 0.0]),
                z1=z1, ply=ply, z3=z3, eye=eye, js=F([1, 1, 1, 0], np.int32))


UMAT = ("stress, statev, 0.0, 0.0, 0.0, 0.0, z6, z6, 0.0, z6, dstran, tm, 0.1, 0.0, 0.0, z1, z1, 'PLY', 3, 3, "
        "ply, z3, eye, 1.0, 1.0, eye, eye, 1, 1, 1, 1, js, 1")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--twin-dir", default=None)
    parser.add_argument("--number", type=int, default=20_000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--only", default="", help="rows whose name contains this text")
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

    evaluations = [0]

    def square_root_of_two(fa, d0, a, args, nfun, na=0):
        # f and f' of a*a - 2: a root finder's Python function, counting
        # its evaluations.
        evaluations[0] += 1
        return a * a - 2.0, a + a

    ours = {"_taviro": _taviro, "f": _taviro.math.dotproduct, "mv": _taviro.math.matrixvectorproduct,
            "gs": _taviro.math.gssafe, "bd": _taviro.math.bdsafe, "root": _taviro.math.bdsafe,
            "umat": _taviro.toplevel.umat_lamina, "puck": _taviro.mccollection.mcrckpuck}
    theirs = {"taviro_twin": twin}
    if twin is not None:
        theirs.update(f=twin.dotproduct, mv=twin.matrixvectorproduct, gs=twin.gssafe, bd=twin.bdsafe,
                      root=twin.bisect, umat=twin.umat_lamina)
    for ns in (ours, theirs):
        ns.update(a=a6, b=b6, m=m6, mc=m6c, s=search_state(), dfunc=dfunc, args=np.zeros(2),
                  sq=square_root_of_two, **umat_arguments())
    ours.update(gp=F([0.3, 0.2, 0.15, 0.15]))

    root_call = "root(sq, 0.0, 2.0, args, 1e-12, 200, 1)"
    rows = [
        ("dotproduct 6, positional, name bound", "f(a, b)", "f(a, b)"),
        ("dotproduct 6, module attribute path", "_taviro.math.dotproduct(a, b)", "taviro_twin.dotproduct(a, b)"),
        ("dotproduct 6, extent as keyword", "f(a, b, l=6)", "f(a, b, l=6)"),
        ("matrixvectorproduct 6 x 6", "mv(m, b)", "mv(m, b)"),
        ("gssafe, 16 arguments", "gs(*s)", "gs(*s)"),
        ("bdsafe, two callback invocations", "bd(dfunc, 0.0, 1.0, args, 1e-9, 50, 1)",
         "bd(dfunc, 0.0, 1.0, args, 1e-9, 50, 1)"),
        ("root finder, per callback evaluation", root_call, root_call),
        ("matrixvectorproduct, row-major input", "mv(mc, b)", "mv(mc, b)"),
        ("umat_lamina, defaults", f"umat({UMAT})", None),
        ("umat_lamina, sizes by position", f"umat({UMAT}, 6, 40, 9)", None),
        ("umat_lamina, sizes by keyword", f"umat({UMAT}, ntens=6, nstatv=40, nprops=9)", None),
        ("umat_lamina, overwrite flags by keyword", f"umat({UMAT}, overwrite_stress=1, overwrite_statev=1)", None),
        ("umat_lamina, all arguments by position", f"umat({UMAT}, 6, 40, 9, 1, 1)", None),
        ("mcrckpuck, gp left to its default", "puck(-60.0, 0.0, 30.0, 0.0, 0.0, 50.0, 200.0, 80.0)", False),
        ("mcrckpuck, gp given", "puck(-60.0, 0.0, 30.0, 0.0, 0.0, 50.0, 200.0, 80.0, 0.0, gp)", False),
    ]
    print(f"{'call':42s} {'_taviro ns':>11s} {'twin ns':>9s} {'ratio':>7s} {'round ratios':>14s}")
    measured = {}
    for name, stmt_ours, stmt_theirs in rows:
        if opts.only not in name:
            continue
        if stmt_theirs is None:
            stmt_theirs = stmt_ours
        per_eval = stmt_ours == root_call
        number = opts.number if "bd(" not in stmt_ours else opts.number // 4
        number = number // 10 if "umat(" in stmt_ours or per_eval else number
        timer_ours = timeit.Timer(stmt_ours, globals=ours)
        timer_twin = timeit.Timer(stmt_theirs, globals=theirs) if twin is not None and stmt_theirs else None

        def per_call(timer):
            evaluations[0] = 0
            t = timer.timeit(number)
            return t / (evaluations[0] if per_eval else number) * 1e9

        t_ours, t_twin = [], []
        for _ in range(opts.rounds):  # alternate, round by round
            t_ours.append(per_call(timer_ours))
            if timer_twin is not None:
                t_twin.append(per_call(timer_twin))
        mid = statistics.median(t_ours)
        measured[name] = mid
        if timer_twin is None:
            print(f"{name:42s} {mid:11.0f} {'-':>9s} {'-':>7s}")
            continue
        ratios = sorted(o / t for o, t in zip(t_ours, t_twin))
        ratio = mid / statistics.median(t_twin)
        span = f"{ratios[len(ratios) // 4]:.2f}-{ratios[-1 - len(ratios) // 4]:.2f}"
        print(f"{name:42s} {mid:11.0f} {statistics.median(t_twin):9.0f} {ratio:7.2f} {span:>14s}")
    if "dotproduct 6, module attribute path" in measured:
        pos = measured["dotproduct 6, positional, name bound"]
        attr = measured["dotproduct 6, module attribute path"]
        print(f"\nattribute path / positional call (dotproduct): {attr / pos:.2f}")
    print("round ratios: the middle half of the per-round ratios")
    if twin is None:
        print("(no f2py twin: `make bench` builds it when gfortran, meson and ninja can be installed)")


if __name__ == "__main__":
    main()
