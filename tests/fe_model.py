"""Shared helpers of the frame, motion and listing tests: a clean element
state, random shell meshes and naive references of the label scans."""
import numpy as np

import _taviro

ed, nd, sd = _taviro.elementdata, _taviro.nodaldata, _taviro.sectiondata
EMPTY = -1.7976931348623157e308
HUGE = 1.7976931348623157e308


def reset_state():
    _taviro.datahandling.deallocall()
    ed.nelem = 0
    nd.nnodes = 0
    nd.ndof = 0
    # Drop recordings a test left behind (also those of other numbers).
    for ind in (1, 2, 3):
        _taviro.elementhandling.getelementreferencedata(ind)
    _taviro.datahandling.deallocall()
    _taviro.errorhandling.rsxerr(True)


def random_rotation(rng):
    q, r = np.linalg.qr(rng.normal(size=(3, 3)))
    q = q * np.sign(np.diag(r))
    if np.linalg.det(q) < 0:
        q[:, 0] = -q[:, 0]
    return q


def grid_mesh(rng, nx, ny, eight_share=0.5, lx=1.0, ly=1.0, zamp=0.0, sparse_labels=True):
    """Quadrilateral shells on an nx x ny grid, some 4-node (kind 2, slots
    5..8 empty) some 8-node (kind 4), in shuffled order, with node labels
    that are a random permutation (sparse when asked).  Returns elemnodes
    (8, ne), kinds, the node label -> xyz map and the element labels."""
    nxp, nyp = 2 * nx + 1, 2 * ny + 1
    base = rng.permutation(nxp * nyp) + 1
    labels = base * 7 + 3 if sparse_labels else base
    def lab(i, j):
        return int(labels[i * nyp + j])
    xyz = {}
    for i in range(nxp):
        for j in range(nyp):
            x, y = i * lx / 2, j * ly / 2
            xyz[lab(i, j)] = np.array([x, y, zamp * np.sin(x + 0.3) * np.cos(0.7 * y)])
    cols, kinds = [], []
    for a in range(nx):
        for b in range(ny):
            i, j = 2 * a, 2 * b
            corners = [lab(i, j), lab(i + 2, j), lab(i + 2, j + 2), lab(i, j + 2)]
            mids = [lab(i + 1, j), lab(i + 2, j + 1), lab(i + 1, j + 2), lab(i, j + 1)]
            if rng.random() < eight_share:
                cols.append(corners + mids)
                kinds.append(4)
            else:
                cols.append(corners + [0, 0, 0, 0])
                kinds.append(2)
    order = rng.permutation(len(cols))
    en = np.asfortranarray(np.array([cols[k] for k in order], dtype=np.int32).T)
    kinds = np.array([kinds[k] for k in order], dtype=np.int32)
    elabels = (rng.permutation(len(cols)) * 5 + 11).astype(np.int32)
    return en, kinds, xyz, elabels


def install(en, kinds, elabels=None, ndof=6, elemindices=None):
    """The element and nodal tables of a mesh, all zero but connectivity."""
    nn, ne = en.shape
    ed.nelem = ne
    nd.nnodes = nn
    nd.ndof = ndof
    _taviro.datahandling.allocateelementdata(nn, ne)
    _taviro.datahandling.allocatenodaldata(ndof, nn, ne)
    ed.elemnodes = en
    ed.elemkind = kinds
    ed.elemlist = np.arange(1, ne + 1, dtype=np.int32) if elabels is None else elabels
    if elemindices is not None:
        ed.elemindices = np.asarray(elemindices, dtype=np.int32)


def selected(en, elemindices=None):
    ne = en.shape[1]
    if elemindices is None:
        return list(range(ne))
    return [int(v) - 1 for v in elemindices if 1 <= v <= ne]


def slots_of(en, e, lab):
    """The local nodes of element e that take the data of label lab: every
    one holding a positive label (a collapsed element holds a node in
    several), the first one holding any other value."""
    hits = np.nonzero(en[:, e] == lab)[0]
    return hits if lab > 0 else hits[:1]


def naive_store_coords(coords, en, sel, coordnp, nodeid):
    """The scan as written: every node, every selected element, every local
    node holding the label."""
    for j, lab in enumerate(nodeid):
        for e in sel:
            for l in slots_of(en, e, lab):
                if l < coords.shape[1]:
                    coords[:coordnp.shape[0], l, e] = coordnp[:, j]
