"""surfdpa: the places on a protein's surface where a bound ligand would disturb the protein's
collective vibrations most, as candidate binding and allosteric sites.

The scan of a structure file, with the options of ``surfdpa-prep scan`` as keyword arguments::

    >>> import surfdpa
    >>> result = surfdpa.scan("examples/1ubi/1ubi.pdb.gz")
    >>> result.sites          # the ranked sites, a pandas DataFrame
    >>> result.scores         # the score of every probe point, as the score file prints it
    >>> result.write("results/1ubi")   # the files of `surfdpa-prep scan --out results/1ubi`

The lower levels work on numpy arrays: ``reference_modes`` gives the modes of a network,
``score_points`` the scores of any points against them. The computation runs on the threads of
``threads=`` or ``SURFDPA_THREADS``, with the interpreter free meanwhile, and gives the same
scores as the programs to the last printed digit.
"""
import dataclasses
import inspect
import io
import operator
import os

import numpy as np
import pandas as pd

from . import _surfdpa

__all__ = ["Error", "NetworkCheck", "Result", "reference_modes", "scan", "score_points"]

Error = _surfdpa.Error

# The options of `surfdpa-prep scan` and their defaults, as the tool defines them.
_DEFAULTS = _surfdpa.scan_defaults()
_CHOICES = {"points": ("atoms", "calpha"), "rank": ("combined", "dynamics")}


@dataclasses.dataclass(frozen=True)
class NetworkCheck:
    """The check of the protein's spring network before the scan (``surfdpa-prep check``)."""

    outlook: str  # "runs", "fails" or "too close to call"
    verdict: str  # what the scan will do and what to change, one line
    beads: int
    springs: int
    pieces: list  # connected pieces, largest first: lists of bead indices (0-based)
    weak_beads: list  # beads with fewer than three springs
    lowest: np.ndarray  # the lowest eigenvalues of the Hessian, ascending
    soft_modes: list  # modes 7.. below or near evcut: where each lives
    report: str = dataclasses.field(repr=False)  # the whole report of `surfdpa-prep check`


def _table(text, sep, strings, blanks=(), integers=()):
    """A table of the tool as a DataFrame with its columns: text columns as text, the empty
    cells of `blanks` as NaN (or <NA> in integer columns)."""
    table = pd.read_csv(io.StringIO(text), sep=sep, dtype={name: str for name in strings},
                        keep_default_na=False, na_values={name: [""] for name in blanks})
    for name in integers:
        table[name] = table[name].astype("Int64")
    return table


class Result:
    """A finished scan: its run report, probe points and scores, sites, residue scores and
    network check; ``write(folder)`` writes the files of ``surfdpa-prep scan --out``."""

    def __init__(self, run):
        self._run = run
        self.name = run.name
        self.status = run.status  # the run report's status: 0 for a scan that ran
        self.message = run.message  # the run report after the status: its CPU seconds
        self.report = run.report  # the whole run report line, as run.txt holds it
        self.points = run.points  # (N, 3): x, y, z of each probe point, in file order
        self.scores = run.scores  # (N,): each point's score; -9999.0 marks
        self.coordinates = run.coordinates  # (B, 3): the protein's beads as the scan read them
        self.chains = run.chains  # the chain label of each bead
        self.sites = _table(run.sites_tsv, "\t", ("residues", "chain_end", "also_in_chains"))
        self.residues = _table(run.residues_csv, ",", ("chain", "insertion_code", "residue_name"),
                               ("score", "percentile", "site"), ("site",))
        self.network = NetworkCheck(**run.network)
        self.notes = list(run.notes)  # what surfdpa-prep scan says on its error stream
        self.deck = run.deck  # the input deck of the scan

    def write(self, folder):
        """Writes the files of ``surfdpa-prep scan --out FOLDER`` and returns the notes on
        files left out."""
        return self._run.write(os.fspath(folder))

    def __repr__(self):
        return (f"<surfdpa scan of {self.name}: {len(self.scores)} probe points, "
                f"{len(self.sites)} sites; run report {self.report.strip()!r}>\n"
                + self._run.sites_table(10))

    def _repr_html_(self):
        caption = (f"<p><b>surfdpa scan of {self.name}</b>: {len(self.scores)} probe points, "
                   f"{len(self.sites)} sites; network check: {self.network.verdict}; run report "
                   f"<code>{self.report.strip()}</code></p>")
        notes = "".join(f"<p>note: {note}</p>" for note in self.notes)
        return caption + notes + self.sites.to_html(index=False)


def _option(name, value):
    """A keyword argument of scan() checked against its default's type and its choices."""
    default = _DEFAULTS[name]
    if value is None:
        return None
    if name == "chains":  # "A,B" as on the command line, or ["A", "B"]
        return value.split(",") if isinstance(value, str) else [str(chain) for chain in value]
    if isinstance(default, bool):
        return bool(value)
    if isinstance(default, int):
        return operator.index(value)
    if isinstance(default, float):
        return float(value)
    if name not in _CHOICES:  # residue ranges: "A:1-120,B"
        return str(value)
    choice = str(value).lower()
    if choice not in _CHOICES[name]:
        raise Error(f"{name} must be one of {', '.join(_CHOICES[name])}, not {value!r}")
    return choice


def scan(structure, **options):
    """Scans a PDB or mmCIF file (optionally gzipped) as ``surfdpa-prep scan`` does, the probe
    points scored in this process, and returns the Result. The keyword arguments are the tool's
    options (``--min-contacts`` is ``min_contacts``) with its defaults, and ``threads``.

    Raises surfdpa.Error (a ValueError) for every refusal of the tool and for a scan whose
    status is not 0, with the tool's one-line message; OSError for a file that cannot be read
    or written."""
    threads = options.pop("threads", None)
    for name in options:
        if name not in _DEFAULTS:
            raise TypeError(f"scan() got an unexpected keyword argument {name!r}")
    given = {name: _option(name, value) for name, value in options.items()}
    given = {name: value for name, value in given.items() if value is not None}
    return Result(_surfdpa.scan(os.fspath(structure), given, threads))


scan.__signature__ = inspect.Signature(
    [inspect.Parameter("structure", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    + [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=value)
       for name, value in _DEFAULTS.items()]
    + [inspect.Parameter("threads", inspect.Parameter.KEYWORD_ONLY, default=None)])


def _chain_labels(chains, beads):
    """One character per bead: a string, or a sequence of one-character strings."""
    labels = chains if isinstance(chains, str) else "".join(str(label) for label in chains)
    if len(labels) != beads or not labels.isascii():
        raise ValueError(f"chains must give one ASCII character per bead: {len(labels)} "
                         f"characters for {beads} beads")
    return labels


def _finite(name, values):
    """A real or an array of reals, refused when some are NaN or infinite."""
    values = np.asarray(values, dtype=np.float64)
    if not np.all(np.isfinite(values)):
        raise ValueError(f"{name} must be finite numbers")
    return values if values.ndim else float(values)


def reference_modes(coordinates, chains, *, kcc=_DEFAULTS["kcc"], kseq=_DEFAULTS["kseq"],
                    kchain=_DEFAULTS["kchain"], cutcc=_DEFAULTS["cutcc"],
                    cutchain=_DEFAULTS["cutchain"], nmode=_DEFAULTS["nmode"],
                    evcut=_DEFAULTS["evcut"], vectors=False, threads=None):
    """The reference modes of the elastic network of beads at ``coordinates`` (N x 3) with
    chain labels ``chains`` (a string of N characters, or N one-character strings): the
    eigenvalues of the lowest ``nmode`` modes (0: all 3N), ascending, and with ``vectors=True``
    also the modes as the columns of a 3N x nmode array: ``(eigenvalues, eigenvectors)``.

    Raises surfdpa.Error with the run report's line when the network does not hold together
    (status -1) or two beads are closer than 0.3 A (-5000)."""
    coordinates = _finite("coordinates", coordinates)
    labels = _chain_labels(chains, len(coordinates))
    eigenvalues, eigenvectors = _surfdpa.reference_modes(
        coordinates, labels, kcc=_finite("kcc", kcc), kseq=_finite("kseq", kseq),
        kchain=_finite("kchain", kchain), cutcc=_finite("cutcc", cutcc),
        cutchain=_finite("cutchain", cutchain), nmode=operator.index(nmode),
        evcut=_finite("evcut", evcut), threads=threads)
    return (eigenvalues, eigenvectors) if vectors else eigenvalues


def score_points(modes, coordinates, points, *, kcl=_DEFAULTS["kcl"], kll=_DEFAULTS["kll"],
                 cutcl=_DEFAULTS["cutcl"], cutll=_DEFAULTS["cutll"], evcut=_DEFAULTS["evcut"],
                 threads=None):
    """The score of each of ``points`` (M x 3) against ``modes``, the ``(eigenvalues,
    eigenvectors)`` of ``reference_modes(..., vectors=True)`` for the beads at ``coordinates``,
    as the score file prints it (six decimals; -9999.0 marks a point at which a perturbed
    eigenvalue falls below evcut).

    Raises surfdpa.Error with the run report's line for the first point that cannot be scored
    (-5100, -9, -2000)."""
    eigenvalues, eigenvectors = modes
    return _surfdpa.score_points(
        _finite("eigenvalues", eigenvalues), _finite("eigenvectors", eigenvectors),
        _finite("coordinates", coordinates), _finite("points", points), kcl=_finite("kcl", kcl),
        kll=_finite("kll", kll), cutcl=_finite("cutcl", cutcl), cutll=_finite("cutll", cutll),
        evcut=_finite("evcut", evcut), threads=threads)
