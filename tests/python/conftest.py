"""Fixtures of the Python package's tests: the programs beside the package (SURFDPA_BIN), the
source tree's structures and golden files (SURFDPA_SOURCE), and scans by both ways."""
import os
import pathlib
import subprocess

import pytest

SOURCE = pathlib.Path(os.environ.get("SURFDPA_SOURCE", pathlib.Path(__file__).parents[2]))
BIN = pathlib.Path(os.environ.get("SURFDPA_BIN", SOURCE / "build"))
UBIQUITIN = SOURCE / "examples" / "1ubi" / "1ubi.pdb.gz"
KINASE = SOURCE / "bench" / "sites" / "structures" / "5dpv.pdb.gz"

# The structures scanned both ways: ubiquitin over its whole surface (C-alpha rule, 2 A) and
# Aurora A kinase (257 beads) with the defaults, where probe points sit in its pockets.
CASES = {
    "1ubi": (UBIQUITIN, {"points": "calpha", "spacing": 2}),
    "5dpv": (KINASE, {}),
}


def cli_arguments(options):
    """The options of `surfdpa-prep scan` for scan()'s keyword arguments."""
    arguments = []
    for name, value in options.items():
        if name == "check":
            arguments += [] if value else ["--no-check"]
        else:
            arguments += ["--" + name.replace("_", "-"), str(value)]
    return arguments


def prep(*arguments, cwd=None):
    """Runs surfdpa-prep; its completed process."""
    return subprocess.run([str(BIN / "surfdpa-prep"), *map(str, arguments)], cwd=cwd,
                          capture_output=True, text=True)


@pytest.fixture(scope="session", params=sorted(CASES))
def scanned(request, tmp_path_factory):
    """A structure scanned by `surfdpa-prep scan --out` and by surfdpa.scan: (the program's
    folder, the Result, the structure's name)."""
    import surfdpa

    structure, options = CASES[request.param]
    folder = tmp_path_factory.mktemp("cli") / request.param
    done = prep("scan", structure, "--out", folder, *cli_arguments(options))
    assert done.returncode == 0, done.stderr
    return folder, surfdpa.scan(structure, **options), request.param
