"""The harmonic table of docs/network-fidelity.md: H2 to H5 of every
document's stage output against the reference model's, for the sines of
harmonics.py, with a plot per stage (docs/network-fidelity-harmonics-<stage>.png).

The networks run through runtime_mirror.py, the plug-in's own float32 steps
(the LSTM from the state of its 512-step zero warm-up, the FiLM stack from
zero history in 512-frame blocks), so the levels are what the plug-in puts
out, not what the PyTorch network would.

Targets: where the reference's harmonic is above -80 dB relative to the
fundamental, the network's is within TOLERANCE_DB of it; where the
reference has none (below -80 dB, as the symmetric transformer's even
harmonics), the network's stays below -70 dB.
"""
import json
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import dataset
import harmonics
from common import DOCUMENTS, FILM_VARIANTS, NORM_FACTOR, RESOURCES, DEFAULT_MODEL_CONDITION, \
    film_dilations, stage_gain_fn
from models import WARMUP_STEPS
from runtime_mirror import FilmMirror, LstmMirror

TOLERANCE_DB = {32: 3.0, "film8": 3.0, 64: 2.0, 96: 2.0, "film16": 2.0, "film24": 2.0}
REFERENCE_PRESENT_DB = -80.0
ABSENT_CEILING_DB = -70.0
FILM_BLOCK = 512
ORDER = ("film8", "film16", "film24", 32, 64, 96)
LABEL = {32: "LSTM 32", 64: "LSTM 64", 96: "LSTM 96", "film8": "FiLM 10x8", "film16": "FiLM 10x16",
         "film24": "FiLM 20x24", "default": "fallback"}
STAGE_NAME = {"tube": "tube", "transA": "transformer A", "transB": "transformer B"}


def mirror_stage_outputs(doc, parsed, x, conds):
    """Stage outputs (rows of x at conds) as the plug-in computes them from
    the document: network in float32 as the runtime steps it, then the
    chain's residual sum and transformer gain."""
    family, size, stage = DOCUMENTS[doc]
    x = np.asarray(x, np.float32)
    if stage == "default":
        norm, residual = np.float32(1.0), np.float32(0.0)
        gains = np.ones(len(conds), np.float32)
    else:
        norm, residual = np.float32(NORM_FACTOR[stage]), np.float32(1.0)
        g = stage_gain_fn(stage)
        gains = np.asarray([g(float(c)) for c in conds], np.float32)
    in0 = (x / norm).astype(np.float32)
    if family == "lstm":
        m = LstmMirror(parsed)
        m.warm_up(WARMUP_STEPS)
        in1 = np.zeros(len(conds), np.float32) if stage == "default" else np.asarray(conds, np.float32)
        net = m.run_rows(in0, in1)
    else:
        layers, channels = FILM_VARIANTS[size]
        net = np.empty_like(in0)
        for r, c in enumerate(conds):
            m = FilmMirror(parsed, layers, channels, film_dilations(layers))
            m.set_conditioning(c)
            frames = np.stack([in0[r], np.full_like(in0[r], c)], axis=1)
            for k in range(0, frames.shape[0], FILM_BLOCK):
                net[r, k:k + FILM_BLOCK] = m.process(frames[k:k + FILM_BLOCK])
    y = ((residual * x + norm * net).astype(np.float32) * gains[:, None]).astype(np.float32)
    return y


def reference_outputs(tag, stage, x, conds, workers=2):
    """The reference model's outputs for the rows of x, rendered once with
    the renderer the data was made with and kept beside the data."""
    d = dataset.data_dir(tag)
    cache = d / "harmonics" / f"{stage}.npz"
    if cache.exists():
        z = np.load(cache)
        if z["x"].shape == x.shape and np.array_equal(z["x"], x) and np.array_equal(z["c"], conds):
            return z["y"]
    renderer = json.loads((d / "renderer.json").read_text())["renderer"]
    with ThreadPoolExecutor(max_workers=workers) as ex:
        ys = list(ex.map(lambda r: dataset.render_one(renderer, stage, float(conds[r]), x[r]), range(len(x))))
    y = np.stack(ys)
    cache.parent.mkdir(parents=True, exist_ok=True)
    np.savez(cache, x=x, c=np.asarray(conds, np.float32), y=y)
    return y


def measure(rows):
    """{case: {h: dB}} for the output rows of harmonics.cases()."""
    return [harmonics.harmonic_levels(rows[k], f) for k, (f, _, _) in enumerate(harmonics.cases())]


def judge(net_levels, ref_levels, tol):
    """Per case and harmonic: None (nothing to judge), or (met, deviation)
    where the deviation is the dB difference from the reference or, where
    the reference has no harmonic, the level above the -70 dB ceiling."""
    out = []
    for net, ref in zip(net_levels, ref_levels):
        row = {}
        for h in harmonics.HARMONICS:
            if ref[h] > REFERENCE_PRESENT_DB:
                dev = net[h] - ref[h]
                row[h] = (abs(dev) <= tol, dev)
            else:
                row[h] = (net[h] < ABSENT_CEILING_DB, net[h] - ABSENT_CEILING_DB)
        out.append(row)
    return out


def evaluate(tag, only=None, log=print):
    """Every document's harmonics against the reference, by stage."""
    harmonics.self_check()
    x = harmonics.sine_inputs()
    cases = harmonics.cases()
    conds = np.asarray([c for _, _, c in cases], np.float32)
    result = {}
    for stage in ("tube", "transA", "transB"):
        ref = measure(reference_outputs(tag, stage, x, conds))
        docs = {}
        for doc, (family, size, dstage) in DOCUMENTS.items():
            if only and doc not in only:
                continue
            if dstage != stage and not (stage == "tube" and dstage == "default"):
                continue
            path = RESOURCES / doc
            if not path.exists():
                continue
            parsed = json.loads(path.read_text())
            if dstage == "default":
                # no conditioning input: only its own drive is comparable
                keep = [k for k, (_, _, c) in enumerate(cases) if c == DEFAULT_MODEL_CONDITION]
                y = mirror_stage_outputs(doc, parsed, x[keep], conds[keep])
                levels = [None] * len(cases)
                for j, k in enumerate(keep):
                    levels[k] = harmonics.harmonic_levels(y[j], cases[k][0])
                docs[doc] = dict(levels=levels, verdict=None)
            else:
                levels = measure(mirror_stage_outputs(doc, parsed, x, conds))
                docs[doc] = dict(levels=levels, verdict=judge(levels, ref, TOLERANCE_DB[size]))
            log(f"{doc}: harmonics measured")
        result[stage] = dict(reference=ref, docs=docs)
    return result


def _cell(level, verdict):
    if level is None:
        return ""
    text = f"{level:.1f}" if level > harmonics.FLOOR_DB else "none"
    if verdict is not None and not verdict[0]:
        text = f"**{text}**"
    return text


def markdown(result):
    L = []
    L.append("## Harmonics\n")
    L.append("H2 to H5 of the stage output in dB relative to the fundamental, for a sine at 100 Hz and 1 kHz "
             "(peak level in dBFS, faded in over 20 ms, the last 0.1 s of 0.42 s read over whole periods), "
             "network against reference model. The networks run through the runtime's own float32 "
             "arithmetic (`runtime_mirror.py`). Targets: where the reference's harmonic is above -80 dB, "
             "the network's is within 2 dB of it (LSTM 64 and 96, FiLM 10x16 and 20x24) or 3 dB (LSTM 32, "
             "FiLM 10x8); where the reference has none (below -80 dB), the network's stays below -70 dB. "
             "A level in **bold** misses its target. The fallback runs only at its own drive "
             "(conditioning 0.5) and has no target.\n")
    L.append("| stage | network | harmonics within target | worst deviation where the reference has the harmonic "
             "(dB, case) | worst level where it has none (dB, case) | met |")
    L.append("|---|---|---|---|---|---|")
    cases = harmonics.cases()
    for stage, r in result.items():
        for doc in _ordered(r["docs"]):
            d = r["docs"][doc]
            if d["verdict"] is None:
                continue
            size = DOCUMENTS[doc][1]
            judged = [(k, h, v) for k, row in enumerate(d["verdict"]) for h, v in row.items()]
            met = sum(1 for _, _, v in judged if v[0])
            pres = [(abs(v[1]), k, h, v[1]) for k, h, v in judged if r["reference"][k][h] > REFERENCE_PRESENT_DB]
            absn = [(d["levels"][k][h], k, h) for k, h, v in judged if r["reference"][k][h] <= REFERENCE_PRESENT_DB]
            wp = max(pres) if pres else None
            wa = max(absn) if absn else None
            wp_text = "" if wp is None else f"{wp[3]:+.1f} (H{wp[2]}, {_case(cases[wp[1]])})"
            wa_text = "" if wa is None else f"{wa[0]:.1f} (H{wa[2]}, {_case(cases[wa[1]])})"
            L.append(f"| {STAGE_NAME[stage]} | {LABEL[size]} | {met} of {len(judged)} | {wp_text} | {wa_text} | "
                     f"{'yes' if met == len(judged) else 'no'} |")
    L.append("")
    for stage, r in result.items():
        docs = _ordered(r["docs"])
        heads = [LABEL["default" if DOCUMENTS[d][2] == "default" else DOCUMENTS[d][1]] for d in docs]
        L.append(f"### {STAGE_NAME[stage].capitalize()}: harmonics (dB rel. fundamental)\n")
        L.append("| frequency | level (dBFS) | conditioning | harmonic | reference | " + " | ".join(heads) + " |")
        L.append("|---|---|---|---|---|" + "---|" * len(docs))
        for k, (f, lv, c) in enumerate(cases):
            for h in harmonics.HARMONICS:
                vals = []
                for d in docs:
                    lev = r["docs"][d]["levels"][k]
                    ver = r["docs"][d]["verdict"]
                    vals.append(_cell(None if lev is None else lev[h], None if ver is None else ver[k][h]))
                L.append(f"| {f:g} Hz | {lv:g} | {c:g} | H{h} | {_cell(r['reference'][k][h], None)} | "
                         + " | ".join(vals) + " |")
        L.append("")
        L.append(f"![harmonic level against input level, {STAGE_NAME[stage]}]"
                 f"(network-fidelity-harmonics-{stage}.png)\n")
    return "\n".join(L)


def _case(case):
    f, lv, c = case
    return f"{f:g} Hz, {lv:g} dBFS, c {c:g}"


def _ordered(docs):
    def key(d):
        size = DOCUMENTS[d][1]
        return len(ORDER) if DOCUMENTS[d][2] == "default" else ORDER.index(size)
    return sorted(docs, key=key)


def write_plots(result, out_dir):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    cases = harmonics.cases()
    levels = harmonics.LEVELS_DB
    for stage, r in result.items():
        docs = [d for d in _ordered(r["docs"]) if DOCUMENTS[d][2] != "default"]
        cols = [(f, c) for f in harmonics.FREQUENCIES for c in harmonics.CONDITIONS]
        fig, axes = plt.subplots(len(harmonics.HARMONICS), len(cols), figsize=(20, 12), sharex=True, sharey=True)
        colours = plt.get_cmap("tab10")
        for i, h in enumerate(harmonics.HARMONICS):
            for j, (f, c) in enumerate(cols):
                ax = axes[i, j]
                idx = [next(k for k, cs in enumerate(cases) if cs == (f, lv, c)) for lv in levels]

                def clip(v):
                    return max(v, -130.0)
                ax.axhspan(-135, REFERENCE_PRESENT_DB, color="0.93", lw=0)
                ax.plot(levels, [clip(r["reference"][k][h]) for k in idx], color="k", lw=2.6, marker="o",
                        label="reference")
                ax.axhline(ABSENT_CEILING_DB, color="0.5", lw=0.8, ls=":")
                for n, d in enumerate(docs):
                    size = DOCUMENTS[d][1]
                    ls = "--" if DOCUMENTS[d][0] == "lstm" else "-"
                    ys = [clip(r["docs"][d]["levels"][k][h]) for k in idx]
                    ax.plot(levels, ys, color=colours(n), lw=1.2, ls=ls, marker=".", label=LABEL[size])
                    # a level that misses its target is crossed
                    miss = [(lv, v) for lv, v, k in zip(levels, ys, idx) if not r["docs"][d]["verdict"][k][h][0]]
                    if miss:
                        ax.plot(*zip(*miss), ls="none", marker="x", ms=6, mew=1.4, color=colours(n))
                if i == 0:
                    ax.set_title(f"{f:g} Hz, conditioning {c:g}", fontsize=10)
                if j == 0:
                    ax.set_ylabel(f"H{h} (dB rel. fundamental)")
                if i == len(harmonics.HARMONICS) - 1:
                    ax.set_xlabel("input level (dBFS peak)")
                ax.set_xticks(levels)
                ax.set_ylim(-135, 0)
                ax.grid(alpha=0.3)
        axes[0, 0].legend(fontsize=8, loc="upper left")
        fig.suptitle(f"{STAGE_NAME[stage]}: harmonic level against input level, networks (colour) and "
                     f"reference (black); x: misses its target; grey: below -80 dB, where the reference counts as "
                 f"having none and the network must stay below -70 dB (dotted)",
                     fontsize=11)
        fig.tight_layout(rect=(0, 0, 1, 0.97))
        fig.savefig(out_dir / f"network-fidelity-harmonics-{stage}.png", dpi=80)
        plt.close(fig)


def from_json(data):
    """The result of evaluate() back from to_json(), with the verdicts."""
    result = {}
    for stage, r in data.items():
        ref = [{int(h): v for h, v in row.items()} for row in r["reference"]]
        docs = {}
        for d, v in r["docs"].items():
            levels = [None if row is None else {int(h): x for h, x in row.items()} for row in v["levels"]]
            size = DOCUMENTS[d][1]
            verdict = None if DOCUMENTS[d][2] == "default" else judge(levels, ref, TOLERANCE_DB[size])
            docs[d] = dict(levels=levels, verdict=verdict)
        result[stage] = dict(reference=ref, docs=docs)
    return result


def to_json(result):
    return {stage: dict(cases=harmonics.cases(), reference=r["reference"],
                        docs={d: dict(levels=v["levels"]) for d, v in r["docs"].items()})
            for stage, r in result.items()}
