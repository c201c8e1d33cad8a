"""Point drivers for material routines whose argument lists differ from the
host's UMAT list, and the explicit host's block driver.

Implicit: a `step` function per routine runs one increment from the state
at its start and returns (stress, state, tangent); `point_path` applies a
strain path (one row of total strains per increment) through it, and
`uniaxial_stress_path` drives a strain in direction 1 with the other stress
components held at 0 by Newton iterations on the other strains, each
iteration restarting from the start-of-increment state as a host's
equilibrium iterations do.

Explicit: `vumat_blocks` calls a VUMAT-list routine with blocks of points,
carries stateold -> statenew and the stress, reads the host's
element-deletion variable from the state and takes deleted points out of
later blocks, as an explicit host removes deleted elements."""
import numpy as np

import _taviro
from host.harness import F, call, umat_args

top = _taviro.toplevel
I4 = np.int32


# ---------------------------------------------------------------------------
# Implicit single point.

def umat_step(umat, props, **kw):
    """A routine of the UMAT list (stress and state returned)."""
    def step(kinc, stress, sv, stran, dstran, time, dtime):
        out = call(umat, *umat_args(stress, sv, stran, dstran, props, kinc=kinc, time=time, dtime=dtime, **kw))
        return np.array(out[0]), np.array(out[1]), np.array(out[2])
    return step


def porosity_step(props, **kw):
    """`umat_porosity`: the UMAT list without the step number."""
    def step(kinc, stress, sv, stran, dstran, time, dtime):
        args = umat_args(stress, sv, stran, dstran, props, kinc=kinc, time=time, dtime=dtime, **kw)
        del args[-2]
        out = call(top.umat_porosity, *args)
        return np.array(out[0]), np.array(out[1]), np.array(out[2])
    return step


def resin_step(props, name="RESIN", temp=313.0, expect=(), **kw):
    """`umat_resin`: the UMAT order, stress updated in place, the state and
    tangent returned.  The material name is padded to 80 characters."""
    def step(kinc, stress, sv, stran, dstran, time, dtime):
        args = umat_args(stress, sv, stran, dstran, props, kinc=kinc, time=time, dtime=dtime,
                         cmname=name.ljust(80), temp=temp, **kw)
        out = call(top.umat_resin, *args, expect=expect)
        return np.array(args[0]), np.array(out[0]), np.array(out[1])
    return step


def usermat_step(props, temp=313.0, matid=1, elemid=1):
    """`usermat_resin` with the host's USERMAT list: the current strain and
    its increment, stress and state in place, the tangent returned."""
    def step(kinc, stress, sv, stran, dstran, time, dtime):
        n = len(stress)
        s, u = F(stress), F(sv)
        out = call(top.usermat_resin, matid, elemid, 1, 1, 1, 1, kinc, 3, n - 3, time[0], dtime, temp, 0.0, s, u,
                   np.array(0.0), np.array(0.0), np.array(0.0), F(stran), F(dstran), F(np.zeros(n)), F(props),
                   F(np.zeros(3)), 0.0, F(np.eye(3)), F(np.eye(3)), F(np.zeros(2)), 0, 0, 0, 0, 0, 0, 0, 0)
        return np.array(s), np.array(u), np.array(out[1])
    return step


def point_path(step, path, statev, dtime=1.0, t0=0.0):
    """Total strains of `path` (rows) in turn; returns stresses, tangents and
    the states after every increment."""
    path = np.atleast_2d(np.asarray(path, float))
    n = path.shape[1]
    stress, stran, sv = np.zeros(n), np.zeros(n), np.array(statev, float)
    stresses, tangents, states = [], [], []
    for kinc, target in enumerate(path, 1):
        t = t0 + (kinc - 1) * dtime
        stress, sv, tangent = step(kinc, stress, sv, stran, target - stran, (t, t), dtime)
        stran = target.copy()
        stresses.append(stress)
        tangents.append(tangent)
        states.append(sv)
    return np.array(stresses), np.array(tangents), np.array(states)


def uniaxial_stress_path(step, eps11, statev, n=6, dtime=1.0, tol=1e-9):
    """Strain 11 along `eps11`, the other stress components held at 0.
    Returns the stresses, tangents, states and total strains."""
    stress, stran, sv = np.zeros(n), np.zeros(n), np.array(statev, float)
    out = {"stress": [], "tangent": [], "state": [], "strain": []}
    for kinc, e in enumerate(eps11, 1):
        target = stran.copy()
        target[0] = e
        t = (kinc - 1) * dtime
        for _ in range(30):
            s, sv_new, c = step(kinc, stress, sv, stran, target - stran, (t, t), dtime)
            if np.max(np.abs(s[1:])) < tol:
                break
            target[1:] -= np.linalg.solve(c[1:, 1:], s[1:])
        else:
            raise AssertionError("lateral stresses do not vanish")
        stress, sv, stran = s, sv_new, target
        for k, v in (("stress", s), ("tangent", c), ("state", sv), ("strain", target)):
            out[k].append(np.array(v))
    return {k: np.array(v) for k, v in out.items()}


# ---------------------------------------------------------------------------
# Explicit blocks.

def vumat_call(vumat, props, de, stressold, stateold, *, totaltime, steptime, dt, lengths, density, ndir=3,
               enerold=None, inelold=None):
    """One call of a VUMAT-list routine for a block; returns stress, state,
    energies and the strain increments as the routine left them."""
    nb, ntens = de.shape
    nshr = ntens - ndir
    z = F(np.zeros((nb, ntens)))
    dearr = F(de)
    eo = np.zeros(nb) if enerold is None else enerold
    io = np.zeros(nb) if inelold is None else inelold
    out = call(vumat, ndir, 0, steptime, totaltime, dt, "PLY", F(np.zeros((nb, 3))), F(lengths), F(props),
               F(density), dearr, F(np.zeros((nb, nshr))), np.zeros(nb), z, F(np.zeros((nb, ndir + 2 * nshr))),
               F(np.zeros((nb, 1))), F(stressold), F(stateold), F(eo), F(io), np.zeros(nb), z,
               F(np.zeros((nb, ndir + 2 * nshr))), F(np.zeros((nb, 1))))
    return (*[np.array(o) for o in out], np.array(dearr))


def vumat_blocks(vumat, props, increments, *, nstatev, lengths, density=1.0, dt=1e-6, block=None, delete_var=19):
    """Points driven by `increments` (increment, point, component) strain
    increments.  The host first calls every point at total time 0 with zero
    increments, then increment by increment the points not yet deleted in
    blocks of at most `block` points.  The host's deletion variable
    `delete_var` (1-based) of the new state is read after every call.
    Returns per increment the stress, state, energies and applied strain
    increments of every point, and the increment at which each point was
    deleted (-1: never)."""
    increments = np.asarray(increments, float)
    ninc, npts, ntens = increments.shape
    block = npts if block is None else block
    lengths = np.broadcast_to(np.asarray(lengths, float).reshape(-1, 1) if np.ndim(lengths) == 1
                              else np.asarray(lengths, float), (npts, 3))
    dens = np.broadcast_to(np.asarray(density, float), (npts,))
    stress = np.zeros((npts, ntens))
    state = np.zeros((npts, nstatev))
    state[:, delete_var - 1] = 1.0  # every point takes part
    ener, inel = np.zeros(npts), np.zeros(npts)
    deleted = np.full(npts, -1)
    hist = {k: [] for k in ("stress", "state", "ener", "inel", "de")}

    def run(idx, de, totaltime, steptime):
        for lo in range(0, len(idx), block):
            ids = idx[lo:lo + block]
            s, sv, e, i, de_out = vumat_call(vumat, props, de[ids], stress[ids], state[ids], totaltime=totaltime,
                                             steptime=steptime, dt=dt, lengths=lengths[ids], density=dens[ids],
                                             enerold=ener[ids], inelold=inel[ids])
            stress[ids], state[ids], ener[ids], inel[ids] = s, sv, e, i
            de[ids] = de_out

    run(np.arange(npts), np.zeros((npts, ntens)), 0.0, 0.0)
    for k in range(ninc):
        de = increments[k].copy()
        alive = np.flatnonzero(deleted < 0)
        de[deleted >= 0] = 0.0
        run(alive, de, (k + 1) * dt, (k + 1) * dt)
        gone = alive[state[alive, delete_var - 1] == 0.0]
        deleted[gone] = k
        for key, v in (("stress", stress), ("state", state), ("ener", ener), ("inel", inel), ("de", de)):
            hist[key].append(v.copy())
    out = {k: np.array(v) for k, v in hist.items()}
    out["deleted"] = deleted
    return out
