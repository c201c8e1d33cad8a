"""Failure envelopes of a unidirectional ply in the sigma2-tau12 plane by
Tsai-Wu, Hashin, Puck and LaRC05.

For every direction of the (sigma2, tau12) plane the envelope point is the
stress at which the criterion first reaches failure (its load factor times
the unit stress of that direction).  The table lists every 30 degrees; with
matplotlib installed (it is not needed by the package) the whole envelope
is also drawn into a PNG file: the path given as the first argument, else
failure_envelope.png in the current directory.
Units: MPa.  See docs/failure.md.

Run:  python3 examples/failure_envelope.py [envelope.png]
"""
import sys

import numpy as np

from first_ply_failure import CRITERIA, load_factor


def envelope(crit, angles):
    """(sigma2, tau12) points of the envelope, one per direction angle."""
    effort = lambda s: max(crit(s))  # the first mode to fail
    points = []
    for phi in angles:
        unit = np.array([0.0, np.cos(phi), 0.0, np.sin(phi), 0.0, 0.0])
        lam = load_factor(effort, unit)
        points.append((lam * unit[1], lam * unit[3]))
    return np.array(points)


def main(png="failure_envelope.png"):
    table = np.radians(np.arange(0.0, 360.0, 30.0))
    print("sigma2, tau12 at failure (MPa), by direction in the sigma2-tau12 plane\n")
    print(f"{'angle':>5}" + "".join(f"{name:>18}" for name in CRITERIA))
    rows = {name: envelope(crit, table) for name, (crit, _) in CRITERIA.items()}
    for k, phi in enumerate(table):
        print(f"{np.degrees(phi):5.0f}" + "".join(f"{np.round(rows[n][k, 0], 1) + 0.0:9.1f}{np.round(rows[n][k, 1], 1) + 0.0:9.1f}" for n in CRITERIA))
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("\n(matplotlib is not installed: no plot written)")
        return
    fine = np.radians(np.arange(0.0, 360.5, 1.0))
    fig, ax = plt.subplots(figsize=(6, 5))
    for name, (crit, _) in CRITERIA.items():
        pts = envelope(crit, fine)
        ax.plot(pts[:, 0], pts[:, 1], label=name)
    ax.set_xlabel("sigma2 (MPa)")
    ax.set_ylabel("tau12 (MPa)")
    ax.axhline(0.0, color="0.8", lw=0.5)
    ax.axvline(0.0, color="0.8", lw=0.5)
    ax.legend()
    ax.set_title("UD ply, sigma2-tau12 failure envelopes")
    fig.savefig(png, dpi=120)
    print(f"\nenvelope written to {png}")


if __name__ == "__main__":
    main(*sys.argv[1:2])
