"""The site rule of surfdpa-prep (src/prep/sites.cpp, find_sites) as a family of variants, for
choosing its settings by cross-validation, and the DCA criterion."""
import math
import numpy as np
from scipy.spatial import cKDTree

def pct_rank(x):
    # share of points scoring at or below (0..1]
    sx = np.sort(x)
    return np.searchsorted(sx, x, side='right') / len(x)

def chain_end_residues(cas, within=5):
    """indices of CAs within `within` residues of a chain end or a gap (CA-CA > 4.2 A)."""
    flagged = set()
    n = len(cas)
    breaks = []
    for i in range(n):
        start = i == 0 or cas[i-1][0] != cas[i][0] or math.dist(cas[i-1][4:7], cas[i][4:7]) > 4.2
        if start: breaks.append(i)
    breaks.append(n)
    for a, b in zip(breaks, breaks[1:]):
        for i in range(a, b):
            if i - a < within or b - 1 - i < within: flagged.add(i)
    return flagged

def sites(e, th):
    scanned = (e['score'] != -9999.0) & (e['dnear'] >= th['clash']) & (e['bur'] >= th.get('pmin', 0))
    base = np.sort(e['score'][scanned])
    keep = scanned & (e['bur'] >= th['bmin'])
    idx = np.nonzero(keep)[0]
    if len(idx) == 0: return []
    xyz = e['xyz'][idx]; s = e['score'][idx]; b = e['bur'][idx] / 13.0
    ps = np.searchsorted(base, s, side='right') / len(base)
    v = th['alpha'] * ps + (1 - th['alpha']) * b
    k = max(1, math.ceil(th['frac'] * len(idx)))
    top = np.sort(np.argsort(-v, kind='stable')[:k])
    sp = e['spacing']
    link = sp * math.sqrt(3) * 1.01
    tree = cKDTree(xyz[top])
    pairs = tree.query_pairs(link)
    parent = list(range(len(top)))
    def root(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]; x = parent[x]
        return x
    for a, c in pairs: parent[root(a)] = root(c)
    groups = {}
    for i in range(len(top)): groups.setdefault(root(i), []).append(i)
    out = []
    for g in groups.values():
        g = [top[i] for i in g]
        # split into pocket-sized pieces around the best remaining point
        rest = sorted(g, key=lambda i: -v[i])
        while rest:
            seed = rest[0]
            piece = [i for i in rest if np.linalg.norm(xyz[i] - xyz[seed]) <= th['radius']]
            rest = [i for i in rest if i not in set(piece)]
            out.append(piece)
    res = []
    for piece in out:
        if len(piece) < th['minsize']: continue
        c = xyz[piece].mean(axis=0)
        feat = dict(best=ps[piece].max(), mean=ps[piece].mean(), bur=b[piece].mean(),
                    size=len(piece), centre=c, pts=xyz[piece])
        res.append(feat)
    if not res: return []
    ca = np.array([r[4:7] for r in e['cas']])
    ends = e.get('_ends')
    if ends is None:
        ends = e['_ends'] = chain_end_residues(e['cas'])
    catree = e.get('_catree')
    if catree is None:
        catree = e['_catree'] = cKDTree(ca)
    for r in res:
        near = set(i for l in catree.query_ball_point(r['pts'], 6.0) for i in l)
        r['lining'] = near
        r['end'] = 1.0 if any(i in ends for i in near) else 0.0
        r['combined'] = (th['w_best'] * r['best'] + th['w_mean'] * r['mean'] + th['w_bur'] * r['bur']
                         + th['w_size'] * math.log(r['size']) - th['w_end'] * r['end'])
    key = 'combined' if th.get('rank', 'combined') == 'combined' else 'best'
    res.sort(key=lambda r: -r[key])
    return res

def hits(e, ranked, cut=4.0):
    if len(e['lig']) == 0 or not ranked: return []
    lt = e.get('_ligtree')
    if lt is None: lt = e['_ligtree'] = cKDTree(e['lig'])
    d, _ = lt.query(np.array([r['centre'] for r in ranked]))
    return list(d <= cut)

def topk(h, k): return 1 if any(h[:k]) else 0
