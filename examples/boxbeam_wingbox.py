"""Section properties, shear centre and shear flows of a two-cell wing box.

The box-beam model lives in the module `_taviro_boxmodel` (caps, walls,
cells, loads, results); `_taviro.boxbeamio` initialises and analyses it.
Units: N, mm, kg.  The section lies in the y-z plane (y chordwise, z up).

    nose cell: caps 1 (leading edge), 2, 7 (front spar), 8
    main box:  caps 2, 3, 4 (upper skin), 5 (rear spar), 6, 7 (lower skin)

Run:  python3 examples/boxbeam_wingbox.py
"""
import numpy as np

import _taviro
import _taviro_boxmodel as bm

# Caps (stringers and spar flanges): y, z (mm), axial stiffness E*A (N),
# mass per length (kg/mm).
CAPS = [
    (-250.0, 0.0, 0.7e7, 0.5e-3),
    (0.0, 140.0, 7.0e7, 2.5e-3),
    (350.0, 120.0, 3.5e7, 1.3e-3),
    (700.0, 70.0, 5.6e7, 2.0e-3),
    (700.0, -60.0, 5.6e7, 2.0e-3),
    (350.0, -100.0, 3.5e7, 1.3e-3),
    (0.0, -120.0, 7.0e7, 2.5e-3),
    (-180.0, -70.0, 0.7e7, 0.5e-3),
]
# Walls from cap to cap: E*t (N/mm), G*t (N/mm), mass per area (kg/mm^2).
SKIN = (70000.0 * 1.6, 26000.0 * 1.6, 2.7e-6 * 1.6)
NOSE = (70000.0 * 1.0, 26000.0 * 1.0, 2.7e-6 * 1.0)
SPAR = (70000.0 * 2.5, 26000.0 * 2.5, 2.7e-6 * 2.5)
WALLS = [(1, 2, NOSE), (2, 3, SKIN), (3, 4, SKIN), (4, 5, SPAR), (5, 6, SKIN), (6, 7, SKIN),
         (7, 2, SPAR), (7, 8, NOSE), (8, 1, NOSE)]
CELLS = [[1, 2, 7, 8], [2, 3, 4, 5, 6, 7]]
# Section loads: lift 20 kN through the reference origin (front spar), a
# nose-down torque and a
# bending moment about y (N, N mm).
LOADS = {"qqz": 20000.0, "qmx": -1.5e6, "qmy": 4.0e7}

io = _taviro.boxbeamio
io.box_initialize(nw=20, ng=20, nz=4)  # capacities: walls, caps, cells
bm.steuer.druck = False  # no report files

cap, wall, cell = bm.gurt, bm.wand, bm.zelle
cap.ig = len(CAPS)
for i, (y, z, ea, mass) in enumerate(CAPS):
    cap.yi[i], cap.zi[i], cap.bi[i], cap.myi[i] = y, z, ea, mass
wall.kw = len(WALLS)
for k, (start, end, (et, gt, rho)) in enumerate(WALLS):
    wall.ig1[k], wall.ig2[k] = start, end  # 1-based cap numbers
    wall.yk0[k], wall.zk0[k] = CAPS[start - 1][:2]  # each wall runs from cap to cap
    wall.yklk[k], wall.zklk[k] = CAPS[end - 1][:2]
    wall.bk[k], wall.gk[k], wall.rhok[k] = et, gt, rho
cell.az = len(CELLS)
for i, caps in enumerate(CELLS):
    cell.iak[i] = len(caps)
    cell.ia[:len(caps), i] = caps  # cell i in column i
for name, value in LOADS.items():
    setattr(bm.spanug, name, value)

io.box_getxsection()
err = _taviro.errorhandling
if err.errstat != 0:
    raise SystemExit(bytes(err.errstring[()]).decode().rstrip())

q = bm.quer
print(f"axial stiffness EA        {float(q.bx):12.5g} N")
print(f"mass per length           {float(q.m):12.5g} kg/mm")
print(f"stiffness centre (y, z)   {float(q.ys):9.2f} {float(q.zs):9.2f} mm")
print(f"mass centre (y, z)        {float(q.yt):9.2f} {float(q.zt):9.2f} mm")
print(f"EIyy, EIzy, EIzz          {float(q.dyy):12.5g} {float(q.dzy):12.5g} {float(q.dzz):12.5g} N mm^2")
print(f"principal axes            {np.degrees(float(q.alpha)):9.3f} deg, "
      f"EIy* {float(q.dyyste):.5g}, EIz* {float(q.dzzste):.5g} N mm^2")
print(f"shear centre (y, z)       {float(q.ymstac):9.2f} {float(q.zmstac):9.2f} mm")
print(f"torsional stiffness GJ    {float(q.dt):12.5g} N mm^2")
kw = len(WALLS)
print(f"twist rate                {bm.kraft.t0[kw]:12.5g} 1/mm")
print()
print("wall  caps     shear flow (N/mm): start    middle       end   normal flow at middle (N/mm)")
k = bm.kraft
for i, (start, end, _) in enumerate(WALLS):
    print(f"{i + 1:4d}  {start:d} -> {end:d}   {k.t0[i]:14.3f} {k.tl2[i]:9.3f} {k.tl[i]:9.3f}   {k.nxl2[i]:12.3f}")
