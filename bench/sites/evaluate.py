#!/usr/bin/python3
"""Scores ranked binding sites against the ligands bound in the benchmark's structures.

A site hits when its centre lies within HIT_DISTANCE of a heavy atom of a bound ligand (the
DCA criterion). For each entry and each method (surfdpa-prep scan, concavity): whether any of
the first 1, 3, 5 sites hits, the rank of the first hit, the number of sites, and what a random
order of the same sites would give.

  evaluate.py ligands                       writes ligands/NAME.tsv, checks manifest.tsv
  evaluate.py pdb STRUCTURE OUT             the structure as a PDB file (concavity's input)
  evaluate.py table SCANS CONCAVITY [NAME ...]
  evaluate.py recurrence SCANS_A SCANS_B [NAME ...]
"""
import gzip
import math
import sys
from pathlib import Path

import gemmi
import numpy as np
import pandas as pd

HERE = Path(__file__).resolve().parent
MANIFEST = HERE / "manifest.tsv"
LIGANDS = HERE / "ligands"
STRUCTURES = HERE / "structures"

HIT_DISTANCE = 4.0  # A
TOP = (1, 3, 5)
MIN_LIGAND_ATOMS = 6  # heavy atoms; fewer is a single ion, a small buffer or solvent molecule
BOND = 2.0  # A: two atoms of different residues closer than this are bonded

WATERS = {"HOH", "WAT", "DOD", "H2O", "SOL", "TIP", "TIP3"}
# Crystallisation additives, and lipids and detergents of membrane-protein samples, of six or
# more heavy atoms (sulphate, phosphate, acetate, DMSO, formate and ethylene glycol fall below
# MIN_LIGAND_ATOMS).
ADDITIVES = {
    "GOL", "PEG", "PGE", "PG4", "PG5", "PG6", "1PE", "P6G", "2PE", "7PE", "12P", "15P", "P33",
    "PE3", "PE4", "PE5", "PE8", "XPE", "P4C", "MPD", "MRD", "MES", "EPE", "TRS", "TAM", "BTB",
    "B3P", "CIT", "FLC", "IMD", "DTT", "DTU", "CXS", "MPO", "NHE", "TLA", "DIO", "HEZ", "BU3",
    "CLR", "Y01", "OLA", "OLB", "OLC", "PLM", "LDA", "BOG", "C8E", "LMT", "DMU", "HTG"}
# Protein atoms that carry glycans: N-linked on Asn, O-linked on Ser and Thr, C-linked on Trp.
GLYCOSYLATED = {("ASN", "ND2"), ("SER", "OG"), ("THR", "OG1"), ("TRP", "CD1")}


def manifest():
    table = pd.read_csv(MANIFEST, sep="\t", dtype=str, keep_default_na=False)
    table["name"] = table["file"].map(entry_name)
    return table.set_index("name")


def entry_name(file_name):
    """The name surfdpa-prep gives a structure's outputs: the file name without its extensions."""
    return Path(file_name).name.split(".")[0]


# --- structures and their ligands ---------------------------------------------------------------

def legacy_columns_blanked(text):
    """PDB text whose columns 77-80 gemmi can read: legacy files keep an identifier and a line
    number there instead of the element and the charge. The charge is blanked, and so is an
    element field that names no element (the element then comes from the atom name)."""
    lines = []
    for line in text.splitlines():
        if line.startswith(("ATOM  ", "HETATM")) and len(line) > 76:
            element = line[76:78].strip()
            named = not element or gemmi.Element(element).atomic_number > 0
            line = line[:78] if named else line[:76]
        lines.append(line)
    return "\n".join(lines) + "\n"


def read_structure(path):
    """A PDB (also PQR in PDB's columns) or mmCIF file, optionally gzipped."""
    raw = Path(path).read_bytes()
    text = (gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw).decode("latin-1")
    if text.lstrip().startswith("data_"):
        return gemmi.make_structure_from_block(gemmi.cif.read_string(text).sole_block())
    return gemmi.read_pdb_string(legacy_columns_blanked(text))


def peptide_linked(model, search, key):
    """Whether the residue's N is bonded to another residue's C, or its C to another's N."""
    for mine, theirs in (("N", "C"), ("C", "N")):
        atom = model[key[0]][key[1]].find_atom(mine, "*")
        if atom and any(mark.to_cra(model).atom.name == theirs and
                        (mark.chain_idx, mark.residue_idx) != key
                        for mark in search.find_atoms(atom.pos, "\0", radius=BOND)):
            return True
    return False


def is_polymer(model, search, key):
    """An amino acid or nucleotide of gemmi's table, or an untabulated residue that is
    peptide-linked to a neighbour (a modified amino acid, or an amino acid under another
    force field's name). A cofactor such as SAM has N, CA and C too, but no peptide bond."""
    info = gemmi.find_tabulated_residue(model[key[0]][key[1]].name)
    if info.found():
        return info.is_amino_acid() or info.is_nucleic_acid()
    return peptide_linked(model, search, key)


def is_sugar(res):
    """A pyranose by its ring atoms' names, or a sugar of gemmi's table."""
    info = gemmi.find_tabulated_residue(res.name)
    pyranose = res.find_atom("C1", "*") and res.find_atom("O5", "*")
    return bool(pyranose) or (info.found() and info.kind in (
        gemmi.ResidueInfoKind.PYR, gemmi.ResidueInfoKind.KET))


def heavy_atoms(res):
    """The residue's heavy atoms; of atoms in alternative locations, those of the first."""
    first = next((a.altloc for a in res if a.altloc != "\0"), "\0")
    return [a for a in res if not a.is_hydrogen() and a.altloc in ("\0", first)]


def glycans(model, search, candidates, protein):
    """The sugars among `candidates` bonded to a glycosylated
    protein atom, directly or through other such sugars: glycosylation, not a bound ligand."""
    sugars = [key for key in candidates if is_sugar(model[key[0]][key[1]])]
    found, grew = set(), True
    while grew:
        grew = False
        for key in sugars:
            if key not in found and any(
                    glycosylated(model, mark, protein) or
                    (mark.chain_idx, mark.residue_idx) in found
                    for atom in heavy_atoms(model[key[0]][key[1]])
                    for mark in search.find_atoms(atom.pos, "\0", radius=BOND)
                    if (mark.chain_idx, mark.residue_idx) != key):
                found.add(key)
                grew = True
    return found


def glycosylated(model, mark, protein):
    cra = mark.to_cra(model)
    return (mark.chain_idx, mark.residue_idx) in protein and \
        (cra.residue.name, cra.atom.name) in GLYCOSYLATED


def ligand_atoms(structure):
    """The heavy atoms of the bound ligands of the first model: residues outside the protein
    and nucleic-acid chains of at least MIN_LIGAND_ATOMS heavy atoms that are no water, no
    additive and no glycan. Columns x y z resname chain seqnum; keys of residues are their
    chain and residue index in the model."""
    model = structure[0]
    search = gemmi.NeighborSearch(model, gemmi.UnitCell(), 5).populate()
    protein, candidates = set(), []
    for c, chain in enumerate(model):
        for r, res in enumerate(chain):
            if is_polymer(model, search, (c, r)):
                protein.add((c, r))
            elif res.name not in WATERS | ADDITIVES and \
                    len(heavy_atoms(res)) >= MIN_LIGAND_ATOMS:
                candidates.append((c, r))
    glycan = glycans(model, search, candidates, protein)
    rows = [(a.pos.x, a.pos.y, a.pos.z, res.name, model[c].name, res.seqid.num)
            for c, r in candidates if (c, r) not in glycan
            for res in [model[c][r]] for a in heavy_atoms(res)]
    return pd.DataFrame(rows, columns=["x", "y", "z", "resname", "chain", "seqnum"])


def ligand_summary(atoms):
    """The ligand residues' names and their count, as manifest.tsv gives them."""
    residues = atoms.drop_duplicates(["resname", "chain", "seqnum"])
    return " ".join(sorted(set(residues["resname"]))), str(len(residues))


def write_ligands():
    """Writes ligands/NAME.tsv for every entry and checks manifest.tsv's ligands and counts."""
    LIGANDS.mkdir(exist_ok=True)
    wrong = []
    for name, entry in manifest().iterrows():
        atoms = ligand_atoms(read_structure(STRUCTURES / entry["file"]))
        atoms.to_csv(LIGANDS / f"{name}.tsv", sep="\t", index=False, float_format="%.3f")
        found = ligand_summary(atoms)
        if found != (entry["ligands"], entry["count"]):
            wrong.append(f"{name}: the manifest says {entry['ligands']} ({entry['count']}), "
                         f"the structure has {found[0]} ({found[1]})")
    if wrong:
        sys.exit("\n".join(wrong))


def write_pdb(structure_path, out):
    """The structure as a PDB file without hydrogens, as concavity reads it."""
    structure = read_structure(structure_path)
    structure.remove_hydrogens()
    structure.write_pdb(str(out))


# --- ranked sites -------------------------------------------------------------------------------

def scan_sites(folder, name):
    """Site centres of one surfdpa-prep scan in rank order (the file's order), read by column
    name from NAME_predictions.csv when it exists, else from NAME_sites.tsv."""
    predictions = Path(folder) / f"{name}_predictions.csv"
    sites = Path(folder) / f"{name}_sites.tsv"
    # The tables' first line may name the tool's version and parameters ("# ...").
    if predictions.exists():
        table = pd.read_csv(predictions, skiprows=comment_lines(predictions))
    elif sites.exists():
        table = pd.read_csv(sites, sep="\t", skiprows=comment_lines(sites))
    else:  # the scan failed: no site
        return np.empty((0, 3))
    return table[["centre_x", "centre_y", "centre_z"]].to_numpy(dtype=float).reshape(-1, 3)


def comment_lines(path):
    """The number of lines starting with '#' at the top of a table."""
    count = 0
    with open(path) as f:
        for line in f:
            if not line.startswith("#"):
                break
            count += 1
    return count


def concavity_sites(pocket_pdb):
    """Pocket centres of concavity in rank order. NAME_TAG_pocket.pdb (-print_grid_pdb 1) holds
    the grid points of the extracted pockets, one HETATM record each: the residue number
    (columns 23-26) is the pocket, the occupancy its grid value. Pockets are numbered in the
    grid's scan order, not ranked; they are ranked here as concavity ranks cavities by its first
    method (-cavity_rank_method 1): by size, the number of grid points, and ties by the highest
    value. A pocket's centre is the mean of its grid points."""
    if not Path(pocket_pdb).exists():  # concavity failed: no pocket
        return np.empty((0, 3))
    rows = [(int(line[22:26]), float(line[30:38]), float(line[38:46]), float(line[46:54]),
             float(line[54:60]))
            for line in Path(pocket_pdb).read_text().splitlines() if line.startswith("HETATM")]
    points = pd.DataFrame(rows, columns=["pocket", "x", "y", "z", "value"])
    pockets = points.groupby("pocket").agg(size=("value", "size"), best=("value", "max"),
                                           x=("x", "mean"), y=("y", "mean"), z=("z", "mean"))
    pockets = pockets.sort_values(["size", "best"], ascending=False, kind="stable")
    return pockets[["x", "y", "z"]].to_numpy(dtype=float).reshape(-1, 3)


# --- scores -------------------------------------------------------------------------------------

def near(points, others):
    """Per point, whether one of `others` lies within HIT_DISTANCE of it."""
    if len(points) == 0 or len(others) == 0:
        return np.zeros(len(points), dtype=bool)
    distances = np.linalg.norm(points[:, None, :] - others[None, :, :], axis=2)
    return distances.min(axis=1) <= HIT_DISTANCE


def hits(centres, atoms):
    """Per site, whether its centre lies within HIT_DISTANCE of a ligand heavy atom."""
    return near(centres, atoms[["x", "y", "z"]].to_numpy(dtype=float))


def random_top(sites, hitting, k):
    """The chance that k sites drawn from `sites` in random order include one of `hitting`."""
    k = min(k, sites)
    return 0.0 if k == 0 else 1 - math.comb(sites - hitting, k) / math.comb(sites, k)


def scores(hit):
    first = int(np.argmax(hit)) + 1 if hit.any() else None
    row = {"sites": len(hit), "first": first}
    for k in TOP:
        row[f"top{k}"] = int(hit[:k].any())
        row[f"rand{k}"] = random_top(len(hit), int(hit.sum()), k)
    return row


def evaluate(scans, concavity, names):
    """One row per entry: family, then the scores of surfdpa and of concavity (prefixed)."""
    entries = manifest()
    rows = []
    for name in names:
        atoms = ligand_atoms(read_structure(STRUCTURES / entries.at[name, "file"]))
        row = {"entry": name, "family": entries.at[name, "family"]}
        for method, centres in (("surfdpa", scan_sites(Path(scans) / name, name)),
                                ("concavity", concavity_sites(concavity_pocket(concavity, name)))):
            row.update({f"{method}_{key}": value
                        for key, value in scores(hits(centres, atoms)).items()})
        rows.append(row)
    return pd.DataFrame(rows)


def concavity_pocket(concavity, name):
    return Path(concavity) / name / f"{name}_concavity_pocket.pdb"


def summary(results, method):
    """Totals over entries: hits at 1, 3, 5 (share in brackets), the median first-hit rank
    (over entries with a hit), mean sites, and the random baseline's expected hits."""
    m = results.filter(like=f"{method}_").rename(columns=lambda c: c[len(method) + 1:])
    n = len(m)
    cells = [f"{int(m[f'top{k}'].sum())}/{n} ({m[f'top{k}'].mean():.0%})" for k in TOP]
    cells.append(f"{m['first'].median():.0f}" if m["first"].notna().any() else "-")
    cells.append(f"{m['sites'].mean():.1f}")
    cells.append(" ".join(f"{m[f'rand{k}'].mean():.0%}" for k in TOP))
    return cells


def entry_cells(row, method):
    first = row[f"{method}_first"]
    return [*(str(row[f"{method}_top{k}"]) for k in TOP),
            "-" if pd.isna(first) else str(int(first)), str(row[f"{method}_sites"]),
            " ".join(f"{row[f'{method}_rand{k}']:.2f}" for k in TOP)]


METHODS = ("surfdpa", "concavity")
COLUMNS = ["top1", "top3", "top5", "first", "sites", "random 1/3/5"]


def table_text(results):
    """One line per entry and totals: surfdpa and concavity side by side."""
    header = ["entry", "family"] + [f"{m[:4]} {c}" for m in METHODS for c in COLUMNS]
    lines = [header]
    for _, row in results.iterrows():
        lines.append([row["entry"], row["family"]] +
                     [c for m in METHODS for c in entry_cells(row, m)])
    lines.append([f"total ({len(results)})", ""] +
                 [c for m in METHODS for c in summary(results, m)])
    by_family = results.groupby("family").mean(numeric_only=True)
    lines.append([f"family mean ({len(by_family)})", ""] + [
        c for m in METHODS for c in
        [f"{by_family[f'{m}_top{k}'].mean():.0%}" for k in TOP] + ["", "",
         " ".join(f"{by_family[f'{m}_rand{k}'].mean():.0%}" for k in TOP)]])
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    return "\n".join("  ".join(cell.ljust(w) if i < 2 else cell.rjust(w)
                               for i, (cell, w) in enumerate(zip(line, widths))).rstrip()
                     for line in lines) + "\n" + LEGEND


LEGEND = """\
top1/top3/top5: 1 when one of the first 1, 3, 5 sites hits (total: entries with a hit)
first: rank of the first site that hits (total: median over entries with a hit)
sites: number of ranked sites (total: mean)
random 1/3/5: expected top1/top3/top5 of a random order of the same sites
family mean: the mean over families of each family's mean"""


# --- two settings -------------------------------------------------------------------------------

def recurrence(scans_a, scans_b, names):
    """Per entry, how many of the top-3 sites of each setting recur among the other's top 3."""
    rows = []
    for name in names:
        a = scan_sites(Path(scans_a) / name, name)[:3]
        b = scan_sites(Path(scans_b) / name, name)[:3]
        rows.append({"entry": name, "a_sites": len(a), "a_recur": int(near(a, b).sum()),
                     "b_sites": len(b), "b_recur": int(near(b, a).sum())})
    return pd.DataFrame(rows)


def recurrence_text(rows, label_a, label_b):
    lines = [f"top-3 sites of A ({label_a}) and B ({label_b}) that recur in the other's top 3"]
    lines += [f"  {r.entry:<20} A {r.a_recur}/{r.a_sites}   B {r.b_recur}/{r.b_sites}"
              for r in rows.itertuples()]
    overlapping = (rows["a_recur"] > 0).mean()
    lines.append(f"entries whose top-3 sites overlap: {(rows['a_recur'] > 0).sum()}/{len(rows)} "
                 f"({overlapping:.0%})")
    for side, label in (("a", "A"), ("b", "B")):
        share = rows[f"{side}_recur"].sum() / max(rows[f"{side}_sites"].sum(), 1)
        lines.append(f"top-3 sites of {label} that recur: {rows[f'{side}_recur'].sum()}/"
                     f"{rows[f'{side}_sites'].sum()} ({share:.0%})")
    return "\n".join(lines)


def main(argv):
    command, args = (argv[0], argv[1:]) if argv else ("", [])
    if command == "ligands" and not args:
        write_ligands()
    elif command == "pdb" and len(args) == 2:
        write_pdb(*args)
    elif command == "table" and len(args) >= 2:
        print(table_text(evaluate(args[0], args[1], args[2:] or list(manifest().index))))
    elif command == "recurrence" and len(args) >= 2:
        names = args[2:] or list(manifest().index)
        print(recurrence_text(recurrence(args[0], args[1], names), args[0], args[1]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
