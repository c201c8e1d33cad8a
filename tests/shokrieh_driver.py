"""A solver-free driver of the Shokrieh-Lessard fatigue point: runs one ply
state increment by increment over load periods, the way the fatigue ply user
material calls it (fresh state, slot 77 set to the largest double when 0)."""
import numpy as np

import _taviro

fat = _taviro.fatigue
HUGE = np.finfo(float).max


def plateau(t, peak=0.004, component=1):
    """A tension-tension plateau load of period 1: 0 up to phase 0.15, rising
    to `peak` at 0.2, held to 0.8, back to 0 at 0.85 (one strain component).
    Every increment of up to 0.3 ends once on the plateau and once at 0 in
    each period, so the extremes of a cycle do not depend on the increments."""
    e = np.zeros(6)
    e[component] = np.interp(t - np.floor(t), [0.0, 0.15, 0.2, 0.8, 0.85, 1.0], [0.0, 0.0, peak, peak, 0.0, 0.0])
    return e


# Ten periods of the plateau load: uniform increments, increments that no
# longer end on whole periods after one cutback, and steady 0.3 increments.
UNIFORM = np.linspace(0.0, 10.0, 41)
CUTBACK = np.concatenate([np.arange(0.0, 1.3, 0.25), 1.375 + 0.25 * np.arange(35), [10.0]])
STEADY = np.concatenate([0.3 * np.arange(34), [10.0]])


def ply_set(temp, e1=140e3, e2=9e3, g12=4.6e3, xt1=2000.0, xc1=1200.0, xt2=60.0, xc2=200.0, s12=90.0, eta=0.0):
    s = np.zeros(74)
    s[0:9] = [e1, e2, e2, g12, g12, 3.1e3, 0.3, 0.3, 0.45]
    s[9:12] = [xt1, xt2, xt2]
    s[12:15] = [xc1, xc2, xc2]
    s[15:18] = [s12, s12, 70.0]
    s[18:27] = [2.0, 2.2, 2.0, 2.2, 2.0, 2.2, 2.0, 2.0, 2.0]   # alpha
    s[27:36] = [1.5, 1.6, 1.5, 1.6, 1.5, 1.6, 1.5, 1.5, 1.5]   # beta
    s[36:42] = 1.8                                              # lambda
    s[42:48] = 2.5                                              # gamma
    s[48:60] = np.tile([1.0, -0.09], 6)                         # Woehler a, b
    s[60] = eta
    s[61:67] = 1.0                                              # u
    s[67:73] = 1.0                                              # v
    s[73] = temp
    return s


def ply_props(degr=0.01, **kw):
    return np.concatenate([ply_set(293.0, **kw), ply_set(393.0, **kw), [0.0, degr]])


def fresh_state(direct_cyclic=False):
    st = np.zeros(77)
    st[0] = st[43] = 0.0 if direct_cyclic else 1.0
    st[58:73] = 1.0
    return st


def set_steps(cycleprops, cycles=None, nsteps=None):
    sd = _taviro.shokriehdata
    sd.cycleprops = None if cycleprops is None else np.asfortranarray(cycleprops, dtype=float)
    sd.cycles = None if cycles is None else np.asfortranarray(cycles, dtype=float)
    if nsteps is not None:
        _taviro.jobdata.nsteps = nsteps


def step_column(fatigue=1.0, algo=1, period=1.0, tcalc=10.0, rows=0, njmin=10.0, njmax=1e6, maxcycle=1e7,
                lim=None):
    col = [0.0, fatigue, algo, period, tcalc, rows, njmin, njmax, 0.0, maxcycle]
    if lim is not None:
        col.append(lim)
    return np.array(col)


class Point:
    """One ply state run through increments."""

    def __init__(self, props, temp=293.0, direct_cyclic=False):
        self.props = props
        self.temp = temp
        self.statev = fresh_state(direct_cyclic)
        self.backup = self.statev.copy()
        self.stress = np.zeros(6)
        self.kinc = 0
        self.idc = 1 if direct_cyclic else 0
        self.history = []

    def increment(self, stran, dstran, t_step, t_total, dtime, step=1, dtemp=0.0, noel=1, kinc=None):
        self.kinc = self.kinc + 1 if kinc is None else kinc
        out = fat.getshokrieh(self.stress, self.statev, np.asarray(stran, float), np.asarray(dstran, float),
                              self.props, np.array([t_step, t_total]), dtime, self.temp, dtemp, noel,
                              np.array([step, 0, 0, 0], dtype=np.int32), self.kinc, 0, self.idc, self.backup)
        self.stress, ddsdde, self.statev, self.backup = out
        if self.statev[76] == 0.0:
            self.statev[76] = HUGE
        self.temp += dtemp
        self.history.append(self.statev.copy())
        return ddsdde

    def run_periods(self, amplitude, periods, per_period=4, period=1.0, t_total0=0.0, step=1, mean=0.0):
        """A sinusoidal strain history eps(t) = mean + amplitude sin(2 pi t / P)
        (6 components), per_period increments per period."""
        amplitude = np.asarray(amplitude, float)
        dt = period / per_period
        t = 0.0
        for k in range(periods * per_period):
            e0 = mean + amplitude * np.sin(2 * np.pi * t / period)
            e1 = mean + amplitude * np.sin(2 * np.pi * (t + dt) / period)
            self.increment(e0, e1 - e0, t, t_total0 + t, dt, step=step)
            t += dt
