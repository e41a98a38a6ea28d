"""Per-entry features for tuning the site rule: points, scores, buriedness, protein, ligands."""
import math, sys, os, pickle
import numpy as np
import gemmi
from scipy.spatial import cKDTree

def line_dirs():
    d = []
    for i in (-1, 0, 1):
        for j in (-1, 0, 1):
            for k in (-1, 0, 1):
                first = i if i else (j if j else k)
                if first <= 0: continue
                l = math.sqrt(i*i+j*j+k*k)
                d.append((i/l, j/l, k/l))
    return np.array(d)

def solid_cells(atoms, radius=1.8):
    cells = set()
    span = math.ceil(radius)
    base = np.floor(atoms).astype(int)
    offs = np.array([(i, j, k) for i in range(-span, span+1) for j in range(-span, span+1) for k in range(-span, span+1)])
    for a, c in zip(atoms, base):
        cand = c + offs
        ok = np.linalg.norm(cand + 0.5 - a, axis=1) <= radius
        for t in map(tuple, cand[ok]): cells.add(t)
    return cells

def buriedness(points, cells, reach=10):
    dirs = line_dirs()
    out = np.zeros(len(points), int)
    ts = np.arange(1, reach+1, dtype=float)
    for n, p in enumerate(points):
        cnt = 0
        for d in dirs:
            hit = [False, False]
            for si, sign in enumerate((1, -1)):
                q = np.floor(p + sign*ts[:, None]*d).astype(int)
                for c in map(tuple, q):
                    if c in cells: hit[si] = True; break
            cnt += hit[0] and hit[1]
        out[n] = cnt
    return out

def protein(path):
    try:
        st = gemmi.read_structure(path)
    except RuntimeError:
        import gzip
        text = (gzip.open(path, 'rt') if path.endswith('.gz') else open(path)).read()
        text = '\n'.join(l[:78] if l.startswith(('ATOM', 'HETATM')) else l for l in text.split('\n'))
        st = gemmi.read_pdb_string(text)
    st.setup_entities()
    model = st[0]
    atoms, cas = [], []
    for ch in model:
        poly = ch.get_polymer()
        for r in poly:
            info = gemmi.find_tabulated_residue(r.name)
            if info is not None and not info.is_amino_acid(): continue
            ca = r.find_atom('CA', '*')
            if ca is None: continue
            cas.append((ch.name, r.seqid.num, r.seqid.icode, r.name, ca.pos.x, ca.pos.y, ca.pos.z))
            for a in r:
                if a.element.name not in ('H', 'D'): atoms.append((a.pos.x, a.pos.y, a.pos.z))
    return np.array(atoms), cas

def load(name, scan_dir, structure, ligands_tsv):
    pts = np.loadtxt(os.path.join(scan_dir, name + '.score'), ndmin=2)
    xyz, score = pts[:, :3], pts[:, 3]
    atoms, cas = protein(structure)
    tree = cKDTree(atoms)
    dnear, _ = tree.query(xyz)
    cells = solid_cells(atoms)
    bur = buriedness(xyz, cells)
    lig = []
    for line in open(ligands_tsv):
        f = line.split()
        try: lig.append([float(f[0]), float(f[1]), float(f[2])])
        except (ValueError, IndexError): pass
    return dict(name=name, xyz=xyz, score=score, dnear=dnear, bur=bur, cas=cas, lig=np.array(lig))

if __name__ == '__main__':
    name, scan_dir, structure, ligands, out = sys.argv[1:6]
    pickle.dump(load(name, scan_dir, structure, ligands), open(out, 'wb'))
