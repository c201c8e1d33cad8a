"""A rigid sphere strikes a fixed structure: the explicit impactor element
driven the way an explicit host drives it, beside the Hertz impact.

The script stands in for the explicit solver.  It writes an input deck
that marks one sensor and has an initialisation step and an impact step,
starts the job through the explicit job-control entry, and runs every
increment as the host does: set-up and start of the increment, the
impactor element `vuel_impact` (internal force), end of the increment,
where job control moves the impactor by the contact force the element left
in the sensor's impactor record.  The struck point does not move (w = 0),
so the contact force is the Hertz law of the impactor's own displacement.

Closed form of the same impact (a sphere on a rigid-backed elastic
half-space): k = 4/3 E* sqrt(R), peak indentation
d_max = (5 m v0^2 / (4 k))^(2/5), peak force k d_max^1.5, contact time
2.943 d_max / v0, with v0 = sqrt(2 E_impact / m).

Units: N, mm, t (tonne), s.  Accelerations are in mm/s^2, so the 9.80665
that job control adds to the impactor's acceleration gives the 2 kg striker
a weight of 0.0196 N, 1/1000 of its true weight, against a contact force of
kilonewtons.  See docs/elements.md.

Run:  python3 examples/impact_sphere.py
"""
import math
import sys
import tempfile
from pathlib import Path

import numpy as np

import _taviro

top, jd, imd, eh = _taviro.toplevel, _taviro.jobdata, _taviro.impactdata, _taviro.errorhandling

DECK = """\
*Heading
** the line after a ZQV_SENSORELEMENT mark holds the sensor position x, y, z
*Instance, name=Striker, part=Striker, ZQV_SENSORELEMENT
0.0, 0.0, 0.0
*End Instance
*Step, name=Setup, ZQV_INITIALIZATION
*Dynamic, Explicit
*End Step
*Step, name=Hit, ZQV_IMPACT
*Dynamic, Explicit
*End Step
"""

# A 2 kg steel striker with a hemispherical tip of radius 8 mm hits a
# laminate (through-thickness modulus 9000 MPa) with 5 J.
E1, NU1, E2, NU2, R = 210000.0, 0.3, 9000.0, 0.32, 8.0
MASS, ENERGY = 2e-3, 5000.0
#        impactor  target   energy  mass  R1  R2   curvatures start  d_cr
PROPS = [E1, NU1, E2, NU2, ENERGY, MASS, R, 0.0, 0.0, 0.0, 0.0, 0.0]
JPROPS = [1, 0]      # force law 1 (Hertz), contact stiffness 0 (Hertz, two elastic bodies)
DT = 1e-6            # time increment, s
NINC = 1200          # increments of the impact step
TOLERANCE = 0.01     # relative


def hertz():
    """Peak force, peak indentation and contact time of the closed form."""
    estar = 1.0 / ((1 - NU1**2) / E1 + (1 - NU2**2) / E2)
    k = 4.0 / 3.0 * estar * math.sqrt(R)
    v0 = math.sqrt(2.0 * ENERGY / MASS)
    dmax = (5.0 * MASS * v0**2 / (4.0 * k)) ** 0.4
    return k * dmax**1.5, dmax, 2.943 * dmax / v0


def vcode(k, kstep, kinc, step_time, total_time):
    """One call of the explicit job-control entry with the host's code k."""
    top.vexternaldb_iocontrol(k, np.array([0, 0, kstep, kinc], np.int32),
                              np.array([total_time, step_time, DT]))


class Element:
    """The impactor element of sensor 1: node 1 above the sensor, node 2 on
    the struck point, its axis pointing into the structure."""

    def __init__(self):
        self.coords = np.zeros((1, 2, 3), order="F")   # (block element, node, coordinate)
        self.coords[0, 0, 2] = 1.0
        self.u = np.zeros((1, 6), order="F")           # the structure does not move: w = 0
        self.svars = np.zeros((1, 18), order="F")      # state and energies carried from call to call
        self.energy = np.zeros((1, 12), order="F")

    def internal_force(self, kstep, kinc, step_time):
        z = self.u
        out = top.vuel_impact(18, PROPS, np.array(JPROPS, np.int32), self.coords, self.u, z, z, z, 1,
                              np.array([1], np.int32), np.array([step_time, step_time]), 0.0, DT, DT, kstep,
                              kinc, np.array([17, 1, 2, 0, 0], np.int32), 1.0, np.zeros((1, 2, 1, 2)), 0,
                              np.zeros(1), imd.cprops[:, 0], svars=self.svars, energy=self.energy)
        rhs, amass, dtstable, self.svars, self.energy, record = out  # rhs etc.: the negligible truss
        imd.cprops[:, 0] = record                      # the sensor's record goes back to the job


def run(folder):
    """The explicit job; returns the contact force of every impact increment."""
    (Path(folder) / "job.inp").write_text(DECK)
    jd.jobfilepath = str(Path(folder) / "job").ljust(256)
    jd.joboutdir = str(folder).ljust(256)
    vcode(0, 0, 0, 0.0, 0.0)                           # job start: step kinds, one sensor
    element = Element()
    forces = []
    for kstep, nincs in ((1, 1), (2, NINC)):
        vcode(1, kstep, 0, 0.0, 0.0)                   # start of the step
        for kinc in range(1, nincs + 1):
            t = kinc * DT
            vcode(2, kstep, kinc, t, t)                # set-up of the increment
            vcode(3, kstep, kinc, t, t)
            element.internal_force(kstep, kinc, t)     # step 1 loads the impactor, step 2 the force
            if kstep == 2:
                forces.append(imd.cprops[0, 0])
            vcode(4, kstep, kinc, t, t)                # end: job control moves the impactor
        vcode(5, kstep, nincs, t, t)
    vcode(6, 2, NINC, t, t)                            # end of the job
    return np.array(forces)


with tempfile.TemporaryDirectory() as folder:
    forces = run(folder)
assert eh.errstat == 0, bytes(eh.errstring[()]).decode()

fmax, dmax, tc = hertz()
peak = forces.max()
contact = DT * np.count_nonzero(forces > 0.0)
print(f"impact speed {math.sqrt(2 * ENERGY / MASS):.1f} mm/s, peak indentation (Hertz) {dmax:.4f} mm")
print(f"{'':18}{'run':>12}{'Hertz':>12}{'deviation':>11}")
good = True
for name, got, want, unit in (("peak force", peak, fmax, "N"), ("contact time", contact * 1e3, tc * 1e3, "ms")):
    dev = got / want - 1.0
    good = good and abs(dev) <= TOLERANCE
    print(f"{name + ' (' + unit + ')':18}{got:12.4f}{want:12.4f}{dev:+11.2%}")
print(f"tolerance {TOLERANCE:.0%}: {'agree' if good else 'DISAGREE'}")
sys.exit(0 if good else 1)
