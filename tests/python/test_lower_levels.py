"""The reference modes and the probe scores on numpy arrays: the golden score files of the
program to the last digit, on any thread count; each failure of the scan an exception; the
eigensolver's fatal stop a MemoryError; the interpreter free while they compute."""
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import surfdpa
from conftest import SOURCE

DATA = SOURCE / "tests" / "data"
GOLDEN = SOURCE / "tests" / "e2e"


def protein(name):
    """The beads of a protein file: coordinates and chain labels."""
    rows = [line.split() for line in (DATA / name / f"{name}.cacrd").read_text().splitlines()]
    return np.array([[float(v) for v in row[:3]] for row in rows]), "".join(r[4] for r in rows)


def probes(name):
    return np.loadtxt(DATA / name / f"{name}.surfcrd", ndmin=2)


# Golden runs of the program (deck defaults but nmode), each on its own thread settings.
GOLDEN_RUNS = [
    ("1ubi", 0, "golden_1ubi_all/expected/1ubi_all.score", {"threads": 1}),
    ("1ubi", 0, "golden_1ubi_all/expected/1ubi_all.score", {"SURFDPA_THREADS": "3"}),
    ("3hsy", 106, "golden_3hsy_106/expected/3hsy_106.score", {"threads": 3}),
]


@pytest.mark.parametrize("name, nmode, golden, threads", GOLDEN_RUNS)
def test_scores_are_the_golden_score_files(name, nmode, golden, threads, monkeypatch):
    monkeypatch.setenv("SURFDPA_OVERSUBSCRIBE", "1")  # three threads on any machine
    if "SURFDPA_THREADS" in threads:
        monkeypatch.setenv("SURFDPA_THREADS", threads["SURFDPA_THREADS"])
    given = {"threads": threads["threads"]} if "threads" in threads else {}
    coordinates, chains = protein(name)
    modes = surfdpa.reference_modes(coordinates, chains, nmode=nmode, vectors=True, **given)
    scores = surfdpa.score_points(modes, coordinates, probes(name), **given)
    expected = [float(line.split()[3]) for line in (GOLDEN / golden).read_text().splitlines()]
    assert np.array_equal(scores, expected)


def test_reference_modes_are_orthonormal_with_six_rigid_body_modes():
    coordinates, chains = protein("1ubi")
    eigenvalues, eigenvectors = surfdpa.reference_modes(coordinates, chains, nmode=20,
                                                        vectors=True)
    assert eigenvalues.shape == (20,) and eigenvectors.shape == (3 * len(coordinates), 20)
    assert np.array_equal(surfdpa.reference_modes(coordinates, list(chains), nmode=20),
                          eigenvalues)
    assert np.all(np.abs(eigenvalues[:6]) <= 1e-5) and np.all(np.diff(eigenvalues) >= 0)
    assert np.allclose(eigenvectors.T @ eigenvectors, np.eye(20), atol=1e-10)


def ubiquitin_modes():
    coordinates, chains = protein("1ubi")
    return surfdpa.reference_modes(coordinates, chains, nmode=20, vectors=True), coordinates


# Failures of the scan: the status and message of the run report.
def modes_of_unlinked_beads():
    coordinates, chains = protein("1ubi")
    return surfdpa.reference_modes(coordinates, chains, cutcc=3)


def modes_of_beads_too_close():
    return surfdpa.reference_modes([[0, 0, 0], [0.2, 0, 0], [5, 0, 0], [0, 5, 0]], "AAAA")


def point_on_a_bead():
    modes, coordinates = ubiquitin_modes()
    return surfdpa.score_points(modes, coordinates, coordinates[:1])


def point_far_away():
    modes, coordinates = ubiquitin_modes()
    return surfdpa.score_points(modes, coordinates, [[500.0, 500.0, 500.0]])


@pytest.mark.parametrize("call, status, message", [
    (modes_of_unlinked_beads, -1, "CUTCC for protein is too small"),
    (modes_of_beads_too_close, -5000, "Input Protein CRD error: Pair distance < 0.3"),
    (point_on_a_bead, -5100, "Input CRD data Error: Protein/Ligand distance < 1"),
    (point_far_away, -9, ": Failure: SINGULAR MATRIX FOR KESSIAN"),
])
def test_failures_are_errors_with_the_run_report(call, status, message):
    with pytest.raises(surfdpa.Error) as raised:
        call()
    assert (raised.value.status, raised.value.message) == (status, message)
    assert str(raised.value).split() == [str(status), *message.split()]


@pytest.mark.parametrize("call", [
    lambda modes, xyz: surfdpa.score_points(modes, xyz[:-1], xyz[:1] + 5),
    lambda modes, xyz: surfdpa.score_points((modes[0][:5], modes[1]), xyz, xyz[:1] + 5),
    lambda modes, xyz: surfdpa.score_points(modes, xyz, xyz[:, :2]),
    lambda modes, xyz: surfdpa.reference_modes(xyz, "A" * (len(xyz) - 1)),
    lambda modes, xyz: surfdpa.reference_modes(xyz, "A" * len(xyz), threads=2000),
    lambda modes, xyz: surfdpa.reference_modes(xyz, "A" * len(xyz), kcc=float("nan")),
    lambda modes, xyz: surfdpa.score_points(modes, xyz, [[0, 0, float("inf")]]),
])
def test_arrays_that_do_not_fit_are_value_errors(call):
    modes, coordinates = ubiquitin_modes()
    with pytest.raises(ValueError):
        call(modes, coordinates)


def test_fatal_stop_is_a_memory_error_and_the_interpreter_goes_on():
    """The Hessian of 4,096 beads (576 MB) beyond the address space left: the eigensolver's
    fatal stop, which ends the program, is a MemoryError here."""
    script = """
import resource, numpy as np, surfdpa
grid = 3.8 * np.indices((16, 16, 16)).reshape(3, -1).T.astype(float)
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + (300 << 20), resource.RLIM_INFINITY))
try:
    surfdpa.reference_modes(grid, "A" * len(grid), threads=1)
except MemoryError as stop:
    print(stop)
print("still here")
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["ERRSTP> CAN NOT ALLOCATE MEMORY FOR APOPROT HESSIAN(N)",
                                        "still here"]


def test_the_interpreter_runs_while_modes_are_computed():
    """Another Python thread runs on while the modes of 730 beads are computed: its longest
    wait is a small part of the computation, not all of it."""
    coordinates, chains = protein("3hsy")
    finished = threading.Event()
    worker = threading.Thread(target=lambda: (surfdpa.reference_modes(coordinates, chains,
                                                                      nmode=106, threads=1),
                                              finished.set()))
    longest, start = 0.0, time.perf_counter()
    worker.start()
    last = start
    while not finished.is_set():
        time.sleep(0.001)
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
    worker.join()
    assert longest < 0.5 * (time.perf_counter() - start)
