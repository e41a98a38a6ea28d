"""Grid search of the site rule, leave-one-family-out cross-validation."""
import itertools, pickle, sys, glob, os, math
import numpy as np
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rules import sites, hits
from fold import fold

FORM = dict(clash=[2.5, 3.0], pmin=[0], bmin=[6, 7, 8], alpha=[0.25, 0.5, 0.75, 1.0],
            frac=[0.5, 1.0], radius=[6, 8], minsize=[2, 3])
RANKW = dict(w_best=[0, 0.5, 1, 2, 3], w_mean=[0, 1], w_bur=[0, 0.5, 1, 2], w_size=[0, 0.1, 0.2, 0.4, 0.8], w_end=[0, 0.2, 0.5])

def combos(space):
    keys = list(space)
    return [dict(zip(keys, v)) for v in itertools.product(*(space[k] for k in keys))]

def load(feat_dir, manifest, spacing):
    fam = {}
    for line in open(manifest):
        f = line.rstrip('\n').split('\t')
        if f[0] == 'file': continue
        n = f[0]
        for ext in ('.gz', '.pdb', '.ent', '.cif', '.pqr'):
            if n.endswith(ext): n = n[:-len(ext)]
        fam[n] = f[-1]
    es = []
    for p in sorted(glob.glob(feat_dir + '/*.pkl')):
        e = pickle.load(open(p, 'rb')); e['spacing'] = spacing; e['family'] = fam[e['name']]
        es.append(e)
    return es

def features(e, form):
    """sites formed by `form` (no ranking): feature matrix and hit vector"""
    th = dict(form, w_best=0, w_mean=0, w_bur=0, w_size=0, w_end=0)
    r = sites(e, th)
    if not r: return np.zeros((0, 5)), np.zeros(0, bool), []
    F = np.array([[x['best'], x['mean'], x['bur'], math.log(x['size']), x['end']] for x in r])
    return F, np.array(hits(e, r)), r

W = np.array([[c['w_best'], c['w_mean'], c['w_bur'], c['w_size'], -c['w_end']] for c in combos(RANKW)])

def ranked_hits(F, H, r, e, w):
    order = np.argsort(-(F @ w), kind='stable')
    ranked = fold([r[i] for i in order], e['cas'])
    return hits(e, ranked)

def table(es):
    """per formation: per entry (top1, top3) arrays over all weight vectors, with folding"""
    forms = combos(FORM)
    T1 = np.zeros((len(forms), len(W), len(es)), np.int8); T3 = np.zeros_like(T1)
    for fi, form in enumerate(forms):
        for ei, e in enumerate(es):
            F, H, r = features(e, form)
            if len(r) == 0: continue
            S = F @ W.T  # sites x weights
            order = np.argsort(-S, axis=0, kind='stable')
            multi = len({c[0] for c in e['cas']}) > 1
            for wi in range(len(W)):
                if multi:
                    h = ranked_hits(F, H, r, e, W[wi])
                    T1[fi, wi, ei] = bool(h[:1] and h[0]); T3[fi, wi, ei] = any(h[:3])
                else:
                    o = order[:, wi]
                    T1[fi, wi, ei] = H[o[0]]; T3[fi, wi, ei] = H[o[:3]].any()
    return forms, T1, T3

if __name__ == '__main__':
    es = load(sys.argv[1], sys.argv[2], float(sys.argv[3]))
    forms, T1, T3 = table(es)
    pickle.dump((forms, T1, T3, [e['name'] for e in es], [e['family'] for e in es]), open(sys.argv[4], 'wb'))
    obj = T1.sum(2) + T3.sum(2)
    fi, wi = np.unravel_index(np.argmax(obj), obj.shape)
    print('in-sample best', forms[fi], combos(RANKW)[wi], T1[fi, wi].sum(), T3[fi, wi].sum())
    fams = sorted(set(e['family'] for e in es))
    cv1 = cv3 = 0
    for fam in fams:
        train = np.array([e['family'] != fam for e in es]); test = ~train
        o = T1[:, :, train].sum(2) + T3[:, :, train].sum(2)
        fi, wi = np.unravel_index(np.argmax(o), o.shape)
        cv1 += T1[fi, wi, test].sum(); cv3 += T3[fi, wi, test].sum()
        print(f'{fam[:30]:30s} n={test.sum():2d} top1={T1[fi, wi, test].sum()} top3={T3[fi, wi, test].sum()}  {forms[fi]} {combos(RANKW)[wi]}')
    print('cross-validated top1', cv1, 'top3', cv3, 'of', len(es))
