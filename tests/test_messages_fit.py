"""Every message the library records fits the error record's 80 characters.

`errorhandling.errstring` keeps 80 characters; a longer message loses its
end.  The recording calls are read from the C++ sources (messagescan.py):

- a message whose text stands in the source is checked as it stands, with
  the texts a helper receives from its callers; numbers written into a
  message count with their longest form (11 characters for a 32-bit value,
  `-2147483648`);
- the few texts that are recorded as their first 80 characters on purpose
  are listed with that cut (LONG_FIXED) and checked to keep it;
- a message built from texts the scan cannot follow (card names, filled
  buffers) must be declared in BUILT; each is produced by calling the
  routines with the arguments that make it longest (RUNTIME), and the
  record must hold it whole.

The size checks of the element routines and the notes of the fatigue point,
whose texts once ran past the record, are produced through the routines.
"""
import numpy as np
import pytest

import _taviro
import messagescan
from conftest import fortran
from shokrieh_driver import Point, ply_props, set_steps, step_column
from conftest import reset_cards

eh = _taviro.errorhandling
io = _taviro.iohandling
tl = _taviro.toplevel
jd = _taviro.jobdata
shok = _taviro.shokriehdata
TIME = np.zeros(2)
I4 = np.int32


def message():
    return bytes(eh.errstring).decode().rstrip(" \0")


@pytest.fixture(scope="module")
def scanned():
    return messagescan.messages(WIDTHS)


# ------------------------------------------------------------------- the scan

# Numbers that cannot take their type's longest form.
WIDTHS = {
    ("io/sectioncard.cpp", "count"): 10,  # a block's value count: never negative
    ("io/sectioncard.cpp", "no"): 10,     # the section's angle count: never negative
}

# Texts recorded as their first 80 characters on purpose: for these reports
# the documented record is the cut text (callers compare it), so they keep
# their length.  text -> (why, the 80 characters recorded)
DEGRADATION = "the documented record of the degradation's refused flag is this cut"
ROOT_NOTE = "the documented note of the criterion's negative root is this cut"
PLY_DEFAULT = "the documented record of the ply criterion's default case is this cut"
SUB_DEFAULT = "the documented record of the sublaminate table's default case is this cut"
DG8 = "the documented record of the delamination growth analysis is this cut"
LONG_FIXED = {
    "Cannot process any input file. Execution stops. Please check paths and your input deck format.": (
        "the documented record of a job start without input is this cut",
        "Cannot process any input file. Execution stops. Please check paths and your inpu"),
    "Error: No convergence in load increment iteration! Error after 150 iterations. Try increasing number of "
    "load increments and/or decreasing Eps_Start and Eps_End parameter.": (
        DG8, "Error: No convergence in load increment iteration! Error after 150 iterations. T"),
    "Error: Encountered trivial solution! Try playing with Eps_Start parameter and/or Eps_End parameter.": (
        DG8, "Error: Encountered trivial solution! Try playing with Eps_Start parameter and/or"),
    "Error: No convergence in delamination grow loop! Error after 150 iterations. Try increasing number of  "
    "load increments.": (
        DG8, "Error: No convergence in delamination grow loop! Error after 150 iterations. Try"),
    "Error: Default case in subroutine GradualDegradation. Please check your input parameters.": (
        DEGRADATION, "Error: Default case in subroutine GradualDegradation. Please check your input pa"),
    "Note: Negative root during Christensen failureevaluation. Please check your input": (
        ROOT_NOTE, "Note: Negative root during Christensen failureevaluation. Please check your inpu"),
    "Note: Division by Zero during Christensen failureevaluation. Please check your input": (
        ROOT_NOTE, "Note: Division by Zero during Christensen failureevaluation. Please check your i"),
    "Note: Negative root during Hashin failureevaluation. Please check your input parameters": (
        ROOT_NOTE, "Note: Negative root during Hashin failureevaluation. Please check your input par"),
    "Note: Negative root during Cuntze failureevaluation. Please check your input parameters": (
        ROOT_NOTE, "Note: Negative root during Cuntze failureevaluation. Please check your input par"),
    "Warning: Default case in GeneralFailure subroutine.Please check your input parameters": (
        PLY_DEFAULT, "Warning: Default case in GeneralFailure subroutine.Please check your input param"),
    "Warning: Default case in FiberBreakage subroutine.Please check your input parameters": (
        PLY_DEFAULT, "Warning: Default case in FiberBreakage subroutine.Please check your input parame"),
    "Warning: Default case in MatrixCracking subroutine. Please check your input parameters": (
        PLY_DEFAULT, "Warning: Default case in MatrixCracking subroutine. Please check your input para"),
    "Warning: Default case in Delamination subroutine. Please check your input parameters": (
        PLY_DEFAULT, "Warning: Default case in Delamination subroutine. Please check your input parame"),
    "Warning: Default case in CoreCrushing subroutine. Please check your input parameters": (
        PLY_DEFAULT, "Warning: Default case in CoreCrushing subroutine. Please check your input parame"),
    "Error: Default case in subroutine GetSubKK. DShape has to be an integer between 0 and 3.": (
        SUB_DEFAULT, "Error: Default case in subroutine GetSubKK. DShape has to be an integer between "),
    "Error: Default case in subroutine GetSubKG. DShape has to be an integer between 0 and 3.": (
        SUB_DEFAULT, "Error: Default case in subroutine GetSubKG. DShape has to be an integer between "),
}

# Messages built from texts the scan cannot follow: (file, a piece of the
# call) -> the RUNTIME cases that produce their longest forms.
BUILT = {
    ("io/iohandling.cpp", "has no"): ["material without its end, largest id", "damage event without its end"],
    ("io/iohandling.cpp", "No readable id in"): ["material header without a readable id"],
    ("io/iohandling.cpp", "is given twice"): ["section id given twice, largest id"],
    ("io/iohandling.cpp", "closes no open block"): ["material end line without a block"],
    ("io/iohandling.cpp", "Header not read"): ["section header not in column 1"],
    ("io/iohandling.cpp", "record(unit, 0, m, {})"): ["unit out of range", "unit not connected"],
    ("fe/shapefunctions.cpp", "std::string_view(text"): ["shape function ordinals, longest"],
    ("mechanics/sublaminate.cpp", "std::string_view(first, n)"): ["default case of a table routine"],
    # Cut by the routine itself to 77 characters and "...", so that a list
    # of caps and walls too long for the record ends visibly; produced by
    # test_boxbeam.py::test_long_lists_of_unconnected_caps_are_cut.
    ("boxbeam/boxbeam.cpp", "report(-2, msg)"): [],
}


def test_the_scan_finds_the_recording_calls(scanned):
    """The scan sees messages of every kind: literal, helper-supplied, with
    numbers and with a fixed second part."""
    texts = {m.text() for m in scanned}
    assert len(scanned) > 300
    assert "Unsupported number of components in MCrckBahei" in texts                 # through a helper
    assert "Unsupported number of components in FBBahei" in texts                    # from another file
    assert "Calibration table or grid missing or too small in GetResinOrthotropicProperties" in texts
    assert "No material block with MATID=" + "#" * 11 + " (SECID=" + "#" * 11 + ", ply " + "#" * 11 + ")" in texts
    assert "Error: Error in GetDataPointsRead operation exited with an error." in texts  # read_error
    assert "Box_GetXSection: cap number ig1 or ig2 outside 1..ig at wall " + "#" * 11 in texts  # snprintf
    assert "vumat_cartesian: density must be positive" in texts                     # a local lambda


def test_every_fixed_message_fits_the_record(scanned):
    long = []
    for m in scanned:
        if m.unknown():
            continue
        text = m.text()
        if text not in LONG_FIXED and len(text) > messagescan.MESSAGE_LENGTH:
            long.append(f"{m.rel}:{m.line}: {len(text)} {text!r}" + (f" (via {m.via})" if m.via else ""))
    assert not long, "messages longer than the record:\n" + "\n".join(long)


def test_the_long_fixed_texts_are_still_recorded(scanned):
    texts = {m.text() for m in scanned}
    assert [t for t in LONG_FIXED if t not in texts] == []
    for text, (why, cut) in LONG_FIXED.items():
        assert len(text) > 80 and cut == text[:80], why


def test_every_built_message_is_declared(scanned):
    undeclared, used = [], set()
    for m in scanned:
        if not m.unknown():
            continue
        keys = [k for k in BUILT if k[0] == m.rel and k[1] in m.call]
        if len(keys) != 1:
            undeclared.append(f"{m.rel}:{m.line}: {m.call}")
        used.update(keys)
    assert not undeclared, "messages built from unknown parts, not declared in BUILT:\n" + "\n".join(undeclared)
    assert set(BUILT) == used
    assert {c for cases in BUILT.values() for c in cases} <= set(RUNTIME)


# ------------------------------------------------------------------- routines

@pytest.fixture
def cards(tmp_path):
    reset_cards()
    yield tmp_path
    reset_cards()


def read_card(name, text, nplies=2):
    def run(d):
        (d / f"{name}Card.zqv").write_text(text)
        if name == "Section":
            io.getsectiondatafromfile("", str(d))
        elif name == "Damage":
            io.getdamagedatafromfile("", str(d), nplies, 1)
        else:
            (d / "SectionCard.zqv").write_text("++Begin Section, SECID=1\n+Material\n1 2\n+Orientation\n0 0\n"
                                               "++End Section\n")
            io.getsectiondatafromfile("", str(d))
            assert eh.errstat == 0
            io.getmaterialdatafromfile("", str(d), 2, 1)
    return run


def start_job(sections, materials):
    def run(d):
        out = d / "out"
        out.mkdir()
        (d / "job.inp").write_text("*Heading\n*Step, name=Load\n*End Step\n")
        (out / "SectionCard.zqv").write_text(sections)
        (out / "MaterialCard.zqv").write_text(materials)
        jd.jobfilepath = str(d / "job").ljust(256)
        jd.joboutdir = str(out).ljust(256)
        tl.uexternaldb_iocontrol(0, 0, TIME, 0.0, 0, 0)
    return run


def simple(call):
    def run(d):
        call()
    return run


LEAST = -2147483648
ELASTIC = "+Elastic\n140000 9000 9000 0.3 0.3 0.4 5000 5000 3000\n"

# case -> (fixture, driver, the complete message).  A damage event's id
# lies in 1 to the number of events (a larger one is reported at its
# header), so its longest forms are the material's and the section's.
RUNTIME = {
    "material without its end, largest id": (
        "cards", read_card("Material", f"++Begin Material, MATID={LEAST}\n"),
        f"Error: Material {LEAST} has no ++End Material before the end of the file."),
    "damage event without its end": (
        "cards", read_card("Damage", "++Begin Damage, DMGID=1\n++End Damage\n++Begin Damage, DMGID=2\n"),
        "Error: Damage event 2 has no ++End Damage before the end of the file."),
    "material header without a readable id": (
        "cards", read_card("Material", "++Begin Material, MATID=x\n++End Material\n"),
        "Error: No readable id in ++Begin Material (write MATID=<integer>)."),
    "section id given twice, largest id": (
        "cards", read_card("Section", f"++Begin Section, SECID={LEAST}\n+Orientation\n0\n++End Section\n" * 2),
        f"Error: SECID={LEAST} is given twice."),
    "material end line without a block": (
        "cards", read_card("Material", "++End Material\n"), "Error: ++End Material closes no open block."),
    "section header not in column 1": (
        "cards", read_card("Section", "++Begin Section, SECID=1\n+Orientation\n0\n++End Section\n"
                                      " ++Begin Section, SECID=2\n+Orientation\n0\n++End Section\n"),
        "Error: Header not read; write ++Begin Section in column 1, then a comma."),
    "section counts, largest id": (
        "cards", read_card("Section", f"++Begin Section, SECID={LEAST}\n+Orientation\n0 0 0\n+Thickness\n1 1\n"
                                      "++End Section\n"),
        f"Error: Section {LEAST}: 2 +Thickness values for 3 angles."),
    "strength without a value line, largest id": (
        "cards", read_card("Section", f"++Begin Section, SECID={LEAST}\n+Orientation\n0\n+Strength\n"
                                      "++End Section\n"),
        f"Error: No value line after +Strength in section {LEAST}."),
    "ply without a material block, largest ids": (
        "cards", start_job(f"++Begin Section, SECID={LEAST}\n+Material\n{LEAST}\n+Orientation\n0\n+Thickness\n1\n"
                           "++End Section\n", f"++Begin Material, MATID=1\n{ELASTIC}++End Material\n"),
        f"No material block with MATID={LEAST} (SECID={LEAST}, ply 1)"),
    "unit out of range": (
        "cards", simple(lambda: io.getsizeofdata(LEAST, "+A", 2)),
        f"Error: GetSizeOfData: unit {LEAST} is out of range."),
    "unit not connected": (
        "cards", simple(lambda: io.getsizeofdata(99, "+A", 2)), "Error: GetSizeOfData: unit 99 is not connected."),
    "shape function ordinals, longest": (
        None, simple(lambda: _taviro.hex8.hex8secondderivsf(0.1, 0.2, 0.3, 9, 3, 3)),
        "Warning: Overflow in Hex8SecondDerivSF.ZetaZeta."),
    # the documented record of the sublaminate table's default case is the
    # first 80 characters of "... GetKKRectangle. Please check your input parameters."
    "default case of a table routine": (
        None, simple(lambda: _taviro.sublaminate.getkkrectangle(7)),
        "Error: Default case in subroutine GetKKRectangle. Please check your input parame"),
}


@pytest.mark.parametrize("fixture,drive,text", RUNTIME.values(), ids=list(RUNTIME))
def test_built_messages_in_their_longest_form(request, tmp_path, fixture, drive, text):
    d = request.getfixturevalue(fixture) if fixture else tmp_path
    drive(d)
    assert int(eh.errstat) != 0
    assert message() == text and len(text) <= 80


# ------------------------------------------------------------------- element size checks

@pytest.fixture
def impact_job():
    jd.stepid = np.array([0, 2, 3], I4)
    yield
    jd.stepid = None


E, RHO, AREA = 210e3, 7.8e-9, 12.5
IMPACT_PROPS = [210e3, 0.3, 9e3, 0.32, 5.0, 2e-3, 8.0, 0.0, 0.0, 0.0, 0.0, 0.05]


def uel(routine, props=(E, RHO, AREA), nsvars=12, jprops=(0,), ndofel=6, mlvarx=6, nrhs=1, mcrd=3, nnode=2):
    """An implicit element call with arrays of the given extents."""
    coords = np.zeros((mcrd, nnode), order="F")
    z = np.zeros(ndofel)
    args = [np.zeros(nsvars), np.zeros(8), nrhs, fortran(props), coords, z, np.zeros((mlvarx, nrhs), order="F"), z,
            z, 0, fortran([1.0, 1.0]), 1e-6, 3, 1, 1, fortran([0.0, 0.25, 0.5]), 0, np.zeros(1, I4), np.zeros(1),
            np.zeros((2, 1, nnode), order="F"), fortran([1, 1, 1, 0, 0], I4), np.zeros(1), 1.0, fortran(jprops, I4),
            0.0]
    if routine == "uel_impact":
        args.append(np.zeros(20))
    return getattr(tl, routine)(*args)


def vuel(routine, props=(E, RHO, AREA), nsvars=2, jprops=(0,), ndofel=6, nnode=2, ncrd=3):
    """An explicit element call (internal force, one element) with arrays of the given extents."""
    coords = np.zeros((1, nnode, ncrd), order="F")
    z = np.zeros((1, ndofel), order="F")
    args = [nsvars, fortran(props), fortran(jprops, I4), coords, z, z, z, z, 0, np.ones(1, I4), fortran([1.0, 1.0]),
            0.0, 1e-6, 1e-6, 3, 2, fortran([17, 1, 2, 0, 0], I4), 1.0, np.zeros((1, nnode, 1, 2), order="F"), 0,
            np.zeros(1)]
    if routine == "vuel_impact":
        args.append(np.zeros(20))
    return getattr(tl, routine)(*args)


UEL_TRUSS = "Error: truss element needs ndofel, mlvarx >= 6, nrhs >= 1, mcrd >= 3, nnode >= 2"
VUEL_TRUSS = "Error: truss element needs ndofel >= 6, nnode >= 2, ncrd >= 3 and nprops >= 3"
VUEL_STATE = "Error: truss element needs nsvars >= 2 in operation 2 (internal force)"
UEL_IMPACT = "Error: impactor element needs nsvars >= 20, nprops >= 11 and njprop >= 2"
VUEL_IMPACT = "Error: impactor element needs nsvars >= 18, nprops >= 11 and njprops >= 2"
IMP = dict(props=IMPACT_PROPS, jprops=(1, 0))

SIZE_CHECKS = {
    "uel_truss ndofel": (uel, "uel_truss", dict(ndofel=5), UEL_TRUSS),
    "uel_truss mlvarx": (uel, "uel_truss", dict(mlvarx=5), UEL_TRUSS),
    "uel_truss nrhs": (uel, "uel_truss", dict(nrhs=0), UEL_TRUSS),
    "uel_truss mcrd": (uel, "uel_truss", dict(mcrd=2), UEL_TRUSS),
    "uel_truss nnode": (uel, "uel_truss", dict(nnode=1), UEL_TRUSS),
    "uel_truss nprops": (uel, "uel_truss", dict(props=(E, RHO)), "Error: truss element needs nprops >= 3 (E, rho, A)"),
    "uel_impact through the truss": (uel, "uel_impact", dict(IMP, nsvars=20, mlvarx=5), UEL_TRUSS),
    "uel_impact nsvars": (uel, "uel_impact", dict(IMP, nsvars=19), UEL_IMPACT),
    "uel_impact nprops": (uel, "uel_impact", dict(IMP, nsvars=20, props=IMPACT_PROPS[:10]), UEL_IMPACT),
    "uel_impact njprop": (uel, "uel_impact", dict(IMP, nsvars=20, jprops=(1,)), UEL_IMPACT),
    "vuel_truss ndofel": (vuel, "vuel_truss", dict(ndofel=5), VUEL_TRUSS),
    "vuel_truss nnode": (vuel, "vuel_truss", dict(nnode=1), VUEL_TRUSS),
    "vuel_truss ncrd": (vuel, "vuel_truss", dict(ncrd=2), VUEL_TRUSS),
    "vuel_truss nprops": (vuel, "vuel_truss", dict(props=(E, RHO)), VUEL_TRUSS),
    "vuel_truss nsvars": (vuel, "vuel_truss", dict(nsvars=1), VUEL_STATE),
    "vuel_impact through the truss": (vuel, "vuel_impact", dict(IMP, nsvars=18, ncrd=2), VUEL_TRUSS),
    "vuel_impact state through the truss": (vuel, "vuel_impact", dict(IMP, nsvars=1), VUEL_STATE),
    "vuel_impact nsvars": (vuel, "vuel_impact", dict(IMP, nsvars=17), VUEL_IMPACT),
    "vuel_impact nprops": (vuel, "vuel_impact", dict(IMP, nsvars=18, props=IMPACT_PROPS[:10]), VUEL_IMPACT),
    "vuel_impact njprops": (vuel, "vuel_impact", dict(IMP, nsvars=18, jprops=(1,)), VUEL_IMPACT),
}


@pytest.mark.parametrize("call,routine,kwargs,text", SIZE_CHECKS.values(), ids=list(SIZE_CHECKS))
def test_size_checks_of_the_elements_are_recorded_whole(impact_job, call, routine, kwargs, text):
    out = call(routine, **kwargs)
    assert int(eh.errstat) == -2
    assert message() == text and len(text) <= 80
    assert not np.asarray(out[0]).any()  # rhs stays zero


# ------------------------------------------------------------------- fatigue notes

@pytest.fixture
def fatigue_steps():
    old = (shok.cycleprops, shok.cycles, int(jd.nsteps))
    yield
    shok.cycleprops, shok.cycles, jd.nsteps = old


def ply_point(column, direct_cyclic=False):
    """One increment of the ply point in step 1 with the step's cycle settings."""
    def run():
        set_steps(column[:, None], nsteps=1)
        p = Point(ply_props(), direct_cyclic=direct_cyclic)
        p.increment(np.zeros(6), np.full(6, 1e-4), 0.0, 0.0, 0.25, kinc=1)
    return run


def woven_ply(nprops):
    """One increment of the woven-ply material with a property list of nprops values."""
    def run():
        set_steps(step_column(fatigue=0.0)[:, None], nsteps=1)
        props = np.concatenate([ply_props(), np.zeros(nprops - 150)])
        tl.umat_shokrieh(np.zeros(6), np.zeros(312), 0.0, 0.0, 0.0, 0.0, np.zeros(6), np.zeros(6), 0.0, np.zeros(6),
                         np.full(6, 1e-4), np.zeros(2), 0.1, 293.0, 0.0, np.zeros(1), np.zeros(1), "PLY", 3, 3, props,
                         np.zeros(3), np.eye(3), 1.0, 1.0, np.eye(3), np.eye(3), 7, 1, 1, 1,
                         np.array([1, 1, 0, 0], I4), 1)
    return run


FATIGUE = {
    "period not a positive number": (
        ply_point(step_column(period=-0.0004)),
        "GetShokrieh: load-cycle period not a positive number; taken as no fatigue step."),
    "direct-cyclic step without its cycle table": (
        ply_point(step_column(algo=5), direct_cyclic=True),
        "GetShokrieh: direct-cyclic step needs the cycle table; cycle number 1 is taken."),
    "property list between the two lengths": (
        woven_ply(155), "GetShokriehProperties: needs 150 properties, or 159 with the temperature law."),
}


@pytest.mark.parametrize("drive,text", FATIGUE.values(), ids=list(FATIGUE))
def test_fatigue_point_notes_are_recorded_whole(fatigue_steps, drive, text):
    drive()
    assert int(eh.errstat) == -2
    assert message() == text and len(text) <= 80
