"""surfdpa.scan beside `surfdpa-prep scan`: the same scores to the last printed digit, the same
tables and files, the same refusals with the same messages, and the notebook's view."""
import inspect
import math
import re

import numpy as np
import pandas as pd
import pytest

import surfdpa
from conftest import UBIQUITIN, cli_arguments, prep


def score_file(path):
    """The points and scores of a score file, as its fields read."""
    rows = [line.split() for line in path.read_text().splitlines()]
    return (np.array([[float(v) for v in row[:3]] for row in rows]),
            np.array([float(row[3]) for row in rows]))


def cells(table):
    """A table's rows with every cell as plain Python: numbers as floats, empty cells None."""
    def cell(value):
        if value is pd.NA or value is None or (isinstance(value, float) and math.isnan(value)):
            return None
        try:
            return float(value) if value != "" else None
        except ValueError:
            return str(value)
    return [[cell(v) for v in row] for row in table.astype(object).itertuples(index=False)]


def test_scores_are_the_score_files(scanned):
    folder, result, name = scanned
    points, scores = score_file(folder / f"{name}.score")
    assert len(scores) > 0
    assert np.array_equal(result.scores, scores)
    assert np.array_equal(result.points, points)
    assert result.points.shape == (len(scores), 3) and result.scores.dtype == np.float64


def test_tables_are_the_files(scanned):
    folder, result, name = scanned
    for table, file, sep in ((result.sites, "sites.tsv", "\t"),
                             (result.residues, "residues.csv", ",")):
        written = pd.read_csv(folder / f"{name}_{file}", sep=sep, skiprows=1)
        assert list(table.columns) == list(written.columns)
        assert cells(table) == cells(written)
    assert len(result.sites) > 0
    assert len(result.residues) == result.network.beads


# The CPU seconds of a run report (run.txt and the HTML report's Run section) differ between runs.
SECONDS = re.compile(rb"(     0   )[ 0-9]{5}[0-9]\.[0-9]{3}")


def test_write_gives_the_programs_files(scanned, tmp_path):
    folder, result, _ = scanned
    assert result.write(tmp_path / "py") == []
    ours = sorted(p.name for p in (tmp_path / "py").iterdir())
    assert ours == sorted(p.name for p in folder.iterdir())
    for name in ours:
        theirs = SECONDS.sub(rb"\1seconds", (folder / name).read_bytes())
        assert SECONDS.sub(rb"\1seconds", (tmp_path / "py" / name).read_bytes()) == theirs, name
    assert SECONDS.fullmatch((tmp_path / "py" / "run.txt").read_bytes().rstrip())
    assert result.status == 0 and re.fullmatch(r"\d+\.\d{3}", result.message)


def test_lower_levels_give_the_scans_scores(scanned):
    _, result, _ = scanned
    modes = surfdpa.reference_modes(result.coordinates, result.chains, vectors=True)
    scores = surfdpa.score_points(modes, result.coordinates, result.points)
    assert np.array_equal(scores, result.scores)


# Refusals of surfdpa-prep scan on ubiquitin, each an exception with the tool's one line.
REFUSALS = [
    ("missing structure", "missing.pdb", {}, FileNotFoundError, None),
    ("a folder", ".", {}, IsADirectoryError, None),
    ("nmode 1 to 6", UBIQUITIN, {"nmode": 3}, surfdpa.Error, None),
    ("spacing not above 0", UBIQUITIN, {"spacing": 0}, surfdpa.Error, None),
    ("residue ranges", UBIQUITIN, {"exclude": "A:x-"}, surfdpa.Error, None),
    ("network falls apart", UBIQUITIN, {"cutcc": 3}, surfdpa.Error, None),
    ("the scan fails", UBIQUITIN, {"cutcc": 5, "check": False}, surfdpa.Error, -1),
]


@pytest.mark.parametrize("structure, options, error, status",
                         [case[1:] for case in REFUSALS], ids=[case[0] for case in REFUSALS])
def test_refusals_are_exceptions_with_the_tools_message(structure, options, error, status,
                                                        tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    done = prep("scan", structure, "--out", "cli", *cli_arguments(options))
    assert done.returncode == 1
    message = done.stderr.splitlines()[-1].removeprefix("surfdpa-prep: ")
    with pytest.raises(error) as raised:
        surfdpa.scan(structure, **options)
    assert str(raised.value) == message
    if error is surfdpa.Error:
        assert isinstance(raised.value, ValueError)
        assert raised.value.status == status
    if status is not None:
        assert raised.value.message == "CUTCC for protein is too small"


@pytest.mark.parametrize("options, error", [
    ({"spacings": 2}, TypeError),
    ({"nmode": 7.5}, TypeError),
    ({"points": "grid"}, surfdpa.Error),
    ({"threads": 0}, ValueError),
])
def test_keyword_arguments_are_checked(options, error):
    with pytest.raises(error):
        surfdpa.scan(UBIQUITIN, **options)


def test_keyword_arguments_are_the_tools_options():
    """Every option of `surfdpa-prep scan` but --out is a keyword argument with its default."""
    help_text = prep("scan", "--help").stdout
    options = dict(re.findall(r"^  --([a-z-]+)(?: [A-Z]+(?::\{[a-z,]+\})?(?:=(\S+))?)?",
                              help_text, re.M))
    options.pop("out")
    options["check"] = options.pop("no-check") or "true"
    parameters = inspect.signature(surfdpa.scan).parameters
    assert set(parameters) == {"structure", "threads"} | {n.replace("-", "_") for n in options}
    for name, text in options.items():
        default = parameters[name.replace("-", "_")].default
        if not text:
            assert default is None, name
        elif isinstance(default, bool):
            assert default == (text == "true"), name
        elif isinstance(default, (int, float)):
            assert default == float(text), name
        else:
            assert default == text, name


def test_notebook_shows_the_site_table(scanned):
    _, result, name = scanned
    html = result._repr_html_()
    assert html.count("<tr") == len(result.sites) + 1
    for column in result.sites.columns:
        assert f"<th>{column}</th>" in html
    for residues in result.sites["residues"]:
        assert f"<td>{residues}</td>" in html
    assert name in html and result.network.verdict in html
