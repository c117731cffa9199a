"""Training of one document's network with checkpoint and resume.

Every run keeps its state in DATA_ROOT/<tag>/runs/<document>/checkpoint.pt
(written atomically every few minutes and at each epoch end) and continues
from there when started again, so an interrupted run loses at most the group
of clips it was in.

Loss: the error of the stage output as the chain forms it, relative to the
reference's energy per clip (an error-to-signal ratio), weighted by the
stage's wet amount 0.01 + 0.99 c^2 so that settings where the network is
barely heard count for little.
"""
import json
import math
import os
import time

import numpy as np
import torch

import dataset
import harmonic_loss
from common import DOCUMENTS, NORM_FACTOR, FILM_VARIANTS, RESOURCES, film_receptive_field, doc_stage_data, \
    stage_gain_fn, wet_amount, DATA_ROOT
from export import net_from_document
from models import LstmNet, FilmNet

# Truncated back-propagation length; TESSIVAR_LSTM_CHUNK tries longer ones.
LSTM_CHUNK = int(os.environ.get("TESSIVAR_LSTM_CHUNK", "1024"))
LSTM_BATCH = 64
FILM_BATCH = 8
LOSS_WEIGHT_FLOOR = 0.1
# FiLM stacks also pay for what they put out when the input is silent: an
# offset that depends on the conditioning. Against a loud clip's energy it
# costs nothing, yet it is most of the error of a -30 dBFS programme. The
# term is the offset's energy at a few conditioning values relative to that
# of a -40 dBFS sine, so an offset at that level costs as much as a whole
# clip's error.
SILENCE_WEIGHT = 1.0
SILENCE_REFERENCE_ENERGY = 0.5 * 10.0 ** (-40.0 / 10.0)
# The same silence from the zero history the runtime starts from: until the
# receptive field has filled, every layer's history holds zeros where at rest
# it would hold its offset, and the stack puts out a low thump (in 20 x 24
# stacks trained without this term, about -40 dBFS for a receptive field: most
# of their error on a -30 dBFS programme). The training windows seldom reach a
# clip's start, so the term counts the whole start's energy as if spread over
# this many frames of a -40 dBFS sine.
START_REFERENCE_FRAMES = 96000
SILENCE_CONDITIONS = 8
# Checkpoints written under another loss start again from the exported
# document (the best network of the old loss); their best loss was measured
# differently.
LOSS_VERSION = "clip+silence+start+quiet"


def run_dir(tag, doc, suffix=""):
    d = DATA_ROOT / tag / "runs" / (doc + suffix)
    d.mkdir(parents=True, exist_ok=True)
    return d


def build_net(doc):
    family, size, stage = DOCUMENTS[doc]
    if family == "lstm":
        return LstmNet(size, inputs=1 if stage == "default" else 2)
    layers, channels = FILM_VARIANTS[size]
    return FilmNet(layers, channels)


class StageData:
    """One split of one stage with every per-clip factor the chain applies."""

    def __init__(self, tag, split, doc, weight_floor=LOSS_WEIGHT_FLOOR, robust_tau=None, programmes=None):
        """split: a training split with its quiet one; programmes instead: the
        rows of those programmes (dataset.PROGRAMMES, not for the fallback),
        each row's cell in self.cell."""
        family, size, stage = DOCUMENTS[doc]
        self.robust_tau = robust_tau
        data_stage = "default" if stage == "default" else stage
        if programmes:
            loaded = [dataset.load_test(tag, stage, name) for name in programmes]
            x, c, y = (np.concatenate([t[key] for t in loaded]) for key in ("x", "c", "y"))
            self.cell = np.concatenate([np.arange(len(t["c"])) for t in loaded])
        else:
            x, c, y = dataset.load_split(tag, split, data_stage)
            if dataset.has_split(tag, split + dataset.QUIET_SUFFIX, data_stage):
                xq, cq, yq = dataset.load_split(tag, split + dataset.QUIET_SUFFIX, data_stage)
                x, c, y = np.concatenate([x, xq]), np.concatenate([c, cq]), np.concatenate([y, yq])
        self.x = torch.from_numpy(np.ascontiguousarray(x, dtype=np.float32))
        self.c = torch.from_numpy(c.astype(np.float32))
        self.y = torch.from_numpy(np.ascontiguousarray(y, dtype=np.float32))
        if stage == "default":
            # no metadata: norm factor 1, no residual, no conditioning input
            self.norm, self.residual, self.gain = 1.0, 0.0, torch.ones(len(c))
            self.weight = torch.ones(len(c))
        else:
            self.norm, self.residual = NORM_FACTOR[stage], 1.0
            g = stage_gain_fn(stage)
            self.gain = torch.tensor([g(float(v)) for v in c], dtype=torch.float32)
            # the wet amount, floored so that the lightly mixed low settings
            # still get a usable fit of their own
            self.weight = torch.from_numpy(np.maximum(wet_amount(c), weight_floor).astype(np.float32))
        self.energy = (self.y.double() ** 2).mean(dim=1).float() + 1e-10
        self.with_cond = stage != "default"

    def __len__(self):
        return len(self.c)


def lstm_input(data, idx, t0, t1):
    x = data.x[idx, t0:t1] / data.norm
    if not data.with_cond:
        return x.unsqueeze(-1)
    c = data.c[idx].view(-1, 1).expand(-1, t1 - t0)
    return torch.stack([x, c], dim=-1)


def stage_output(data, idx, x, net_out):
    """What the chain makes of the network output (reference scale 1)."""
    return (data.residual * x + data.norm * net_out) * data.gain[idx].view(-1, 1)


def weighted_esr(data, idx, err_sq_mean):
    w = data.weight[idx]
    esr = err_sq_mean / data.energy[idx]
    if data.robust_tau:
        # a clip whose error is above tau of its energy counts as tau whatever
        # its error (its gradient is that of tau log esr): the training set's
        # few clips driven far beyond what any network here follows would
        # otherwise be the whole loss
        w = w * torch.clamp(data.robust_tau / esr.detach().clamp_min(1e-12), max=1.0)
        return (w * esr).sum() / data.weight[idx].sum()
    return (w * esr).sum() / w.sum()


def silence_frame_weights(rf):
    """Weight of each of the rf + 1 frames of silence after the zero history
    in the silence term: the start's energy, then the offset at rest."""
    w = torch.full((rf + 1,), 1.0 / START_REFERENCE_FRAMES)
    w[-1] += 1.0
    return w


def silence_frames(conditions, rf):
    """rf + 1 input frames of silence at each conditioning value."""
    frames = torch.zeros(len(conditions), 2, rf + 1)
    frames[:, 1, :] = conditions.view(-1, 1)
    return frames


def film_silence_loss(net, data, conditions, rf):
    """Energy of the stage output (reference scale 1) over rf + 1 frames of
    silence from the zero history at each conditioning value, weighted by
    silence_frame_weights, relative to SILENCE_REFERENCE_ENERGY."""
    out = data.norm * net(silence_frames(conditions, rf), conditions)
    return ((out ** 2) @ silence_frame_weights(rf)).mean() / SILENCE_REFERENCE_ENERGY


@torch.no_grad()
def lstm_predict(net, data, idx=None):
    idx = torch.arange(len(data)) if idx is None else idx
    state = net.warm_state(len(idx))
    T = data.x.shape[1]
    parts = []
    # in pieces carrying the state: the whole clips at once would hold
    # clips x samples x units floats (gigabytes for the 96-unit network)
    for t0 in range(0, T, 16384):
        d, state = net(lstm_input(data, idx, t0, min(T, t0 + 16384)), state)
        parts.append(d)
    return stage_output(data, idx, data.x[idx], torch.cat(parts, dim=1))


def film_frames(data, idx):
    """The FiLM stack's input frames (clips x 2 x samples) for whole clips."""
    x = data.x[idx] / data.norm
    return torch.stack([x, data.c[idx].view(-1, 1).expand_as(x)], dim=1)


@torch.no_grad()
def film_predict(net, data, idx=None):
    idx = torch.arange(len(data)) if idx is None else idx
    outs = []
    for k in range(0, len(idx), 8):
        j = idx[k:k + 8]
        outs.append(stage_output(data, j, data.x[j], net(film_frames(data, j), data.c[j])))
    return torch.cat(outs)


@torch.no_grad()
def validate(net, family, data, sines=None, harmonic_weight=0.0):
    """(validation loss, plain clip ESR averaged over the clips); with
    sines, the loss holds the harmonic term over them."""
    pred = lstm_predict(net, data) if family == "lstm" else film_predict(net, data)
    err = ((pred - data.y) ** 2).double().mean(dim=1).float()
    idx = torch.arange(len(data))
    loss = float(weighted_esr(data, idx, err))
    if family == "film":
        conditions = torch.linspace(0.0, 1.0, SILENCE_CONDITIONS)
        loss += SILENCE_WEIGHT * float(film_silence_loss(net, data, conditions, film_receptive_field(net.layers)))
    if sines is not None and harmonic_weight:
        loss += harmonic_weight * harmonic_loss.value(net, family, sines)
    return loss, float((err / data.energy).mean())


def save_atomic(obj, path):
    tmp = path.with_suffix(".tmp")
    torch.save(obj, tmp)
    os.replace(tmp, path)


def epoch_networks_dir(tag, doc, suffix=""):
    """Where a run keeps its start and the network after each epoch: the best
    validation loss is only one way to choose among them (trainer.py select)."""
    d = run_dir(tag, doc, suffix) / "epochs"
    d.mkdir(exist_ok=True)
    return d


def keep_network(tag, doc, suffix, name, net_state, st, epochs_done=0):
    """Keeps a network of the run with what its export needs: the epochs
    behind it (those of the document the run started from, then the run's
    own completed ones) and the run's settings."""
    kept = {k: st.get(k) for k in ("epoch", "frozen_units", "grown_from", "loss_floor", "robust_tau",
                                   "harmonic_weight")}
    kept["epochs_trained"] = st.get("epochs_before", 0) + epochs_done
    save_atomic({"model": net_state, "state": kept},
                epoch_networks_dir(tag, doc, suffix) / f"{name}.pt")


def start_run_from(tag, doc, net, loss, lr, kept_name, suffix="", **state):
    """Makes net (validated at loss) the start and the best network of doc's
    run (or of the experiment beside it named by suffix), with a fresh
    optimiser at lr; the run's old checkpoint is kept once, under kept_name.
    Extra state entries (frozen units, origin) go along."""
    rd = run_dir(tag, doc, suffix)
    ck = rd / "checkpoint.pt"
    kept = rd / kept_name
    if ck.exists() and not kept.exists():
        ck.rename(kept)
    opt = torch.optim.Adam(net.parameters(), lr=lr)
    sd = {k: v.clone() for k, v in net.state_dict().items()}
    st = dict(epoch=0, group=0, best_esr=loss, best_state=sd, best_epoch=0, lr_at_best=lr, stale=0,
              history=[], seconds=0.0, loss_version=LOSS_VERSION, **state)
    keep_network(tag, doc, suffix, "start", sd, st)
    save_atomic({"model": sd, "opt": opt.state_dict(), "state": st, "doc": doc}, ck)


# Training by cells: this share of the groups comes from the training
# set, the rest are windows of the fit programmes, drawn by cell with the
# multiplicative weights head_refit.cell_fit uses, updated after every epoch
# from the cells' ESR, so that the worst cells get the most steps.
CELL_TRAINING_SHARE = 0.3


def cell_row_probabilities(data, weights):
    """Drawing probability of every programme row: its cell's weight shared
    by the cell's rows."""
    counts = np.bincount(data.cell)
    p = (np.asarray(weights) / counts)[data.cell]
    return p / p.sum()


# The cells' ESR for the weights is read on the first few fit programmes: all
# of them through a 20-layer stack take a quarter of an hour on one thread.
CELL_WEIGHT_PROGRAMMES = 8


def update_cell_weights(net, family, data, weights, log, doc):
    """One multiplicative-weights step from the fit programmes' cell ESRs."""
    from head_refit import next_cell_weights, pooled_cell_esr
    cells = data.cell.max() + 1
    rows = np.arange(min(len(data), CELL_WEIGHT_PROGRAMMES * cells))
    predict = lstm_predict if family == "lstm" else film_predict
    err, energy = np.zeros(len(rows)), np.zeros(len(rows))
    for k in range(0, len(rows), 16):
        # a few rows at a time: the LSTM's outputs over whole rows take gigabytes
        idx = torch.from_numpy(rows[k:k + 16])
        y = data.y[idx].double()
        err[k:k + 16] = ((predict(net, data, idx).double() - y) ** 2).sum(dim=1).numpy()
        energy[k:k + 16] = (y ** 2).sum(dim=1).numpy()
    e = pooled_cell_esr(err, energy, data.cell[rows])
    log(f"[{doc}] fit programmes: worst cell {e.max():.5f}, mean {e.mean():.5f}")
    return next_cell_weights(weights, e).tolist()


# The LSTM takes a harmonic batch with every HARMONIC_EVERY-th chunk of a
# group (a batch of sines costs about as much as 8 chunks of clips), its
# weight scaled up by as much so that the term's share of the steps does not
# depend on this.
HARMONIC_EVERY = 8


def train(tag, doc, epochs, minutes, threads, lr0=None, log=print, batch=None, suffix="", weight_floor=None,
          robust_tau=None, cells=False, harmonic_weight=None):
    global LSTM_BATCH
    if batch:
        LSTM_BATCH = batch
    torch.set_num_threads(threads)
    family = DOCUMENTS[doc][0]
    rd = run_dir(tag, doc, suffix)
    ck_path = rd / "checkpoint.pt"
    net = build_net(doc)
    lr_default = 3e-3 if family == "lstm" else 2e-3
    opt = torch.optim.Adam(net.parameters(), lr=lr0 or lr_default)
    st = dict(epoch=0, group=0, best_esr=math.inf, best_state=None, best_epoch=-1, lr_at_best=None,
              stale=0, history=[], seconds=0.0, loss_version=LOSS_VERSION)
    if ck_path.exists():
        ck = torch.load(ck_path)
        net.load_state_dict(ck["model"])
        opt.load_state_dict(ck["opt"])
        st = ck["state"]
        if st.get("loss_version") != LOSS_VERSION:
            exported = RESOURCES / doc
            if exported.exists():
                net.load_state_dict(net_from_document(doc, json.loads(exported.read_text())).state_dict())
                # a fresh optimiser, gentler than from scratch: the network is trained
                opt = torch.optim.Adam(net.parameters(), lr=lr0 or lr_default * 0.25)
            elif st.get("best_state") is not None:
                net.load_state_dict(st["best_state"])
            log(f"[{doc}] loss changed to {LOSS_VERSION}: continuing from the exported network, best loss reset")
            st.update(best_esr=math.inf, best_state=None, stale=0, loss_version=LOSS_VERSION)
        log(f"[{doc}] resumed at epoch {st['epoch']} group {st['group']}, best loss {st['best_esr']:.5f}")
    if lr0:
        for g in opt.param_groups:
            g["lr"] = lr0
    # a run keeps the loss weight floor it was started with unless told
    # otherwise; losses under another floor do not compare
    if weight_floor is not None and weight_floor != st.get("loss_floor", LOSS_WEIGHT_FLOOR):
        if st.get("best_state") is not None:
            log(f"[{doc}] loss weight floor changed: best loss reset")
        st.update(loss_floor=weight_floor, best_esr=math.inf, best_state=None, stale=0)
    if robust_tau is not None and robust_tau != st.get("robust_tau"):
        if st.get("best_state") is not None:
            log(f"[{doc}] robust loss changed: best loss reset")
        st.update(robust_tau=robust_tau or None, best_esr=math.inf, best_state=None, stale=0)
    if harmonic_weight is not None and harmonic_weight != st.get("harmonic_weight", 0.0):
        st.update(harmonic_weight=harmonic_weight, best_esr=math.inf, best_state=None, stale=0,
                  rebase_best=True)
    if cells and "cell_weights" not in st:
        st.update(cell_weights=None, best_esr=math.inf, best_state=None, stale=0)
    floor = st.get("loss_floor", LOSS_WEIGHT_FLOOR)
    tau = st.get("robust_tau")
    if floor != LOSS_WEIGHT_FLOOR:
        log(f"[{doc}] loss weight floor {floor}")
    if tau:
        log(f"[{doc}] robust loss: clips above {tau} of their energy count as {tau}")
    if st.get("frozen_units"):
        import linear_start
        linear_start.freeze_linear_units(net, st["frozen_units"])
    train_data = StageData(tag, "train", doc, floor, tau)
    val_data = StageData(tag, "val", doc, floor, tau)
    hw = st.get("harmonic_weight", 0.0) if DOCUMENTS[doc][2] != "default" else 0.0
    sines = val_sines = None
    if hw:
        stage = DOCUMENTS[doc][2]
        sines = harmonic_loss.SineSet(tag, stage, "train")
        val_sines = harmonic_loss.SineSet(tag, stage, "val")
        log(f"[{doc}] harmonic term weight {hw:g}")
    if st.pop("rebase_best", False):
        # the run's start is the network to beat under the new loss: the
        # export then never writes a network worse than the one it began with
        esr, _ = validate(net, family, val_data, val_sines, hw)
        st.update(best_esr=esr, best_state={k: v.clone() for k, v in net.state_dict().items()},
                  best_epoch=st["epoch"] - 1, lr_at_best=opt.param_groups[0]["lr"])
        misses = harmonic_loss.worst_misses(net, family, val_sines) if val_sines else None
        log(f"[{doc}] start under the new loss: val loss {esr:.5f}, harmonics missed {misses}")
    programmes = None
    if "cell_weights" in st:
        # every programme row counts alike: the drawing does the weighting
        programmes = StageData(tag, None, doc, programmes=dataset.FIT_PROGRAMMES, robust_tau=tau)
        programmes.weight = torch.ones(len(programmes))
        if st["cell_weights"] is None:
            st["cell_weights"] = update_cell_weights(net, family, programmes, np.ones(programmes.cell.max() + 1),
                                                     log, doc)
        log(f"[{doc}] training by cells: {1 - CELL_TRAINING_SHARE:g} of the groups from the fit programmes")
    t_start = time.time()
    last_ck = time.time()

    def checkpoint():
        st["seconds"] += time.time() - checkpoint.t
        checkpoint.t = time.time()
        save_atomic({"model": net.state_dict(), "opt": opt.state_dict(), "state": st, "doc": doc}, ck_path)
    checkpoint.t = time.time()

    while st["epoch"] < epochs:
        rng = np.random.default_rng(1000 + st["epoch"])
        order = torch.from_numpy(rng.permutation(len(train_data)))
        if family == "lstm":
            groups = [order[k:k + LSTM_BATCH] for k in range(0, len(order), LSTM_BATCH)]
        else:
            layers, _ = FILM_VARIANTS[DOCUMENTS[doc][1]]
            rf = film_receptive_field(layers)
            span = 8192 if layers <= 10 else 12288
            # the 20-layer stack keeps about 1.5 GB of activations for a batch
            # of 8 long windows; 4 keeps it beside other work on the machine
            batch = FILM_BATCH if layers <= 10 else FILM_BATCH // 2
            n_windows = len(train_data) * train_data.x.shape[1] // span
            groups = [None] * (n_windows // batch)
        losses = []
        while st["group"] < len(groups):
            if time.time() - t_start > minutes * 60:
                # the part of an epoch done in this call may already be better
                esr, _ = validate(net, family, val_data, val_sines, hw)
                if st["best_state"] is None or esr < st["best_esr"]:
                    st.update(best_esr=esr, best_state={k: v.clone() for k, v in net.state_dict().items()},
                              best_epoch=st["epoch"], lr_at_best=opt.param_groups[0]["lr"])
                log(f"[{doc}] stopped inside epoch {st['epoch']}: val wESR {esr:.5f}, best {st['best_esr']:.5f}")
                keep_network(tag, doc, suffix, f"epoch-{st['epoch']:03d}-part", net.state_dict(), st, st["epoch"])
                checkpoint()
                log(f"[{doc}] time budget reached at epoch {st['epoch']} group {st['group']}")
                return st
            if programmes is not None and rng.random() >= CELL_TRAINING_SHARE:
                p = cell_row_probabilities(programmes, st["cell_weights"])
                if family == "lstm":
                    idx = torch.from_numpy(rng.choice(len(programmes), LSTM_BATCH, p=p))
                    losses.append(lstm_group(net, opt, programmes, idx, sines, hw, rng))
                else:
                    idx = torch.from_numpy(rng.choice(len(programmes), batch, p=p))
                    losses.append(film_group(net, opt, programmes, rng, rf, span, batch, idx, sines, hw))
            elif family == "lstm":
                losses.append(lstm_group(net, opt, train_data, groups[st["group"]], sines, hw, rng))
            else:
                losses.append(film_group(net, opt, train_data, rng, rf, span, batch, None, sines, hw))
            st["group"] += 1
            if time.time() - last_ck > 180:
                checkpoint()
                last_ck = time.time()
        esr, esr_plain = validate(net, family, val_data, val_sines, hw)
        lr = opt.param_groups[0]["lr"]
        st["history"].append((st["epoch"], float(np.mean(losses)) if losses else None, esr, esr_plain, lr))
        if esr < st["best_esr"]:
            st.update(best_esr=esr, best_state={k: v.clone() for k, v in net.state_dict().items()},
                      best_epoch=st["epoch"], lr_at_best=lr, stale=0)
        else:
            st["stale"] += 1
            if st["stale"] >= 2:
                for g in opt.param_groups:
                    g["lr"] = max(g["lr"] * 0.5, 1e-5)
                st["stale"] = 0
        train_loss = st["history"][-1][1]
        train_text = "-" if train_loss is None else f"{train_loss:.5f}"
        misses = harmonic_loss.worst_misses(net, family, val_sines) if val_sines else ""
        log(f"[{doc}] epoch {st['epoch']} train {train_text} val wESR {esr:.5f} "
            f"ESR {esr_plain:.5f} lr {lr:.2e} best {st['best_esr']:.5f} ({time.time() - t_start:.0f} s)"
            + (f" harmonics missed {misses[0]} of {misses[1]}" if misses else ""))
        keep_network(tag, doc, suffix, f"epoch-{st['epoch']:03d}", net.state_dict(), st, st["epoch"] + 1)
        if programmes is not None:
            st["cell_weights"] = update_cell_weights(net, family, programmes, st["cell_weights"], log, doc)
        st["epoch"] += 1
        st["group"] = 0
        checkpoint()
        last_ck = time.time()
    return st


def lstm_group(net, opt, data, idx, sines=None, harmonic_weight=0.0, rng=None):
    T = data.x.shape[1]
    state = net.warm_state(len(idx))
    total = 0.0
    n = 0
    for t0 in range(0, T, LSTM_CHUNK):
        t1 = min(T, t0 + LSTM_CHUNK)
        d, state = net(lstm_input(data, idx, t0, t1), state)
        pred = stage_output(data, idx, data.x[idx, t0:t1], d)
        err = ((pred - data.y[idx, t0:t1]) ** 2).mean(dim=1)
        loss = weighted_esr(data, idx, err)
        if sines is not None and n % HARMONIC_EVERY == HARMONIC_EVERY - 1:
            loss = loss + HARMONIC_EVERY * harmonic_weight * harmonic_loss.term(net, "lstm", sines, rng)
        opt.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
        opt.step()
        state = (state[0].detach(), state[1].detach())
        total += float(loss)
        n += 1
    return total / n


def film_group(net, opt, data, rng, rf, span, batch, idx=None, sines=None, harmonic_weight=0.0):
    T = data.x.shape[1]
    if idx is None:
        idx = torch.from_numpy(rng.integers(0, len(data), batch))
    xs, ys, cs = [], [], []
    for i in idx.tolist():
        # a window of span loss frames preceded by rf frames of context; before
        # the clip the context is the zero history the runtime starts from
        end = int(rng.integers(span, T + 1))
        start = end - span - rf
        x = data.x[i, max(start, 0):end] / data.norm
        c = torch.full_like(x, float(data.c[i]))
        if start < 0:
            pad = torch.zeros(-start)
            x, c = torch.cat([pad, x]), torch.cat([pad, c])
        xs.append(torch.stack([x, c]))
        ys.append(data.y[i, end - span:end])
        cs.append((end - span, end))
    frames = torch.stack(xs)
    out = net(frames, data.c[idx])[:, rf:]
    xin = torch.stack([data.x[i, a:b] for i, (a, b) in zip(idx.tolist(), cs)])
    pred = stage_output(data, idx, xin, out)
    err = ((pred - torch.stack(ys)) ** 2).mean(dim=1)
    loss = weighted_esr(data, idx, err)
    conditions = torch.from_numpy(rng.uniform(0.0, 1.0, SILENCE_CONDITIONS).astype(np.float32))
    loss = loss + SILENCE_WEIGHT * film_silence_loss(net, data, conditions, rf)
    if sines is not None:
        loss = loss + harmonic_weight * harmonic_loss.term(net, "film", sines, rng)
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
    opt.step()
    return float(loss)
