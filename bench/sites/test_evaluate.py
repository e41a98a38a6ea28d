#!/usr/bin/python3
"""Checks of the benchmark's rules: which residues are ligands, when a site hits, the random
baseline, and how the ranked sites are read. Run: /usr/bin/python3 bench/sites/test_evaluate.py"""
import importlib.machinery
import itertools
import json
import os
import sys
import tempfile
import unittest
from pathlib import Path

import gemmi
import numpy as np
import pandas as pd

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import evaluate  # noqa: E402

run = importlib.machinery.SourceFileLoader("run", str(evaluate.HERE / "run")).load_module()


def residue(name, number, atoms, het=True):
    """A residue of (atom name, element, x, y, z[, altloc]) tuples."""
    res = gemmi.Residue()
    res.name, res.seqid, res.het_flag = name, gemmi.SeqId(number, " "), "H" if het else "A"
    for atom_name, element, x, y, z, *altloc in atoms:
        atom = gemmi.Atom()
        atom.name, atom.element = atom_name, gemmi.Element(element)
        atom.pos = gemmi.Position(x, y, z)
        atom.altloc = altloc[0] if altloc else "\0"
        atom.occ = 1.0
        res.add_atom(atom)
    return res


def backbone(name, x, extra=()):
    """An amino acid along x whose C at x+2.4 is 1.3 A from the N of one starting at x+3.7."""
    return residue(name, int(x // 3.7) + 1,
                   [("N", "N", x, 0, 0), ("CA", "C", x + 1.2, 0.8, 0), ("C", "C", x + 2.4, 0, 0),
                    ("O", "O", x + 2.4, -1.2, 0), *extra], het=False)


def blob(name, number, element, origin, count, first=("C1", "O5")):
    """`count` atoms 1.5 A apart along z from `origin`, the first two named `first`."""
    names = list(first) + [f"X{i}" for i in range(count - len(first))]
    return residue(name, number, [(names[i], element, origin[0], origin[1], origin[2] + 1.5 * i)
                                  for i in range(count)])


class Ligands(unittest.TestCase):
    def structure(self):
        st = gemmi.Structure()
        model, chain = gemmi.Model("1"), gemmi.Chain("A")
        chain.add_residue(backbone("ALA", 0.0))
        chain.add_residue(backbone("ASN", 3.7, [("ND2", "N", 5.0, 3.0, 0)]))
        # an untabulated amino acid, peptide-linked to the asparagine
        chain.add_residue(backbone("MSX", 7.4, [("CB", "C", 8.6, 2.0, 0),
                                                ("SE", "Se", 8.6, 3.5, 0)]))
        ligands = gemmi.Chain("B")
        # N-glycan: NAG on the Asn ND2, a second NAG on the first
        ligands.add_residue(blob("NAG", 1, "C", (5.0, 4.4, 0), 8))
        ligands.add_residue(blob("NAG", 2, "C", (5.0, 4.4, 12.0), 8))
        ligands.add_residue(blob("GAL", 3, "C", (30, 0, 0), 8))  # a sugar bound on its own
        ligands.add_residue(residue("SAM", 4, [(n, "C", 40 + 1.5 * i, 0, 0) for i, n in
                                               enumerate(["N", "CA", "C", "C4", "C5", "C6"])]))
        ligands.add_residue(blob("GOL", 5, "C", (50, 0, 0), 6))  # a crystallisation additive
        ligands.add_residue(blob("SO4", 6, "O", (60, 0, 0), 5))  # below six heavy atoms
        ligands.add_residue(blob("HOH", 7, "O", (70, 0, 0), 1))
        # two alternative locations and hydrogens
        ligands.add_residue(residue("ATP", 8, [(f"A{i}", "C", 80, y, 1.5 * i, altloc)
                                               for y, altloc in ((0, "A"), (5, "B"))
                                               for i in range(6)] +
                                    [(f"H{i}", "H", 80, 9, 1.5 * i) for i in range(6)]))
        for chain_ in (chain, ligands):
            model.add_chain(chain_)
        st.add_model(model)
        return st

    def test_ligands_are_the_bound_molecules_only(self):
        atoms = evaluate.ligand_atoms(self.structure())
        counts = atoms.groupby("resname").size().to_dict()
        # the free galactose, SAM (no peptide bond), and ATP's first location without hydrogens
        self.assertEqual(counts, {"GAL": 8, "SAM": 6, "ATP": 6})
        self.assertTrue((atoms[atoms.resname == "ATP"].y == 0).all())

    def test_a_sugar_apart_from_the_glycosylated_asparagine_is_a_ligand(self):
        st = self.structure()
        del st[0]["A"][1][4]  # the ND2
        counts = evaluate.ligand_atoms(st).groupby("resname").size().to_dict()
        self.assertEqual(counts.get("NAG"), 16)


class Reading(unittest.TestCase):
    def test_legacy_columns_give_the_element_from_the_atom_name(self):
        # columns 73-80 of an old file: an identifier and a line number, no element or charge
        line = "HETATM    1  C1  LIG A   1      11.000  12.000  13.000  1.00 20.00      1ABC 123"
        st = gemmi.read_pdb_string(evaluate.legacy_columns_blanked(line))
        self.assertEqual(st[0]["A"][0][0].element.name, "C")

    def test_scan_sites_prefer_the_predictions_and_read_columns_by_name(self):
        with tempfile.TemporaryDirectory() as folder:
            pd.DataFrame({"rank": [1, 2], "centre_x": [1.0, 2.0], "centre_y": [3.0, 4.0],
                          "centre_z": [5.0, 6.0], "points": [9, 8]}).to_csv(
                Path(folder) / "x_sites.tsv", sep="\t", index=False)
            np.testing.assert_array_equal(evaluate.scan_sites(folder, "x"), [[1, 3, 5], [2, 4, 6]])
            pd.DataFrame({"centre_z": [9.0], "rank": [1], "score": [0.5], "centre_y": [8.0],
                          "centre_x": [7.0]}).to_csv(Path(folder) / "x_predictions.csv",
                                                     index=False)
            np.testing.assert_array_equal(evaluate.scan_sites(folder, "x"), [[7, 8, 9]])

    def test_concavity_pockets_rank_by_size_then_best_value(self):
        points = [(0, 0.0, 0.0, 0.0, 5.0), (1, 10.0, 0.0, 0.0, 4.0), (1, 12.0, 0.0, 0.0, 4.0),
                  (2, 0.0, 20.0, 0.0, 6.0), (3, 0.0, 0.0, 30.0, 7.0), (3, 0.0, 0.0, 34.0, 1.0)]
        text = "".join(f"HETATM{i:5d} H    POC 1{p:4d}    {x:8.3f}{y:8.3f}{z:8.3f}{v:6.2f}"
                       f"{v:6.2f}\n" for i, (p, x, y, z, v) in enumerate(points))
        with tempfile.NamedTemporaryFile("w", suffix=".pdb") as pdb:
            pdb.write(text)
            pdb.flush()
            centres = evaluate.concavity_sites(pdb.name)
        np.testing.assert_allclose(centres, [[0, 0, 32], [11, 0, 0], [0, 20, 0], [0, 0, 0]])


class Scores(unittest.TestCase):
    def test_a_site_hits_within_the_distance(self):
        atoms = pd.DataFrame({"x": [0.0], "y": [0.0], "z": [0.0]})
        centres = np.array([[4.0, 0, 0], [0, 4.01, 0], [0, 0, -3.0]])
        np.testing.assert_array_equal(evaluate.hits(centres, atoms), [True, False, True])
        self.assertEqual(list(evaluate.hits(centres, atoms.iloc[:0])), [False] * 3)

    def test_random_baseline_is_the_share_of_orders_with_a_hit_in_the_first_k(self):
        for sites, hitting, k in [(1, 1, 1), (4, 1, 1), (4, 1, 3), (5, 2, 3), (6, 0, 5), (3, 2, 5),
                                  (0, 0, 3)]:
            orders = list(itertools.permutations([True] * hitting + [False] * (sites - hitting)))
            expected = sum(any(order[:k]) for order in orders) / len(orders) if sites else 0.0
            with self.subTest(sites=sites, hitting=hitting, k=k):
                self.assertAlmostEqual(evaluate.random_top(sites, hitting, k), expected)

    def test_scores_of_a_ranking(self):
        row = evaluate.scores(np.array([False, False, True, False, True, False]))
        self.assertEqual({k: row[k] for k in ("sites", "first", "top1", "top3", "top5")},
                         {"sites": 6, "first": 3, "top1": 0, "top3": 1, "top5": 1})
        self.assertAlmostEqual(row["rand1"], 2 / 6)


class Running(unittest.TestCase):
    def test_arguments_split_into_options_entries_and_scan_arguments(self):
        for argv, options, entries, scan_args in [
                ([], {}, [], []),
                (["1cbs", "1hpv", "--spacing", "2"], {}, ["1cbs", "1hpv"], ["--spacing", "2"]),
                (["--work", "w", "--spacing", "2"], {"--work": "w"}, [], ["--spacing", "2"]),
                (["--compare", "--spacing 2", "1cbs"], {"--compare": "--spacing 2"}, ["1cbs"], [])]:
            with self.subTest(argv=argv):
                got_options, got_entries, got_scan_args = run.parse(argv)
                self.assertEqual({k: got_options[k] for k in options}, options)
                self.assertEqual((got_entries, got_scan_args), (entries, scan_args))
        self.assertEqual(run.setting_name(["--spacing", "2"]), "spacing-2")
        self.assertEqual(run.setting_name([]), "default")

    def test_a_run_is_reused_only_with_its_arguments_and_newer_than_its_inputs(self):
        with tempfile.TemporaryDirectory() as folder:
            folder = Path(folder)
            structure = folder / "s.pdb"
            structure.write_text("")
            (folder / run.STAMP).write_text(json.dumps({"args": ["--spacing", "2"], "seconds": 1}))
            os.utime(structure, (1000, 1000))
            self.assertTrue(run.finished(folder, ["--spacing", "2"], [structure]))
            self.assertFalse(run.finished(folder, [], [structure]))
            os.utime(structure, None)
            os.utime(folder / run.STAMP, (1000, 1000))
            self.assertFalse(run.finished(folder, ["--spacing", "2"], [structure]))


if __name__ == "__main__":
    unittest.main()
