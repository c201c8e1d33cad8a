"""A small analysis job driven from card files, the way a host solver runs
the user routines.

The script stands in for the solver: it writes an input deck with two
steps (an initialisation step and a loading step) and the four card files
into a temporary job folder, starts the job, runs the integration points of
one shell element through both steps (field routine `usdfld_dmg`, then the
lamina material `umat_lamina`, which takes the ply from the material card)
and ends the job.  In the initialisation step the damage card marks the
points inside its stored outline; in the loading step the field routine
evaluates the card's failure criteria (Hashin fibre, Puck matrix) on the
stress of the previous increment.  Units: N, mm, MPa.
See docs/cards.md and docs/solver.md.

Run:  python3 examples/card_job.py
"""
import math
import tempfile
from pathlib import Path

import numpy as np

import _taviro

top, jd, eh = _taviro.toplevel, _taviro.jobdata, _taviro.errorhandling

# Input deck: the job start reads the step kinds from the keys on its
# "*Step" lines (ZQV_INITIALIZATION = 0, ZQV_FATIGUE = 1, ...).
DECK = """\
*Heading
** a deck of which job start reads only the *Step lines
*Step, name=Setup, ZQV_INITIALIZATION
*Static
*End Step
*Step, name=Pull, ZQV_FATIGUE
*Static
*End Step
"""

STEP_CARD = """\
** Step card: job-wide settings.  Lines that begin with ** are comments.
++Begin Step, STEPID=1
** print debug lines of the material routines for element 0 (none)
+Debug, TYPE=ELEMENT
0
** increments between resets of the per-increment tables (explicit jobs)
+Update, TYPE=INC
1
** cycle parameters, 11 per analysis step (rows 2-11: fatigue switch,
** jump algorithm, cycle period, step time, ...); all off here
+Cycle, TYPE=GENERAL
0 0 0 1 1 0 1 1 1 1 0
0 0 0 1 1 0 1 1 1 1 0
++End Step
"""

SECTION_CARD = """\
** Section card: one block per laminate section, ply 1 at the bottom.
++Begin Section, SECID=10
** material id of every ply (one value: all plies)
+Material
1
** ply angles in degrees; their number is the ply count
+Orientation
0, 90, 90, 0
** ply thicknesses (one value: all plies)
+Thickness
0.25
** through-thickness recovery of the normal and the shear stresses: off
+Extension
0 0
** compressive strength of the section (buckling knock-down)
+Strength
500
++End Section
"""

MATERIAL_CARD = """\
** Material card: one block per material id.
++Begin Material, MATID=1
** E1 E2 E3 nu12 nu13 nu23 G12 G13 G23
+Elastic
181000 10300 10300 0.28 0.28 0.40 7170 7170 3700
** Xt11 Xt22 Xt33 Xc11 Xc22 Xc33 X12 X13 X23 ILSS
+Strength
1500 40 40 1500 246 246 68 68 50 68
** criterion flags: general, fibre, matrix, delamination, core
** (fibre 3 = Hashin, matrix 9 = Puck)
+Failure, TYPE=INITIATION
0 3 9 0 0
** field output of each family on (1) or off (0)
+Failure, TYPE=EVOLUTION
1 1 1 1 1
** Puck's inclination parameters p_tl+, p_tl-, p_tt+, p_tt-
+Failure, TYPE=PROPERTIES
0.3 0.25 0.2 0.2
++End Material
"""

DAMAGE_CARD = """\
** Damage card: damage known before the analysis, one block per event.
++Begin Damage, DMGID=1
** origin x, y, z of the event and its angle (degrees)
+Position
0 0 0 0
** matrix damage: one record per ply: (any), half-axis a, half-axis b, (any);
** an ellipse of 5 x 3 mm in ply 2, nothing in the others
+Abstraction, TYPE=Matrix
1 0 0 0
2 5 3 0
3 0 0 0
4 0 0 0
++End Damage
"""

CARDS = {"StepCard": STEP_CARD, "SectionCard": SECTION_CARD, "MaterialCard": MATERIAL_CARD,
         "DamageCard": DAMAGE_CARD}

NSTATV = 40  # the field routine's point record: the last 40 state variables
NAME = "CFRP_S@10@".ljust(80)  # material name with the section key: section id 10
ANGLES = [0.0, 90.0, 90.0, 0.0]
POINTS = [(1, 1, (1.0, 1.0, 0.0)), (1, 2, (9.0, 1.0, 0.0))]  # element, integration point, coordinates
STRAINS = [0.0015, 0.003, 0.0045, 0.006]  # global strain eps_x at the end of each increment of step 2
EYE = np.eye(3, order="F")


def check():
    if int(eh.errstat) != 0:
        raise SystemExit(f"error {int(eh.errstat)}: {bytes(eh.errstring[()]).decode().rstrip()}")


def job_control(lop, kstep=0, kinc=0, time=(0.0, 0.0), dtime=1.0):
    top.uexternaldb_iocontrol(lop, 0, np.array(time), dtime, kstep, kinc)
    check()


def ply_strain(eps_x, angle):
    """Strain in ply axes (Nye order, engineering shear) of a uniaxial
    global strain eps_x."""
    c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
    return np.array([eps_x * c * c, eps_x * s * s, 0.0, -2.0 * eps_x * s * c, 0.0, 0.0])


def point(kstep, kinc, noel, npt, layer, coord, state):
    """One integration point of one ply: field routine, then material.
    Returns the point record as the field routine left it (its stress slots
    hold the stress it evaluated: that of the previous increment)."""
    time = np.array([kinc - 1.0, kinc - 1.0])
    field, statev, _ = top.usdfld_dmg(
        field=np.zeros(5), statev=state["statev"], pnewdt=1.0, tdirect=EYE, t=EYE, celent=2.0, time=time,
        dtime=1.0, cmname=NAME, orname="", noel=noel, npt=npt, layer=layer, kspt=1, kstep=kstep, kinc=kinc,
        ndi=3, nshr=3, coord=np.array(coord), jmac=np.zeros(1, np.int32), jmatyp=np.zeros(1, np.int32),
        matlayo=0, laccfla=0)
    check()
    record = statev.copy()
    eps = STRAINS[kinc - 1] if kstep == 2 else 0.0
    target = ply_strain(eps, ANGLES[layer - 1])
    zeros = np.zeros(6)
    stress, statev, ddsdde, *_ = top.umat_lamina(
        stress=state["stress"], statev=statev, sse=0.0, spd=0.0, scd=0.0, rpl=0.0, ddsddt=zeros,
        drplde=zeros, drpldt=0.0, stran=state["stran"], dstran=target - state["stran"], time=time, dtime=1.0,
        temp=293.0, dtemp=0.0, predef=np.zeros(1), dpred=np.zeros(1), materl=NAME, ndi=3, nshr=3,
        props=np.array([1.0]),  # one property: take the ply from the material card
        coords=np.array(coord), drot=EYE, pnewdt=1.0, celent=2.0, dfgrd0=EYE, dfgrd1=EYE, noel=noel, npt=npt,
        kslay=layer, kspt=1, jstep=np.array([kstep, 1, 0, 0], np.int32), kinc=kinc)
    check()
    state.update(statev=statev, stress=stress, stran=target)
    return record


def run_job(folder):
    """Writes the deck and the cards into `folder` and runs the job.  Returns
    what job start read and the point records as the field routine left
    them: records[(kstep, kinc, npt, layer)]."""
    folder = Path(folder)
    out = folder / "out"
    out.mkdir()
    (folder / "plate.inp").write_text(DECK)  # job start tries plate.pes first, then plate.inp
    for name, text in CARDS.items():
        (out / f"{name}.zqv").write_text(text)
    jd.jobfilepath = str(folder / "plate").ljust(256)  # the deck without its extension
    jd.joboutdir = str(out).ljust(256)                 # where the cards are

    job_control(0)  # start: step kinds, the four cards, section tables
    start = {"stepid": jd.stepid.copy(), "nplies": int(_taviro.sectiondata.nplies),
             "secidlist": _taviro.sectiondata.secidlist.copy(), "matidlist": _taviro.materialdata.matidlist.copy()}
    states = {}
    for noel, npt, coord in POINTS:
        for layer in range(1, 5):
            statev = top.gen_sdvini(np.zeros(NSTATV), np.array(coord), noel, npt, layer, 1)
            states[(npt, layer)] = {"statev": statev, "stress": np.zeros(6), "stran": np.zeros(6)}
    records = {}
    for kstep, nincs in ((1, 1), (2, len(STRAINS))):
        for kinc in range(1, nincs + 1):
            time = (kinc - 1.0, kinc - 1.0 + kstep - 1.0)
            job_control(1, kstep=kstep, kinc=kinc, time=time)
            for noel, npt, coord in POINTS:
                for layer in range(1, 5):
                    records[(kstep, kinc, npt, layer)] = point(kstep, kinc, noel, npt, layer, coord,
                                                               states[(npt, layer)])
            job_control(2, kstep=kstep, kinc=kinc, time=time)
    job_control(3)  # end of the job: every table of the shared state is freed
    return start, records


def main():
    with tempfile.TemporaryDirectory() as folder:
        start, records = run_job(folder)
    print("step kinds", start["stepid"], "| plies", start["nplies"], "| section ids", start["secidlist"],
          "| material ids of section 1", start["matidlist"][:, 0])

    # Record slots (1-based): 1-6 stress, 8/9 fibre/matrix flag, 14/15
    # fibre/matrix effort, 24 fracture angle (radians).
    print("\nstep 1 (initialisation): the damage card's matrix ellipse (5 x 3 mm, ply 2)")
    for noel, npt, coord in POINTS:
        flags = [int(records[(1, 1, npt, layer)][8]) for layer in range(1, 5)]
        print(f"  point at x = {coord[0]:g} mm: matrix flags of plies 1-4 {flags}")

    print("\nstep 2 (loading) at x = 9 mm: the field routine evaluates the stress of the previous increment")
    print(f"  {'inc':>3} {'eps_x':>7} {'ply':>3} {'s22':>7} {'fibre':>7} {'matrix':>7} {'flags f/m':>9} {'angle':>6}")
    for kinc in range(1, len(STRAINS) + 1):
        for layer in (1, 2):
            sv = records[(2, kinc, 2, layer)]
            print(f"  {kinc:3d} {STRAINS[kinc - 1]:7.4f} {layer:3d} {sv[1]:7.2f} {sv[13]:7.3f} {sv[14]:7.3f}"
                  f" {int(sv[7]):>5d}/{int(sv[8]):d} {sv[23]:6.2f}")
    print("\nafter the end of the job: peprops is", _taviro.materialdata.peprops)


if __name__ == "__main__":
    main()
