"""Jobs of different kinds one after another in one process, as a host
that runs several analyses in one session: each job gives what it gives
after a clean start, whatever ran before it."""
import pytest

from host import test_explicit_job as explicit
from host import test_impact_job as impact
from host import test_implicit_job as implicit
from host.harness import INCREMENTS, ready

pytestmark = pytest.mark.skipif(
    not (INCREMENTS and ready("toplevel", "usdfld_dmg") and ready("toplevel", "vusdfld_dmg")
         and ready("elementhandling", "getshelltransversestresses")),
    reason="needs every routine of the three jobs")


def test_jobs_in_a_row_match_their_clean_runs(tmp_path):
    runs = {"implicit": lambda f: implicit.run(f), "impact": lambda f: impact.run(f),
            "explicit": lambda f: explicit.run(f)[0]}
    clean = {}
    for name, run in runs.items():
        from fe_model import reset_state
        reset_state()
        clean[name] = run(tmp_path / f"clean-{name}")
    for name in ["explicit", "impact", "implicit", "explicit"]:  # no reset in between
        again = runs[name](tmp_path / f"again-{name}-{len(list(tmp_path.iterdir()))}")
        assert clean[name].same_as(again) == [], name
