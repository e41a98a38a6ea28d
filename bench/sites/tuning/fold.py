"""Sites repeated in chains of one sequence folded into the higher-ranked one, as find_sites does."""
def places(cas):
    chains = {}
    for i, c in enumerate(cas): chains.setdefault(c[0], []).append(i)
    classes, out = {}, [None] * len(cas)
    for ch in sorted(chains):  # C++ iterates chain labels in order
        seq = tuple(cas[i][3] for i in chains[ch])
        cls = classes.setdefault(seq, len(classes))
        for k, i in enumerate(chains[ch]): out[i] = (cls, k)
    return out

def fold(ranked, cas):
    pl = places(cas)
    kept = []
    for s in ranked:
        sig = {pl[i] for i in s['lining']}
        own = {cas[i][0] for i in s['lining']}
        dup = False
        for k in kept:
            other = {pl[i] for i in k['lining']}
            shared = len(sig & other)
            if sig and 2 * shared >= max(len(sig), len(other)) and {cas[i][0] for i in k['lining']} != own:
                dup = True; break
        if not dup: kept.append(s)
    return kept
