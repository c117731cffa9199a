#!/usr/bin/env python3
"""Command line of the network trainer (run with /usr/bin/python3, which has
torch). See README.md in this folder.

  trainer.py render   --renderer PATH|standin [--tag T] [--workers N]
  trainer.py train    DOC [--epochs E] [--minutes M] [--threads N]
  trainer.py export   DOC...|all
  trainer.py grow     DOC --from SMALLER_DOC [--lr R]
  trainer.py adopt    DOC [--lr R] [--fixed-units N] [--run-suffix S]
  trainer.py refit-head DOC [--from KEPT] [--run-suffix S] [--loss-floor F] [--cells | --harmonics [--stage]]
  trainer.py select   DOC [--runs SUFFIX...] [--test] [--export]
  trainer.py run      [--plan quick|long] [--procs P] [--threads N]
  trainer.py stage    DOC NAME [--staging DIR]
  trainer.py promote  DOC... [--staging DIR] [--apply]
  trainer.py evaluate
  trainer.py status

Every step resumes: rendering skips finished clips, training continues from
the run's checkpoint, and `run` goes through its plan again, skipping what
is done.
"""
import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from common import DATA_ROOT, DOCUMENTS  # noqa: E402

# Minutes of one single-thread process per document in the long plan: the
# sizes with the tightest targets and the slowest steps get the most.
LONG_MINUTES = {96: 55, "film24": 40, 64: 25, "film16": 20, "film8": 12, 32: 12, "default": 4}


def long_minutes(doc):
    family, size, stage = DOCUMENTS[doc]
    return LONG_MINUTES["default" if stage == "default" else size]


# (document, epochs, minutes per call). "quick" gets every document into a
# valid, loadable state fast; "long" trains on toward the fidelity targets.
PLANS = {
    "quick": [(d, 1, 3 if DOCUMENTS[d][0] == "lstm" else 2.5) for d in DOCUMENTS],
    "long": [(d, 100, long_minutes(d)) for d in sorted(DOCUMENTS, key=lambda d: -long_minutes(d))],
}

# The harmonic plan trains every conditioned document on with the harmonic
# term, furthest from its targets first: the 64-unit LSTMs and the 10 x 16
# transformer B stack are untrained copies of smaller networks, the 10 x 16
# stacks miss their ESR target, the transformer stacks put out even
# harmonics the symmetric core does not have, and the tube LSTMs' H2 is low.
# A run without a checkpoint starts from the committed document (adopt).
# Each call is a slice of HARMONIC_SLICE minutes; the plan goes round its
# documents HARMONIC_ROUNDS times, so the same command continues for days.
HARMONIC_ORDER = [
    "model_tube_R_lstm_sd_64.json", "film_trans_B.json", "model_trans_A_lstm_sd_64.json",
    "model_trans_B_lstm_sd_64.json", "film_trans_A.json", "film_tube_R.json",
    "model_tube_R_lstm_sd.json", "film_trans_B_10L8ch.json", "film_trans_A_10L8ch.json",
    "film_tube_R_10L8ch.json", "model_trans_A_lstm_sd.json", "model_trans_B_lstm_sd.json",
    "model_tube_R_lstm_sd_96.json", "film_tube_R_plus.json", "film_trans_A_plus.json",
    "film_trans_B_plus.json", "model_trans_A_lstm_sd_96.json", "model_trans_B_lstm_sd_96.json",
]
# The 64-unit tube LSTM starts as the 32-unit one with the linear low-pass
# bank in its free units (pruned to 32 of 48 by the fit programmes): the
# 96-unit network got most of its ESR from that bank before any training.
HARMONIC_STARTS = {
    "model_tube_R_lstm_sd_64.json": ["grow", "model_tube_R_lstm_sd_64.json", "--from", "model_tube_R_lstm_sd.json",
                                     "--bank", "linear"],
}
HARMONIC_SLICE = 45
HARMONIC_ROUNDS = 20
HARMONIC_WEIGHT = 0.005
HARMONIC_LR = 1e-4
# The transformer LSTMs' committed heads are least-squares fits (worst cells
# and harmonic rows), not what training left: from such a head the 64-unit
# transformer A network validated at a plain ESR of 0.046 and then 0.084
# after its first two epochs at 1e-4 (0.038 before). They start at 2e-5,
# the rate at which the grown 96-unit networks had improved.
HARMONIC_LR_OF = {d: 2e-5 for d in HARMONIC_ORDER if "_trans_" in d and "lstm" in d}
PLANS["harmonic"] = [(d, 1000, HARMONIC_SLICE) for _ in range(HARMONIC_ROUNDS) for d in HARMONIC_ORDER]


def default_tag():
    return os.environ.get("TESSIVAR_TRAIN_TAG", "ref")


def log_to(path):
    def log(msg):
        line = time.strftime("%H:%M:%S ") + msg
        print(line, flush=True)
        with open(path, "a") as f:
            f.write(line + "\n")
    return log


def cmd_render(a):
    import dataset
    dataset.render_all(a.tag, a.renderer, a.workers)


def cmd_train(a):
    import torch
    import train
    import export
    log = log_to(train.run_dir(a.tag, a.doc, a.run_suffix) / "train.log")
    st = train.train(a.tag, a.doc, a.epochs, a.minutes, a.threads, lr0=a.lr, log=log, batch=a.batch,
                     suffix=a.run_suffix, weight_floor=a.loss_floor, robust_tau=a.robust_tau, cells=a.cells,
                     harmonic_weight=a.harmonic_weight)
    if a.run_suffix:
        return  # an experiment: never exported
    if st.get("best_state") is not None:
        export.export(a.doc, st["best_state"], st, st.get("epochs_before", 0) + st["epoch"], log=log)
    elif a.export_current:
        ck = torch.load(train.run_dir(a.tag, a.doc) / "checkpoint.pt")
        export.export(a.doc, ck["model"], st, st.get("epochs_before", 0) + st["epoch"], log=log)


def cmd_export(a):
    import torch
    import train
    import export
    docs = list(DOCUMENTS) if a.docs == ["all"] else a.docs
    for doc in docs:
        ck_path = train.run_dir(a.tag, doc) / "checkpoint.pt"
        if not ck_path.exists():
            print(f"[{doc}] no checkpoint")
            continue
        ck = torch.load(ck_path)
        st = ck["state"]
        state = st["best_state"] if st.get("best_state") is not None else ck["model"]
        export.export(doc, state, st, st.get("epochs_before", 0) + st["epoch"])


def cmd_linear_start(a):
    """Starts the named transformer LSTM runs again from the fitted linear
    filter (linear_start.py); the old checkpoint is kept beside the new one."""
    import math
    import torch
    import dataset
    import linear_start
    import train
    torch.set_num_threads(a.threads)
    fits = {}
    for doc in a.docs:
        family, size, stage = DOCUMENTS[doc]
        if family != "lstm" or stage not in ("transA", "transB"):
            raise SystemExit(f"{doc}: only the transformer LSTMs start from a linear filter")
        if stage not in fits:
            x, c, y = dataset.load_split(a.tag, "train", stage)
            fits[stage] = linear_start.fit(x, c, y, stage)
        net = linear_start.build(size, fits[stage])
        loss, plain = train.validate(net, family, train.StageData(a.tag, "val", doc))
        if not math.isfinite(loss):
            raise SystemExit(f"{doc}: the linear start does not validate; its run is left as it was")
        train.start_run_from(a.tag, doc, net, loss, a.lr, "checkpoint-before-linear-start.pt",
                             frozen_units=len(linear_start.TIME_CONSTANTS))
        print(f"[{doc}] linear start: val loss {loss:.5f} (plain ESR {plain:.5f})", flush=True)


def cmd_grow(a):
    """Starts a document's run again from the exported network of a smaller
    document of the same family and stage (grow.py); the old checkpoint is
    kept beside the new one."""
    import torch
    import export
    import grow
    import train
    from common import FILM_VARIANTS, RESOURCES
    torch.set_num_threads(a.threads)
    family, size, stage = DOCUMENTS[a.doc]
    src_family, src_size, src_stage = DOCUMENTS[a.source]
    if (src_family, src_stage) != (family, stage) or src_size == size:
        raise SystemExit(f"{a.doc} grows only from another size of its own family and stage")
    # the transformer LSTMs keep their built low-pass units fixed (linear_start.py)
    small, src_st = committed_network(a.source)
    frozen = src_st["frozen_units"]
    val = train.StageData(a.tag, "val", a.doc)
    small_loss, _ = train.validate(small, family, val)
    if a.bank:
        import linear_start
        if family != "lstm":
            raise SystemExit("only an LSTM grows with a low-pass bank")
        if a.bank not in linear_start.BANKS:
            raise SystemExit(f"--bank is one of {', '.join(linear_start.BANKS)}")
        kept = None
        if len(linear_start.bank_units(a.bank)) + small.hidden > size:
            import bank_pruning
            import dataset
            progs = train.StageData(a.tag, None, a.doc, programmes=dataset.FIT_PROGRAMMES)
            kept = bank_pruning.kept_units(small, linear_start.bank_units(a.bank), progs, size - small.hidden,
                                           log=lambda m: print(f"[{a.doc}] {m}", flush=True))
        fit_data = train.StageData(a.tag, "train", a.doc, a.fit_floor)
        error = (fit_data.y - train.lstm_predict(small, fit_data)).numpy()
        net, bank_units = linear_start.grow_with_low_passes(
            small, size, fit_data.x.numpy(), fit_data.c.numpy(), fit_data.y.numpy(), error,
            fit_data.gain.numpy(), fit_data.norm, fit_data.weight.numpy(), a.bank, kept)
        # the bank comes first, then the source's own units: a source's fixed
        # units directly follow the bank and stay fixed too
        frozen += bank_units
        loss, plain = train.validate(net, family, val)
        if not loss < small_loss:
            raise SystemExit(f"{a.doc}: with its low-pass bank the network validates at {loss:.6f}, "
                             f"its source at {small_loss:.6f}; the run is left as it was")
    else:
        net = grow.grow_lstm(small, size) if family == "lstm" else grow.grow_film(small, *FILM_VARIANTS[size])
        loss, plain = train.validate(net, family, val)
        if not abs(loss - small_loss) <= 1e-4 * small_loss:
            raise SystemExit(f"{a.doc}: the grown network validates at {loss:.6f}, its source at "
                             f"{small_loss:.6f}; the run is left as it was")
    train.start_run_from(a.tag, a.doc, net, loss, a.lr, "checkpoint-before-grow.pt", a.run_suffix,
                         frozen_units=frozen, grown_from=a.source)
    print(f"[{a.doc}] grown from {a.source}: val loss {loss:.5f} (plain ESR {plain:.5f}), "
          f"{frozen} fixed units", flush=True)


def committed_network(doc):
    """The committed document's network and the run state it implies: the
    epochs behind it, its origin, and the LSTM's built units that stay fixed
    (as the document records, or the leading units that take nothing from the
    recurrent state)."""
    import export
    from common import RESOURCES
    parsed = json.loads((RESOURCES / doc).read_text())
    net = export.net_from_document(doc, parsed)
    info = parsed.get("__metadata__", {}).get("training_info", {})
    fixed = info.get("fixed_units")
    if fixed is None and DOCUMENTS[doc][0] == "lstm":
        import linear_start
        fixed = linear_start.fixed_unit_count(net)
    return net, {"epoch": 0, "epochs_before": info.get("epochs_trained") or 0,
                 "grown_from": info.get("grown_from"), "frozen_units": fixed or 0}


def cmd_adopt(a):
    """Starts a document's run again from its committed document: after the
    checkpoints were lost, or to train a committed network on with a fresh
    optimiser. The LSTM's built units stay fixed (committed_network)."""
    import torch
    import train
    torch.set_num_threads(a.threads)
    family = DOCUMENTS[a.doc][0]
    net, st = committed_network(a.doc)
    if a.source:
        # a network an experiment kept (run suffix/name), with its fixed units
        suffix, name = a.source.split("/")
        ck = torch.load(train.epoch_networks_dir(a.tag, a.doc, suffix) / f"{name}.pt")
        net.load_state_dict(ck["model"])
        st = dict(st, **{k: ck["state"].get(k) for k in ("grown_from", "frozen_units")})
        st["epochs_before"] = ck["state"].get("epochs_trained", ck["state"].get("epochs_before", 0))
    if a.fixed_units is not None:
        st["frozen_units"] = a.fixed_units
    loss, plain = train.validate(net, family, train.StageData(a.tag, "val", a.doc))
    extra = {k: v for k, v in st.items() if k in ("grown_from", "epochs_before") and v}
    train.start_run_from(a.tag, a.doc, net, loss, a.lr, "checkpoint-before-adopt.pt", a.run_suffix,
                         frozen_units=st["frozen_units"], **extra)
    print(f"[{a.doc}] adopted {a.source or 'the committed document'}: val loss {loss:.5f} (plain ESR {plain:.5f}), "
          f"{st['frozen_units']} fixed units", flush=True)


def cmd_refit_head(a):
    """Refits the head of the committed document (or of a network a run kept)
    by robust least squares (head_refit.py) and keeps each candidate beside
    the run's networks, for select."""
    import torch
    import head_refit
    import train
    torch.set_num_threads(a.threads)
    doc = a.doc
    family = DOCUMENTS[doc][0]
    if a.source:
        ck = torch.load(train.epoch_networks_dir(a.tag, doc, a.run_suffix) / f"{a.source}.pt")
        net = train.build_net(doc)
        net.load_state_dict(ck["model"])
        st = ck["state"]
    else:
        net, st = committed_network(doc)
    floor = a.loss_floor if a.loss_floor is not None else train.LOSS_WEIGHT_FLOOR
    before = st.get("epochs_trained", st.get("epochs_before", 0))
    if a.harmonics:
        refit_head_harmonics(a, net, st, floor, before)
        return
    data = train.StageData(a.tag, "train", doc, floor)
    equations = head_refit.clip_normal_equations(net, family, data)
    silence = head_refit.silence_normal_equations(net, data) if family == "film" else None
    energy = (data.y.double() ** 2).sum(dim=1).numpy()
    w0 = head_refit.head_weights(net)
    val = train.StageData(a.tag, "val", doc)
    print(f"[{doc}] {a.source or 'committed'}: val loss {train.validate(net, family, val)[0]:.5f}", flush=True)
    if a.cells:
        import dataset
        progs = train.StageData(a.tag, None, doc, programmes=dataset.FIT_PROGRAMMES)
        cell_equations = head_refit.clip_normal_equations(net, family, progs)
        cell_energy = (progs.y.double() ** 2).sum(dim=1).numpy()
        training = (*equations, energy, data.weight.double().numpy())
        print(f"[{doc}] worst fit-programme cell before: "
              f"{head_refit.cell_esr(w0, cell_equations, cell_energy, progs.cell).max():.5f}", flush=True)
        for share, ridge in head_refit.CELL_CANDIDATES:
            w = head_refit.cell_fit(cell_equations, cell_energy, progs.cell, training, w0, share, ridge, silence)
            head_refit.with_head(net, w)
            name = f"{a.source or 'committed'}-cells-share{share:g}-ridge{ridge:g}-floor{floor:g}"
            train.keep_network(a.tag, doc, a.run_suffix, name, net.state_dict(),
                               dict(st, loss_floor=floor, epochs_before=before))
            print(f"[{doc}] {name}: worst fit-programme cell "
                  f"{head_refit.cell_esr(w, cell_equations, cell_energy, progs.cell).max():.5f}, "
                  "val loss {:.5f} (plain ESR {:.5f})".format(*train.validate(net, family, val)), flush=True)
        return
    for tau, ridge in head_refit.CANDIDATES:
        w = head_refit.robust_fit(equations, energy, data.weight.double().numpy(), w0, tau, ridge, silence)
        head_refit.with_head(net, w)
        name = f"{a.source or 'committed'}-head-tau{tau:g}-ridge{ridge:g}-floor{floor:g}"
        train.keep_network(a.tag, doc, a.run_suffix, name, net.state_dict(),
                           dict(st, loss_floor=floor, epochs_before=before))
        print(f"[{doc}] {name}: val loss {train.validate(net, family, val)[0]:.5f}", flush=True)


# A harmonic refit is chosen only below this share of the ESR target on the
# selection programme (or no worse than the network it refits): the test
# programme reads a few per cent differently.
HARMONIC_ESR_MARGIN = 0.9


def harmonic_fit_inputs(tag, doc, net, floor):
    """What the harmonic head fit needs of a network, kept in its run folder
    under the hash of everything but the head (the equations take minutes
    for an LSTM): the training set's clip equations, their energy and loss
    weights, the FiLM silence equations, the fit and selection programmes'
    cell equations, and the training and validation sines' rows."""
    import hashlib
    import pickle
    import dataset
    import harmonic_loss
    import head_refit
    import train
    family, _, stage = DOCUMENTS[doc]
    h = hashlib.sha1(f"{floor:g}".encode())
    for k, v in sorted(net.state_dict().items()):
        if not k.startswith("linear."):
            h.update(k.encode())
            h.update(v.detach().cpu().numpy().tobytes())
    path = train.run_dir(tag, doc) / f"harmonic-fit-{h.hexdigest()[:16]}.pkl"
    if path.exists():
        return pickle.loads(path.read_bytes())
    data = train.StageData(tag, "train", doc, floor)
    equations = head_refit.clip_normal_equations(net, family, data)

    def programme_equations(names):
        progs = train.StageData(tag, None, doc, programmes=names)
        return (head_refit.clip_normal_equations(net, family, progs), (progs.y.double() ** 2).sum(dim=1).numpy(),
                progs.cell)

    out = dict(training=(*equations, (data.y.double() ** 2).sum(dim=1).numpy(), data.weight.double().numpy()),
               silence=head_refit.silence_normal_equations(net, data) if family == "film" else None,
               cells=programme_equations(dataset.FIT_PROGRAMMES), select=programme_equations(("select",)),
               rows={split: head_refit.HarmonicRows.from_sines(net, family, harmonic_loss.SineSet(tag, stage, split))
                     for split in ("train", "val")})
    tmp = path.with_suffix(".tmp")
    tmp.write_bytes(pickle.dumps(out))
    tmp.replace(path)
    return out


def refit_head_harmonics(a, net, st, floor, before):
    """Refits the head with the harmonic rows of the training sines beside the
    waveform fit of the fit programmes and the training set
    (head_refit.harmonic_fit), keeps every candidate, and chooses by the
    selection programme (its worst cell within the ESR target) and the
    harmonics met on the training and validation sines; with --stage the
    choice is exported to the staging folder for promote."""
    import head_refit
    import train
    from evaluate import TARGETS
    from harmonic_table import TOLERANCE_DB
    doc = a.doc
    family, size, stage = DOCUMENTS[doc]
    tol = TOLERANCE_DB[size]

    inputs = harmonic_fit_inputs(a.tag, doc, net, floor)
    cells, sel, rows = inputs["cells"], inputs["select"], inputs["rows"]
    total = {k: r.present.size for k, r in rows.items()}

    def judge(w):
        e = head_refit.cell_esr(w, *sel)
        return float(e.max()), float(e.mean()), rows["train"].checks_met(w, tol)[0], rows["val"].checks_met(w, tol)[0]

    def show(name, j):
        print(f"[{doc}] {name}: selection {j[0]:.4f} / {j[1]:.4f}, sines met train {j[2]} of {total['train']}, "
              f"val {j[3]} of {total['val']}", flush=True)

    w0 = head_refit.head_weights(net)
    cands = [("start", w0, judge(w0))]
    show("start", cands[0][2])
    # the fit keeps the fit programmes' worst cell inside the ESR target (or no
    # worse than the start's where that misses it)
    limit = a.max_worst or max(HARMONIC_ESR_MARGIN * TARGETS[size], head_refit.cell_esr(w0, *cells).max())
    for lam, mag in head_refit.HARMONIC_CANDIDATES:
        if a.harmonic_weights and lam not in a.harmonic_weights:
            continue
        w, record = head_refit.harmonic_fit(inputs["training"], cells, rows["train"], w0, lam,
                                            head_refit.HARMONIC_RIDGE, tol, limit, inputs["silence"], magnitudes=mag)
        name = f"{a.source or 'committed'}-harm-lam{lam:g}{'-mag' if mag else ''}-floor{floor:g}"
        if w is None:
            print(f"[{doc}] {name}: no pass within {limit:.4f} on the fit programmes", flush=True)
            continue
        head_refit.with_head(net, w)
        train.keep_network(a.tag, doc, a.run_suffix, name, net.state_dict(),
                           dict(st, loss_floor=floor, epochs_before=before))
        cands.append((name, w, judge(w)))
        show(name, cands[-1][2])
    ceiling = a.max_worst or max(HARMONIC_ESR_MARGIN * TARGETS[size], cands[0][2][0])
    eligible = [c for c in cands if c[2][0] <= ceiling]
    best = max(eligible, key=lambda c: (c[2][2] + c[2][3], -c[2][0]))
    print(f"[{doc}] chosen (worst selection cell at most {ceiling:.4f}): {best[0]}", flush=True)
    if a.stage and best[0] != "start":
        import export
        os.environ["TESSIVAR_EXPORT_TO"] = a.staging
        head_refit.with_head(net, best[1])
        loss, _ = train.validate(net, family, train.StageData(a.tag, "val", doc, floor))
        export.export(doc, net.state_dict(), dict(st, best_esr=loss, harmonic_weight=None, loss_floor=floor),
                      before)


def cmd_select(a):
    """Judges the committed document, the runs' starts and every network they
    kept after an epoch on the selection programme, cell by cell as the
    fidelity table reads the test programme; the candidate with the lowest
    worst cell (then mean) is exported with --export when it is not the
    committed one."""
    import torch
    import dataset
    import evaluate
    import export
    import train
    from common import RESOURCES
    torch.set_num_threads(a.threads)
    doc = a.doc
    family, _, stage = DOCUMENTS[doc]
    programmes = {"select": dataset.load_test(a.tag, stage, "select")}
    if a.test:
        programmes["test"] = dataset.load_test(a.tag, stage, "test")

    def judge(parsed):
        out = {}
        for name, t in programmes.items():
            pred = evaluate.run_document(doc, parsed, t["x"], t["c"])
            cells = [evaluate.esr(pred[k], t["y"][k]) for k in range(len(t["c"]))]
            out[name] = (max(cells), float(sum(cells) / len(cells)))
        return out

    committed = json.loads((RESOURCES / doc).read_text())
    rows = [("committed", None, None, judge(committed))]
    for suffix in a.runs or [""]:
        for path in sorted(train.epoch_networks_dir(a.tag, doc, suffix).glob("*.pt")):
            ck = torch.load(path)
            st = dict(ck["state"], best_esr=None)
            text = export._emit(export.document_from_state(doc, ck["model"], export.metadata(doc, st, st["epoch"])))
            rows.append((f"{doc + suffix}/{path.stem}", ck, st, judge(json.loads(text))))
    for name, _, _, r in rows:
        figures = "  ".join(f"{p} {w:.4f} / {m:.4f}" for p, (w, m) in r.items())
        print(f"{name:60s} {figures}", flush=True)
    best = min(rows, key=lambda row: row[3]["select"])
    print(f"best on the selection programme: {best[0]}", flush=True)
    if a.export and best[1] is not None:
        net = train.build_net(doc)
        net.load_state_dict(best[1]["model"])
        loss, _ = train.validate(net, family, train.StageData(a.tag, "val", doc, best[2].get("loss_floor") or
                                                              train.LOSS_WEIGHT_FLOOR))
        st = dict(best[2], best_esr=loss)
        # networks kept before the count was recorded: the run's epochs
        export.export(doc, best[1]["model"], st, st.get("epochs_trained", st["epoch"] + 1))


def cmd_run(a):
    """Runs a plan with P training processes of N threads each; every job
    trains (resuming) and then exports its best network."""
    plan = PLANS[a.plan]
    if a.only:
        plan = [p for p in plan if any(s in p[0] for s in a.only)]
    log = log_to(DATA_ROOT / a.tag / f"run-{a.plan}.log")

    def job(item):
        doc, epochs, minutes = item
        rd = DATA_ROOT / a.tag / "runs" / doc
        rd.mkdir(parents=True, exist_ok=True)
        done = rd / f"done-{a.plan}"
        if a.plan == "harmonic":
            # a round of the plan is done when the document has had that
            # many slices; the file counts them
            done = rd / f"done-{a.plan}-{job.rounds.setdefault(doc, 0)}"
            job.rounds[doc] += 1
        if done.exists():
            return f"{doc}: done in an earlier run of this plan"
        lock = rd / "lock"
        try:
            fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
        except FileExistsError:
            pid = int(lock.read_text() or 0)
            if pid and Path(f"/proc/{pid}").exists():
                return f"{doc}: busy in process {pid}"
            lock.unlink()
            fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
        os.write(fd, str(os.getpid()).encode())
        os.close(fd)
        try:
            return train_job(doc, epochs, minutes, done)
        finally:
            lock.unlink()

    job.rounds = {}

    def train_job(doc, epochs, minutes, done):
        if a.deadline:
            # end in time for the evaluation: cap the call, skip it when too little is left
            h, m = (int(v) for v in a.deadline.split(":"))
            now = time.localtime()
            left = (h * 60 + m) - (now.tm_hour * 60 + now.tm_min + now.tm_sec / 60)
            if left < 3:
                return f"{doc}: skipped, deadline {a.deadline} too near"
            minutes = min(minutes, left)
        cmd = [sys.executable, str(HERE / "trainer.py"), "train", doc, "--tag", a.tag, "--epochs", str(epochs),
               "--minutes", str(minutes), "--threads", str(a.threads), "--export-current"]
        if a.plan == "harmonic":
            for start in (HARMONIC_STARTS.get(doc), ["adopt", doc]):
                if start is None or (DATA_ROOT / a.tag / "runs" / doc / "checkpoint.pt").exists():
                    continue
                r = subprocess.run([sys.executable, str(HERE / "trainer.py"), *start, "--tag", a.tag,
                                    "--lr", str(HARMONIC_LR_OF.get(doc, HARMONIC_LR)), "--threads", str(a.threads)],
                                   capture_output=True, text=True)
                log(f"{start[0]} {doc} rc={r.returncode} {(r.stdout + r.stderr).strip().splitlines()[-1:]}")
            if not (DATA_ROOT / a.tag / "runs" / doc / "checkpoint.pt").exists():
                return f"{doc}: no start"
            cmd += ["--harmonic-weight", str(HARMONIC_WEIGHT)]
        log("start " + doc)
        r = subprocess.run(cmd, capture_output=True, text=True)
        tail = (r.stdout + r.stderr).strip().splitlines()[-1:] if (r.stdout or r.stderr) else [""]
        log(f"end {doc} rc={r.returncode} {tail[0]}")
        if r.returncode == 0:
            done.write_text(time.strftime("%Y-%m-%d %H:%M:%S\n"))
        return doc

    with ThreadPoolExecutor(max_workers=a.procs) as ex:
        for res in ex.map(job, plan):
            log(str(res))


def cmd_stage(a):
    """Exports a network a run kept (after an epoch, or its start) to the
    staging folder, for promote: a slice exports only when it ends."""
    import torch
    import export
    import train
    os.environ["TESSIVAR_EXPORT_TO"] = a.staging
    torch.set_num_threads(1)
    ck = torch.load(train.epoch_networks_dir(a.tag, a.doc) / f"{a.name}.pt")
    net = train.build_net(a.doc)
    net.load_state_dict(ck["model"])
    # the document records the clip loss on the validation set, as every export does
    floor = ck["state"].get("loss_floor") or train.LOSS_WEIGHT_FLOOR
    loss, _ = train.validate(net, DOCUMENTS[a.doc][0], train.StageData(a.tag, "val", a.doc, floor))
    st = dict(ck["state"], best_esr=loss, harmonic_weight=None)
    export.export(a.doc, ck["model"], st, st.get("epochs_trained", st.get("epoch", 0)))


def cmd_promote(a):
    import promote
    for doc in a.docs:
        promote.promote(a.tag, doc, a.staging, a.apply)


def cmd_evaluate(a):
    import torch
    import evaluate
    torch.set_num_threads(a.threads)
    evaluate.main(a.tag, a.docs or None)


def cmd_status(a):
    import torch
    for doc in DOCUMENTS:
        ck = DATA_ROOT / a.tag / "runs" / doc / "checkpoint.pt"
        if not ck.exists():
            print(f"{doc:34s} not started")
            continue
        st = torch.load(ck)["state"]
        print(f"{doc:34s} epoch {st['epoch']:3d} group {st['group']:4d} best wESR {st['best_esr']:.5f} "
              f"({st['seconds'] / 60:.0f} min)")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tag", default=default_tag(), help="data set name under the data root (default: ref)")
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("render")
    p.add_argument("--renderer", required=True)
    p.add_argument("--workers", type=int, default=4)
    p.set_defaults(fn=cmd_render)
    p = sub.add_parser("train")
    p.add_argument("doc", choices=list(DOCUMENTS))
    p.add_argument("--epochs", type=int, default=10)
    p.add_argument("--minutes", type=float, default=60)
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--lr", type=float, default=None, help="learning rate (sets it also when resuming)")
    p.add_argument("--batch", type=int, default=None, help="LSTM clips per batch")
    p.add_argument("--loss-floor", type=float, default=None,
                   help="least loss weight of a clip (default 0.1; kept by the run when resuming)")
    p.add_argument("--robust-tau", type=float, default=None,
                   help="clips whose error is above this share of their energy count as this share "
                        "(kept by the run; 0 turns it off)")
    p.add_argument("--cells", action="store_true",
                   help="FiLM: draw most groups from the fit programmes, the worst cells most often")
    p.add_argument("--harmonic-weight", type=float, default=None,
                   help="weight of the steady-sine harmonic term (harmonic_loss.py; kept by the run; 0 turns it off)")
    p.add_argument("--run-suffix", default="", help="train an experiment beside the document's run (not exported)")
    p.add_argument("--export-current", action="store_true",
                   help="export the current weights when no epoch has finished yet")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_train)
    p = sub.add_parser("export")
    p.add_argument("docs", nargs="+")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_export)
    p = sub.add_parser("linear-start")
    p.add_argument("docs", nargs="+", choices=[d for d in DOCUMENTS if "_trans_" in d and "lstm" in d])
    p.add_argument("--lr", type=float, default=1e-3)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_linear_start)
    p = sub.add_parser("grow")
    p.add_argument("doc", choices=list(DOCUMENTS))
    p.add_argument("--from", dest="source", required=True, choices=list(DOCUMENTS))
    p.add_argument("--lr", type=float, default=5e-4)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--run-suffix", default="", help="grow an experiment beside the document's run")
    p.add_argument("--bank", metavar="BANK",
                   help="LSTM: put a bank of fixed low-pass units of the input before the copied units, their "
                        "head weights fitted to the smaller network's remaining error on the training set (linear_start.BANKS)")
    p.add_argument("--fit-floor", type=float, default=1.0,
                   help="the loss weight floor of the bank's fit (1: every setting counts fully)")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_grow)
    p = sub.add_parser("adopt")
    p.add_argument("doc", choices=[d for d in DOCUMENTS if d != "default_model.json"])
    p.add_argument("--lr", type=float, default=5e-5)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--fixed-units", type=int, default=None)
    p.add_argument("--from", dest="source", help="start from a network an experiment kept: SUFFIX/NAME")
    p.add_argument("--run-suffix", default="", help="start an experiment beside the document's run")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_adopt)

    p = sub.add_parser("refit-head")
    p.add_argument("doc", choices=[d for d in DOCUMENTS if d != "default_model.json"])
    p.add_argument("--from", dest="source", help="a network the run kept (its file name without .pt)")
    p.add_argument("--run-suffix", default="")
    p.add_argument("--loss-floor", type=float, default=None)
    p.add_argument("--cells", action="store_true",
                   help="minimise the worst cell of the fit programmes (head_refit.cell_fit)")
    p.add_argument("--harmonics", action="store_true",
                   help="fit the training sines' harmonic bins beside the robust waveform fit "
                        "(head_refit.harmonic_fit) and choose a candidate")
    p.add_argument("--harmonic-weights", type=float, nargs="*",
                   help="only the candidates of these harmonic shares (default: all)")
    p.add_argument("--max-worst", type=float, default=None,
                   help="--harmonics: the largest worst selection cell a chosen candidate may have")
    p.add_argument("--stage", action="store_true", help="--harmonics: export the chosen candidate to --staging")
    p.add_argument("--staging", default=os.environ.get("TESSIVAR_EXPORT_TO", str(DATA_ROOT / "staging")))
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_refit_head)

    p = sub.add_parser("select")
    p.add_argument("doc", choices=[d for d in DOCUMENTS if d != "default_model.json"])
    p.add_argument("--runs", nargs="*", help="run suffixes to look in (default: the document's own run)")
    p.add_argument("--test", action="store_true", help="also read the test programme (for the record only)")
    p.add_argument("--export", action="store_true")
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_select)

    p = sub.add_parser("run")
    p.add_argument("--plan", choices=list(PLANS), default="long")
    p.add_argument("--procs", type=int, default=4)
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--only", nargs="*", help="restrict to documents whose name contains one of these")
    p.add_argument("--deadline", help="HH:MM (local time): no training call runs past it")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_run)
    p = sub.add_parser("stage")
    p.add_argument("doc", choices=[d for d in DOCUMENTS if d != "default_model.json"])
    p.add_argument("name", help="a network the run kept: start, epoch-NNN or epoch-NNN-part")
    p.add_argument("--staging", default=os.environ.get("TESSIVAR_EXPORT_TO", str(DATA_ROOT / "staging")))
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_stage)
    p = sub.add_parser("promote")
    p.add_argument("docs", nargs="+", choices=[d for d in DOCUMENTS if d != "default_model.json"])
    p.add_argument("--staging", default=os.environ.get("TESSIVAR_EXPORT_TO", str(DATA_ROOT / "staging")),
                   help="the folder a run exported to (TESSIVAR_EXPORT_TO)")
    p.add_argument("--apply", action="store_true", help="copy a better document and its expected outputs in")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_promote)
    p = sub.add_parser("evaluate")
    p.add_argument("docs", nargs="*")
    p.add_argument("--threads", type=int, default=1)
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_evaluate)
    p = sub.add_parser("status")
    p.add_argument("--tag", default=argparse.SUPPRESS)
    p.set_defaults(fn=cmd_status)
    a = ap.parse_args()
    a.fn(a)


if __name__ == "__main__":
    main()
