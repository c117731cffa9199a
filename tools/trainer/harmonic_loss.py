"""A training term on the harmonics of steady sines.

The clip loss is an error-to-signal ratio, and at the levels a stage is
driven at its harmonics are 30 to 80 dB below the fundamental: a network can
meet its ESR target with H2 25 dB off, or put an H2 at -50 dB into the
symmetric transformer, which has none. This term drives the network with
steady sines and compares the stage output's H2 to H5 in dB against the
reference model's, so that a harmonic 60 dB down weighs as much as one
20 dB down.

The sines are drawn, not the fidelity table's: frequencies from 40 Hz to
3 kHz, peak levels from -36 to 0 dBFS and conditioning values over the whole
range (a fifth at each end), each faded in and read over its settled end as
harmonics.py reads the table's. Their reference renders are made once and
kept beside the data (harmonics/train_<stage>.npz and val_<stage>.npz).

Per sine and harmonic h (levels in dB relative to the fundamental, both read
with a floor FLOOR_DB below the fundamental so that the gradient stays finite
where a harmonic vanishes):
- where the reference has the harmonic (above PRESENT_DB), the error is the
  level difference in units of TOLERANCE_DB;
- where it has none, only the part of the network's level above ABSENT_DB
  counts, in the same units;
- the fundamental's own level against the reference's counts in units of
  FUNDAMENTAL_TOLERANCE_DB, so that the term cannot buy harmonics with gain.
Each error goes through a Huber function (quadratic up to one unit, linear
beyond), so a harmonic 30 dB off pulls no harder than one 3 dB off and the
few hard cases do not take over the term.
"""
import json
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import torch

import dataset
from common import NORM_FACTOR, SAMPLE_RATE, stage_gain_fn

HARMONICS = (2, 3, 4, 5)
# Frequencies are multiples of 20 Hz, so READ_SAMPLES holds whole periods of
# every one and each harmonic sits on a DFT bin (no window, no leakage).
FREQUENCIES = (40.0, 60.0, 80.0, 100.0, 140.0, 200.0, 300.0, 440.0, 600.0, 1000.0, 1500.0, 2000.0, 3000.0)
LEVEL_RANGE_DB = (-36.0, 0.0)
FADE_SECONDS = 0.02
SETTLE_SECONDS = 0.3
READ_SAMPLES = 4800
SINES = {"train": (96, 7001), "val": (24, 7002)}

# The fidelity table's thresholds are -80 dB (present) and -70 dB (the
# ceiling where absent); the term aims inside them.
PRESENT_DB = -80.0
ABSENT_DB = -76.0
FLOOR_DB = -110.0
TOLERANCE_DB = 1.5
FUNDAMENTAL_TOLERANCE_DB = 0.25
HARMONIC_WEIGHT = 0.003


def sine_length():
    return int(round((FADE_SECONDS + SETTLE_SECONDS) * SAMPLE_RATE)) + READ_SAMPLES


def draw_cases(count, seed):
    """(frequency, peak dBFS, conditioning) of count sines."""
    rng = np.random.default_rng(seed)
    f = rng.choice(FREQUENCIES, count)
    level = rng.uniform(*LEVEL_RANGE_DB, count)
    c = rng.uniform(0.0, 1.0, count)
    ends = rng.random(count)
    c[ends < 0.2] = 0.0
    c[ends > 0.8] = 1.0
    return f, level, c


def sine_rows(f, level):
    n = sine_length()
    t = np.arange(n) / SAMPLE_RATE
    k = int(round(FADE_SECONDS * SAMPLE_RATE))
    env = np.ones(n)
    env[:k] = 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, k))
    return np.asarray([10.0 ** (lv / 20.0) * env * np.sin(2 * np.pi * fr * t) for fr, lv in zip(f, level)],
                      np.float32)


def _basis(f):
    """(rows, 1 + harmonics, READ_SAMPLES) complex exponentials of the
    fundamental and each harmonic over the read span."""
    n = torch.arange(READ_SAMPLES, dtype=torch.float64)
    orders = torch.tensor((1,) + HARMONICS, dtype=torch.float64)
    phase = 2 * np.pi * torch.as_tensor(f, dtype=torch.float64).view(-1, 1, 1) * orders.view(1, -1, 1) * n / SAMPLE_RATE
    return torch.cos(phase), torch.sin(phase)


def levels_db(seg, basis):
    """(fundamental power in dB, harmonic levels in dB relative to the
    fundamental with the floor) of rows seg over the read span."""
    cos, sin = basis
    s = seg.double().unsqueeze(1)
    power = (s * cos).sum(-1) ** 2 + (s * sin).sum(-1) ** 2
    fund = power[:, :1]
    rel = 10.0 * torch.log10((power[:, 1:] + fund * 10.0 ** (FLOOR_DB / 10.0)) / fund)
    return 10.0 * torch.log10(fund.squeeze(1) + 1e-30), rel


def _huber(e):
    a = e.abs()
    return torch.where(a <= 1.0, 0.5 * a * a, a - 0.5)


class SineSet:
    """One split of drawn sines with their reference levels, for one stage."""

    def __init__(self, tag, stage, split):
        count, seed = SINES[split]
        f, level, c = draw_cases(count, seed)
        self.x = torch.from_numpy(sine_rows(f, level))
        self.c = torch.from_numpy(c.astype(np.float32))
        self.f = f
        # the chain's factors, as StageData holds them for the clips
        self.norm = NORM_FACTOR[stage]
        g = stage_gain_fn(stage)
        self.gain = torch.tensor([g(float(v)) for v in c], dtype=torch.float32)
        y = _reference(tag, stage, split, self.x.numpy(), c)
        # the reference over the read span, for the head fit's harmonic rows
        self.y_read = y[:, -READ_SAMPLES:]
        self.basis = _basis(f)
        with torch.no_grad():
            self.ref_fund, self.ref_rel = levels_db(torch.from_numpy(y[:, -READ_SAMPLES:]), self.basis)
        self.present = self.ref_rel > PRESENT_DB
        # LSTM states at the end of each sine's read span, kept by training
        self.settled = {}

    def __len__(self):
        return len(self.c)

    def loss(self, stage_out, idx):
        """The term for rows idx, stage_out their stage output over the read
        span (reference scale 1)."""
        basis = tuple(b[idx] for b in self.basis)
        fund, rel = levels_db(stage_out, basis)
        ref_rel, present = self.ref_rel[idx], self.present[idx]
        err = torch.where(present, (rel - ref_rel) / TOLERANCE_DB,
                          torch.clamp(rel - ABSENT_DB, min=0.0) / TOLERANCE_DB)
        fund_err = (fund - self.ref_fund[idx]) / FUNDAMENTAL_TOLERANCE_DB
        return (_huber(err).sum(dim=1) + _huber(fund_err)).mean() / (len(HARMONICS) + 1)


def _reference(tag, stage, split, x, c, workers=3):
    d = dataset.data_dir(tag) / "harmonics"
    cache = d / f"{split}_{stage}.npz"
    if cache.exists():
        z = np.load(cache)
        if z["x"].shape == x.shape and np.array_equal(z["x"], x) and np.array_equal(z["c"], c):
            return z["y"]
    renderer = json.loads((dataset.data_dir(tag) / "renderer.json").read_text())["renderer"]
    with ThreadPoolExecutor(max_workers=workers) as ex:
        ys = list(ex.map(lambda r: dataset.render_one(renderer, stage, float(c[r]), x[r]), range(len(x))))
    y = np.stack(ys)
    d.mkdir(parents=True, exist_ok=True)
    tmp = d / f"{split}_{stage}.tmp.npz"
    np.savez(tmp, x=x, c=c, y=y)
    tmp.replace(cache)
    return y


def _lstm_read_span(net, sines, idx, grad):
    """The LSTM's stage output over the read span of rows idx, from the
    state after the settling part (run without a graph: the truncation the
    clip loss uses too).

    In training (grad) a sine whose settled state is kept from an earlier
    step starts from there instead: the read span holds whole periods, so
    the state at its end is a state at its start as well, and one read span
    without a graph lets the kept state follow the weights' small change
    since. That is a quarter of the steps of settling from the warm-up."""
    x = sines.x[idx] / sines.norm
    inp = torch.stack([x, sines.c[idx].view(-1, 1).expand_as(x)], dim=-1)
    split = x.shape[1] - READ_SAMPLES
    keep = sines.settled if grad else None
    with torch.no_grad():
        if keep is not None and all(int(i) in keep for i in idx):
            h = torch.cat([keep[int(i)][0] for i in idx], dim=1)
            c = torch.cat([keep[int(i)][1] for i in idx], dim=1)
            _, state = net(inp[:, split:], (h, c))
        else:
            _, state = net(inp[:, :split], net.warm_state(len(idx)))
    with torch.set_grad_enabled(grad):
        d, end = net(inp[:, split:], state)
    if keep is not None:
        for k, i in enumerate(idx):
            keep[int(i)] = (end[0][:, k:k + 1].detach(), end[1][:, k:k + 1].detach())
    return (sines.x[idx, split:] + sines.norm * d) * sines.gain[idx].view(-1, 1)


def _film_read_span(net, sines, idx, grad):
    """The FiLM stack's stage output over the read span: only the receptive
    field before it reaches the output, so the stack sees just that."""
    from common import film_receptive_field
    rf = film_receptive_field(net.layers)
    x = sines.x[idx, -(READ_SAMPLES + rf):] / sines.norm
    frames = torch.stack([x, sines.c[idx].view(-1, 1).expand_as(x)], dim=1)
    with torch.set_grad_enabled(grad):
        d = net(frames, sines.c[idx])[:, rf:]
        return (sines.x[idx, -READ_SAMPLES:] + sines.norm * d) * sines.gain[idx].view(-1, 1)


def read_span(net, family, sines, idx, grad):
    return (_lstm_read_span if family == "lstm" else _film_read_span)(net, sines, idx, grad)


BATCH = 12


def term(net, family, sines, rng):
    """The term (a tensor with its graph) for BATCH drawn sines."""
    idx = torch.from_numpy(np.sort(rng.choice(len(sines), BATCH, replace=False)))
    return sines.loss(read_span(net, family, sines, idx, True), idx)


@torch.no_grad()
def value(net, family, sines):
    """The term (unweighted) over every sine of the set."""
    idx = torch.arange(len(sines))
    return float(sines.loss(read_span(net, family, sines, idx, False), idx))


@torch.no_grad()
def worst_misses(net, family, sines):
    """How many of the set's harmonics miss the fidelity table's own
    thresholds (present: within 2 dB; absent: below -70 dB), for the log."""
    idx = torch.arange(len(sines))
    _, rel = levels_db(read_span(net, family, sines, idx, False), sines.basis)
    miss = torch.where(sines.present, (rel - sines.ref_rel).abs() > 2.0, rel > -70.0)
    return int(miss.sum()), miss.numel()
