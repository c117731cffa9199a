"""Fidelity of the exported documents against the reference model on the
held-out test programme, written to docs/network-fidelity.md, with plots of
reference against network output for a drum-like hit and a 40 Hz sine at
full drive (docs/network-fidelity-<stage>.png), and the harmonic table of
steady sines with its plots (harmonic_table.py).

Each document is read back from resources/ and run with the chain's
arithmetic (models.py mirrors the runtime; the export checks the two agree),
at reference scale 1 from the runtime's start state.
"""
import datetime
import json

import numpy as np
import torch

import dataset
import harmonic_table
from common import DOCS, DOCUMENTS, FILM_VARIANTS, NORM_FACTOR, RESOURCES, DEFAULT_MODEL_STAGE, \
    stage_gain_fn, wet_amount
from export import net_from_document

TARGETS = {96: 0.01, "film24": 0.01, 64: 0.015, "film16": 0.015, 32: 0.03, "film8": 0.03}
LABEL = {32: "LSTM 32", 64: "LSTM 64", 96: "LSTM 96", "film8": "FiLM 10x8", "film16": "FiLM 10x16",
         "film24": "FiLM 20x24"}
STAGE_NAME = {"tube": "tube", "transA": "transformer A", "transB": "transformer B"}


@torch.no_grad()
def run_document(doc, parsed, x, c):
    """Stage output of one document for input rows x (n, T) at conditions c."""
    family, size, stage = DOCUMENTS[doc]
    net = net_from_document(doc, parsed)
    if stage == "default":
        norm, residual, gain = 1.0, 0.0, np.ones(len(c))
    else:
        norm, residual = NORM_FACTOR[stage], 1.0
        g = stage_gain_fn(stage)
        gain = np.array([g(float(v)) for v in c])
    xt = torch.from_numpy(np.ascontiguousarray(x, np.float32))
    ct = torch.from_numpy(np.asarray(c, np.float32))
    if family == "lstm":
        if stage == "default":
            inp = (xt / norm).unsqueeze(-1)
        else:
            inp = torch.stack([xt / norm, ct.view(-1, 1).expand_as(xt)], dim=-1)
        state = net.warm_state(len(c))
        parts = []
        for t0 in range(0, inp.shape[1], 16384):
            d, state = net(inp[:, t0:t0 + 16384], state)
            parts.append(d)
        d = torch.cat(parts, dim=1)
    else:
        frames = torch.stack([xt / norm, ct.view(-1, 1).expand_as(xt)], dim=1)
        d = net(frames, ct)
    y = (residual * xt + norm * d) * torch.from_numpy(gain.astype(np.float32)).view(-1, 1)
    return y.numpy()


def esr(pred, ref):
    return float(np.sum((pred - ref) ** 2) / max(np.sum(ref.astype(np.float64) ** 2), 1e-20))


def main(tag, only=None):
    DOCS.mkdir(parents=True, exist_ok=True)
    results = {}
    plots = {}
    for doc in DOCUMENTS:
        if only and doc not in only:
            continue
        path = RESOURCES / doc
        if not path.exists():
            continue
        parsed = json.loads(path.read_text())
        family, size, stage = DOCUMENTS[doc]
        ref_stage = DEFAULT_MODEL_STAGE if stage == "default" else stage
        t = dataset.load_test(tag, ref_stage)
        pred = run_document(doc, parsed, t["x"], t["c"])
        rows = []
        for k in range(len(t["c"])):
            a = float(wet_amount(t["c"][k]))
            heard_ref = (1 - a) * t["x"][k] + a * t["y"][k]
            heard = (1 - a) * t["x"][k] + a * pred[k]
            rows.append(dict(c=float(t["c"][k]), level=float(t["level"][k]), esr=esr(pred[k], t["y"][k]),
                             heard=esr(heard, heard_ref)))
        meta = parsed.get("__metadata__", {})
        info = meta.get("training_info", {})
        results[doc] = dict(rows=rows, epochs=info.get("epochs_trained"), val=meta.get("best_loss"),
                            grown_from=info.get("grown_from"))
        if stage != "default":
            px = np.stack([t["drum_x"], t["sine_x"]])
            pp = run_document(doc, parsed, px, np.full(2, dataset.PLOT_CONDITION, np.float32))
            plots.setdefault(stage, {})[doc] = pp
            plots[stage]["__ref__"] = (t["drum_x"], t["drum_y"], t["sine_x"], t["sine_y"])
        print(f"{doc}: worst ESR {max(r['esr'] for r in rows):.4f}", flush=True)
    harm = harmonic_table.evaluate(tag, only)
    write_markdown(results, harmonic_table.markdown(harm))
    write_plots(plots)
    harmonic_table.write_plots(harm, DOCS)
    (DOCS / "network-fidelity.json").write_text(json.dumps(results, indent=1))
    (DOCS / "network-fidelity-harmonics.json").write_text(json.dumps(harmonic_table.to_json(harm), indent=1))


def _fmt(v):
    return f"{v:.4f}" if v < 10 else f"{v:.1f}"


def write_markdown(results, harmonics_section):
    L = []
    L.append("# Network fidelity\n")
    L.append("Error-to-signal ratio (ESR = sum of squared error / sum of squared reference) of every "
             "trained network against the reference analog model (tools/refmodel), on a held-out test "
             "programme that training never saw (drum hits, a decaying chord, a 60 Hz sine, a sweep and a "
             "multitone; 1.5 s at 96 kHz, peak normalised to the level given). The networks run through the "
             "chain's own arithmetic: input divided by the norm factor, conditioning as the second input, "
             "residual added, the transformer output scaled by the static curves' inverse small-signal gain, "
             "the LSTM starting from the state of the 512-step zero warm-up and the FiLM stack from zero "
             "history.\n")
    L.append("*Stage ESR* compares the stage output itself. *Heard ESR* compares what leaves the stage after "
             "the chain's wet/dry mix (wet amount 0.01 + 0.99 c^2), i.e. the error a listener gets at that "
             "setting.\n")
    L.append(f"Written by `tools/trainer/trainer.py evaluate` on "
             f"{datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}.\n")
    L.append("## Summary\n")
    L.append("| document | network | worst stage ESR | mean stage ESR | worst heard ESR | target | met | epochs |")
    L.append("|---|---|---|---|---|---|---|---|")
    for doc, r in results.items():
        family, size, stage = DOCUMENTS[doc]
        worst = max(x["esr"] for x in r["rows"])
        mean = float(np.mean([x["esr"] for x in r["rows"]]))
        heard = max(x["heard"] for x in r["rows"])
        tgt = TARGETS.get(size) if stage != "default" else None
        met = "" if tgt is None else ("yes" if worst <= tgt else "no")
        name = "fallback LSTM 32 (1 input)" if stage == "default" else f"{LABEL[size]}, {STAGE_NAME[stage]}"
        ep = r["epochs"] if r["epochs"] is not None else ""
        if r.get("grown_from"):
            ep = f"{ep} (grown from {r['grown_from']})"
        L.append(f"| {doc} | {name} | {_fmt(worst)} | {_fmt(mean)} | {_fmt(heard)} | "
                 f"{'' if tgt is None else tgt} | {met} | {ep} |")
    L.append("")
    L.append("The fallback document has no conditioning input; it is fitted to the tube at 0 dB drive "
             "(conditioning 0.5) and is only used when a 32-unit document cannot be read.\n")
    for stage in ("tube", "transA", "transB"):
        docs = [d for d in results if DOCUMENTS[d][2] == stage or (stage == "tube" and DOCUMENTS[d][2] == "default")]
        if not docs:
            continue
        L.append(f"## {STAGE_NAME[stage].capitalize()}: stage ESR by conditioning and level\n")
        heads = ["fallback" if DOCUMENTS[d][2] == "default" else LABEL[DOCUMENTS[d][1]] for d in docs]
        L.append("| conditioning | level (dBFS) | " + " | ".join(heads) + " |")
        L.append("|---|---|" + "---|" * len(docs))
        for k, row in enumerate(results[docs[0]]["rows"]):
            vals = [_fmt(results[d]["rows"][k]["esr"]) for d in docs]
            L.append(f"| {row['c']:.2f} | {row['level']:.0f} | " + " | ".join(vals) + " |")
        L.append("")
        L.append(f"![reference against networks, {STAGE_NAME[stage]}](network-fidelity-{stage}.png)\n")
    L.append(family_order(results))
    L.append(harmonics_section)
    modes = DOCS / "network-fidelity-modes.md"
    if modes.exists():
        # written by modes_table.py from the bundle test
        L.append(modes.read_text())
    (DOCS / "network-fidelity.md").write_text("\n".join(L))


FAMILIES = ((32, 64, 96), ("film8", "film16", "film24"))


def family_order(results):
    """A larger network of a family must never be worse than a smaller one
    of the same stage (worst stage ESR): each step of the order, kept or not."""
    L = ["## Family order\n",
         "Worst stage ESR along each family, smaller to larger; a larger network must not be worse.\n",
         "| stage | family | worst stage ESR, smaller to larger | kept |", "|---|---|---|---|"]
    for stage in ("tube", "transA", "transB"):
        for sizes in FAMILIES:
            docs = [next((d for d in results if DOCUMENTS[d][1:] == (s, stage)), None) for s in sizes]
            if None in docs:
                continue
            worst = [max(x["esr"] for x in results[d]["rows"]) for d in docs]
            kept = all(b <= a for a, b in zip(worst, worst[1:]))
            L.append(f"| {STAGE_NAME[stage]} | {' > '.join(LABEL[s] for s in sizes)} | "
                     f"{' / '.join(_fmt(w) for w in worst)} | {'yes' if kept else 'no'} |")
    L.append("")
    return "\n".join(L)


def write_plots(plots):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fs = dataset.SPLITS and 96000
    for stage, p in plots.items():
        dx, dy, sx, sy = p["__ref__"]
        fig, axes = plt.subplots(2, 2, figsize=(13, 7.5), sharex="row")
        windows = [(0, int(0.06 * fs)), (len(sx) - int(0.05 * fs), len(sx))]
        for row, (xin, ref, (a, b)) in enumerate(((dx, dy, windows[0]), (sx, sy, windows[1]))):
            t = np.arange(a, b) / fs * 1000
            for col, fam in enumerate(("lstm", "film")):
                ax = axes[row, col]
                ax.plot(t, xin[a:b], color="0.75", lw=1, label="input")
                ax.plot(t, ref[a:b], color="k", lw=2.2, label="reference")
                for doc, pred in p.items():
                    if doc == "__ref__" or DOCUMENTS[doc][0] != fam:
                        continue
                    ax.plot(t, pred[row][a:b], lw=1.1, label=LABEL[DOCUMENTS[doc][1]])
                ax.set_title(f"{STAGE_NAME[stage]}, {'drum-like hit' if row == 0 else '40 Hz sine'}, "
                             f"conditioning {dataset.PLOT_CONDITION:g}, {dataset.PLOT_LEVEL_DB:g} dBFS peak in",
                             fontsize=9)
                ax.set_xlabel("time (ms)")
                ax.grid(alpha=0.3)
                ax.legend(fontsize=7, loc="upper right")
        fig.tight_layout()
        fig.savefig(DOCS / f"network-fidelity-{stage}.png", dpi=90)
        plt.close(fig)
